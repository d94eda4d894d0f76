/*
 * Lays out, sends and answers the service's Mach messages. For a call, a stub takes the thread's
 * reply port, a Make function fills in the request, Call sends it and receives into the same
 * buffer, and CheckReply turns what came back into one result code. On the receiving side the
 * demultiplexer prepares a short reply and picks a routine by message id; that routine checks
 * shape and rights before it passes the values on. Both sides swap integers when the NDR records
 * differ.
 */
#include "IOSurfaceSharingConnectServer.h"

#include <cstring>

namespace {

// The sender writes integers in its own byte order and states that order in the NDR record, so
// only the receiver converts. Between differing orders a sent 1 reads as 0x01000000, and Swapped
// turns it back into 1.
bool NeedsSwap(const NDR_record_t& ndr) { return ndr.int_rep != NDR_record.int_rep; }

uint64_t Swapped(uint64_t value, bool swap) { return swap ? __builtin_bswap64(value) : value; }
uint32_t Swapped(uint32_t value, bool swap) { return swap ? __builtin_bswap32(value) : value; }

// Copying the send right leaves the sender's own right in place, so the caller still owns its
// ports after the call.
mach_msg_port_descriptor_t SendRight(mach_port_t name) {
  mach_msg_port_descriptor_t d{};
  d.name = name;
  d.disposition = MACH_MSG_TYPE_COPY_SEND;
  d.type = MACH_MSG_PORT_DESCRIPTOR;
  return d;
}

// The reply port goes in as a make-send-once right, so `reply` must name a port whose receive
// right this task holds.
mach_msg_header_t RequestHeader(bool complex, mach_msg_size_t size, mach_port_t to, mach_port_t reply,
                                mach_msg_id_t id) {
  return mach_msg_header_t{kIOSurfaceSharingRequestBits | (complex ? MACH_MSGH_BITS_COMPLEX : 0), size, to, reply, 0,
                           id};
}

// One request and its reply in one buffer, as the stubs use it.
template <class Request>
union Exchange {
  // The reply overwrites the request in place, and `room` makes the buffer large enough for either
  // with a trailer. For a check-in that is 64 + 40 + 8 = 112 bytes.
  Request request;
  ClientCheckInReply checkInReply;
  IOSurfaceSharingReply reply;
  uint8_t room[sizeof(Request) + sizeof(ClientCheckInReply) + sizeof(mach_msg_trailer_t)];
};

template <class Request>
kern_return_t Call(const Request& request, mach_msg_size_t receiveLimit, uint32_t* outClientIndex) {
  Exchange<Request> buffer{};
  buffer.request = request;
  const mach_port_t replyPort = request.Head.msgh_local_port;
  const mach_msg_return_t result =
      mach_msg(&buffer.request.Head, MACH_SEND_MSG | MACH_RCV_MSG | MACH_SEND_TIMEOUT | MACH_RCV_TIMEOUT,
               sizeof(Request), receiveLimit, replyPort, kIOSurfaceSharingCallTimeoutMilliseconds, MACH_PORT_NULL);
  if (result != MACH_MSG_SUCCESS) {
    // With these three errors the request never left, so no reply can be on its way and the port
    // is kept for the thread's next call. After another failure, such as a timeout, the port is
    // dropped.
    if (result == MACH_SEND_INVALID_DATA || result == MACH_SEND_INVALID_DEST || result == MACH_SEND_INVALID_HEADER)
      mig_put_reply_port(replyPort);
    else
      mig_dealloc_reply_port(replyPort);  // a late reply must not meet the next request
    return result;
  }
  // The id comes from the caller's request, since the reply has overwritten the one in the buffer.
  const kern_return_t answer = CheckReply(&buffer.reply.Head, request.Head.msgh_id, outClientIndex);
  // A refused reply may carry port rights, which would stay with this task if the message were not
  // destroyed.
  if (answer == MIG_TYPE_ERROR || answer == MIG_REPLY_MISMATCH) mach_msg_destroy(&buffer.reply.Head);
  return answer;
}

template <class Request>
Request* As(mach_msg_header_t* header) {
  return reinterpret_cast<Request*>(header);
}

void SetRetCode(mach_msg_header_t* reply, kern_return_t code) {
  auto* r = As<IOSurfaceSharingReply>(reply);
  r->NDR = NDR_record;
  r->RetCode = code;
}

// A right sent with COPY_SEND arrives as PORT_SEND, so this is the form a well-made request has
// here; a send-once or receive right is turned away.
bool IsSendRight(const mach_msg_port_descriptor_t& d) {
  return d.type == MACH_MSG_PORT_DESCRIPTOR && d.disposition == MACH_MSG_TYPE_PORT_SEND;
}

// The checks every server stub makes: the complex bit, the descriptor count and the size exactly.
bool HasShape(const mach_msg_header_t* request, bool complex, uint32_t descriptors, mach_msg_size_t size) {
  // The size is compared before the descriptor count is read, so a bare header is refused first.
  // The exact match also lets the routines read every field of their struct.
  if (bool(request->msgh_bits & MACH_MSGH_BITS_COMPLEX) != complex || request->msgh_size != size) return false;
  return !complex || reinterpret_cast<const mach_msg_body_t*>(request + 1)->msgh_descriptor_count == descriptors;
}

void ServeClientCheckIn(mach_msg_header_t* in, mach_msg_header_t* out) {
  if (!HasShape(in, true, 1, sizeof(ClientCheckInRequest))) return SetRetCode(out, MIG_BAD_ARGUMENTS);
  auto* request = As<ClientCheckInRequest>(in);
  if (!IsSendRight(request->clientPort)) return SetRetCode(out, MIG_TYPE_ERROR);
  const bool swap = NeedsSwap(request->NDR);
  uint32_t index = 0;
  const kern_return_t code = __mach_IOSurfaceSharingConnectServer_ClientCheckIn(
      in->msgh_local_port, request->clientPort.name, Swapped(request->inClientID, swap),
      Swapped(request->inClientType, swap), &index);
  // The routine owns the right now, on failure as well as success. Clearing the name keeps a later
  // mach_msg_destroy of the request from releasing it a second time.
  request->clientPort.name = MACH_PORT_NULL;
  SetRetCode(out, code);
  // A failed check-in goes back in the short 36-byte form without an index; CheckReply takes that
  // size for a check-in only with an error code.
  if (code != KERN_SUCCESS) return;
  auto* reply = As<ClientCheckInReply>(out);
  reply->outClientIndex = index;
  reply->Head.msgh_size = sizeof(ClientCheckInReply);
}

void ServeClientFrameIn(mach_msg_header_t* in, mach_msg_header_t* out) {
  if (!HasShape(in, true, 2, sizeof(ClientFrameInRequest))) return SetRetCode(out, MIG_BAD_ARGUMENTS);
  auto* request = As<ClientFrameInRequest>(in);
  if (!IsSendRight(request->clientPort) || !IsSendRight(request->frameSurfaceID)) return SetRetCode(out, MIG_TYPE_ERROR);
  const kern_return_t code = __mach_IOSurfaceSharingConnectServer_ClientFrameIn(
      in->msgh_local_port, request->clientPort.name, Swapped(request->frameSurfaceTime, NeedsSwap(request->NDR)),
      request->frameSurfaceID.name);
  request->clientPort.name = MACH_PORT_NULL;
  request->frameSurfaceID.name = MACH_PORT_NULL;
  SetRetCode(out, code);
}

void ServeBroadcastFrameSurface(mach_msg_header_t* in, mach_msg_header_t* out) {
  if (!HasShape(in, true, 1, sizeof(BroadcastFrameSurfaceRequest))) return SetRetCode(out, MIG_BAD_ARGUMENTS);
  auto* request = As<BroadcastFrameSurfaceRequest>(in);
  if (!IsSendRight(request->frameSurfaceID)) return SetRetCode(out, MIG_TYPE_ERROR);
  const kern_return_t code = __mach_IOSurfaceSharingConnectServer_BroadcastFrameSurface(
      in->msgh_local_port, Swapped(request->frameSurfaceTime, NeedsSwap(request->NDR)), request->frameSurfaceID.name);
  request->frameSurfaceID.name = MACH_PORT_NULL;
  SetRetCode(out, code);
}

void ServeBroadcastControlCommand(mach_msg_header_t* in, mach_msg_header_t* out) {
  if (!HasShape(in, false, 0, sizeof(BroadcastControlCommandRequest))) return SetRetCode(out, MIG_BAD_ARGUMENTS);
  auto* request = As<BroadcastControlCommandRequest>(in);
  const bool swap = NeedsSwap(request->NDR);
  SetRetCode(out, __mach_IOSurfaceSharingConnectServer_BroadcastControlCommand(
                      in->msgh_local_port, Swapped(request->commandName, swap), Swapped(request->commandValue, swap)));
}

}  // namespace

ClientCheckInRequest MakeClientCheckInRequest(mach_port_t server, mach_port_t reply, mach_port_t clientPort,
                                              uint64_t inClientID, uint64_t inClientType) {
  ClientCheckInRequest r{};
  r.Head = RequestHeader(true, sizeof r, server, reply, kClientCheckInID);
  r.msgh_body.msgh_descriptor_count = 1;
  r.clientPort = SendRight(clientPort);
  r.NDR = NDR_record;
  r.inClientID = inClientID;
  r.inClientType = inClientType;
  return r;
}

ClientFrameInRequest MakeClientFrameInRequest(mach_port_t server, mach_port_t reply, mach_port_t clientPort,
                                              uint64_t frameSurfaceTime, mach_port_t frameSurfaceID) {
  ClientFrameInRequest r{};
  r.Head = RequestHeader(true, sizeof r, server, reply, kClientFrameInID);
  // Must equal the number of descriptors that follow, clientPort and then frameSurfaceID, or
  // HasShape refuses the request.
  r.msgh_body.msgh_descriptor_count = 2;
  r.clientPort = SendRight(clientPort);
  r.frameSurfaceID = SendRight(frameSurfaceID);
  r.NDR = NDR_record;
  r.frameSurfaceTime = frameSurfaceTime;
  return r;
}

BroadcastFrameSurfaceRequest MakeBroadcastFrameSurfaceRequest(mach_port_t client, mach_port_t reply,
                                                              uint64_t frameSurfaceTime, mach_port_t frameSurfaceID) {
  BroadcastFrameSurfaceRequest r{};
  r.Head = RequestHeader(true, sizeof r, client, reply, kBroadcastFrameSurfaceID);
  r.msgh_body.msgh_descriptor_count = 1;
  r.frameSurfaceID = SendRight(frameSurfaceID);
  r.NDR = NDR_record;
  r.frameSurfaceTime = frameSurfaceTime;
  return r;
}

BroadcastControlCommandRequest MakeBroadcastControlCommandRequest(mach_port_t client, mach_port_t reply,
                                                                  uint64_t commandName, uint64_t commandValue) {
  BroadcastControlCommandRequest r{};
  // Not complex, so there is no body and the NDR record directly follows the header.
  r.Head = RequestHeader(false, sizeof r, client, reply, kBroadcastControlCommandID);
  r.NDR = NDR_record;
  r.commandName = commandName;
  r.commandValue = commandValue;
  return r;
}

kern_return_t CheckReply(const mach_msg_header_t* reply, mach_msg_id_t requestID, uint32_t* outClientIndex) {
  // A send-once notification comes in place of a reply when the peer drops the reply right unused,
  // for example because it exited.
  if (reply->msgh_id != IOSurfaceSharingReplyID(requestID))
    return reply->msgh_id == MACH_NOTIFY_SEND_ONCE ? MIG_SERVER_DIED : MIG_REPLY_MISMATCH;
  if (reply->msgh_bits & MACH_MSGH_BITS_COMPLEX) return MIG_TYPE_ERROR;
  const auto* simple = reinterpret_cast<const IOSurfaceSharingReply*>(reply);
  // A reply too short to hold the NDR record and RetCode is not read here; swap is then false and
  // the size tests below refuse it.
  const bool swap = reply->msgh_size >= sizeof(IOSurfaceSharingReply) && NeedsSwap(simple->NDR);
  const auto code = [&] { return kern_return_t(Swapped(uint32_t(simple->RetCode), swap)); };
  if (requestID == kClientCheckInID) {
    if (reply->msgh_size == sizeof(ClientCheckInReply)) {
      if (code() != KERN_SUCCESS) return code();
      if (outClientIndex)
        *outClientIndex = Swapped(reinterpret_cast<const ClientCheckInReply*>(reply)->outClientIndex, swap);
      return KERN_SUCCESS;
    }
    // Example: a 29101 of 36 bytes with RetCode 5 gives 5, while one with RetCode 0 gives
    // MIG_TYPE_ERROR, because a success has to bring the index.
    if (reply->msgh_size == sizeof(IOSurfaceSharingReply) && code() != KERN_SUCCESS) return code();
    return MIG_TYPE_ERROR;
  }
  if (reply->msgh_size != sizeof(IOSurfaceSharingReply)) return MIG_TYPE_ERROR;
  return code();
}

kern_return_t ClientCheckIn(mach_port_t server, mach_port_t clientPort, uint64_t inClientID, uint64_t inClientType,
                            uint32_t* outClientIndex) {
  // 48 is the 40-byte ClientCheckInReply plus an 8-byte trailer; the other three stubs use 44, for
  // the 36-byte reply and its trailer. A larger message fails the receive.
  return Call(MakeClientCheckInRequest(server, mig_get_reply_port(), clientPort, inClientID, inClientType), 48,
              outClientIndex);
}

kern_return_t ClientFrameIn(mach_port_t server, mach_port_t clientPort, uint64_t frameSurfaceTime,
                            mach_port_t frameSurfaceID) {
  return Call(MakeClientFrameInRequest(server, mig_get_reply_port(), clientPort, frameSurfaceTime, frameSurfaceID), 44,
              nullptr);
}

kern_return_t BroadcastFrameSurface(mach_port_t client, uint64_t frameSurfaceTime, mach_port_t frameSurfaceID) {
  return Call(MakeBroadcastFrameSurfaceRequest(client, mig_get_reply_port(), frameSurfaceTime, frameSurfaceID), 44,
              nullptr);
}

kern_return_t BroadcastControlCommand(mach_port_t client, uint64_t commandName, uint64_t commandValue) {
  return Call(MakeBroadcastControlCommandRequest(client, mig_get_reply_port(), commandName, commandValue), 44, nullptr);
}

mig_routine_t IOSurfaceSharingConnectServer_server_routine(const mach_msg_header_t* request) {
  switch (request->msgh_id) {
    case kClientCheckInID: return &ServeClientCheckIn;
    case kClientFrameInID: return &ServeClientFrameIn;
    case kBroadcastFrameSurfaceID: return &ServeBroadcastFrameSurface;
    case kBroadcastControlCommandID: return &ServeBroadcastControlCommand;
    default: return nullptr;
  }
}

bool IOSurfaceSharingConnectServer_server(mach_msg_header_t* request, mach_msg_header_t* reply) {
  // The reply goes to the request's reply port with the right type that arrived, since a received
  // send-once right is moved on under the same value.
  reply->msgh_bits = MACH_MSGH_BITS(MACH_MSGH_BITS_REMOTE(request->msgh_bits), 0);
  reply->msgh_remote_port = request->msgh_remote_port;
  reply->msgh_size = sizeof(IOSurfaceSharingReply);
  reply->msgh_local_port = MACH_PORT_NULL;
  reply->msgh_voucher_port = 0;
  reply->msgh_id = IOSurfaceSharingReplyID(request->msgh_id);
  const mig_routine_t routine = IOSurfaceSharingConnectServer_server_routine(request);
  if (!routine) {
    SetRetCode(reply, MIG_BAD_ID);
    return false;
  }
  // The result true means that the id was known, not that the request was accepted: a refusal is
  // in the reply's RetCode.
  routine(request, reply);
  return true;
}
