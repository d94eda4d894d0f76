// NSPort and NSMachPort: Mach ports as objects (<Mach/message.h> says what a port is here). A port with
// a receive right can be scheduled on run loops: each message that arrives is handed to the delegate's
// handleMachMessage: on the run loop's thread. There is one NSMachPort per port name in the process;
// a port is invalidated explicitly or when a send to it finds its receiver gone, and then
// NSPortDidBecomeInvalidNotification is posted (on the invalidating thread) with the port as object.
// NSMachBootstrapServer checks in and looks up the user's bootstrap names (<Mach/bootstrap.h>).
#pragma once

#include "NSObject.h"

#include <CoreFoundation/CFFileDescriptor.h>
#include <Mach/message.h>

#include <mutex>
#include <vector>

class NSRunLoop;
class NSString;

extern NSString* const NSPortDidBecomeInvalidNotification;

class NSPortDelegate {
public:
  virtual ~NSPortDelegate() = default;
};

// The delegate of a Mach port. `message` is the received message (header first), valid during the
// call; the rights it carries are the delegate's.
class NSMachPortDelegate : public NSPortDelegate {
public:
  virtual void handleMachMessage(void* message) = 0;
};

class NSPort : public NSObject {
  NS_DECLARE_CLASS(NSPort, NSObject)

public:
  // A new port with a receive right (an NSMachPort).
  static NSPort* port();
  virtual void invalidate();
  virtual BOOL isValid() const;
  void setDelegate(NSPortDelegate* delegate) { mDelegate.store(delegate); }
  NSPortDelegate* delegate() const { return mDelegate.load(); }
  virtual void scheduleInRunLoop_forMode(NSRunLoop* runLoop, NSString* mode);
  virtual void removeFromRunLoop_forMode(NSRunLoop* runLoop, NSString* mode);

private:
  std::atomic<NSPortDelegate*> mDelegate{nullptr};  // not retained
};

typedef NSUInteger NSMachPortOptions;
enum : NSMachPortOptions {
  NSMachPortDeallocateNone = 0,
  NSMachPortDeallocateSendRight = 1 << 0,
  NSMachPortDeallocateReceiveRight = 1 << 1,
};

class NSMachPort : public NSPort {
  NS_DECLARE_CLASS(NSMachPort, NSPort)

public:
  ~NSMachPort() override;
  // A new receive right, destroyed when the port is invalidated.
  static NSMachPort* port();
  // The port object of a name (the same object while it is valid). With options, the object takes
  // over one reference of the rights named; when it already owned them, the extra one is given up.
  static NSMachPort* portWithMachPort(uint32_t machPort);
  static NSMachPort* portWithMachPort_options(uint32_t machPort, NSMachPortOptions options);

  uint32_t machPort() const { return mName; }
  void invalidate() override;
  BOOL isValid() const override { return mValid.load(); }
  void scheduleInRunLoop_forMode(NSRunLoop* runLoop, NSString* mode) override;
  void removeFromRunLoop_forMode(NSRunLoop* runLoop, NSString* mode) override;
  NSString* description() const override;

private:
  struct Schedule;
  static void Readable(CFFileDescriptorRef descriptor, CFOptionFlags types, void* info);
  void receiveWaitingMessages();
  void removeAllSchedules();

  uint32_t mName = MACH_PORT_NULL;
  NSMachPortOptions mOptions = NSMachPortDeallocateNone;
  std::atomic<bool> mValid{true};
  std::mutex mScheduleLock;
  std::vector<Schedule*> mSchedules;
  CFFileDescriptorRef mDescriptor = nullptr;
  CFRunLoopSourceRef mSource = nullptr;
};

class NSPortNameServer : public NSObject {
  NS_DECLARE_CLASS(NSPortNameServer, NSObject)
};

class NSMachBootstrapServer : public NSPortNameServer {
  NS_DECLARE_CLASS(NSMachBootstrapServer, NSPortNameServer)

public:
  static NSMachBootstrapServer* sharedInstance();
  // A send right to the service published under the name, or nil.
  NSPort* portForName(NSString* name);
  // A new receive right published under the name (withdrawn when the port is invalidated), or nil
  // when the name is taken or may not be used.
  NSPort* servicePortWithName(NSString* name);
};
