// NSApplication: the one application object (NSApp), its event queue and main event loop, its windows,
// modal sessions and the action messages of controls. Events wait in the queue until
// nextEventMatchingMask:untilDate:inMode:dequeue: takes them, running the main run loop in the given mode
// meanwhile; the queue is a source of the main run loop in every common mode (default, modal panel and event
// tracking), so timers and queued messages of those modes go on while a loop waits for events.
#pragma once

#include "NSEvent.h"
#include "NSResponder.h"

#include <deque>
#include <string>
#include <vector>

class NSDate;
class NSMenu;
class NSWindow;

extern NSString* const NSApplicationWillFinishLaunchingNotification;
extern NSString* const NSApplicationDidFinishLaunchingNotification;
extern NSString* const NSApplicationWillTerminateNotification;
extern NSString* const NSApplicationDidBecomeActiveNotification;
extern NSString* const NSApplicationDidResignActiveNotification;

typedef NSInteger NSModalResponse;
enum : NSModalResponse {
  NSModalResponseStop = -1000,
  NSModalResponseAbort = -1001,
  NSModalResponseContinue = -1002,
  NSModalResponseOK = 1,
  NSModalResponseCancel = 0,
  NSRunStoppedResponse = NSModalResponseStop,
  NSRunAbortedResponse = NSModalResponseAbort,
  NSRunContinuesResponse = NSModalResponseContinue,
};

typedef NSUInteger NSApplicationDelegateReply;
enum : NSApplicationDelegateReply {
  NSApplicationDelegateReplySuccess = 0,
  NSApplicationDelegateReplyCancel = 1,
  NSApplicationDelegateReplyFailure = 2,
};

typedef NSUInteger NSApplicationTerminateReply;
enum : NSApplicationTerminateReply { NSTerminateCancel = 0, NSTerminateNow = 1, NSTerminateLater = 2 };

struct NSModalSessionRecord;
typedef NSModalSessionRecord* NSModalSession;

class NSApplication;
extern NSApplication* NSApp;

class NSApplication : public NSResponder {
  NS_DECLARE_CLASS(NSApplication, NSResponder)

public:
  ~NSApplication() override;
  // Makes NSApp on first use (on the main thread), of the principal class NSApplicationMain found.
  static NSApplication* sharedApplication();
  id init() override;

  // The delegate (not retained) gets the application's notifications as the messages
  // applicationWillFinishLaunching:, applicationDidFinishLaunching:, applicationWillTerminate:,
  // applicationDidBecomeActive: and applicationDidResignActive:, and is asked applicationShouldTerminate:
  // and applicationShouldTerminateAfterLastWindowClosed: (when a window closes and no window other than
  // panels is visible).
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate);

  // Posts the launch notifications once (run does it first), then opens the launch documents.
  virtual void finishLaunching();
  // Documents to open once launching has finished: the files named on the command line.
  void setLaunchDocuments(std::vector<std::string> paths);
  // Hands a document to the delegate's application:openFile: and answers how it went: what the delegate
  // gave replyToOpenOrPrint: meanwhile, else success for YES and failure for NO or when no delegate opens
  // files.
  NSApplicationDelegateReply openFile(NSString* path);
  void replyToOpenOrPrint(NSApplicationDelegateReply reply);
  // Takes events from the queue and sends them until stop:. An exception a handler raises is logged and the
  // loop goes on.
  virtual void run();
  // Ends run after the current event.
  void stop(id sender);
  BOOL isRunning() const { return mRunning; }
  // Asks the delegate, posts NSApplicationWillTerminateNotification and ends the process.
  void terminate(id sender);
  void replyToApplicationShouldTerminate(BOOL shouldTerminate);

  // The queue. A nil date does not wait; a date in the past makes one pass of the run loop without waiting.
  NSEvent* nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMask mask, NSDate* expiration, NSString* mode,
                                                          BOOL dequeue);
  void postEvent_atStart(NSEvent* event, BOOL atStart);  // any thread
  void discardEventsMatchingMask_beforeEvent(NSEventMask mask, NSEvent* lastEvent);
  NSEvent* currentEvent() const { return mCurrentEvent; }
  // Inside of the model: what a display handler delivering input outside the queue (a drop) makes current.
  void setCurrentEvent(NSEvent* event);
  // To the event's window (key events without one: the key window).
  virtual void sendEvent(NSEvent* event);

  // The menu the display shows as the application's menu bar (retained): its items' submenus are the bar's
  // menus. Key-down events with Command or Control try its key equivalents after the key window's views.
  NSMenu* mainMenu() const { return mMainMenu; }
  void setMainMenu(NSMenu* menu);

  // Action messages: to the target, or with a nil target to the first object along the key window's
  // responder chain, its delegate, the main window's chain, the application and its delegate that answers.
  BOOL sendAction_to_from(SEL action, id target, id sender);
  id targetForAction(SEL action);
  id targetForAction_to_from(SEL action, id target, id sender);

  // Windows.
  NSArray* windows() const;
  NSArray* orderedWindows() const;  // visible ones, front first
  NSWindow* windowWithWindowNumber(NSInteger number) const;
  NSWindow* keyWindow() const { return mKeyWindow; }
  NSWindow* mainWindow() const { return mMainWindow; }

  // Modal sessions: only the modal window gets mouse and key events; the others' are dropped. The loop runs
  // the main run loop in NSModalPanelRunLoopMode.
  NSModalResponse runModalForWindow(NSWindow* window);
  void stopModal();
  void stopModalWithCode(NSModalResponse code);
  void abortModal();
  NSModalSession beginModalSessionForWindow(NSWindow* window);
  // Handles the queued events without waiting; NSModalResponseContinue until the session is stopped.
  NSModalResponse runModalSession(NSModalSession session);
  void endModalSession(NSModalSession session);
  NSWindow* modalWindow() const;

  void activateIgnoringOtherApps(BOOL flag);
  BOOL isActive() const { return mActive; }

  // Inside of the model: what windows tell the application.
  void windowWasMade(NSWindow* window);
  void windowWillGoAway(NSWindow* window);
  void windowOrderedIn(NSWindow* window, bool front);
  void windowBecameKey(NSWindow* window);
  void windowResignedKey(NSWindow* window);
  void windowBecameMain(NSWindow* window);
  void windowDidClose(NSWindow* window);

  // The class NSApp is made of (NSApplicationMain sets the bundle's NSPrincipalClass).
  static void setPrincipalClass(Class cls);

private:
  struct EventQueue;
  void dispatchModal(NSModalSession session, NSEvent* event);
  void wake();
  id mDelegate = nullptr;  // not retained
  BOOL mRunning = NO;
  BOOL mLaunched = NO;
  BOOL mActive = NO;
  NSEvent* mCurrentEvent = nullptr;  // retained
  NSMenu* mMainMenu = nullptr;       // retained
  EventQueue* mQueue = nullptr;
  std::vector<NSWindow*> mWindows;  // not retained, in order of making
  std::vector<NSWindow*> mOrder;    // visible, front first
  NSWindow* mKeyWindow = nullptr;
  NSWindow* mMainWindow = nullptr;
  std::vector<NSModalSession> mModalSessions;
  std::vector<std::string> mLaunchDocuments;
  int mOpenReply = -1;  // the delegate's reply to the open under way, -1 before it gives one
};

// Connects the display (NSDisplayBackend.h), makes NSApp, loads the main bundle's NSMainNibFile with NSApp as
// its owner and runs. Returns only when the application stops. The arguments after the program's name are
// documents to open, but for options: an argument starting with "-" and the value after it (until "--",
// after which every argument is a document).
std::vector<std::string> NSApplicationDocumentArguments(int argc, const char** argv);
int NSApplicationMain(int argc, const char** argv);
