/*
 * Ties a demo program's life to its standard input and to timers on the main run loop. Input
 * arrives through a CFFileDescriptor callback, which passes it to the stored handlers and then
 * arms itself again. End of input or an elapsed timer terminates the application.
 */
#include "Testing/DemoProgram.h"

#include <unistd.h>

#include <cstdio>

namespace Testing {

namespace {

// One standard input per process, so one set of handlers.
struct InputHandlers {
  std::function<void()> onInput;
  std::function<void(const std::string&)> onLine;
  // Carries a partial line from one read to the next.
  std::string pending;  // a line not yet ended
};

InputHandlers& Handlers() {
  // Never deleted, so it outlives any callback that runs during exit.
  static auto* handlers = new InputHandlers;
  return *handlers;
}

void InputReady(CFFileDescriptorRef input, CFOptionFlags, void*) {
  char buffer[256];
  const ssize_t n = read(CFFileDescriptorGetNativeDescriptor(input), buffer, sizeof buffer);
  // A read error ends the program just as end of input does.
  if (n <= 0) {
    NSApp->terminate(nil);
    return;
  }
  InputHandlers& handlers = Handlers();
  if (handlers.onInput) handlers.onInput();
  if (handlers.onLine) {
    handlers.pending.append(buffer, size_t(n));
    // One read may hold several lines or part of one: "ab\ncd" delivers "ab" and keeps "cd".
    for (size_t end; (end = handlers.pending.find('\n')) != std::string::npos;) {
      const std::string line = handlers.pending.substr(0, end);
      handlers.pending.erase(0, end + 1);
      handlers.onLine(line);
    }
  }
  // A callback fires once per enabling; without this no further input would be seen.
  CFFileDescriptorEnableCallBacks(input, kCFFileDescriptorReadCallBack);
}

}  // namespace

DemoProgram::DemoProgram(const char* name, int* argc, char** argv) {
  if (!AppKit::ConnectDisplay(argc, argv)) std::fprintf(stderr, "%s: no display, running headless\n", name);
  mApp = NSApplication::sharedApplication();
}

DemoProgram::~DemoProgram() {
  if (!mInput) return;
  CFFileDescriptorInvalidate(mInput);
  CFRelease(mInput);
}

void DemoProgram::readLinesUntilInputCloses(std::function<void(const std::string& line)> onLine) {
  Handlers().onLine = std::move(onLine);
  endWhenInputCloses();
}

void DemoProgram::endWhenInputCloses(std::function<void()> onInput) {
  Handlers().onInput = std::move(onInput);
  // false leaves standard input open when the descriptor object is invalidated.
  mInput = CFFileDescriptorCreate(nullptr, STDIN_FILENO, false, &InputReady, nullptr);
  CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, mInput, 0);
  CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
  // The run loop holds its own reference to the source.
  CFRelease(source);
  CFFileDescriptorEnableCallBacks(mInput, kCFFileDescriptorReadCallBack);
}

void DemoProgram::endAfter(double seconds) {
  NSTimer* end = NSTimer::timerWithTimeInterval_repeats_block(seconds, NO, [](NSTimer*) { NSApp->terminate(nil); });
  NSRunLoop::mainRunLoop()->addTimer_forMode(end, NSRunLoopCommonModes);
}

void DemoProgram::sayReadyAfter(double seconds) {
  NSTimer* announce = NSTimer::timerWithTimeInterval_repeats_block(seconds, NO, [](NSTimer*) { sayReady(); });
  NSRunLoop::mainRunLoop()->addTimer_forMode(announce, NSRunLoopCommonModes);
}

void DemoProgram::sayReady() {
  std::printf("ready\n");
  // A piped stdout is buffered, so a waiting reader needs the flush.
  std::fflush(stdout);
}

}  // namespace Testing
