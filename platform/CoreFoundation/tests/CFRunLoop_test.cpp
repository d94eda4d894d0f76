#include <CoreFoundation/CoreFoundation.h>
#include <CoreFoundation/CFRunLoopImplementation.h>

#include <Testing/CapturedOutput.h>
#include <Testing/ForkedChild.h>
#include <Testing/RepeatingTimerRuns.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

CFStringRef Mode(const char* name) { return __CFStringMakeConstantString(name); }

const CFStringRef kTracking = Mode("NSEventTrackingRunLoopMode");
const CFStringRef kModal = Mode("NSModalPanelRunLoopMode");
const CFStringRef kPrivate = Mode("com.lumivex.test.private");

void CountFire(CFRunLoopTimerRef, void* info) { ++*static_cast<int*>(info); }

// A timer that is already due, so that the first pass of a run in one of its modes fires it.
CFRunLoopTimerRef DueTimer(int* counter, CFTimeInterval interval = 0) {
  CFRunLoopTimerContext context{0, counter, nullptr, nullptr, nullptr};
  return CFRunLoopTimerCreate(nullptr, CF::AbsoluteTimeNow() - 1, interval, 0, 0, CountFire, &context);
}

// Each test uses a thread of its own, so that its run loop starts empty.
template <class F>
void OnFreshThread(F body) {
  std::thread t(body);
  t.join();
}

TEST(CFRunLoopModes, TimersFireOnlyInTheirModes) {
  struct Case {
    const char* name;
    std::vector<CFStringRef> addedTo;
    CFStringRef runIn;
    bool tracksCommon;  // the tracking mode is one of the loop's common modes
    bool fires;
  };
  const Case cases[] = {
      {"default timer, default run", {kCFRunLoopDefaultMode}, kCFRunLoopDefaultMode, false, true},
      {"default timer, tracking run", {kCFRunLoopDefaultMode}, kTracking, true, false},
      {"tracking timer, default run", {kTracking}, kCFRunLoopDefaultMode, false, false},
      {"three modes, modal run", {kCFRunLoopDefaultMode, kModal, kTracking}, kModal, false, true},
      {"common timer, default run", {kCFRunLoopCommonModes}, kCFRunLoopDefaultMode, false, true},
      {"common timer, tracking run, tracking common", {kCFRunLoopCommonModes}, kTracking, true, true},
      {"common timer, tracking run, tracking not common", {kCFRunLoopCommonModes}, kTracking, false, false},
      {"common timer, private run", {kCFRunLoopCommonModes}, kPrivate, true, false},
  };
  for (const auto& c : cases) {
    OnFreshThread([&] {
      CFRunLoopRef rl = CFRunLoopGetCurrent();
      if (c.tracksCommon) CFRunLoopAddCommonMode(rl, kTracking);
      int fired = 0;
      CFRunLoopTimerRef timer = DueTimer(&fired, 60);
      for (CFStringRef mode : c.addedTo) CFRunLoopAddTimer(rl, timer, mode);
      // Something to wait on in every mode, so that no run finishes for want of sources.
      CFRunLoopTimerRef keepAlive = CFRunLoopTimerCreate(nullptr, CF::AbsoluteTimeNow() + 3600, 3600, 0, 0,
                                                         CountFire, nullptr);
      for (CFStringRef mode : {kCFRunLoopDefaultMode, kTracking, kModal, kPrivate}) CFRunLoopAddTimer(rl, keepAlive, mode);
      EXPECT_EQ(CFRunLoopRunInMode(c.runIn, 0, false), kCFRunLoopRunTimedOut) << c.name;
      EXPECT_EQ(fired, c.fires ? 1 : 0) << c.name;
      CFRunLoopTimerInvalidate(timer);
      CFRunLoopTimerInvalidate(keepAlive);
      CFRelease(timer);
      CFRelease(keepAlive);
    });
  }
}

TEST(CFRunLoopModes, DueTimerWaitsForARunInItsMode) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    int fired = 0;
    CFRunLoopTimerRef timer = DueTimer(&fired);
    CFRunLoopAddTimer(rl, timer, kTracking);
    CFRunLoopTimerRef other = DueTimer(&fired, 3600);
    CFRunLoopAddTimer(rl, other, kCFRunLoopDefaultMode);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_EQ(fired, 1);  // only the default-mode timer
    EXPECT_TRUE(CFRunLoopTimerIsValid(timer));
    // The one-shot timer fires once it may, invalidates itself, and the mode is then empty.
    EXPECT_EQ(CFRunLoopRunInMode(kTracking, 10, false), kCFRunLoopRunFinished);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(CFRunLoopTimerIsValid(timer));
    CFRunLoopTimerInvalidate(other);
    CFRelease(timer);
    CFRelease(other);
  });
}

TEST(CFRunLoopModes, NestedRunInAnotherModeHoldsBackTheOuterModesTimers) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    std::vector<std::string> events;
    CFRunLoopTimerRef defaultTimer = CFRunLoopTimerCreateWithHandler(
        nullptr, CF::AbsoluteTimeNow() - 1, 0, 0, 0, [&](CFRunLoopTimerRef) { events.push_back("default"); });
    CFRunLoopTimerRef trackingTimer = CFRunLoopTimerCreateWithHandler(
        nullptr, CF::AbsoluteTimeNow() - 1, 0, 0, 0, [&](CFRunLoopTimerRef) { events.push_back("tracking"); });
    CFRunLoopAddTimer(rl, trackingTimer, kTracking);
    CFRunLoopPerformBlock(rl, kCFRunLoopDefaultMode, [&] {
      events.push_back("block");
      CFRunLoopAddTimer(rl, defaultTimer, kCFRunLoopDefaultMode);
      // Like a slider being tracked: only tracking-mode work runs until it returns.
      EXPECT_EQ(CFRunLoopRunInMode(kTracking, 10, false), kCFRunLoopRunFinished);
      events.push_back("tracked");
    });
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunFinished);
    EXPECT_EQ(events, (std::vector<std::string>{"block", "tracking", "tracked", "default"}));
    CFRelease(defaultTimer);
    CFRelease(trackingTimer);
  });
}

TEST(CFRunLoopTimers, RepeatingTimerRunsUntilInvalidatedInItsCallout) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    int fired = 0;
    CFRunLoopTimerRef timer =
        CFRunLoopTimerCreateWithHandler(nullptr, CF::AbsoluteTimeNow(), 0.001, 0, 0, [&](CFRunLoopTimerRef t) {
          if (++fired == 3) CFRunLoopTimerInvalidate(t);
        });
    CFRunLoopAddTimer(rl, timer, kCFRunLoopCommonModes);
    CFRelease(timer);  // the run loop keeps it until it is invalidated
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false), kCFRunLoopRunFinished);
    EXPECT_EQ(fired, 3);
  });
}

TEST(CFRunLoopTimers, ContextInfoIsRetainedUntilInvalidation) {
  CFStringRef info = CFStringCreateWithCString(nullptr, "info", kCFStringEncodingUTF8);
  CFRunLoopTimerContext context{0, const_cast<void*>(static_cast<const void*>(info)), CFRetain, CFRelease, nullptr};
  CFRunLoopTimerRef timer =
      CFRunLoopTimerCreate(nullptr, CF::AbsoluteTimeNow() + 100, 1, 0, 0, [](CFRunLoopTimerRef, void*) {}, &context);
  EXPECT_EQ(CFGetRetainCount(info), 2);
  CFRunLoopTimerInvalidate(timer);
  EXPECT_EQ(CFGetRetainCount(info), 1);
  EXPECT_FALSE(CFRunLoopTimerIsValid(timer));
  CFRelease(timer);
  CFRelease(info);
}

TEST(CFRunLoopRuns, ResultsOfARun) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, false), kCFRunLoopRunFinished) << "empty mode";

    int fired = 0;
    CFRunLoopTimerRef later = CFRunLoopTimerCreate(nullptr, CF::AbsoluteTimeNow() + 3600, 0, 0, 0, CountFire, nullptr);
    CFRunLoopAddTimer(rl, later, kCFRunLoopDefaultMode);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false), kCFRunLoopRunTimedOut);

    CFRunLoopPerformBlock(rl, kCFRunLoopDefaultMode, [&] { ++fired; });
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(fired, 1);

    CFRunLoopPerformBlock(rl, kCFRunLoopDefaultMode, [&] { CFRunLoopStop(rl); });
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunStopped);

    CFStringRef mode = nullptr;
    CFRunLoopPerformBlock(rl, kTracking, [&] { mode = CFRunLoopCopyCurrentMode(rl); });
    CFRunLoopRunInMode(kTracking, 0, false);
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(CFEqual(mode, kTracking));
    CFRelease(mode);
    EXPECT_EQ(CFRunLoopCopyCurrentMode(rl), nullptr);

    CFRunLoopTimerInvalidate(later);
    CFRelease(later);
  });
}

TEST(CFRunLoopRuns, AStoppedRunFiresNothingMore) {
  // The stopper stops the run; the other timer falls due while the stopper's callout runs, or was due with it
  // when the pass began (a late wake on a loaded machine).
  struct Case {
    const char* what;
    double stopperIn, laterIn;  // seconds from now
  };
  for (const Case c : {Case{"due during the stopper's callout", 0.01, 0.012}, Case{"both due at once", -0.002, -0.001}}) {
    SCOPED_TRACE(c.what);
    OnFreshThread([c] {
      CFRunLoopRef rl = CFRunLoopGetCurrent();
      int fires = 0;
      const CFAbsoluteTime start = CF::AbsoluteTimeNow();
      CFRunLoopTimerRef stopper =
          CFRunLoopTimerCreateWithHandler(nullptr, start + c.stopperIn, 0, 0, 0, [&](CFRunLoopTimerRef) {
            CFRunLoopStop(rl);
            usleep(10000);
          });
      CFRunLoopTimerRef later = CFRunLoopTimerCreateWithHandler(nullptr, start + c.laterIn, 0, 0, 0,
                                                                [&](CFRunLoopTimerRef) { ++fires; });
      CFRunLoopAddTimer(rl, stopper, kCFRunLoopDefaultMode);
      CFRunLoopAddTimer(rl, later, kCFRunLoopDefaultMode);
      EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false), kCFRunLoopRunStopped);
      EXPECT_EQ(fires, 0);
      CFRunLoopTimerInvalidate(later);
      CFRelease(stopper);
      CFRelease(later);
    });
  }
}

TEST(CFRunLoopBlocks, RunInFIFOOrderAcrossThreadsAndNestedRuns) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    std::vector<int> order;
    std::atomic<bool> stop{false};
    // Blocks 0..9 from this thread; block 3 runs a nested loop, which must go on with 4, 5, ... in order.
    for (int i = 0; i < 10; ++i) {
      CFRunLoopPerformBlock(rl, kCFRunLoopCommonModes, [&, i] {
        order.push_back(i);
        if (i == 3) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
      });
    }
    // A second thread queues 100..199 while the loop waits; the loop must wake for them.
    std::thread producer([&] {
      for (int i = 100; i < 200; ++i) {
        CFRunLoopPerformBlock(rl, kCFRunLoopDefaultMode, [&, i] { order.push_back(i); });
        CFRunLoopWakeUp(rl);
      }
      CFRunLoopPerformBlock(rl, kCFRunLoopDefaultMode, [&] { stop = true; });
      CFRunLoopWakeUp(rl);
    });
    CFRunLoopTimerRef keepAlive = CFRunLoopTimerCreate(nullptr, CF::AbsoluteTimeNow() + 3600, 0, 0, 0, CountFire, nullptr);
    CFRunLoopAddTimer(rl, keepAlive, kCFRunLoopDefaultMode);
    while (!stop) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, true);
    producer.join();
    std::vector<int> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(i);
    for (int i = 100; i < 200; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
    CFRunLoopTimerInvalidate(keepAlive);
    CFRelease(keepAlive);
  });
}

TEST(CFRunLoopBlocks, BlockForAnotherModeWaitsForThatMode) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    std::vector<std::string> ran;
    CFRunLoopPerformBlock(rl, kModal, [&] { ran.push_back("modal"); });
    CFRunLoopPerformBlock(rl, kCFRunLoopDefaultMode, [&] { ran.push_back("default"); });
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_EQ(ran, std::vector<std::string>{"default"});
    CFRunLoopRunInMode(kModal, 0, false);
    EXPECT_EQ(ran, (std::vector<std::string>{"default", "modal"}));
  });
}

TEST(CFRunLoopThreads, StopAndWakeFromAnotherThread) {
  std::atomic<CFRunLoopRef> loop{nullptr};
  std::atomic<int> result{0};
  std::thread worker([&] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    CFRunLoopTimerRef keepAlive = CFRunLoopTimerCreate(nullptr, CF::AbsoluteTimeNow() + 3600, 0, 0, 0, CountFire, nullptr);
    CFRunLoopAddTimer(rl, keepAlive, kCFRunLoopDefaultMode);
    CFRetain(rl);
    loop = rl;
    result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 300, false);
    CFRunLoopTimerInvalidate(keepAlive);
    CFRelease(keepAlive);
  });
  while (!loop) std::this_thread::yield();
  std::atomic<bool> ran{false};
  CFRunLoopPerformBlock(loop, kCFRunLoopDefaultMode, [&] { ran = true; });
  CFRunLoopWakeUp(loop);
  while (!ran) std::this_thread::yield();
  CFRunLoopStop(loop);
  worker.join();
  EXPECT_EQ(result, kCFRunLoopRunStopped);
  CFRelease(loop.load());
}

void ReadPipe(CFFileDescriptorRef f, CFOptionFlags types, void* info);

// A pipe whose read end is a descriptor source in the default mode of a run loop, its read callback enabled;
// the callback keeps what it reads. Invalidated and let go at the end of the scope.
struct PipeSource {
  explicit PipeSource(CFRunLoopRef rl) {
    EXPECT_EQ(pipe(fds), 0);
    CFFileDescriptorContext context{0, this, nullptr, nullptr, nullptr};
    descriptor = CFFileDescriptorCreate(nullptr, fds[0], true, ReadPipe, &context);
    source = CFFileDescriptorCreateRunLoopSource(nullptr, descriptor, 0);
    CFRunLoopAddSource(rl, source, kCFRunLoopDefaultMode);
    CFFileDescriptorEnableCallBacks(descriptor, kCFFileDescriptorReadCallBack);
  }
  ~PipeSource() {
    CFFileDescriptorInvalidate(descriptor);  // closes the read end
    CFRelease(source);
    CFRelease(descriptor);
    close(fds[1]);
  }
  PipeSource(const PipeSource&) = delete;
  PipeSource& operator=(const PipeSource&) = delete;

  int fds[2] = {-1, -1};
  CFFileDescriptorRef descriptor = nullptr;
  CFRunLoopSourceRef source = nullptr;
  std::vector<std::string> reads;
};

void ReadPipe(CFFileDescriptorRef f, CFOptionFlags types, void* info) {
  auto* p = static_cast<PipeSource*>(info);
  ASSERT_TRUE(types & kCFFileDescriptorReadCallBack);
  char buffer[64];
  const ssize_t n = read(CFFileDescriptorGetNativeDescriptor(f), buffer, sizeof buffer);
  p->reads.emplace_back(buffer, size_t(n > 0 ? n : 0));
}

TEST(CFRunLoopSources, FileDescriptorCallbacksAreOneShotAndFollowModes) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    PipeSource p(rl);

    ASSERT_EQ(write(p.fds[1], "ab", 2), 2);
    CFRunLoopPerformBlock(rl, kTracking, [] {});  // something to run in the tracking mode
    CFRunLoopRunInMode(kTracking, 0.01, false);
    EXPECT_TRUE(p.reads.empty()) << "the source is not in the tracking mode";
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(p.reads, std::vector<std::string>{"ab"});

    // Disabled after firing: new data waits until the callback is enabled again.
    ASSERT_EQ(write(p.fds[1], "cd", 2), 2);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, true), kCFRunLoopRunTimedOut);
    EXPECT_EQ(p.reads.size(), 1u);
    CFFileDescriptorEnableCallBacks(p.descriptor, kCFFileDescriptorReadCallBack);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(p.reads, (std::vector<std::string>{"ab", "cd"}));

    CFFileDescriptorInvalidate(p.descriptor);
    EXPECT_FALSE(CFRunLoopSourceIsValid(p.source));
    EXPECT_FALSE(CFRunLoopContainsSource(rl, p.source, kCFRunLoopDefaultMode));
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunFinished);
  });
}

// The context's info lives through the callout, also when the callout invalidates its own descriptor (which
// releases the descriptor's hold on it) or another thread does while the callout runs.
TEST(CFRunLoopSources, ContextInfoLivesThroughACalloutThatInvalidatesItsDescriptor) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CFMutableArrayRef info = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFFileDescriptorContext context{0, info, [](void* i) { return const_cast<void*>(CFRetain(i)); },
                                    [](void* i) { CFRelease(i); }, nullptr};
    CFFileDescriptorRef descriptor = CFFileDescriptorCreate(
        nullptr, fds[0], true,
        [](CFFileDescriptorRef f, CFOptionFlags, void* i) {
          CFFileDescriptorInvalidate(f);
          CFArrayAppendValue(static_cast<CFMutableArrayRef>(i), kCFBooleanTrue);  // still ours to use
        },
        &context);
    CFRelease(info);  // the descriptor holds it now
    CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, descriptor, 0);
    CFRunLoopAddSource(rl, source, kCFRunLoopDefaultMode);
    CFFileDescriptorEnableCallBacks(descriptor, kCFFileDescriptorReadCallBack);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, true), kCFRunLoopRunHandledSource);
    EXPECT_FALSE(CFFileDescriptorIsValid(descriptor));
    CFRelease(source);
    CFRelease(descriptor);
    close(fds[1]);
  });
}

// A run that returns after each handled block still looks at its descriptors: an application whose main
// queue always has a block waiting (camera frames) runs the loop again and again, and must still accept the
// connections its sockets wait for.
TEST(CFRunLoopSources, DescriptorsAreSeenWhileBlocksKeepArriving) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    PipeSource p(rl);
    ASSERT_EQ(write(p.fds[1], "x", 1), 1);

    int blocks = 0;
    std::function<void()> frame = [&] {
      ++blocks;
      CFRunLoopPerformBlock(rl, kCFRunLoopCommonModes, frame);  // the next frame is already queued
    };
    CFRunLoopPerformBlock(rl, kCFRunLoopCommonModes, frame);
    for (int run = 0; run < 20 && p.reads.empty(); ++run)
      EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(p.reads, std::vector<std::string>{"x"}) << "after " << blocks << " blocks";
    EXPECT_GT(blocks, 0);

    frame = [] {};
    CFFileDescriptorInvalidate(p.descriptor);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  });
}

// An implementation that waits through another one and counts what the run loop asks of it, as a display
// backend's does through its toolkit, keeping the dates it is asked to wake at.
class CountingImplementation : public CF::RunLoopImplementation {
public:
  explicit CountingImplementation(std::atomic<int>* counts) : mCounts(counts) {}
  std::optional<size_t> Pump(TimePoint limit) override {
    ++mCounts[0];
    return mInner->Pump(limit);
  }
  void Wake() override { mInner->Wake(); }
  void PostDeferred(Callback call) override {
    ++mCounts[1];
    mInner->PostDeferred(std::move(call));
  }
  int RegisterTimer(TimePoint when, Callback fired) override {
    ++mCounts[2];
    timerDates.push_back(when);
    return mInner->RegisterTimer(when, std::move(fired));
  }
  void UnregisterTimer(int id) override { mInner->UnregisterTimer(id); }
  int RegisterNotifier(int fd, short events, std::function<void(short)> ready) override {
    ++mCounts[3];
    return mInner->RegisterNotifier(fd, events, std::move(ready));
  }
  void UnregisterNotifier(int id) override { mInner->UnregisterNotifier(id); }

  std::vector<TimePoint> timerDates;

private:
  std::atomic<int>* mCounts;
  std::unique_ptr<CF::RunLoopImplementation> mInner = CF::MakePollRunLoopImplementation();
};

TEST(CFRunLoopImplementations, AnotherImplementationTakesOverTheWaiting) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    std::vector<std::string> ran;
    CFRunLoopPerformBlock(rl, kCFRunLoopDefaultMode, [&] { ran.push_back("queued before"); });
    std::atomic<int> counts[4] = {0, 0, 0, 0};  // pumps, deferred calls, timers, notifiers
    CF::SetRunLoopImplementation(rl, std::make_unique<CountingImplementation>(counts));

    PipeSource p(rl);
    CFRunLoopTimerRef timer = CFRunLoopTimerCreateWithHandler(nullptr, CF::AbsoluteTimeNow() + 0.2, 0, 0, 0,
                                                              [&](CFRunLoopTimerRef) { ran.push_back("timer"); });
    CFRunLoopAddTimer(rl, timer, kCFRunLoopDefaultMode);
    std::thread writer([&] { EXPECT_EQ(write(p.fds[1], "x", 1), 1); });
    writer.join();
    // Short runs: the timer is no source, so a run that fired only it goes on to its time limit.
    while (ran.size() < 2 || p.reads.empty()) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
    EXPECT_EQ(ran, (std::vector<std::string>{"queued before", "timer"}));
    EXPECT_EQ(p.reads, std::vector<std::string>{"x"});
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[1], 0) << "the block queued before the change was posted again";
    EXPECT_GT(counts[2], 0);
    EXPECT_GT(counts[3], 0);
    CFRelease(timer);
  });
}

// Waits through the poll implementation, failing the first `failures` times.
class FailingImplementation : public CountingImplementation {
public:
  FailingImplementation(std::atomic<int>* counts, int failures) : CountingImplementation(counts), mFailures(failures) {}
  std::optional<size_t> Pump(TimePoint limit) override {
    if (mFailures-- > 0) return std::nullopt;
    return CountingImplementation::Pump(limit);
  }

private:
  int mFailures;
};

TEST(CFRunLoopImplementations, AFailedWaitStopsTheRunAndTheNextRunWaitsAgain) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    std::atomic<int> counts[4] = {0, 0, 0, 0};
    CF::SetRunLoopImplementation(rl, std::make_unique<FailingImplementation>(counts, 1));
    int fired = 0;
    CFRunLoopTimerRef timer = DueTimer(&fired);
    // Not due before the failed wait, however late this thread gets to it; then due soon, to be waited for.
    CFRunLoopTimerSetNextFireDate(timer, CF::AbsoluteTimeNow() + 3600);
    CFRunLoopAddTimer(rl, timer, kCFRunLoopDefaultMode);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunStopped);
    EXPECT_EQ(fired, 0);
    CFRunLoopTimerSetNextFireDate(timer, CF::AbsoluteTimeNow() + 0.05);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunFinished);
    EXPECT_EQ(fired, 1);
    CFRelease(timer);
  });
}

void IgnoreSignal(int) {}

// In a child process, so that the signal handler and the descriptor limit stay there.
TEST(CFRunLoopImplementations, PollWaitsOnThroughSignalsAndReportsAFailedWait) {
  using Clock = CF::RunLoopImplementation::Clock;
  struct Case {
    const char* name;
    bool descriptorLimit;  // below what the implementation polls: ppoll fails with EINVAL
    const char* out;
    const char* report;
  };
  const Case cases[] = {
      {"a signal interrupts the wait", false, "waited to the limit\n", nullptr},
      {"ppoll fails", true, "failed\n", "CFRunLoopRunInMode: ppoll failed: Invalid argument\n"},
  };
  for (const auto& c : cases) {
    const auto child = Testing::RunInChild([&] {
      auto implementation = CF::MakePollRunLoopImplementation();
      implementation->Pump(Clock::time_point::min());  // a first pass, with every descriptor allowed
      struct sigaction action{};
      action.sa_handler = IgnoreSignal;  // no SA_RESTART: the wait returns EINTR
      sigaction(SIGUSR1, &action, nullptr);
      const pthread_t waiter = pthread_self();
      std::atomic<bool> started{false}, restored{false};
      std::thread signaller([&] {
        started = true;
        usleep(10000);
        pthread_kill(waiter, SIGUSR1);
        // The sanitizers' checks at a thread's end need descriptors too: a loaded machine may get here
        // while the limit is still low.
        while (!restored) usleep(1000);
      });
      while (!started) std::this_thread::yield();  // the sanitizers' checks in a thread's start need descriptors
      rlimit saved;
      getrlimit(RLIMIT_NOFILE, &saved);
      if (c.descriptorLimit) {
        rlimit one = saved;
        one.rlim_cur = 1;
        setrlimit(RLIMIT_NOFILE, &one);
      }
      const auto limit = Clock::now() + std::chrono::milliseconds(100);
      const auto handled = implementation->Pump(limit);
      const bool reachedLimit = Clock::now() >= limit;
      setrlimit(RLIMIT_NOFILE, &saved);
      restored = true;
      signaller.join();
      std::printf("%s\n", !handled ? "failed" : reachedLimit ? "waited to the limit" : "returned early");
    });
    EXPECT_EQ(child.exitCode, 0) << c.name << ": " << child.err;
    EXPECT_EQ(child.out, c.out) << c.name;
    EXPECT_EQ(child.err, c.report ? c.report : "") << c.name;
  }
}

// The parent's loop has its deadline armed at the timer's date when it forks; the child's loop, a copy of it,
// waits on a deadline of its own.
TEST(CFRunLoopImplementations, AForkedChildsWaitsLeaveTheParentsDeadlineAlone) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    int fired = 0;
    CFRunLoopTimerRef timer = DueTimer(&fired);
    CFRunLoopTimerSetNextFireDate(timer, CF::AbsoluteTimeNow() + 0.3);
    CFRunLoopAddTimer(rl, timer, kCFRunLoopDefaultMode);
    {
      PipeSource p(rl);
      ASSERT_EQ(write(p.fds[1], "x", 1), 1);
      ASSERT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, true), kCFRunLoopRunHandledSource);
    }
    if (fired) GTEST_SKIP() << "the timer came due before the fork (a very loaded machine)";
    const auto child = Testing::RunInChild([&] {
      // Waits for a timer of its own, before the parent's, and takes the expiry of its deadline.
      CFRunLoopTimerRef own = CFRunLoopTimerCreateWithHandler(nullptr, CF::AbsoluteTimeNow() + 0.02, 0, 0, 0,
                                                              [&](CFRunLoopTimerRef) { CFRunLoopStop(rl); });
      CFRunLoopAddTimer(rl, own, kCFRunLoopDefaultMode);
      std::printf("%d\n", int(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false)));
    });
    EXPECT_EQ(child.out, "2\n") << child.err;
    // Should the parent's deadline be gone, only this stops the wait.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 3000 && !done; ++i) usleep(10000);
      if (!done) CFRunLoopStop(rl);
    });
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 60, false), kCFRunLoopRunFinished);
    done = true;
    watchdog.join();
    EXPECT_EQ(fired, 1);
    CFRelease(timer);
  });
}

TEST(CFRunLoopTimers, RepeatingTimerKeepsItsScheduleThroughLateCallouts) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    std::atomic<int> counts[4] = {0, 0, 0, 0};
    auto implementation = std::make_unique<CountingImplementation>(counts);
    const auto& dates = implementation->timerDates;
    CF::SetRunLoopImplementation(rl, std::move(implementation));
    // The master clock's interval, which no whole number of nanoseconds makes.
    constexpr double kInterval = 1.0 / 90;
    int fires = 0;
    CFRunLoopTimerRef timer = CFRunLoopTimerCreateWithHandler(
        nullptr, CF::AbsoluteTimeNow() + kInterval, kInterval, 0, 0, [&](CFRunLoopTimerRef t) {
          if (++fires == 3) usleep(35000);  // over three ticks late: the ticks it overran are dropped
          if (fires == 12) CFRunLoopTimerInvalidate(t);
        });
    CFRunLoopAddTimer(rl, timer, kCFRunLoopDefaultMode);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunFinished);
    // A fire that comes late needs no new date: how many there are depends on the machine's load.
    ASSERT_GE(dates.size(), 2u);
    int64_t lastTick = 0;
    for (size_t i = 1; i < dates.size(); ++i) {
      // Every date lies on the schedule from the first, to the nanosecond.
      const int64_t offset = std::chrono::nanoseconds(dates[i] - dates[0]).count();
      const int64_t tick = std::llround(double(offset) / (kInterval * 1e9));
      EXPECT_EQ(offset, std::llround(double(tick) * kInterval * 1e9)) << "date " << i << ", tick " << tick;
      EXPECT_GT(tick, lastTick) << "date " << i;
      lastTick = tick;
    }
    // Ticks 0..3, then on from 6: 4 and 5 passed during the overrun and are not fired in a burst.
    EXPECT_GE(lastTick, 13);
    CFRelease(timer);
  });
}

TEST(CFRunLoopArguments, NullArgumentsAreReportedAndChangeNothing) {
  OnFreshThread([] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    int fired = 0;
    CFRunLoopTimerRef timer = DueTimer(&fired);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CFFileDescriptorRef f = CFFileDescriptorCreate(nullptr, fds[0], true, ReadPipe, nullptr);
    CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, f, 0);
    const CFStringRef kDefault = kCFRunLoopDefaultMode;
    CFRunLoopTimerContext context;
    struct Case {
      const char* function;
      std::function<void()> call;
    };
    const Case cases[] = {
        {"CFRunLoopRunInMode", [] { EXPECT_EQ(CFRunLoopRunInMode(nullptr, 0, false), kCFRunLoopRunFinished); }},
        {"CFRunLoopStop", [] { CFRunLoopStop(nullptr); }},
        {"CFRunLoopWakeUp", [] { CFRunLoopWakeUp(nullptr); }},
        {"CFRunLoopIsWaiting", [] { EXPECT_FALSE(CFRunLoopIsWaiting(nullptr)); }},
        {"CFRunLoopCopyCurrentMode", [] { EXPECT_EQ(CFRunLoopCopyCurrentMode(nullptr), nullptr); }},
        {"CFRunLoopAddCommonMode", [&] { CFRunLoopAddCommonMode(rl, nullptr); }},
        {"CFRunLoopCopyAllModes", [] {
           CFArrayRef modes = CFRunLoopCopyAllModes(nullptr);
           EXPECT_EQ(CFArrayGetCount(modes), 0);
           CFRelease(modes);
         }},
        {"CFRunLoopPerformBlock", [&] { CFRunLoopPerformBlock(rl, kDefault, nullptr); }},
        {"CFRunLoopPerformBlock", [&] { CFRunLoopPerformBlock(rl, nullptr, [&] { ++fired; }); }},
        {"CFRunLoopPerformBlock", [&] { CFRunLoopPerformBlock(nullptr, kDefault, [&] { ++fired; }); }},
        {"CFRunLoopAddTimer", [&] { CFRunLoopAddTimer(nullptr, timer, kDefault); }},
        {"CFRunLoopAddTimer", [&] { CFRunLoopAddTimer(rl, nullptr, kDefault); }},
        {"CFRunLoopAddTimer", [&] { CFRunLoopAddTimer(rl, timer, nullptr); }},
        {"CFRunLoopRemoveTimer", [&] { CFRunLoopRemoveTimer(rl, nullptr, kDefault); }},
        {"CFRunLoopContainsTimer", [&] { EXPECT_FALSE(CFRunLoopContainsTimer(rl, timer, nullptr)); }},
        {"CFRunLoopGetNextTimerFireDate", [&] { EXPECT_EQ(CFRunLoopGetNextTimerFireDate(rl, nullptr), 0); }},
        {"CFRunLoopTimerInvalidate", [] { CFRunLoopTimerInvalidate(nullptr); }},
        {"CFRunLoopTimerIsValid", [] { EXPECT_FALSE(CFRunLoopTimerIsValid(nullptr)); }},
        {"CFRunLoopTimerGetNextFireDate", [] { EXPECT_EQ(CFRunLoopTimerGetNextFireDate(nullptr), 0); }},
        {"CFRunLoopTimerSetNextFireDate", [] { CFRunLoopTimerSetNextFireDate(nullptr, 0); }},
        {"CFRunLoopTimerGetInterval", [] { EXPECT_EQ(CFRunLoopTimerGetInterval(nullptr), 0); }},
        {"CFRunLoopTimerDoesRepeat", [] { EXPECT_FALSE(CFRunLoopTimerDoesRepeat(nullptr)); }},
        {"CFRunLoopTimerGetContext", [&] { CFRunLoopTimerGetContext(nullptr, &context); }},
        {"CFRunLoopTimerGetContext", [&] { CFRunLoopTimerGetContext(timer, nullptr); }},
        {"CFRunLoopAddSource", [&] { CFRunLoopAddSource(rl, source, nullptr); }},
        {"CFRunLoopAddSource", [&] { CFRunLoopAddSource(rl, nullptr, kDefault); }},
        {"CFRunLoopRemoveSource", [&] { CFRunLoopRemoveSource(nullptr, source, kDefault); }},
        {"CFRunLoopContainsSource", [&] { EXPECT_FALSE(CFRunLoopContainsSource(rl, nullptr, kDefault)); }},
        {"CFRunLoopSourceInvalidate", [] { CFRunLoopSourceInvalidate(nullptr); }},
        {"CFRunLoopSourceIsValid", [] { EXPECT_FALSE(CFRunLoopSourceIsValid(nullptr)); }},
        {"CFRunLoopSourceGetOrder", [] { EXPECT_EQ(CFRunLoopSourceGetOrder(nullptr), 0); }},
        {"SetRunLoopImplementation", [&] { CF::SetRunLoopImplementation(rl, nullptr); }},
    };
    for (const auto& c : cases) {
      Testing::CapturedOutput err(STDERR_FILENO);
      c.call();
      EXPECT_EQ(err.Text().rfind(std::string(c.function) + ": null ", 0), 0u) << c.function << ": " << err.Text();
    }
    // Nothing was added, queued or changed: the loop has nothing to run and its one common mode.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunFinished);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(CFRunLoopTimerIsValid(timer));
    EXPECT_TRUE(CFRunLoopSourceIsValid(source));
    CFArrayRef modes = CFRunLoopCopyAllModes(rl);
    EXPECT_EQ(CFArrayGetCount(modes), 1);
    CFRelease(modes);
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
    CFFileDescriptorInvalidate(f);
    CFRelease(source);
    CFRelease(f);
    close(fds[1]);
  });
}

TEST(CFRunLoopThreads, MainLoopIsTheMainThreadsLoop) {
  EXPECT_TRUE(_CFIsMainThread());
  EXPECT_EQ(CFRunLoopGetCurrent(), CFRunLoopGetMain());
  CFRunLoopRef fromThread = nullptr;
  bool threadIsMain = true;
  std::thread t([&] {
    fromThread = CFRunLoopGetCurrent();
    threadIsMain = _CFIsMainThread();
    EXPECT_EQ(CFRunLoopGetMain(), CFRunLoopGetMain());
  });
  t.join();
  EXPECT_NE(fromThread, CFRunLoopGetMain());
  EXPECT_FALSE(threadIsMain);
}

}  // namespace

namespace {

TEST(CFRunLoopTimers, RepeatingTimerFiresThroughNestedRunsAndLongCallouts) {
  for (const auto& c : Testing::RepeatingTimerCases())
    OnFreshThread([&] { EXPECT_EQ(Testing::RunRepeatingTimerCase(c.interruption), c.expected) << c.name; });
}

}  // namespace
