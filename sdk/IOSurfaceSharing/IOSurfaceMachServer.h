// The frame-sharing Mach service: published under a bootstrap name, it keeps the table of registered
// clients and sends every published surface (as a port) with its frame time to each of them.
//
// A broadcast takes a snapshot of the table and sends with the table unlocked, so a client that
// registers meanwhile is not held up (nor is the broadcast by it). It never waits: each client's frame
// goes out only when it can go at once, and its reply is collected by a later broadcast. A client with
// kMaxUnansweredFrames frames unanswered is skipped until it catches up. A frame left unanswered for
// kIOSurfaceSharingCallTimeoutMilliseconds is a missed reply; after kMaxMissedReplies in a row the client
// is stalled: it is sent a frame once every kStalledClientProbeSeconds only, and gets every frame again
// as soon as it answers (or checks in again). A client whose port died is dropped. At most
// kMaxRemoteClients are registered; a check-in beyond that takes the place of a stalled client that has
// not answered for kDisplaceableAfterSeconds, or is refused (the first refusal while the table is full is
// logged).
#pragma once

#include <IOSurfaceSharing/IOSurfaceMachConnection.h>

#include <chrono>
#include <deque>

class IOSurfaceMachServer;

class IOSurfaceMachServerDelegate : public MachMessageConnectionDelegate {
public:
  virtual void surfaceServer_connectedClientWithID(IOSurfaceMachServer* server, uint64_t clientID) {}
  virtual void surfaceServer_clientID_surfaceRef_surfaceTime(IOSurfaceMachServer* server, uint64_t clientID,
                                                             IOSurfaceRef surface, uint64_t surfaceTime) {}
  virtual void surfaceServer_disconnectedClientWithPort(IOSurfaceMachServer* server, NSMachPort* port) {}
  virtual void surfaceServer_disconnectedServerPort(IOSurfaceMachServer* server, NSMachPort* port) {}
};

class IOSurfaceMachServerRemoteClient : public NSObject {
  NS_DECLARE_CLASS(IOSurfaceMachServerRemoteClient, NSObject)

public:
  ~IOSurfaceMachServerRemoteClient() override;
  // The client keeps a reference of the send right named; nil when the name is no send right.
  IOSurfaceMachServerRemoteClient* initWithPortName_clientID_clientType(uint32_t portName, uint64_t clientID,
                                                                       uint64_t clientType);
  static IOSurfaceMachServerRemoteClient* remoteClientWithPortName_clientID_clientType(uint32_t portName,
                                                                                      uint64_t clientID,
                                                                                      uint64_t clientType);
  static NSNumber* keyNameWithPortName(uint32_t portName);

  uint32_t portName() const { return _portName; }
  uint64_t clientID() const { return _clientID; }
  uint64_t clientType() const { return _clientType; }
  NSMachPort* port() const;
  void setPort(NSMachPort* port);
  NSNumber* keyName() const;
  void setKeyName(NSNumber* key);
  NSString* description() const override;

  // The broadcasting thread's record: the port replies come to; the frames sent and not yet answered,
  // oldest first, each with when it went out and whether it has been counted as missed; the replies
  // missed in a row; when a frame last went out.
  struct SentFrame {
    std::chrono::steady_clock::time_point sent;
    bool missed = false;
  };
  mach_port_t mReplyPort = MACH_PORT_NULL;
  std::deque<SentFrame> mUnanswered;
  int mMissedReplies = 0;
  std::chrono::steady_clock::time_point mLastSent;
  // Missed too many replies in a row, and when it last answered (since registering); read by the
  // service thread when the table is full.
  std::atomic<bool> mStalled{false};
  std::atomic<std::chrono::steady_clock::time_point> mLastAnswered{std::chrono::steady_clock::now()};

private:
  mutable std::mutex mLock;
  uint32_t _portName = 0;
  NSMachPort* _port = nullptr;
  NSNumber* _keyName = nullptr;
  uint64_t _clientID = 0;
  uint64_t _clientType = 0;
};

class IOSurfaceMachServer : public IOSurfaceMachConnection {
  NS_DECLARE_CLASS(IOSurfaceMachServer, IOSurfaceMachConnection)

public:
  static constexpr int kMaxMissedReplies = 3;
  static constexpr size_t kMaxUnansweredFrames = 4;
  static constexpr double kStalledClientProbeSeconds = 1.0;
  // Longer than a live client stays silent on a loaded machine.
  static constexpr double kDisplaceableAfterSeconds = 5.0;
  static constexpr NSUInteger kMaxRemoteClients = 16;

  ~IOSurfaceMachServer() override;
  IOSurfaceMachServer* initWithDelegate(IOSurfaceMachServerDelegate* delegate);
  static IOSurfaceMachServer* serverWithDelegate(IOSurfaceMachServerDelegate* delegate);

  BOOL publishServerConnectionWithServerPortName(NSString* name);
  BOOL publishServerConnectionOnMachPort(NSMachPort* port);
  void setServerOutputPortName(NSString* name);
  void stopServer();

  // The client table; callers hold its monitor (NS::Synchronized on remoteClients()).
  NSUInteger addRemoteClient(IOSurfaceMachServerRemoteClient* client);
  NSUInteger removeRemoteClientWithPortName(uint32_t portName);
  // Under the monitor: the client of the name, retained for the caller, or nil.
  IOSurfaceMachServerRemoteClient* retainedRemoteClientWithMachPort(uint32_t portName);
  BOOL hasClientWithUniqueID(uint64_t clientID);
  BOOL hasClientWithUniqueIdentifierString(NSString* string);
  NSMutableDictionary* remoteClients() const { return __remoteClients; }

  void broadcastFrameSurface_surfaceTimeStamp(IOSurfaceRef surface, uint64_t surfaceTime);
  uint64_t broadcastFrameSurfaceWithCurrentTimeStamp(IOSurfaceRef surface);
  void broadcastControlCommandName_commandValue(uint64_t commandName, uint64_t commandValue);
  static uint64_t currentSurfaceTimeStamp() { return currentHostGetSurfaceTimeStamp(); }

  IOSurfaceMachServerDelegate* delegate() const { return dynamic_cast<IOSurfaceMachServerDelegate*>(connectionDelegate()); }
  void setDelegate(IOSurfaceMachServerDelegate* delegate) { setConnectionDelegate(delegate); }
  NSString* outputMachPortName() const;
  NSString* serverOutputPortName() const { return outputMachPortName(); }
  void setOutputMachPortName(NSString* name);

  kern_return_t __mach_message_ClientCheckIn_inClientID_inClientType_outClientIndex(
      uint32_t clientPortName, uint64_t inClientID, uint64_t inClientType, uint32_t* outClientIndex) override;
  kern_return_t __mach_message_ClientFrameIn_frameSurfaceTime_frameSurfaceID(uint32_t clientPortName,
                                                                              uint64_t frameSurfaceTime,
                                                                              uint32_t frameSurfaceID) override;
  void clientPortDied(NSMachPort* port) override;
  void serverPortDied(NSMachPort* port) override;

private:
  // The clients, retained, as the table holds them now.
  std::vector<NS::Ref<IOSurfaceMachServerRemoteClient>> snapshot();
  // After a call to a client: an answer makes it live again, a missed reply counts towards stalling it.
  void noteCallResult(IOSurfaceMachServerRemoteClient* client, kern_return_t result);
  // Takes the replies that have come for a client's frames, without waiting; a frame left unanswered
  // too long counts as a missed reply. NO when the client turned out to be gone (it is dropped).
  BOOL collectFrameReplies(IOSurfaceMachServerRemoteClient* client);
  void sendFrame(IOSurfaceMachServerRemoteClient* client, uint64_t surfaceTime, mach_port_t surfacePort);
  // Drops a client as if its port had died: the table loses it and the delegate hears of it.
  static void dropClient(IOSurfaceMachServerRemoteClient* client);

  NSMutableDictionary* __remoteClients = nullptr;
  bool mRefusingCheckIns = false;  // under the table's monitor: the table is full and that was logged
  mutable std::mutex mNameLock;
  NSString* __outputMachPortName = nullptr;
};

bool import_IOSurfaceMachServer();
