/*
 * Runs event loop timers on real loops and checks when they fire, in which order and how a run
 * ends. Tests install Record with a Probe as its data: the Probe carries the orders for the
 * callback, such as removing the timer or quitting, and collects what happened. Installing fires
 * nothing by itself. A callback runs only while its loop is being run, so a test installs, runs
 * for a bounded time or until a quit, and then reads the Probe. The main loop is shared by the
 * tests, so timers are removed before the next test runs.
 */
#include <CarbonCore/CarbonEvents.h>
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The timer holds a pointer to this as its callback data. Declare it before the Installed that
// owns the timer: locals are destroyed in reverse order, so the timer goes first.
struct Probe {
  int fired = 0;
  // Shared by several probes to get one sequence across timers; null when only the count matters.
  std::vector<int>* order = nullptr;
  int id = 0;
  bool removeSelf = false;
  bool quitAfter = false;
  // Starts as noErr, so a callback that never got to its second removal cannot pass for the
  // paramErr a test expects.
  OSStatus secondRemove = noErr;
};

void Record(EventLoopTimerRef timer, void* data) {
  auto* probe = static_cast<Probe*>(data);
  ++probe->fired;
  if (probe->order) probe->order->push_back(probe->id);
  // The first removal must work while the timer is firing. The second uses a reference that is
  // stale by then, and its result is kept for the test to judge.
  if (probe->removeSelf) {
    EXPECT_EQ(RemoveEventLoopTimer(timer), noErr);
    probe->secondRemove = RemoveEventLoopTimer(timer);
  }
  if (probe->quitAfter) QuitEventLoop(GetCurrentEventLoop());
}

struct Installed {
  EventLoopTimerRef timer = nullptr;
  ~Installed() {
    // Null when the installation failed and the ASSERT left the test early, so there is nothing to
    // remove.
    if (timer) RemoveEventLoopTimer(timer);
  }
};

TEST(EventLoopTimer, FirstFireDelayAndInterval) {
  // {delay, interval, run for, least fires, most fires}
  struct Case {
    double delay, interval, run;
    int least, most;
  } cases[] = {
      {0.0, 0.0, 0.0, 1, 1},     // fires at once, even in a run that does not wait
      {0.0, 0.0, 0.05, 1, 1},    // an interval of 0 fires once
      {0.5, 0.0, 0.02, 0, 0},    // not before its delay
      {0.0, 0.01, 0.1, 2, 11},   // repeats, never more often than its interval allows
      {-1.0, 0.01, 0.05, 0, 0},  // a negative delay waits until a fire time is set
  };
  // Probe and Installed are new in each pass, so a repeating timer of one case is gone before the
  // next case runs.
  for (const Case& c : cases) {
    Probe probe;
    Installed installed;
    ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), c.delay, c.interval, NewEventLoopTimerUPP(Record), &probe,
                                    &installed.timer),
              noErr);
    // Record does not quit here, so the time limit ends the run. The counts are bounds because a
    // busy machine may fire late: an interval of 0.01 in a run of 0.1 allows fires at 0, 0.01 and
    // so on to 0.10, at most 11.
    EXPECT_EQ(RunCurrentEventLoop(c.run), eventLoopTimedOutErr);
    EXPECT_GE(probe.fired, c.least) << c.delay << " " << c.interval;
    EXPECT_LE(probe.fired, c.most) << c.delay << " " << c.interval;
  }
}

TEST(EventLoopTimer, DueTimersFireEarliestFirstThenInInstallationOrder) {
  std::vector<int> order;
  // `late` is installed first but due last, which tells order by time from order by installation.
  // The other two share a delay, so only their installation order separates them.
  Probe late{0, &order, 3}, first{0, &order, 1}, second{0, &order, 2};
  Installed a, b, c;
  ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0.02, 0, Record, &late, &a.timer), noErr);
  ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0, Record, &first, &b.timer), noErr);
  ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0, Record, &second, &c.timer), noErr);
  RunCurrentEventLoop(0.05);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(EventLoopTimer, RemovingItselfWhileFiringStopsItAndInvalidatesTheReference) {
  Probe probe;
  probe.removeSelf = true;
  EventLoopTimerRef timer = nullptr;
  // At this interval a run of 0.03 has room for about 30 fires, so a count of 1 shows that the
  // removal took effect.
  ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0.001, Record, &probe, &timer), noErr);
  RunCurrentEventLoop(0.03);
  EXPECT_EQ(probe.fired, 1);
  EXPECT_EQ(probe.secondRemove, paramErr);
  EXPECT_EQ(SetEventLoopTimerNextFireTime(timer, 0), paramErr);
}

TEST(EventLoopTimer, NextFireTimeCanSuspendAndResume) {
  Probe probe;
  Installed installed;
  // The interval of 60 seconds is far longer than the test, so the count after resuming can be
  // exact.
  ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0, 60, Record, &probe, &installed.timer), noErr);
  // Suspended before any run, while the first fire is already due but has not happened.
  ASSERT_EQ(SetEventLoopTimerNextFireTime(installed.timer, kEventDurationForever), noErr);
  RunCurrentEventLoop(0.02);
  EXPECT_EQ(probe.fired, 0);
  ASSERT_EQ(SetEventLoopTimerNextFireTime(installed.timer, 0), noErr);
  RunCurrentEventLoop(kEventDurationNoWait);
  EXPECT_EQ(probe.fired, 1);
}

TEST(EventLoopTimer, RefusesBadArguments) {
  // Starts as a value that is not null, so the null found after the failed call shows that the
  // call cleared it.
  EventLoopTimerRef timer = reinterpret_cast<EventLoopTimerRef>(1);
  EXPECT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0, nullptr, nullptr, &timer), paramErr);
  EXPECT_EQ(timer, nullptr);
  // A negative interval is refused, unlike a negative delay, which installs a waiting timer.
  EXPECT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0, -1, Record, nullptr, &timer), paramErr);
  EXPECT_EQ(InstallEventLoopTimer(nullptr, 0, 0, Record, nullptr, &timer), paramErr);
  EXPECT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0, Record, nullptr, nullptr), paramErr);
  EXPECT_EQ(RemoveEventLoopTimer(nullptr), paramErr);
  EXPECT_EQ(QuitEventLoop(nullptr), paramErr);
}

TEST(EventLoop, QuitFromATimerOrAnotherThreadEndsTheRun) {
  Probe probe;
  probe.quitAfter = true;
  Installed installed;
  ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0, Record, &probe, &installed.timer), noErr);
  // This run has no time limit: the quit made in Record is what ends it.
  EXPECT_EQ(RunCurrentEventLoop(kEventDurationForever), eventLoopQuitErr);
  EXPECT_EQ(probe.fired, 1);

  // Quit again and again until the run has returned: a quit may come before the run has begun. A
  // timer far ahead gives the loop something to wait for.
  Installed later;
  ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 3600, 0, Record, &probe, &later.timer), noErr);
  EventLoopRef main = GetCurrentEventLoop();
  std::atomic<bool> returned{false};
  // The loop is passed in because GetCurrentEventLoop would give this thread its own loop.
  std::thread quitter([main, &returned] {
    while (!returned) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      QuitEventLoop(main);
    }
  });
  EXPECT_EQ(RunCurrentEventLoop(kEventDurationForever), eventLoopQuitErr);
  // Must be set before the join, since the thread keeps quitting until it sees this.
  returned = true;
  quitter.join();
}

TEST(EventLoop, EachThreadHasItsOwnLoopAndTimersFireOnlyThere) {
  EXPECT_EQ(GetCurrentEventLoop(), GetMainEventLoop());
  Probe onMain;
  Installed mainTimer;
  // Due at once and installed before the worker starts, so it is pending during the worker's whole
  // run.
  ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0, 0, Record, &onMain, &mainTimer.timer), noErr);

  std::atomic<int> workerFires{0};
  std::thread worker([&] {
    EventLoopRef loop = GetCurrentEventLoop();
    EXPECT_NE(loop, GetMainEventLoop());
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(
        loop, 0, 0, [](EventLoopTimerRef, void* data) { ++*static_cast<std::atomic<int>*>(data); }, &workerFires,
        &timer);
    RunCurrentEventLoop(0.02);
    RemoveEventLoopTimer(timer);
  });
  worker.join();
  EXPECT_EQ(workerFires.load(), 1);
  EXPECT_EQ(onMain.fired, 0);  // the main loop has not run yet
  RunCurrentEventLoop(kEventDurationNoWait);
  EXPECT_EQ(onMain.fired, 1);
}

// Timers are in the common modes: they fire while the application runs its loop in a modal or
// tracking mode too, but not in a mode outside that set.
TEST(EventLoop, TimersFireInEveryCommonModeOfTheRunLoop) {
  // The event loop sits on the thread's own CFRunLoop, which is why running that loop directly, as
  // below, fires the timers too.
  CFRunLoopRef loop = static_cast<CFRunLoopRef>(const_cast<void*>(GetCFRunLoopFromEventLoop(GetCurrentEventLoop())));
  EXPECT_EQ(loop, CFRunLoopGetCurrent());
  CFStringRef tracking = CFSTR("EventTrackingForTest");
  CFRunLoopAddCommonMode(loop, tracking);
  Probe probe;
  Installed installed;
  ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0.005, Record, &probe, &installed.timer), noErr);
  // The timer is due already but does not belong to this mode, so it stays pending until the
  // tracking run.
  CFRunLoopRunInMode(CFSTR("NotCommonForTest"), 0.03, false);
  EXPECT_EQ(probe.fired, 0);
  CFRunLoopRunInMode(tracking, 0.03, false);
  EXPECT_GT(probe.fired, 0);
}

}  // namespace
