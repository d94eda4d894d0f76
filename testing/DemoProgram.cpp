#include "Testing/DemoProgram.h"

#include <unistd.h>

#include <cstdio>

namespace Testing {

namespace {

// One standard input per process, so one handler.
std::function<void()>& InputHandler() {
  static auto* handler = new std::function<void()>;
  return *handler;
}

void InputReady(CFFileDescriptorRef input, CFOptionFlags, void*) {
  char buffer[256];
  if (read(CFFileDescriptorGetNativeDescriptor(input), buffer, sizeof buffer) <= 0) {
    NSApp->terminate(nil);
    return;
  }
  if (InputHandler()) InputHandler()();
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

void DemoProgram::endWhenInputCloses(std::function<void()> onInput) {
  InputHandler() = std::move(onInput);
  mInput = CFFileDescriptorCreate(nullptr, STDIN_FILENO, false, &InputReady, nullptr);
  CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, mInput, 0);
  CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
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
  std::fflush(stdout);
}

}  // namespace Testing
