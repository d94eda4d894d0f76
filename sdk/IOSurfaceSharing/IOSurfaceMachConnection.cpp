/*
 * Carries frame surfaces and control commands between a server and its clients as Mach messages.
 * Incoming messages enter at handleMachMessage, whose dispatcher calls the __mach_ routines; these
 * find the connection for the receiving port and pass the call to its __mach_message_ handler.
 * Outgoing calls go through the __mach_call_ methods, which need a live connection and record
 * their result for lastCallResult. Surfaces travel as ports and are turned back into ids before a
 * handler sees them.
 */
#include "IOSurfaceMachConnection.h"

#include <Mach/mach_time.h>

NS_DEFINE_CLASS(IOSurfaceMachConnection, c) {}

bool import_IOSurfaceMachConnection() {
  return import_IOSurfaceIPC() && import_MachMessageConnection() && IOSurfaceMachConnection::class_() != nullptr;
}

namespace {

// Kept per thread, so calls made at the same time on different threads do not overwrite each
// other's result.
thread_local kern_return_t tLastCallResult = KERN_SUCCESS;

BOOL Answered(kern_return_t result) {
  tLastCallResult = result;
  return result == KERN_SUCCESS;
}

IOSurfaceMachConnection* ConnectionFor(mach_port_t receivingPort) {
  // The cast gives null for a connection of another class as well as for none, so the callers need
  // only one test.
  return dynamic_cast<IOSurfaceMachConnection*>(MachMessageConnection::connectionForMachPort(receivingPort));
}

void LogException(const char* routine, const NS::Exception& e) {
  // Formatted twice: the first pass fills in the routine name and turns %%@ into %@, which NSLog
  // then fills with the exception.
  NSLog(NSString::stringWithFormat("%s: exception: %%@\n"_ns, routine), e.exception());
}

void Deallocate(mach_port_t name) {
  if (name != MACH_PORT_NULL) mach_port_deallocate(mach_task_self(), name);
}

}  // namespace

kern_return_t __mach_IOSurfaceSharingConnectServer_ClientCheckIn(mach_port_t receivingPort, mach_port_t clientPort,
                                                                 uint64_t inClientID, uint64_t inClientType,
                                                                 uint32_t* outClientIndex) {
  kern_return_t result = KERN_SUCCESS;
  *outClientIndex = 0;
  try {
    if (IOSurfaceMachConnection* connection = ConnectionFor(receivingPort))
      result = connection->__mach_message_ClientCheckIn_inClientID_inClientType_outClientIndex(
          clientPort, inClientID, inClientType, outClientIndex);
    else
      result = KERN_INVALID_NAME;  // nobody serves this port: the check-in did not happen
  } catch (const NS::Exception& e) {
    LogException("__mach_IOSurfaceSharingConnectServer_ClientCheckIn", e);
  }
  // Stands after the try block, so the port is also given up when a handler has thrown an
  // NS::Exception. A handler that wants to keep the port must take its own right before it
  // returns.
  Deallocate(clientPort);
  return result;
}

// frameSurfaceID is a port name here; the handler receives the id of the surface behind it, or 0
// when there is none. Unlike a check-in, a frame for a port that nobody serves is dropped and
// answered with success.
kern_return_t __mach_IOSurfaceSharingConnectServer_ClientFrameIn(mach_port_t receivingPort, mach_port_t clientPort,
                                                                 uint64_t frameSurfaceTime, mach_port_t frameSurfaceID) {
  kern_return_t result = KERN_SUCCESS;
  try {
    if (IOSurfaceMachConnection* connection = ConnectionFor(receivingPort))
      result = connection->__mach_message_ClientFrameIn_frameSurfaceTime_frameSurfaceID(
          clientPort, frameSurfaceTime, IOSurfaceIPC::localIOSurfaceIDFromRemotingSurfaceID(frameSurfaceID));
  } catch (const NS::Exception& e) {
    LogException("__mach_IOSurfaceSharingConnectServer_ClientFrameIn", e);
  }
  Deallocate(clientPort);
  // From here on this message no longer keeps the surface alive, so a handler that needs it later
  // must look it up and retain it during the call.
  Deallocate(frameSurfaceID);
  return result;
}

kern_return_t __mach_IOSurfaceSharingConnectServer_BroadcastFrameSurface(mach_port_t receivingPort,
                                                                         uint64_t frameSurfaceTime,
                                                                         mach_port_t frameSurfaceID) {
  kern_return_t result = KERN_SUCCESS;
  try {
    if (IOSurfaceMachConnection* connection = ConnectionFor(receivingPort)) {
      result = connection->__mach_message_BroadcastFrameSurfaceTime_frameSurfaceID(
          frameSurfaceTime, IOSurfaceIPC::localIOSurfaceIDFromRemotingSurfaceID(frameSurfaceID));
      // A failing broadcast handler is also reported to the connection on the receiving side,
      // whereas the check-in and frame-in routines only return their result.
      if (result != KERN_SUCCESS) connection->delegatedConnectionError(result);
    }
  } catch (const NS::Exception& e) {
    LogException("__mach_IOSurfaceSharingConnectServer_BroadcastFrameSurface", e);
  }
  Deallocate(frameSurfaceID);
  return result;
}

kern_return_t __mach_IOSurfaceSharingConnectServer_BroadcastControlCommand(mach_port_t receivingPort,
                                                                           uint64_t commandName,
                                                                           uint64_t commandValue) {
  kern_return_t result = KERN_SUCCESS;
  try {
    if (IOSurfaceMachConnection* connection = ConnectionFor(receivingPort)) {
      result = connection->__mach_message_BroadcastControlCommand_commandValue(commandName, commandValue);
      if (result != KERN_SUCCESS) connection->delegatedConnectionError(result);
    }
  } catch (const NS::Exception& e) {
    LogException("__mach_IOSurfaceSharingConnectServer_BroadcastControlCommand", e);
  }
  return result;
}

void IOSurfaceMachConnection::handleMachMessage(void* message) {
  NS::AutoreleasePool pool;
  auto* request = static_cast<mach_msg_header_t*>(message);
  // The dispatcher writes its reply into this space, so it must hold the largest reply. The byte
  // array adds room for a trailer.
  union {
    ClientCheckInReply checkIn;
    IOSurfaceSharingReply simple;
    uint8_t room[sizeof(ClientCheckInReply) + sizeof(mach_msg_trailer_t)];
  } reply{};
  if (IOSurfaceSharingConnectServer_server(request, &reply.simple.Head) &&
      reply.simple.Head.msgh_remote_port != MACH_PORT_NULL) {
    // The timeout keeps a client that has stopped reading its replies from blocking this thread
    // for good.
    const mach_msg_return_t sent =
        mach_msg(&reply.simple.Head, MACH_SEND_MSG | MACH_SEND_TIMEOUT, reply.simple.Head.msgh_size, 0, MACH_PORT_NULL,
                 kIOSurfaceSharingCallTimeoutMilliseconds, MACH_PORT_NULL);
    if (sent == MACH_MSG_SUCCESS)
      request->msgh_remote_port = MACH_PORT_NULL;  // the reply right went with the reply
    else
      delegatedConnectionError(sent);
  }
  mach_msg_destroy(request);  // whatever rights are left: the reply right when no reply went out
}

// The handlers of this class accept every message and do nothing. A check-in answered here reports
// index 0, which the calling routine stored beforehand.
kern_return_t IOSurfaceMachConnection::__mach_message_ClientCheckIn_inClientID_inClientType_outClientIndex(
    uint32_t, uint64_t, uint64_t, uint32_t*) {
  return KERN_SUCCESS;
}
kern_return_t IOSurfaceMachConnection::__mach_message_ClientFrameIn_frameSurfaceTime_frameSurfaceID(uint32_t, uint64_t,
                                                                                                     uint32_t) {
  return KERN_SUCCESS;
}
kern_return_t IOSurfaceMachConnection::__mach_message_BroadcastFrameSurfaceTime_frameSurfaceID(uint64_t, uint32_t) {
  return KERN_SUCCESS;
}
kern_return_t IOSurfaceMachConnection::__mach_message_BroadcastControlCommand_commandValue(uint64_t, uint64_t) {
  return KERN_SUCCESS;
}

BOOL IOSurfaceMachConnection::__mach_call_ClientCheckIn_inClientType_outClientIndex(uint64_t inClientID,
                                                                                     uint64_t inClientType,
                                                                                     uint32_t* outClientIndex) {
  // Nothing is sent without a connection, and *outClientIndex is then left as it was. After a call
  // that was sent it is written whatever the result, so the returned value must be checked first.
  if (!isConnected()) return Answered(KERN_FAILURE);
  uint32_t index = 0;
  const BOOL answered = Answered(ClientCheckIn(serverPortName(), localPortName(), inClientID, inClientType, &index));
  if (outClientIndex) *outClientIndex = index;
  return answered;
}

BOOL IOSurfaceMachConnection::__mach_call_ClientFrameIn_frameSurfaceID(uint64_t frameSurfaceTime,
                                                                       uint32_t frameSurfaceID) {
  if (!isConnected()) return Answered(KERN_FAILURE);
  const mach_port_t port = IOSurfaceIPC::remotingSurfaceIDFromLocalIOSurfaceID(frameSurfaceID);
  // Tells an id without a surface apart from a missing connection, which gives KERN_FAILURE.
  if (port == MACH_PORT_NULL) return Answered(KERN_INVALID_ARGUMENT);
  const BOOL answered = Answered(ClientFrameIn(serverPortName(), localPortName(), frameSurfaceTime, port));
  // The port was made for this one call and is given up whether or not the call succeeded;
  // otherwise each frame would leak a right. The call's result is already recorded, so this cannot
  // change it.
  IOSurfaceIPC::deallocateRemotingSurfaceID(port);
  return answered;
}

// Sends to the one client port named, not to the server port, so reaching several clients takes a
// call for each.
BOOL IOSurfaceMachConnection::__mach_call_BroadcastFrameSurface_frameSurfaceTime_frameSurfaceID(
    uint32_t clientPortName, uint64_t frameSurfaceTime, uint32_t frameSurfaceID) {
  if (!isConnected()) return Answered(KERN_FAILURE);
  const mach_port_t port = IOSurfaceIPC::remotingSurfaceIDFromLocalIOSurfaceID(frameSurfaceID);
  if (port == MACH_PORT_NULL) return Answered(KERN_INVALID_ARGUMENT);
  const BOOL answered = Answered(BroadcastFrameSurface(clientPortName, frameSurfaceTime, port));
  IOSurfaceIPC::deallocateRemotingSurfaceID(port);
  return answered;
}

BOOL IOSurfaceMachConnection::__mach_call_BroadcastControlCommand_commandName_commandValue(uint32_t clientPortName,
                                                                                          uint64_t commandName,
                                                                                          uint64_t commandValue) {
  if (!isConnected()) return Answered(KERN_FAILURE);
  return Answered(BroadcastControlCommand(clientPortName, commandName, commandValue));
}

// Must be read on the thread that made the call, and before that thread makes another.
kern_return_t IOSurfaceMachConnection::lastCallResult() { return tLastCallResult; }

uint64_t IOSurfaceMachConnection::currentHostGetSurfaceTimeStamp() {
  mach_timebase_info_data_t timebase{};
  if (mach_timebase_info(&timebase) != KERN_SUCCESS || timebase.denom == 0) return 0;
  // Converts ticks to nanoseconds, multiplying first to keep the fraction: with a timebase of
  // 125/3, 25 ticks give 3125 / 3 = 1041, while dividing first would give 25 * 41 = 1025. The
  // clock is shared by the whole host, so stamps from different processes can be compared.
  return mach_absolute_time() * timebase.numer / timebase.denom;
}
