/*
 * Checks what a run loop delivers, in which mode and on which thread: timers, delayed messages,
 * and messages or blocks sent from another thread. A LoopTarget notes the ticks and texts it gets,
 * and the tests compare them with what they scheduled. The timer and delay tests run their bodies
 * through OnThread, because a new thread brings an empty run loop where no leftover timer can
 * change the outcome. The main-thread test has to turn the main loop itself, and the last test
 * keeps a loop running on an NSThread.
 */
#include <Foundation/Foundation.h>

#include <dispatch/dispatch.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Shared by the tests of this process, so a test reads it first and checks the difference. It is
// atomic because a target may die on a thread other than the one reading the count.
std::atomic<int> sTargetDeallocs{0};

class LoopTarget : public NSObject {
  NS_DECLARE_CLASS(LoopTarget, NSObject)

public:
  ~LoopTarget() override { ++sTargetDeallocs; }
  void tick_(NSTimer* timer) {
    ticks.push_back(NSRunLoop::currentRunLoop()->currentMode()->utf8());
    // With stopAfter at 3, the third tick brings the size to 3 and ends the timer; at 0 the timer
    // is left alone.
    if (stopAfter && int(ticks.size()) >= stopAfter) timer->invalidate();
  }
  void note_(NSString* text) {
    notes.push_back(text ? text->utf8() : "nil");
    onMain.push_back(NSThread::isMainThread());
  }
  void fail_(NSString* text) { NS::Raise(NSInternalInconsistencyException, "failed: %s", text->UTF8String()); }
  std::vector<std::string> ticks;
  std::vector<std::string> notes;
  std::vector<bool> onMain;
  int stopAfter = 0;
};

}  // namespace

// Timers and performSelector calls name these methods by the registered text, so it has to match
// the selectors in the tests, including the colon that stands for the one argument.
NS_DEFINE_CLASS(LoopTarget, c) {
  c.method("tick:", &LoopTarget::tick_);
  c.method("note:", &LoopTarget::note_);
  c.method("fail:", &LoopTarget::fail_);
}

namespace {

NS::Ref<LoopTarget> Target() { return NS::Ref<LoopTarget>::Adopt(LoopTarget::new_()); }

template <class F>
void OnThread(F body) {
  std::thread t([&] {
    // Drained before the thread ends, so what the body autoreleased is let go before a test checks
    // the deallocation count.
    NS::AutoreleasePool pool;
    body();
  });
  t.join();
}

TEST(NSTimerModes, FiresOnlyInTheModesItWasAddedTo) {
  struct Case {
    std::vector<NSString*> addedTo;
    NSString* runIn;
    bool fires;
  };
  const Case cases[] = {
      {{NSDefaultRunLoopMode}, NSDefaultRunLoopMode, true},
      {{NSDefaultRunLoopMode}, NSEventTrackingRunLoopMode, false},
      {{NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode}, NSEventTrackingRunLoopMode, true},
      {{NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode}, NSModalPanelRunLoopMode, true},
      {{NSRunLoopCommonModes}, NSDefaultRunLoopMode, true},
      {{NSRunLoopCommonModes}, NSEventTrackingRunLoopMode, true},  // once tracking is a common mode
      {{NSEventTrackingRunLoopMode}, NSDefaultRunLoopMode, false},
  };
  for (const auto& c : cases) {
    OnThread([&] {
      NSRunLoop* loop = NSRunLoop::currentRunLoop();
      // The set of common modes belongs to one run loop, and each case has a new thread, so it is
      // extended again here. The sixth row depends on it.
      CFRunLoopAddCommonMode(loop->getCFRunLoop(), NSEventTrackingRunLoopMode->CFString());
      auto target = Target();
      NSTimer* timer = NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(0, target, "tick:"_sel, nil, NO);
      for (NSString* mode : c.addedTo) loop->addTimer_forMode(timer, mode);
      // Gives each tested mode something to wait for. In a mode without timers the run below would
      // return at once, and a row expecting no tick would prove little. An hour is far beyond the
      // 0.05 s run, so this timer adds no tick.
      NSTimer* keepAlive = NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(3600, target, "tick:"_sel, nil, YES);
      for (NSString* mode : {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode})
        loop->addTimer_forMode(keepAlive, mode);
      loop->runMode_beforeDate(c.runIn, NSDate::dateWithTimeIntervalSinceNow(0.05));
      EXPECT_EQ(target->ticks.size(), c.fires ? 1u : 0u) << c.runIn->utf8();
      if (c.fires) {
        EXPECT_EQ(target->ticks[0], c.runIn->utf8());
      }
      EXPECT_EQ(timer->isValid(), !c.fires) << "a one-shot timer invalidates itself once it has fired";
      timer->invalidate();
      keepAlive->invalidate();
    });
  }
}

TEST(NSTimerLifetime, RunLoopHoldsTheTimerAndTheTimerItsTarget) {
  const int before = sTargetDeallocs;
  OnThread([] {
    LoopTarget* target = LoopTarget::new_();
    // The timer repeats each millisecond, and without this limit run would not return, nor would
    // the join in OnThread.
    target->stopAfter = 3;
    NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(0.001, target, "tick:"_sel, nil, YES);
    target->release();  // the timer keeps it
    NSRunLoop::currentRunLoop()->run();  // returns once the timer invalidated itself: nothing is left
  });
  EXPECT_EQ(sTargetDeallocs - before, 1) << "invalidation let the target go";
}

TEST(NSTimerLifetime, BlockTimersAndFireDates) {
  OnThread([] {
    int fired = 0;
    // With an hour's interval, the block can run in this test only through the changed date or a
    // direct fire.
    NSTimer* timer = NSTimer::scheduledTimerWithTimeInterval_repeats_block(3600, YES, [&](NSTimer*) { ++fired; });
    EXPECT_GT(timer->fireDate()->timeIntervalSinceNow(), 3000);
    // A second in the past makes the timer due at once. It then moves to about an hour ahead, and
    // the bound of 3000 leaves room for time spent.
    timer->setFireDate(NSDate::dateWithTimeIntervalSinceNow(-1));
    NSRunLoop::currentRunLoop()->runMode_beforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.05));
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(timer->isValid());
    EXPECT_GT(timer->fireDate()->timeIntervalSinceNow(), 3000) << "a repeating timer moves on by its interval";
    timer->fire();
    EXPECT_EQ(fired, 2);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
  });
}

TEST(PerformSelector, AfterDelayAndCancellation) {
  OnThread([] {
    auto target = Target();
    target->performSelector_withObject_afterDelay("note:"_sel, "first"_ns, 0);
    target->performSelector_withObject_afterDelay("note:"_sel, "cancelled"_ns, 0);
    target->performSelector_withObject_afterDelay("note:"_sel, "third"_ns, 0.001);
    // Target, selector and object have to match, so the requests for the other two texts stay.
    NSObject::cancelPreviousPerformRequestsWithTarget_selector_object(target, "note:"_sel, "cancelled"_ns);
    NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(10));
    EXPECT_EQ(target->notes, (std::vector<std::string>{"first", "third"}));

    target->performSelector_withObject_afterDelay("note:"_sel, "never"_ns, 0);
    NSObject::cancelPreviousPerformRequestsWithTarget(target);
    EXPECT_FALSE(NSRunLoop::currentRunLoop()->runMode_beforeDate(NSDefaultRunLoopMode, NSDate::date()))
        << "nothing left to wait for";
    EXPECT_EQ(target->notes.size(), 2u);
  });
}

// Runs the main run loop (this is the main thread) until `done`.
template <class Done>
void PumpMainUntil(Done done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < limit)
    NSRunLoop::mainRunLoop()->runMode_beforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.05));
}

TEST(PerformSelector, OnTheMainThreadInOrderWithTheMainQueue) {
  NS::AutoreleasePool pool;
  auto target = Target();
  std::atomic<bool> queued{false};
  std::thread worker([&] {
    NS::AutoreleasePool pool;
    target->performSelectorOnMainThread_withObject_waitUntilDone("note:"_sel, "one"_ns, NO);
    dispatch_async(dispatch_get_main_queue(), [&] { target->note_("two"_ns); });
    target->performSelectorOnMainThread_withObject_waitUntilDone("note:"_sel, "three"_ns, NO);
    queued = true;
  });
  // Joining before the main loop has run works because NO makes the sends return without waiting.
  // With all three queued, the pump then shows their order.
  worker.join();
  PumpMainUntil([&] { return target->notes.size() == 3; });
  EXPECT_EQ(target->notes, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(target->onMain, (std::vector<bool>{true, true, true}));

  // Waiting: the worker returns only after the main thread ran the message; its exception reaches both.
  std::atomic<bool> returned{false};
  std::string workerSaw;
  std::thread waiter([&] {
    NS::AutoreleasePool pool;
    // YES blocks this thread until the main one has run the message, so here the main loop must
    // turn before the join.
    target->performSelectorOnMainThread_withObject_waitUntilDone("note:"_sel, "four"_ns, YES);
    try {
      target->performSelectorOnMainThread_withObject_waitUntilDone("fail:"_sel, "five"_ns, YES);
    } catch (const NS::Exception& e) {
      workerSaw = e.exception()->reason()->utf8();
    }
    returned = true;
  });
  std::string mainSaw;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!returned && std::chrono::steady_clock::now() < limit) {
    // The exception from fail_ also comes out of the run on this thread. Uncaught, it would leave
    // the test while waiter is still joinable, and destroying such a std::thread ends the process.
    try {
      NSRunLoop::mainRunLoop()->runMode_beforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.05));
    } catch (const NS::Exception& e) {
      mainSaw = e.exception()->reason()->utf8();
    }
  }
  waiter.join();
  EXPECT_EQ(target->notes.back(), "four");
  EXPECT_EQ(workerSaw, "failed: five");
  EXPECT_EQ(mainSaw, "failed: five");
}

TEST(NSThreadRunLoops, AThreadRunsItsLoopUntilItsLastTimerGoes) {
  // The shape of a service thread: a heartbeat timer keeps its run loop going; messages arrive on it.
  std::atomic<NSThread*> started{nullptr};
  std::atomic<bool> finished{false};
  auto target = Target();
  NSThread* thread = NSThread::alloc()->initWithBlock([&] {
    NSTimer* heartbeat = NSTimer::scheduledTimerWithTimeInterval_repeats_block(1.0, YES, [](NSTimer*) {});
    // Kept where the main thread can fetch it. This has to come before started is set, since the
    // main thread goes on from there.
    NSThread::currentThread()->threadDictionary()->setObject_forKey(heartbeat, "heartbeat"_ns);
    started = NSThread::currentThread();
    NSRunLoop::currentRunLoop()->run();
    finished = true;
  });
  thread->setName("com.lumivex.test.service"_ns);
  thread->start();
  while (!started) std::this_thread::yield();
  EXPECT_EQ(started.load(), thread);
  EXPECT_TRUE(thread->isExecuting());
  EXPECT_FALSE(thread->instance_isMainThread());

  target->performSelector_onThread_withObject_waitUntilDone("note:"_sel, thread, "hello"_ns, YES);
  EXPECT_EQ(target->notes, std::vector<std::string>{"hello"});
  EXPECT_EQ(target->onMain, std::vector<bool>{false});

  // Invalidating the heartbeat on its own thread leaves the loop with nothing: run returns, the body ends.
  NSTimer* heartbeat = dynamic_cast<NSTimer*>(thread->threadDictionary()->objectForKey("heartbeat"_ns));
  ASSERT_NE(heartbeat, nullptr);
  heartbeat->performSelector_onThread_withObject_waitUntilDone("invalidate"_sel, thread, nil, NO);
  while (!finished) std::this_thread::yield();
  while (!thread->isFinished()) std::this_thread::yield();
  // finished is set inside the body and isFinished follows after it, so both are awaited before
  // the reference from alloc is dropped.
  thread->release();
  EXPECT_TRUE(NSThread::isMainThread());
  EXPECT_TRUE(NSThread::mainThread()->instance_isMainThread());
  EXPECT_EQ(NSThread::currentThread(), NSThread::mainThread());
}

}  // namespace
