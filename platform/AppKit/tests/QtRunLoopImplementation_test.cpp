// The main run loop driven by Qt's event loop (on Qt's offscreen platform, in a child process so that the
// other tests keep the headless display).
#include <AppKit/NSDisplayBackend.h>
#include <CoreFoundation/CFFileDescriptor.h>
#include <CoreFoundation/CFRunLoopImplementation.h>
#include <CoreFoundation/CoreFoundation.h>

#include <Testing/ForkedChild.h>
#include <Testing/RepeatingTimerRuns.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Not the application's tracking mode: the child's main loop is a copy of this process's, which earlier tests
// may have left with the application's event source in its common modes, the tracking mode among them.
const CFStringRef kTracking = __CFStringMakeConstantString("com.lumivex.test.tracking");

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void ReadOne(CFFileDescriptorRef f, CFOptionFlags, void* info) {
  char c;
  if (read(CFFileDescriptorGetNativeDescriptor(f), &c, 1) == 1) ++*static_cast<int*>(info);
}

// In the child: Qt's offscreen display, which makes its implementation the main run loop's.
bool ConnectOffscreenDisplay() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "QtRunLoopImplementation_test";
  static char* argv[] = {name, nullptr};
  if (AppKit::ConnectDisplay(&argc, argv)) return true;
  std::printf("no display\n");
  return false;
}

TEST(QtRunLoopImplementation, TimersSourcesBlocksAndNestedRunsOnTheMainLoop) {
  const auto child = Testing::RunInChild([] {
    if (!ConnectOffscreenDisplay()) return;
    CFRunLoopRef rl = CFRunLoopGetMain();
    int ticks = 0, nested = 0, blocks = 0, reads = 0;
    CFRunLoopRunResult nestedResult = 0;

    // A repeating timer whose second fire runs a nested run in another mode, where a timer of that mode fires.
    // Six fires are counted; the run stops at the first fire after them that finds the pipe read (its writer
    // may come late on a loaded machine).
    CFRunLoopTimerRef tick = CFRunLoopTimerCreateWithHandler(
        nullptr, CFAbsoluteTimeGetCurrent() + 0.005, 0.005, 0, 0, [&](CFRunLoopTimerRef) {
          if (ticks < 6 && ++ticks == 2) {
            CFRunLoopTimerRef inner = CFRunLoopTimerCreateWithHandler(
                nullptr, CFAbsoluteTimeGetCurrent() + 0.002, 0, 0, 0, [&](CFRunLoopTimerRef) { ++nested; });
            CFRunLoopAddTimer(rl, inner, kTracking);
            nestedResult = CFRunLoopRunInMode(kTracking, 30, false);
            CFRelease(inner);
          }
          if (ticks == 6 && reads > 0) CFRunLoopStop(rl);
        });
    CFRunLoopAddTimer(rl, tick, kCFRunLoopCommonModes);

    int fds[2];
    if (pipe(fds) != 0) return;
    CFFileDescriptorContext context{0, &reads, nullptr, nullptr, nullptr};
    CFFileDescriptorRef f = CFFileDescriptorCreate(nullptr, fds[0], true, ReadOne, &context);
    CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, f, 0);
    CFRunLoopAddSource(rl, source, kCFRunLoopDefaultMode);
    CFFileDescriptorEnableCallBacks(f, kCFFileDescriptorReadCallBack);
    std::thread writer([&] { [[maybe_unused]] auto n = write(fds[1], "x", 1); });
    CFRunLoopPerformBlock(rl, kCFRunLoopDefaultMode, [&] { ++blocks; });

    const CFRunLoopRunResult result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false);
    writer.join();
    CFRunLoopTimerInvalidate(tick);
    CFRelease(tick);

    // A run with only a far timer waits out its limit.
    const auto start = std::chrono::steady_clock::now();
    CFRunLoopTimerRef far = CFRunLoopTimerCreateWithHandler(nullptr, CFAbsoluteTimeGetCurrent() + 3600, 0, 0, 0,
                                                            [&](CFRunLoopTimerRef) { ++ticks; });
    CFRunLoopAddTimer(rl, far, kCFRunLoopDefaultMode);
    CFFileDescriptorDisableCallBacks(f, kCFFileDescriptorReadCallBack);
    const CFRunLoopRunResult limited = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.03, false);
    const bool waitedOut = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(30);

    // A nested run that outlasts the outer run's limit waits for its own events, not spinning on the passed
    // limit until it ends.
    double nestedCpu = -1;
    CFRunLoopTimerRef keep = CFRunLoopTimerCreateWithHandler(nullptr, CFAbsoluteTimeGetCurrent() + 3600, 0, 0, 0,
                                                             [](CFRunLoopTimerRef) {});
    CFRunLoopAddTimer(rl, keep, kTracking);
    CFRunLoopTimerRef opener = CFRunLoopTimerCreateWithHandler(
        nullptr, CFAbsoluteTimeGetCurrent() + 0.005, 0, 0, 0, [&](CFRunLoopTimerRef) {
          const double before = CpuSeconds();
          CFRunLoopRunInMode(kTracking, 0.5, false);
          nestedCpu = CpuSeconds() - before;
        });
    CFRunLoopAddTimer(rl, opener, kCFRunLoopDefaultMode);
    // Short outer runs until one of them fires the opener, however late.
    const auto openerDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (nestedCpu < 0 && std::chrono::steady_clock::now() < openerDeadline)
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
    CFRunLoopTimerInvalidate(keep);
    CFRelease(keep);
    CFRelease(opener);

    CFRunLoopTimerInvalidate(far);
    CFRelease(far);
    CFFileDescriptorInvalidate(f);
    CFRelease(source);
    CFRelease(f);
    close(fds[1]);
    std::printf("run %d ticks %d nested %d (%d) blocks %d reads %d; limited run %d, waited out %d; idle wait %d\n",
                int(result), ticks, nested, int(nestedResult), blocks, reads, int(limited), int(waitedOut),
                int(nestedCpu >= 0 && nestedCpu < 0.25));
    std::fprintf(stderr, "nested run's processor time: %.3f s\n", nestedCpu);
  });
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "run 2 ticks 6 nested 1 (1) blocks 1 reads 1; limited run 3, waited out 1; idle wait 1\n")
      << child.err;
}

TEST(QtRunLoopImplementation, RepeatingTimerFiresThroughNestedRunsAndLongCallouts) {
  for (const auto& c : Testing::RepeatingTimerCases()) {
    const auto child = Testing::RunInChild([&] {
      if (ConnectOffscreenDisplay()) std::printf("%s\n", Testing::RunRepeatingTimerCase(c.interruption).c_str());
    });
    EXPECT_EQ(child.exitCode, 0) << c.name << ": " << child.err;
    EXPECT_EQ(child.out, std::string(c.expected) + "\n") << c.name << ": " << child.err;
  }
}

}  // namespace
