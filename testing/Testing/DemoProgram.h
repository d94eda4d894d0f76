// What the demo programs that tests show on a display (or Xvfb) share: a pool, the display connection and the
// application object, "ready" on standard output, and an end when standard input closes or after a while.
// Only programs that link LumivexDemo (testing/CMakeLists.txt) include it.
#pragma once

#include <AppKit/AppKit.h>
#include <CoreFoundation/CFFileDescriptor.h>

#include <functional>
#include <string>

namespace Testing {

class DemoProgram {
public:
  // Connects the display, saying on standard error when there is none (the demo then runs headless), and
  // makes the application object.
  DemoProgram(const char* name, int* argc, char** argv);
  ~DemoProgram();
  DemoProgram(const DemoProgram&) = delete;
  DemoProgram& operator=(const DemoProgram&) = delete;

  NSApplication* app() const { return mApp; }

  // The application ends when standard input closes; each read before that calls onInput (when given).
  void endWhenInputCloses(std::function<void()> onInput = {});
  // The same, handing each whole line read to onLine, without its newline.
  void readLinesUntilInputCloses(std::function<void(const std::string& line)> onLine);
  // The application ends after that many seconds.
  void endAfter(double seconds);
  // Prints "ready" once the run loop has run for that many seconds.
  void sayReadyAfter(double seconds);
  // Prints "ready" now.
  static void sayReady();

  void run() { mApp->run(); }

private:
  NS::AutoreleasePool mPool;
  NSApplication* mApp = nullptr;
  CFFileDescriptorRef mInput = nullptr;
};

}  // namespace Testing
