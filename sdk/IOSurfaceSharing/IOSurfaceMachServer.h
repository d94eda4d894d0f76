// The frame-sharing Mach service: published under a bootstrap name, it keeps the table of registered
// clients and sends every published surface (as a port) with its frame time to each of them.
//
// A broadcast takes a snapshot of the table and sends with the table unlocked, so a client that
// registers meanwhile is not held up (nor is the broadcast by it). It never waits: each client's frame
// goes out only when it can go at once, and its reply is collected by a later broadcast. A client with
// kMaxUnansweredFrames frames unanswered is skipped until it catches up; one that leaves a frame
// unanswered for kIOSurfaceSharingCallTimeoutMilliseconds misses a reply, and one that misses
// kMaxMissedReplies replies in a row is dropped like a client whose port died. So a client that never
// answers costs the caller nothing, and the others still receive every frame.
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

  // Calls in a row that timed out.
  std::atomic<int> mMissedReplies{0};
  // Frames sent and not yet answered (the broadcasting thread's): the port their replies come to and
  // when each went out, oldest first.
  mach_port_t mReplyPort = MACH_PORT_NULL;
  std::deque<std::chrono::steady_clock::time_point> mUnanswered;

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
  // After a call to a client: a client that keeps missing replies is dropped.
  void noteCallResult(IOSurfaceMachServerRemoteClient* client, kern_return_t result);
  // Takes the replies that have come for a client's frames, without waiting; a frame left unanswered
  // too long counts as a missed reply.
  void collectFrameReplies(IOSurfaceMachServerRemoteClient* client);
  void sendFrame(IOSurfaceMachServerRemoteClient* client, uint64_t surfaceTime, mach_port_t surfacePort);

  NSMutableDictionary* __remoteClients = nullptr;
  mutable std::mutex mNameLock;
  NSString* __outputMachPortName = nullptr;
};

bool import_IOSurfaceMachServer();
