/*
 * Wraps a thread's CFRunLoop in an object and keeps the delayed messages of each thread.
 * RunLoopFor supplies the wrapper: one immortal object for the main loop, and one cached per
 * thread for other loops. Timers, blocks and runs go straight to Core Foundation on the wrapped
 * loop. A delayed perform becomes a one-shot CF timer plus an entry in a thread-local list; firing
 * or cancelling takes the entry out first and then drops the timer. Scheduling and cancelling must
 * therefore happen on the same thread.
 */
#include "NSRunLoop.h"

#include "NSArray.h"
#include "NSAutoreleasePool.h"
#include "NSDate.h"
#include "NSPort.h"
#include "NSString.h"
#include "NSTimer.h"

#include <CoreFoundation/CFRunLoopImplementation.h>

#include <memory>
#include <vector>

NSString* const NSDefaultRunLoopMode = NSString::constant("kCFRunLoopDefaultMode");
NSString* const NSRunLoopCommonModes = NSString::constant("kCFRunLoopCommonModes");
NSString* const NSModalPanelRunLoopMode = NSString::constant("NSModalPanelRunLoopMode");
NSString* const NSEventTrackingRunLoopMode = NSString::constant("NSEventTrackingRunLoopMode");

NS_DEFINE_CLASS(NSRunLoop, c) {
  c.property("currentMode", &NSRunLoop::currentMode);
}

NSRunLoop::~NSRunLoop() {
  // Balances the CFRetain made in RunLoopFor; a wrapper that never got a loop has nothing to
  // release.
  if (mLoop) CFRelease(mLoop);
}

// The wrapper retains its loop, so mLoop stays valid for as long as the wrapper lives.
NSRunLoop* RunLoopFor(CFRunLoopRef loop) {
  auto make = [](CFRunLoopRef loop) {
    NSRunLoop* r = NSRunLoop::new_();
    r->mLoop = static_cast<CFRunLoopRef>(const_cast<void*>(CFRetain(loop)));
    return r;
  };
  if (loop == CFRunLoopGetMain()) {
    // A function-local static is initialised once even when several threads ask for the main loop
    // together. It is immortal because those threads share it without owning a reference.
    static NSRunLoop* const main = [&] {
      NSRunLoop* r = make(loop);
      r->MakeImmortal();
      return r;
    }();
    return main;
  }
  thread_local NS::Ref<NSRunLoop> current;
  // The thread's cache owns the only reference made here and gives it up when the thread ends. A
  // different loop replaces the cached wrapper.
  if (!current || current->mLoop != loop) current = NS::Ref<NSRunLoop>::Adopt(make(loop));
  return current;
}

NSRunLoop* NSRunLoop::currentRunLoop() { return RunLoopFor(CFRunLoopGetCurrent()); }

NSRunLoop* NSRunLoop::mainRunLoop() { return RunLoopFor(CFRunLoopGetMain()); }

NSString* NSRunLoop::currentMode() const {
  CFStringRef mode = CFRunLoopCopyCurrentMode(mLoop);
  if (!mode) return nil;
  NSString* s = NSString::fromCFString(mode);
  // CFRunLoopCopyCurrentMode hands over a reference, which is given back once the NSString has
  // been made.
  CFRelease(mode);
  return s;
}

void NSRunLoop::addTimer_forMode(NSTimer* timer, NSString* mode) {
  if (!timer || !mode) return;
  timer->scheduled();
  CFRunLoopAddTimer(mLoop, timer->CFRunLoopTimer(), mode->CFString());
}

void NSRunLoop::addPort_forMode(NSPort* port, NSString* mode) {
  if (port) port->scheduleInRunLoop_forMode(this, mode);
}

void NSRunLoop::removePort_forMode(NSPort* port, NSString* mode) {
  if (port) port->removeFromRunLoop_forMode(this, mode);
}

BOOL NSRunLoop::runMode_beforeDate(NSString* mode, NSDate* limitDate) {
  if (!mode) return NO;
  // A nil or past date becomes 0 seconds: the loop handles what is ready and returns without
  // waiting.
  double seconds = limitDate ? limitDate->timeIntervalSinceNow() : 0;
  if (seconds < 0) seconds = 0;
  // The true makes the run return after one source is handled. Timing out, being stopped and
  // handling a source all give YES; only a mode with nothing in it gives NO.
  return CFRunLoopRunInMode(mode->CFString(), seconds, true) != kCFRunLoopRunFinished;
}

void NSRunLoop::runUntilDate(NSDate* limitDate) {
  // The date is read again after each pass, so it must outlive the pools drained in between.
  NS::Ref<NSDate> keep(limitDate);
  do {
    // A pool per pass frees the objects autoreleased by handlers, which would otherwise pile up
    // during a long run.
    NS::AutoreleasePool pool;
    if (!runMode_beforeDate(NSDefaultRunLoopMode, limitDate)) break;
  } while (limitDate && limitDate->timeIntervalSinceNow() > 0);
}

void NSRunLoop::run() { runUntilDate(NSDate::distantFuture()); }

void NSRunLoop::performBlock(std::function<void()> block) {
  CFRunLoopPerformBlock(mLoop, kCFRunLoopCommonModes, std::move(block));
  // Queuing a block does not wake a sleeping loop, so without this the block could wait for some
  // other event.
  CFRunLoopWakeUp(mLoop);
}

void NSRunLoop::performInModes_block(NSArray* modes, std::function<void()> block) {
  if (!modes) return;
  CFMutableArrayRef cfModes = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (id m : *modes)
    if (auto* s = dynamic_cast<NSString*>(m)) CFArrayAppendValue(cfModes, s->CFString());
  CFRunLoopPerformBlock(mLoop, cfModes, std::move(block));
  CFRelease(cfModes);
  CFRunLoopWakeUp(mLoop);
}

// performSelector:withObject:afterDelay: and its cancellation, per thread.
namespace {

// One waiting message. It holds its target and argument until it fires or is cancelled, and owns
// one reference to the timer; a null timer means that reference is already gone.
struct DelayedPerform {
  NS::Ref<NSObject> target;
  SEL selector;
  NS::Ref<NSObject> argument;
  CFRunLoopTimerRef timer = nullptr;
  ~DelayedPerform() {
    if (!timer) return;
    CFRunLoopTimerInvalidate(timer);  // the thread ends with the request still waiting
    CFRelease(timer);
  }
};

std::vector<std::shared_ptr<DelayedPerform>>& Pending() {
  // Being per thread, the list needs no lock, but a cancel sees only requests made on the calling
  // thread.
  thread_local std::vector<std::shared_ptr<DelayedPerform>> pending;
  return pending;
}

void Cancel(const std::function<bool(const DelayedPerform&)>& matches) {
  // Keeps the removed requests alive until the list is consistent again. Dropping one may destroy
  // its target, whose destructor may itself cancel requests.
  std::vector<std::shared_ptr<DelayedPerform>> cancelled;
  std::erase_if(Pending(), [&](const std::shared_ptr<DelayedPerform>& p) {
    if (!matches(*p)) return false;
    cancelled.push_back(p);
    return true;
  });
  for (auto& p : cancelled) {
    CFRunLoopTimerInvalidate(p->timer);
    CFRelease(p->timer);
    // Cleared so that the destructor does not release the timer a second time.
    p->timer = nullptr;
  }
}

}  // namespace

void NSObject::performSelector_withObject_afterDelay(SEL selector, id object, NSTimeInterval delay) {
  performSelector_withObject_afterDelay_inModes(selector, object, delay, NSArray::arrayWithObject(NSDefaultRunLoopMode));
}

void NSObject::performSelector_withObject_afterDelay_inModes(SEL selector, id object, NSTimeInterval delay,
                                                             NSArray* modes) {
  if (!modes || modes->count() == 0) return;
  auto request = std::make_shared<DelayedPerform>();
  request->target = this;
  request->selector = selector;
  request->argument = object;
  // The request owns the timer and the timer owns its handler, so a strong pointer here would form
  // a cycle that never ends.
  std::weak_ptr<DelayedPerform> weak = request;
  // A negative delay counts as 0, and the interval of 0 makes the timer fire once.
  request->timer = CFRunLoopTimerCreateWithHandler(nullptr, CF::AbsoluteTimeNow() + (delay > 0 ? delay : 0), 0, 0, 0,
                                                   [weak](CFRunLoopTimerRef) {
                                                     auto request = weak.lock();
                                                     if (!request) return;
                                                     // Taken off the list before the message is sent, so
                                                     // the method called can schedule or cancel without
                                                     // meeting this request. The local pointer keeps
                                                     // target and argument alive meanwhile.
                                                     std::erase(Pending(), request);
                                                     CFRelease(request->timer);
                                                     request->timer = nullptr;
                                                     request->target->performSelector_withObject(
                                                         request->selector, request->argument);
                                                   });
  Pending().push_back(request);
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  // The same timer is added to each mode, so whichever mode runs first delivers the message, once.
  // Entries that are not strings are passed over.
  for (id m : *modes)
    if (auto* mode = dynamic_cast<NSString*>(m)) CFRunLoopAddTimer(loop, request->timer, mode->CFString());
}

void NSObject::cancelPreviousPerformRequestsWithTarget(id target) {
  Cancel([target](const DelayedPerform& p) { return p.target.get() == target; });
}

void NSObject::cancelPreviousPerformRequestsWithTarget_selector_object(id target, SEL selector, id object) {
  Cancel([&](const DelayedPerform& p) {
    if (p.target.get() != target || p.selector != selector) return false;
    // Arguments match by identity or by isEqual:, and a nil argument matches only a request made
    // with nil.
    return p.argument.get() == object || (object && p.argument && object->isEqual(p.argument));
  });
}
