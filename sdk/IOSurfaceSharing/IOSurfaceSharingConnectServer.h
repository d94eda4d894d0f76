// The four request-reply messages of the frame-sharing service (ids 29001 to 29004, replies + 100):
// their layouts, the sender stubs, and the server side that checks a received request and hands it to
// the routine of the connection that owns the receiving port (IOSurfaceMachConnection.cpp).
//
// Every stub waits at most kIOSurfaceSharingCallTimeoutMilliseconds for its send and as long again
// for the reply, so a peer that never answers costs a bounded time; a timed-out call answers
// MACH_SEND_TIMED_OUT or MACH_RCV_TIMED_OUT.
#pragma once

#include <Mach/message.h>

#include <cstdint>

constexpr mach_msg_id_t kIOSurfaceSharingConnectServerFirstID = 29001;
constexpr mach_msg_id_t kIOSurfaceSharingConnectServerEndID = 29005;  // one past the last
constexpr mach_msg_id_t kClientCheckInID = 29001;
constexpr mach_msg_id_t kClientFrameInID = 29002;
constexpr mach_msg_id_t kBroadcastFrameSurfaceID = 29003;
constexpr mach_msg_id_t kBroadcastControlCommandID = 29004;
constexpr mach_msg_id_t kIOSurfaceSharingReplyIDOffset = 100;
constexpr mach_msg_bits_t kIOSurfaceSharingRequestBits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
constexpr mach_msg_timeout_t kIOSurfaceSharingCallTimeoutMilliseconds = 100;

// The id of the reply to a request: request id + 100, wrapping as 32-bit ids do (a received request may carry
// any id).
constexpr mach_msg_id_t IOSurfaceSharingReplyID(mach_msg_id_t requestID) {
  return mach_msg_id_t(uint32_t(requestID) + uint32_t(kIOSurfaceSharingReplyIDOffset));
}

#pragma pack(push, 4)
struct ClientCheckInRequest {
  mach_msg_header_t Head;
  mach_msg_body_t msgh_body;
  mach_msg_port_descriptor_t clientPort;
  NDR_record_t NDR;
  uint64_t inClientID;
  uint64_t inClientType;
};
struct ClientFrameInRequest {
  mach_msg_header_t Head;
  mach_msg_body_t msgh_body;
  mach_msg_port_descriptor_t clientPort;
  mach_msg_port_descriptor_t frameSurfaceID;
  NDR_record_t NDR;
  uint64_t frameSurfaceTime;
};
struct BroadcastFrameSurfaceRequest {
  mach_msg_header_t Head;
  mach_msg_body_t msgh_body;
  mach_msg_port_descriptor_t frameSurfaceID;
  NDR_record_t NDR;
  uint64_t frameSurfaceTime;
};
struct BroadcastControlCommandRequest {
  mach_msg_header_t Head;
  NDR_record_t NDR;
  uint64_t commandName;
  uint64_t commandValue;
};
struct ClientCheckInReply {
  mach_msg_header_t Head;
  NDR_record_t NDR;
  kern_return_t RetCode;
  uint32_t outClientIndex;
};
struct IOSurfaceSharingReply {  // the replies to 29002 to 29004, and any reply carrying an error
  mach_msg_header_t Head;
  NDR_record_t NDR;
  kern_return_t RetCode;
};
#pragma pack(pop)
static_assert(sizeof(ClientCheckInRequest) == 64);
static_assert(sizeof(ClientFrameInRequest) == 68);
static_assert(sizeof(BroadcastFrameSurfaceRequest) == 56);
static_assert(sizeof(BroadcastControlCommandRequest) == 48);
static_assert(sizeof(ClientCheckInReply) == 40);
static_assert(sizeof(IOSurfaceSharingReply) == 36);

// Sender stubs: each sends its request from the thread's reply port and answers the reply's RetCode,
// a mach_msg error or an interface error (MIG_...).
kern_return_t ClientCheckIn(mach_port_t server, mach_port_t clientPort, uint64_t inClientID, uint64_t inClientType,
                            uint32_t* outClientIndex);
kern_return_t ClientFrameIn(mach_port_t server, mach_port_t clientPort, uint64_t frameSurfaceTime,
                            mach_port_t frameSurfaceID);
kern_return_t BroadcastFrameSurface(mach_port_t client, uint64_t frameSurfaceTime, mach_port_t frameSurfaceID);
kern_return_t BroadcastControlCommand(mach_port_t client, uint64_t commandName, uint64_t commandValue);

// The requests as the stubs lay them out (destination, reply port and values filled in).
ClientCheckInRequest MakeClientCheckInRequest(mach_port_t server, mach_port_t reply, mach_port_t clientPort,
                                              uint64_t inClientID, uint64_t inClientType);
ClientFrameInRequest MakeClientFrameInRequest(mach_port_t server, mach_port_t reply, mach_port_t clientPort,
                                              uint64_t frameSurfaceTime, mach_port_t frameSurfaceID);
BroadcastFrameSurfaceRequest MakeBroadcastFrameSurfaceRequest(mach_port_t client, mach_port_t reply,
                                                              uint64_t frameSurfaceTime, mach_port_t frameSurfaceID);
BroadcastControlCommandRequest MakeBroadcastControlCommandRequest(mach_port_t client, mach_port_t reply,
                                                                  uint64_t commandName, uint64_t commandValue);

// What a stub makes of a received reply to its request id: the RetCode, or MIG_SERVER_DIED (a
// send-once notification), MIG_REPLY_MISMATCH (another id) or MIG_TYPE_ERROR (complex or of the wrong
// size). outClientIndex is set only for a 29101 that succeeded.
kern_return_t CheckReply(const mach_msg_header_t* reply, mach_msg_id_t requestID, uint32_t* outClientIndex);

// Server side. The demultiplexer prepares the reply in `reply` (at least sizeof(ClientCheckInReply)
// bytes), checks the request and calls its routine; it answers false for an id it does not know (no
// reply is to be sent then). After a routine has run, the request's descriptors are null: the
// routine took the rights they carried. A request refused before its routine ran keeps them.
bool IOSurfaceSharingConnectServer_server(mach_msg_header_t* request, mach_msg_header_t* reply);
typedef void (*mig_routine_t)(mach_msg_header_t* request, mach_msg_header_t* reply);
mig_routine_t IOSurfaceSharingConnectServer_server_routine(const mach_msg_header_t* request);

// The routines (IOSurfaceMachConnection.cpp): each hands the request to the connection registered for
// the receiving port and answers the RetCode; each takes the rights it is given.
kern_return_t __mach_IOSurfaceSharingConnectServer_ClientCheckIn(mach_port_t receivingPort, mach_port_t clientPort,
                                                                 uint64_t inClientID, uint64_t inClientType,
                                                                 uint32_t* outClientIndex);
kern_return_t __mach_IOSurfaceSharingConnectServer_ClientFrameIn(mach_port_t receivingPort, mach_port_t clientPort,
                                                                 uint64_t frameSurfaceTime, mach_port_t frameSurfaceID);
kern_return_t __mach_IOSurfaceSharingConnectServer_BroadcastFrameSurface(mach_port_t receivingPort,
                                                                         uint64_t frameSurfaceTime,
                                                                         mach_port_t frameSurfaceID);
kern_return_t __mach_IOSurfaceSharingConnectServer_BroadcastControlCommand(mach_port_t receivingPort,
                                                                           uint64_t commandName, uint64_t commandValue);
