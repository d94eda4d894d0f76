/*
 * Runs an application's main event loop: events posted to a locked queue signal an eventfd, which
 * wakes the main run loop so that nextEventMatchingMask can take them and sendEvent can pass them
 * to a window or the menu. Modal sessions draw on the same queue through dispatchModal, which
 * filters user input by window. Windows report their making, ordering, key state and closing, and
 * this record decides where key events and nil-target actions go. NSApplicationMain sets it all up
 * in a fixed order: arguments, display, principal class, NSApp, main nib, run. Waiting for events
 * belongs to the main thread.
 */
#include "NSApplication.h"

#include "NSDisplayBackend.h"
#include "NSMenu.h"
#include "NSNib.h"
#include "NSPanel.h"
#include "NSView.h"
#include "NSWindow.h"

#include <CoreFoundation/CFFileDescriptor.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

NSString* const NSApplicationWillFinishLaunchingNotification =
    NSString::constant("NSApplicationWillFinishLaunchingNotification");
NSString* const NSApplicationDidFinishLaunchingNotification =
    NSString::constant("NSApplicationDidFinishLaunchingNotification");
NSString* const NSApplicationWillTerminateNotification = NSString::constant("NSApplicationWillTerminateNotification");
NSString* const NSApplicationDidBecomeActiveNotification =
    NSString::constant("NSApplicationDidBecomeActiveNotification");
NSString* const NSApplicationDidResignActiveNotification =
    NSString::constant("NSApplicationDidResignActiveNotification");

NSApplication* NSApp = nullptr;

// Made by beginModalSessionForWindow and freed by endModalSession. The modal loops test stopped
// after each event; response keeps NSModalResponseContinue until stopModalWithCode sets both
// fields.
struct NSModalSessionRecord {
  NSWindow* window;  // retained
  NSModalResponse response = NSModalResponseContinue;
  bool stopped = false;
};

// The queue of events and the run-loop source that wakes the main run loop when one is posted: an eventfd
// that every post writes to.
struct NSApplication::EventQueue {
  // Guards events alone. Signal writes to fd without it, and modes is touched just by the thread
  // that waits for events.
  std::mutex lock;
  std::deque<NSEvent*> events;  // each retained
  int fd = -1;
  CFFileDescriptorRef descriptor = nullptr;
  CFRunLoopSourceRef source = nullptr;
  std::set<std::string> modes;  // modes the source was added to besides the common ones

  // One read returns the eventfd's whole counter and resets it to zero, so three posts cost one
  // wake-up; the next read fails and ends the loop. CFFileDescriptor callbacks fire once per
  // enabling, so without the last call later posts would not wake the run loop.
  static void Drain(CFFileDescriptorRef f, CFOptionFlags, void*) {
    uint64_t count;
    while (read(CFFileDescriptorGetNativeDescriptor(f), &count, sizeof count) > 0) {
    }
    CFFileDescriptorEnableCallBacks(f, kCFFileDescriptorReadCallBack);
  }

  EventQueue() {
    // Non-blocking matters: Drain reads until a read fails, and on a blocking descriptor that last
    // read would hang the main thread.
    fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) NS::Raise(NSInternalInconsistencyException, "eventfd failed: errno %d", errno);
    // The true hands fd over to the descriptor, which closes it when invalidated, so nothing else
    // may close it.
    descriptor = CFFileDescriptorCreate(nullptr, fd, true, &Drain, nullptr);
    source = CFFileDescriptorCreateRunLoopSource(nullptr, descriptor, 0);
    CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
    CFFileDescriptorEnableCallBacks(descriptor, kCFFileDescriptorReadCallBack);
  }

  void Signal() {
    const uint64_t one = 1;
    // The result can be ignored: a write that fails because the counter is full leaves fd
    // readable, so the wake-up is still pending.
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
  }

  // Without this, a wait in a mode outside the common ones would sleep through posts. Each mode
  // name is added once; the set spares repeated calls, as nextEventMatchingMask asks on every
  // call.
  void AddMode(NSString* mode) {
    if (!mode) return;
    const std::string name = mode->utf8();
    if (modes.count(name)) return;
    modes.insert(name);
    CFRunLoopAddSource(CFRunLoopGetMain(), source, mode->CFString());
  }
};

namespace {

// Read when sharedApplication makes NSApp; setting it later has no effect on the existing object.
Class sPrincipalClass = nullptr;

// The application's notifications and the delegate messages that follow them.
struct DelegateMessage {
  NSString* name;
  SEL selector;
};

std::vector<DelegateMessage> DelegateMessages() {
  return {
      {NSApplicationWillFinishLaunchingNotification, "applicationWillFinishLaunching:"_sel},
      {NSApplicationDidFinishLaunchingNotification, "applicationDidFinishLaunching:"_sel},
      {NSApplicationWillTerminateNotification, "applicationWillTerminate:"_sel},
      {NSApplicationDidBecomeActiveNotification, "applicationDidBecomeActive:"_sel},
      {NSApplicationDidResignActiveNotification, "applicationDidResignActive:"_sel},
  };
}

// The kinds of event that dispatchModal withholds from windows other than the modal one. Other
// kinds pass through to their own window.
bool IsUserInput(NSEvent* event) {
  return event->isMouseEvent() || event->isKeyEvent() || event->type() == NSEventTypeScrollWheel ||
         event->type() == NSEventTypeFlagsChanged;
}

// An event with no content, posted so that a loop blocked in nextEventMatchingMask returns and
// tests its stop flag again.
NSEvent* WakeEvent() {
  return NSEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
      NSEventTypeApplicationDefined, NSZeroPoint, 0, NSEvent::systemUptime(), 0, nil, 0, 0, 0);
}

}  // namespace

NS_DEFINE_CLASS(NSApplication, c) {
  c.classMethod("sharedApplication", &NSApplication::sharedApplication);
  c.property("delegate", &NSApplication::delegate, &NSApplication::setDelegate);
  c.property("keyWindow", &NSApplication::keyWindow);
  c.property("mainWindow", &NSApplication::mainWindow);
  c.property("windows", &NSApplication::windows);
  c.property("currentEvent", &NSApplication::currentEvent);
  c.property("mainMenu", &NSApplication::mainMenu, &NSApplication::setMainMenu);
  c.property("modalWindow", &NSApplication::modalWindow);
  c.method("isRunning", &NSApplication::isRunning);
  c.method("isActive", &NSApplication::isActive);
  c.method("run", &NSApplication::run);
  c.method("stop:", &NSApplication::stop);
  c.method("terminate:", &NSApplication::terminate);
  c.method("stopModal", &NSApplication::stopModal);
  c.method("stopModalWithCode:", &NSApplication::stopModalWithCode);
  c.method("abortModal", &NSApplication::abortModal);
  c.method("sendEvent:", &NSApplication::sendEvent);
  c.method("sendAction:to:from:", &NSApplication::sendAction_to_from);
  c.method("replyToOpenOrPrint:", &NSApplication::replyToOpenOrPrint);
}

void NSApplication::setPrincipalClass(Class cls) { sPrincipalClass = cls; }

// No lock guards the first call. If init fails, NSApp goes back to null and the next call tries
// again.
NSApplication* NSApplication::sharedApplication() {
  if (!NSApp) {
    // A principal class that does not derive from NSApplication is passed over and a plain
    // NSApplication is made.
    Class cls = sPrincipalClass && sPrincipalClass->isSubclassOfClass(class_()) ? sPrincipalClass : class_();
    auto* app = dynamic_cast<NSApplication*>(cls->alloc());
    NSApp = app;  // set before init, so that init's helpers find it
    app = app ? dynamic_cast<NSApplication*>(app->init()) : nullptr;
    // Assigned a second time because init decides the final object, or nil.
    NSApp = app;
    if (app) app->MakeImmortal();  // NSApp lives as long as the process
  }
  return NSApp;
}

id NSApplication::init() {
  if (!NSResponder::init()) return nil;
  // Sources and timers added to the common modes now also fire in modal panel and event tracking
  // loops. The queue's source depends on this to wake runModalForWindow.
  CFRunLoopRef main = CFRunLoopGetMain();
  CFRunLoopAddCommonMode(main, NSModalPanelRunLoopMode->CFString());
  CFRunLoopAddCommonMode(main, NSEventTrackingRunLoopMode->CFString());
  mQueue = new EventQueue;
  return this;
}

NSApplication::~NSApplication() {
  // NSApp is never freed; this is for applications made by hand.
  if (mQueue) {
    for (NSEvent* e : mQueue->events) e->release();
    // The source goes first, so that Drain can no longer be called once the descriptor and the
    // queue are gone. Invalidating the descriptor then closes the eventfd.
    CFRunLoopSourceInvalidate(mQueue->source);
    CFRelease(mQueue->source);
    CFFileDescriptorInvalidate(mQueue->descriptor);
    CFRelease(mQueue->descriptor);
    delete mQueue;
  }
  if (mCurrentEvent) mCurrentEvent->release();
  if (mMainMenu) mMainMenu->release();
}

// The new menu is retained before the old one is released, in case the old one held its last
// reference. The display is told last, when mainMenu already answers the new menu; setting the
// same menu again tells it nothing.
void NSApplication::setMainMenu(NSMenu* menu) {
  if (menu == mMainMenu) return;
  if (menu) menu->retain();
  if (mMainMenu) mMainMenu->release();
  mMainMenu = menu;
  AppKit::CurrentDisplayBackend()->MainMenuChanged();
}

// Notification methods are looked up here, once, whereas questions such as
// applicationShouldTerminate: are looked up when asked. Removing the old observer first keeps a
// delegate that is set twice from being notified twice. As the delegate is not retained, set nil
// before it is freed.
void NSApplication::setDelegate(id delegate) {
  auto* center = NSNotificationCenter::defaultCenter();
  if (mDelegate) center->removeObserver_name_object(mDelegate, nil, this);
  mDelegate = delegate;
  if (!delegate) return;
  for (const auto& m : DelegateMessages())
    if (delegate->respondsToSelector(m.selector)) center->addObserver_selector_name_object(delegate, m.selector, m.name, this);
}

// ---- Launching, running, terminating

void NSApplication::finishLaunching() {
  if (mLaunched) return;
  // Set before anything is posted, so that a handler calling finishLaunching again does not launch
  // twice.
  mLaunched = YES;
  auto* center = NSNotificationCenter::defaultCenter();
  center->postNotificationName_object(NSApplicationWillFinishLaunchingNotification, this);
  // Sits between the two notifications, so a first activation reaches the delegate after
  // applicationWillFinishLaunching: and before applicationDidFinishLaunching:.
  activateIgnoringOtherApps(YES);
  center->postNotificationName_object(NSApplicationDidFinishLaunchingNotification, this);
  std::vector<std::string> documents;
  // Emptied before the loop, so a delegate that calls setLaunchDocuments while opening a file does
  // not change the vector being walked.
  documents.swap(mLaunchDocuments);
  for (const std::string& path : documents) {
    NS::AutoreleasePool pool;
    if (openFile(NSString::fromUTF8(path)) != NSApplicationDelegateReplySuccess)
      NSLog("NSApplication: could not open %s"_ns, path.c_str());
  }
}

// Replaces the earlier list. It must be called before finishLaunching takes the list, since later
// calls of that method return at once.
void NSApplication::setLaunchDocuments(std::vector<std::string> paths) { mLaunchDocuments = std::move(paths); }

NSApplicationDelegateReply NSApplication::openFile(NSString* path) {
  if (!path || !mDelegate || !mDelegate->respondsToSelector("application:openFile:"_sel))
    return NSApplicationDelegateReplyFailure;
  // Saved because a delegate may open another file from inside application:openFile:. The inner
  // call starts with its own -1, and the outer call gets its state back afterwards.
  const int outer = mOpenReply;
  mOpenReply = -1;
  id answer = mDelegate->performSelector_withObject_withObject("application:openFile:"_sel, this, path);
  NSApplicationDelegateReply reply = answer && NS::UnboxBool(answer) ? NSApplicationDelegateReplySuccess
                                                                     : NSApplicationDelegateReplyFailure;
  // An explicit reply beats the returned BOOL: a delegate that answers YES but replied
  // NSApplicationDelegateReplyCancel (1) yields Cancel. Success is 0, hence the test for >= 0 and
  // -1 as "no reply".
  if (mOpenReply >= 0) reply = NSApplicationDelegateReply(mOpenReply);
  mOpenReply = outer;
  return reply;
}

void NSApplication::replyToOpenOrPrint(NSApplicationDelegateReply reply) { mOpenReply = int(reply); }

void NSApplication::run() {
  try {
    finishLaunching();
  } catch (const NS::Exception& e) {
    // As for an event: the handler's exception is logged and the application goes on.
    NSLog("NSApplication finishLaunching: exception %@"_ns, e.exception());
  }
  // Set after launching, so the stop: that ends this loop is one sent from here on.
  mRunning = YES;
  while (mRunning) {
    // A pool for each turn frees the autoreleased event and whatever its handlers left, instead of
    // piling them up until run returns.
    NS::AutoreleasePool pool;
    try {
      NSEvent* event = nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantFuture(),
                                                                     NSDefaultRunLoopMode, YES);
      if (event) sendEvent(event);
    } catch (const NS::Exception& e) {
      NSLog("NSApplication run: exception %@"_ns, e.exception());
    }
  }
}

// The flag alone would go unseen while run waits with a distant-future date, so a wake event is
// posted too. When called from an event handler, the loop ends after that event and the remaining
// ones stay queued.
void NSApplication::stop(id) {
  mRunning = NO;
  postEvent_atStart(WakeEvent(), NO);
}

// A delegate without the method means yes, and a nil answer counts as NSTerminateCancel. On
// NSTerminateLater nothing more happens here: the process goes on until
// replyToApplicationShouldTerminate(YES) is called.
void NSApplication::terminate(id) {
  NSApplicationTerminateReply reply = NSTerminateNow;
  if (mDelegate && mDelegate->respondsToSelector("applicationShouldTerminate:"_sel)) {
    id answer = mDelegate->performSelector_withObject("applicationShouldTerminate:"_sel, this);
    reply = answer ? NSApplicationTerminateReply(NS::UnboxUnsigned(answer)) : NSTerminateCancel;
  }
  if (reply == NSTerminateNow) replyToApplicationShouldTerminate(YES);
}

void NSApplication::replyToApplicationShouldTerminate(BOOL shouldTerminate) {
  if (!shouldTerminate) return;
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSApplicationWillTerminateNotification, this);
  // Does not return, and does not unwind the stack: run's autorelease pools and
  // NSApplicationMain's last lines are skipped. Cleanup belongs in applicationWillTerminate:.
  std::exit(0);
}

// The flag argument is ignored. The first call posts the notification; while the application is
// active, further calls do nothing.
void NSApplication::activateIgnoringOtherApps(BOOL) {
  if (mActive) return;
  mActive = YES;
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSApplicationDidBecomeActiveNotification, this);
}

// ---- The queue

void NSApplication::wake() { mQueue->Signal(); }

void NSApplication::postEvent_atStart(NSEvent* event, BOOL atStart) {
  if (!event) return;
  // The headless mouse location moves when the event is posted, not when it is handled, so it may
  // be ahead of currentEvent.
  if (event->isMouseEvent()) {
    if (NSWindow* window = event->window())
      AppKit::SetHeadlessMouseLocation(window->convertBaseToScreen(event->locationInWindow()));
  }
  {
    std::lock_guard lock(mQueue->lock);
    // The queue's own reference. It ends in discardEventsMatchingMask, in the destructor, or by
    // passing to the taker in nextEventMatchingMask.
    event->retain();
    if (atStart) mQueue->events.push_front(event);
    else mQueue->events.push_back(event);
  }
  // After the push, so that the woken loop finds the event, and outside the lock, so that it need
  // not wait for it.
  wake();
}

// Stops at lastEvent, which stays queued: from key1, mouse, last, key2 a key mask removes key1
// alone. If lastEvent is null or not queued, the whole queue is searched.
void NSApplication::discardEventsMatchingMask_beforeEvent(NSEventMask mask, NSEvent* lastEvent) {
  std::vector<NSEvent*> dropped;
  {
    std::lock_guard lock(mQueue->lock);
    auto& q = mQueue->events;
    for (auto it = q.begin(); it != q.end();) {
      if (*it == lastEvent) break;
      if (mask & NSEventMaskFromType((*it)->type())) {
        dropped.push_back(*it);
        it = q.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Released after the lock is dropped: freeing an event may run other code, and if that posted an
  // event it would deadlock on this non-recursive mutex.
  for (NSEvent* e : dropped) e->release();
}

// Returns the oldest event the mask admits and leaves the others in place. With a date 0.5 s away,
// a non-matching event after 0.2 s wakes the loop, finds nothing and waits the remaining 0.3 s.
// Call it on the main thread: CFRunLoopRunInMode runs the caller's loop, and the queue's source is
// on the main one.
NSEvent* NSApplication::nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMask mask, NSDate* expiration,
                                                                       NSString* mode, BOOL dequeue) {
  if (!mode) mode = NSDefaultRunLoopMode;
  mQueue->AddMode(mode);
  bool passed = false;
  for (;;) {
    NSEvent* found = nullptr;
    {
      std::lock_guard lock(mQueue->lock);
      auto& q = mQueue->events;
      auto it = std::find_if(q.begin(), q.end(), [&](NSEvent* e) { return (mask & NSEventMaskFromType(e->type())) != 0; });
      if (it != q.end()) {
        found = *it;  // the queue's reference
        // A taken event brings the queue's reference along; a peeked one needs a new reference,
        // because the autorelease below gives one up in both cases.
        if (dequeue) q.erase(it);
        else found->retain();
      }
    }
    if (found) {
      // Peeking leaves currentEvent alone. A taken event gets a further reference here, so it
      // outlives the caller's pool until the next one replaces it.
      if (dequeue) {
        if (mCurrentEvent) mCurrentEvent->release();
        mCurrentEvent = found->retain();
      }
      return found->autorelease();
    }
    const NSTimeInterval remaining = expiration ? expiration->timeIntervalSinceNow() : 0;
    // Testing passed ensures that even an expired date gets one run of the loop and a second look
    // at the queue, so an event posted by a timer or source in that run is still found.
    if (passed && remaining <= 0) return nil;
    // The true makes the call return after one source is handled, so a post is looked at right
    // away rather than when the time is up.
    CFRunLoopRunInMode(mode->CFString(), std::max(remaining, 0.0), true);
    passed = true;
  }
}

void NSApplication::setCurrentEvent(NSEvent* event) {
  if (event) event->retain();
  if (mCurrentEvent) mCurrentEvent->release();
  mCurrentEvent = event;
}

// Key events without a window go to the key window; other events without one end here. The first
// performKeyEquivalent that answers true consumes the event, so the window does not get it as
// typing as well. With no window at all, the menu is still tried.
void NSApplication::sendEvent(NSEvent* event) {
  if (!event) return;
  NSWindow* window = event->window();
  if (!window && (event->isKeyEvent() || event->type() == NSEventTypeFlagsChanged)) window = mKeyWindow;
  // Shortcuts: the window's views first (a default button, a field's own keys), then the menu bar.
  if (event->type() == NSEventTypeKeyDown && mMainMenu &&
      (event->modifierFlags() & (NSEventModifierFlagCommand | NSEventModifierFlagControl))) {
    NSView* content = window ? window->contentView() : nil;
    if (content && content->performKeyEquivalent(event)) return;
    if (mMainMenu->performKeyEquivalent(event)) return;
  }
  if (window) window->sendEvent(event);
}

// ---- Actions

id NSApplication::targetForAction(SEL action) { return targetForAction_to_from(action, nil, nil); }

id NSApplication::targetForAction_to_from(SEL action, id target, id) {
  if (!action) return nil;
  // An explicit target that does not answer the action yields nil; there is no fallback to the
  // responder chain.
  if (target) return target->respondsToSelector(action) ? target : nil;
  auto chain = [action](NSWindow* window) -> id {
    if (!window) return nil;
    for (NSResponder* r = window->firstResponder(); r; r = r->nextResponder())
      if (r->respondsToSelector(action)) return r;
    if (window->respondsToSelector(action)) return window;
    id delegate = window->delegate();
    return delegate && delegate->respondsToSelector(action) ? delegate : nil;
  };
  if (id found = chain(mKeyWindow)) return found;
  // Skips a second walk when one window is both key and main.
  if (mMainWindow != mKeyWindow)
    if (id found = chain(mMainWindow)) return found;
  if (respondsToSelector(action)) return this;
  return mDelegate && mDelegate->respondsToSelector(action) ? mDelegate : nil;
}

// YES means that a receiver was found and sent the message, whatever its method returned.
BOOL NSApplication::sendAction_to_from(SEL action, id target, id sender) {
  id receiver = targetForAction_to_from(action, target, sender);
  if (!receiver) return NO;
  receiver->performSelector_withObject(action, sender);
  return YES;
}

// ---- Windows

NSArray* NSApplication::windows() const {
  // A new array on each call, so a caller may close or reorder windows while walking it.
  NSMutableArray* result = NSMutableArray::array();
  for (NSWindow* w : mWindows) result->addObject(w);
  return result;
}

NSArray* NSApplication::orderedWindows() const {
  NSMutableArray* result = NSMutableArray::array();
  for (NSWindow* w : mOrder) result->addObject(w);
  return result;
}

NSWindow* NSApplication::windowWithWindowNumber(NSInteger number) const {
  for (NSWindow* w : mWindows)
    if (w->windowNumber() == number) return w;
  return nil;
}

void NSApplication::windowWasMade(NSWindow* window) { mWindows.push_back(window); }

// Must be called before the window's memory goes, as these members hold plain pointers. Sessions
// need no cleaning, since each retains its window. No new key window is chosen here, unlike in
// windowResignedKey.
void NSApplication::windowWillGoAway(NSWindow* window) {
  std::erase(mWindows, window);
  std::erase(mOrder, window);
  if (mKeyWindow == window) mKeyWindow = nullptr;
  if (mMainWindow == window) mMainWindow = nullptr;
}

void NSApplication::windowOrderedIn(NSWindow* window, bool front) {
  // Removed first, so that a window is moved rather than listed twice: C brought to the front of
  // A, B, C gives C, A, B.
  std::erase(mOrder, window);
  if (front) mOrder.insert(mOrder.begin(), window);
  else mOrder.push_back(window);
}

void NSApplication::windowBecameKey(NSWindow* window) {
  if (mKeyWindow == window) return;
  NSWindow* old = mKeyWindow;
  // Changed before the old window is told, so that if it reports back through windowResignedKey,
  // the guard there returns and no third window is made key.
  mKeyWindow = window;
  if (old) old->resignKeyWindow();
  // A window that cannot be main, though key, leaves the previous main window in place, and
  // nil-target actions still reach that one second.
  if (window->canBecomeMainWindow()) mMainWindow = window;
  window->becomeKeyWindow();
}

void NSApplication::windowResignedKey(NSWindow* window) {
  if (mKeyWindow != window) return;
  mKeyWindow = nullptr;
  window->resignKeyWindow();
  if (mMainWindow == window) mMainWindow = nullptr;
  // The front-most other visible window that may be key takes over.
  for (NSWindow* w : mOrder)
    if (w != window && w->isVisible() && w->canBecomeKeyWindow()) {
      w->makeKeyWindow();
      // Leaving at once also matters because makeKeyWindow may reorder mOrder, which would
      // invalidate this loop's iterator.
      break;
    }
}

void NSApplication::windowBecameMain(NSWindow* window) { mMainWindow = window; }

void NSApplication::windowDidClose(NSWindow* window) {
  std::erase(mOrder, window);
  // Panels (inspectors, monitors) do not keep the application open once its last window has closed.
  const bool anyVisible = std::any_of(mWindows.begin(), mWindows.end(),
                                      [](NSWindow* w) { return w->isVisible() && !dynamic_cast<NSPanel*>(w); });
  if (anyVisible || !mDelegate || !mDelegate->respondsToSelector("applicationShouldTerminateAfterLastWindowClosed:"_sel))
    return;
  id answer = mDelegate->performSelector_withObject("applicationShouldTerminateAfterLastWindowClosed:"_sel, this);
  // Put off to the run loop, so that the closing window's calls return before terminate can end
  // the process. The common modes let it run during a modal loop too.
  if (answer && NS::UnboxBool(answer))
    CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [] { NSApp->terminate(nil); });
}

// ---- Modal sessions

NSModalSession NSApplication::beginModalSessionForWindow(NSWindow* window) {
  if (!window) return nullptr;
  // The retain keeps the window alive until endModalSession, even if it closes meanwhile. Sessions
  // stack up: the last one begun is the one modalWindow and stopModal refer to.
  auto* session = new NSModalSessionRecord{window->retain()};
  mModalSessions.push_back(session);
  window->makeKeyAndOrderFront(nil);
  return session;
}

void NSApplication::dispatchModal(NSModalSession session, NSEvent* event) {
  if (IsUserInput(event)) {
    NSWindow* target = event->window();
    if (!target && (event->isKeyEvent() || event->type() == NSEventTypeFlagsChanged)) target = mKeyWindow;
    // The event has already left the queue, so it is lost, not kept until the session ends. The
    // target is worked out as in sendEvent, so that a key event without a window is judged by the
    // key window.
    if (target != session->window) return;  // other windows do not answer while the session runs
  }
  // Caught here so that a handler's exception does not leave runModalForWindow before it ends its
  // session.
  try {
    sendEvent(event);
  } catch (const NS::Exception& e) {
    NSLog("NSApplication modal session: exception %@"_ns, e.exception());
  }
}

// Meant to be called repeatedly between begin and end. The distant-past date makes an empty queue
// return nil instead of waiting, which ends this call with NSModalResponseContinue.
NSModalResponse NSApplication::runModalSession(NSModalSession session) {
  if (!session) return NSModalResponseAbort;
  while (!session->stopped) {
    NS::AutoreleasePool pool;
    NSEvent* event = nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(),
                                                                   NSModalPanelRunLoopMode, YES);
    if (!event) break;
    dispatchModal(session, event);
  }
  return session->stopped ? session->response : NSModalResponseContinue;
}

// Frees the record, so the session pointer must not be used afterwards. It is removed from
// wherever it stands in the stack.
void NSApplication::endModalSession(NSModalSession session) {
  if (!session) return;
  std::erase(mModalSessions, session);
  session->window->release();
  delete session;
}

NSModalResponse NSApplication::runModalForWindow(NSWindow* window) {
  NSModalSession session = beginModalSessionForWindow(window);
  if (!session) return NSModalResponseAbort;
  while (!session->stopped) {
    NS::AutoreleasePool pool;
    NSEvent* event = nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantFuture(),
                                                                   NSModalPanelRunLoopMode, YES);
    if (event) dispatchModal(session, event);
  }
  // Copied first, because endModalSession deletes the record.
  const NSModalResponse response = session->response;
  endModalSession(session);
  return response;
}

void NSApplication::stopModal() { stopModalWithCode(NSModalResponseStop); }
void NSApplication::abortModal() { stopModalWithCode(NSModalResponseAbort); }

// Stops the innermost session alone; outer ones go on. Does nothing without a session, and a
// second call before the loop has ended replaces the code.
void NSApplication::stopModalWithCode(NSModalResponse code) {
  if (mModalSessions.empty()) return;
  NSModalSession session = mModalSessions.back();
  session->stopped = true;
  session->response = code;
  postEvent_atStart(WakeEvent(), NO);  // a loop waiting for events looks at the session again
}

NSWindow* NSApplication::modalWindow() const { return mModalSessions.empty() ? nil : mModalSessions.back()->window; }

// ---- NSApplicationMain

std::vector<std::string> NSApplicationDocumentArguments(int argc, const char** argv) {
  std::vector<std::string> documents;
  // getcwd allocates the buffer itself, hence the free. If it fails, cwd is empty and relative
  // paths are kept as given.
  char* folder = getcwd(nullptr, 0);
  const std::string cwd = folder ? folder : "";
  std::free(folder);
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i] ? argv[i] : "";
    if (options && argument == "--") {
      options = false;
      continue;
    }
    if (options && !argument.empty() && argument[0] == '-') {
      // In /w, the arguments -x 1 a.txt -- -b give /w/a.txt and /w/-b: the 1 is skipped as the
      // value of -x, and after -- a dash no longer marks an option.
      ++i;  // and its value
      continue;
    }
    if (argument.empty()) continue;
    documents.push_back(argument[0] == '/' || cwd.empty() ? argument : cwd + "/" + argument);
  }
  return documents;
}

int NSApplicationMain(int argc, const char** argv) {
  NS::AutoreleasePool pool;
  // Read before ConnectDisplay, which is given argc and argv in a form it can alter.
  std::vector<std::string> documents = NSApplicationDocumentArguments(argc, argv);
  AppKit::ConnectDisplay(&argc, const_cast<char**>(argv));
  NSBundle* bundle = NSBundle::mainBundle();
  // Must come before sharedApplication, which fixes the class of NSApp. The cast turns a missing
  // or non-string entry into nil, and a name with no class is ignored.
  if (auto* name = dynamic_cast<NSString*>(bundle ? bundle->objectForInfoDictionaryKey("NSPrincipalClass"_ns) : nil))
    if (Class cls = NSClassFromString(name)) NSApplication::setPrincipalClass(cls);
  NSApplication* app = NSApplication::sharedApplication();
  app->setLaunchDocuments(std::move(documents));
  // Loaded before run, so that a delegate set by the nib is in place when the launch notifications
  // are posted.
  if (auto* nibName = dynamic_cast<NSString*>(bundle ? bundle->objectForInfoDictionaryKey("NSMainNibFile"_ns) : nil)) {
    NSNib* nib = NSNib::alloc()->initWithNibNamed_bundle(nibName, bundle);
    NSArray* objects = nil;
    if (!nib || !nib->instantiateWithOwner_topLevelObjects(app, &objects)) {
      NSLog("NSApplicationMain: cannot load the main nib %@"_ns, nibName);
      if (nib) nib->release();
      return 1;
    }
    if (objects) objects->retain();  // the main nib's objects live as long as the application
    nib->release();
  }
  app->run();
  return 0;
}
