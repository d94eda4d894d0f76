// NSRunLoop: the object face of a thread's CFRunLoop. Modes are strings; NSRunLoopCommonModes stands for
// the loop's common modes. The application adds NSModalPanelRunLoopMode and NSEventTrackingRunLoopMode to
// the main run loop's common modes when it starts (CFRunLoopAddCommonMode).
#pragma once

#include "NSObject.h"

#include <functional>

class NSDate;
class NSPort;
class NSString;
class NSTimer;

extern NSString* const NSDefaultRunLoopMode;
extern NSString* const NSRunLoopCommonModes;
extern NSString* const NSModalPanelRunLoopMode;
extern NSString* const NSEventTrackingRunLoopMode;

class NSRunLoop : public NSObject {
  NS_DECLARE_CLASS(NSRunLoop, NSObject)

public:
  ~NSRunLoop() override;
  static NSRunLoop* currentRunLoop();
  static NSRunLoop* mainRunLoop();
  CFRunLoopRef getCFRunLoop() const { return mLoop; }
  NSString* currentMode() const;  // nil outside a run

  void addTimer_forMode(NSTimer* timer, NSString* mode);
  // Messages arriving on the port are handed to its delegate on this loop's thread while it runs in mode.
  void addPort_forMode(NSPort* port, NSString* mode);
  void removePort_forMode(NSPort* port, NSString* mode);
  // Runs once in `mode`: until a source or queued message was handled or `limitDate`; NO when the mode has
  // nothing to wait for.
  BOOL runMode_beforeDate(NSString* mode, NSDate* limitDate);
  // Runs in the default mode until the date, or until nothing is left to wait for.
  void runUntilDate(NSDate* limitDate);
  void run();
  void performBlock(std::function<void()> block);
  void performInModes_block(NSArray* modes, std::function<void()> block);

private:
  friend NSRunLoop* RunLoopFor(CFRunLoopRef);
  CFRunLoopRef mLoop = nullptr;
};
