// The connection that sends and handles the four frame-sharing messages (IOSurfaceSharingConnectServer.h).
// Its handlers answer 0 and do nothing; the server (IOSurfaceMachServer) overrides them.
#pragma once

#include <IOSurfaceSharing/IOSurfaceIPC.h>
#include <IOSurfaceSharing/IOSurfaceSharingConnectServer.h>
#include <IOSurfaceSharing/MachMessageConnection.h>

class IOSurfaceMachConnection : public MachMessageConnection {
  NS_DECLARE_CLASS(IOSurfaceMachConnection, MachMessageConnection)

public:
  // A request that arrived on one of the connection's ports: checked, handed to its handler and
  // answered (a request of an unknown id is not answered: its sender learns that no reply comes).
  void handleMachMessage(void* message) override;

  // Handlers, on the thread that serves the port; each answers the reply's RetCode. The rights named
  // are lent for the call: a handler that keeps one takes a reference of its own.
  virtual kern_return_t __mach_message_ClientCheckIn_inClientID_inClientType_outClientIndex(
      uint32_t clientPortName, uint64_t inClientID, uint64_t inClientType, uint32_t* outClientIndex);
  virtual kern_return_t __mach_message_ClientFrameIn_frameSurfaceTime_frameSurfaceID(uint32_t clientPortName,
                                                                                      uint64_t frameSurfaceTime,
                                                                                      uint32_t frameSurfaceID);
  virtual kern_return_t __mach_message_BroadcastFrameSurfaceTime_frameSurfaceID(uint64_t frameSurfaceTime,
                                                                                uint32_t frameSurfaceID);
  virtual kern_return_t __mach_message_BroadcastControlCommand_commandValue(uint64_t commandName,
                                                                            uint64_t commandValue);

  // Senders: true only when the call was answered with 0; false at once when not connected. The
  // code of the last call made on this thread is left in lastCallResult().
  BOOL __mach_call_ClientCheckIn_inClientType_outClientIndex(uint64_t inClientID, uint64_t inClientType,
                                                             uint32_t* outClientIndex);
  BOOL __mach_call_ClientFrameIn_frameSurfaceID(uint64_t frameSurfaceTime, uint32_t frameSurfaceID);
  BOOL __mach_call_BroadcastFrameSurface_frameSurfaceTime_frameSurfaceID(uint32_t clientPortName,
                                                                         uint64_t frameSurfaceTime,
                                                                         uint32_t frameSurfaceID);
  BOOL __mach_call_BroadcastControlCommand_commandName_commandValue(uint32_t clientPortName, uint64_t commandName,
                                                                    uint64_t commandValue);
  static kern_return_t lastCallResult();

  // The host clock in nanoseconds.
  static uint64_t currentHostGetSurfaceTimeStamp();
};

bool import_IOSurfaceMachConnection();
