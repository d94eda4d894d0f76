// The four messages against their wire layouts, the server-side checks of received requests and the
// stubs' checks of replies.
#include <IOSurfaceSharing/IOSurfaceSharingConnectServer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Copies the object as it lies in memory, padding included, so the vector's length is sizeof the
// struct and every offset in the tables below is an offset in the message. T must be trivially
// copyable.
template <class T>
std::vector<uint8_t> Bytes(const T& value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Reads in host byte order. memcpy lets the offset be unaligned, as 60 is for a 64-bit field, but
// the caller must keep the whole value inside the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint64_t U64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

// The ports are 11 to 14 and the two 64-bit arguments differ in every byte, so swapped arguments
// or halves show up as a wrong value at a known offset.
TEST(IOSurfaceSharingMessages, RequestsFollowTheWireLayouts) {
  struct Layout {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t bits, size, id, descriptors;
    std::vector<std::pair<size_t, uint32_t>> ports;  // descriptor offset, name
    size_t ndr;
    std::vector<std::pair<size_t, uint64_t>> fields;
  };
  // Offsets add up from the parts: 24 bytes of header, 4 of descriptor count, 12 per port
  // descriptor, 8 of NDR record, then the fields. For 29002 that is 28 + 2 * 12 = 52 for the NDR
  // record, 60 for the field and 68 in all. 29004 has no descriptors, so it also lacks the count
  // and the complex bit, and its NDR record follows the header at 24.
  const Layout layouts[] = {
      {"29001", Bytes(MakeClientCheckInRequest(11, 12, 13, 0x1111222233334444ull, 0x5555666677778888ull)), 0x80001513,
       64, 29001, 1, {{28, 13}}, 40, {{48, 0x1111222233334444ull}, {56, 0x5555666677778888ull}}},
      {"29002", Bytes(MakeClientFrameInRequest(11, 12, 13, 0x0102030405060708ull, 14)), 0x80001513, 68, 29002, 2,
       {{28, 13}, {40, 14}}, 52, {{60, 0x0102030405060708ull}}},
      {"29003", Bytes(MakeBroadcastFrameSurfaceRequest(11, 12, 0xAABBCCDDEEFF0011ull, 14)), 0x80001513, 56, 29003, 1,
       {{28, 14}}, 40, {{48, 0xAABBCCDDEEFF0011ull}}},
      {"29004", Bytes(MakeBroadcastControlCommandRequest(11, 12, 7, 9)), 0x1513, 48, 29004, 0, {}, 24,
       {{32, 7}, {40, 9}}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    // Must stop the test when it fails, because the reads below use fixed offsets and would run
    // past a shorter vector.
    ASSERT_EQ(l.bytes.size(), l.size);
    EXPECT_EQ(U32(l.bytes, 0), l.bits);
    EXPECT_EQ(U32(l.bytes, 4), l.size);
    EXPECT_EQ(U32(l.bytes, 8), 11u);   // destination
    EXPECT_EQ(U32(l.bytes, 12), 12u);  // reply port
    EXPECT_EQ(U32(l.bytes, 16), 0u);
    EXPECT_EQ(U32(l.bytes, 20), l.id);
    // In 29004 offset 24 already holds the NDR record, so there is no count to compare.
    if (l.descriptors) {
      EXPECT_EQ(U32(l.bytes, 24), l.descriptors);
    }
    for (const auto& [at, name] : l.ports) {
      EXPECT_EQ(U32(l.bytes, at), name);
      EXPECT_EQ(U32(l.bytes, at + 4), 0u);
      // The OR is zero only when both padding bytes are zero.
      EXPECT_EQ(l.bytes[at + 8] | l.bytes[at + 9], 0);
      EXPECT_EQ(l.bytes[at + 10], MACH_MSG_TYPE_COPY_SEND);
      EXPECT_EQ(l.bytes[at + 11], MACH_MSG_PORT_DESCRIPTOR);
    }
    EXPECT_EQ(std::memcmp(l.bytes.data() + l.ndr, &NDR_record, 8), 0);
    EXPECT_EQ(l.bytes[l.ndr + 4], 1);  // little-endian integers
    for (const auto& [at, value] : l.fields) EXPECT_EQ(U64(l.bytes, at), value);
  }
}

// A request as it arrives: the reply right (a name the test never uses) and the receiving port (no
// connection serves it, so the routines answer without effect).
constexpr mach_port_t kReplyRight = 0x7ffffff0;
constexpr mach_port_t kReceivingPort = 0x7ffffff1;

// Turns a request from the sender's view into the receiver's: the remote port is now the reply
// right and the local one the port it came in on. Only the complex bit survives from the old bits.
// Descriptors keep the sender's COPY_SEND, so the tests set the received disposition themselves.
template <class Request>
Request Arrived(Request request) {
  request.Head.msgh_bits = (request.Head.msgh_bits & MACH_MSGH_BITS_COMPLEX) |
                           MACH_MSGH_BITS(MACH_MSG_TYPE_PORT_SEND_ONCE, MACH_MSG_TYPE_PORT_SEND);
  request.Head.msgh_remote_port = kReplyRight;
  request.Head.msgh_local_port = kReceivingPort;
  return request;
}

TEST(IOSurfaceSharingMessages, TheServerChecksEveryRequest) {
  struct Case {
    const char* what;
    std::vector<uint8_t> request;
    bool answered;
    kern_return_t retCode;
  };
  // Copies made before the disposition is set to PORT_SEND further down still carry COPY_SEND.
  // twoDescriptors and notComplex stay that way and yet expect MIG_BAD_ARGUMENTS, which shows that
  // the message's shape is checked before its descriptor.
  auto checkIn = Arrived(MakeClientCheckInRequest(0, 0, MACH_PORT_NULL, 1, 2));
  auto shortCheckIn = checkIn;
  // Changes the stated size alone; the struct keeps its 64 bytes.
  shortCheckIn.Head.msgh_size = 60;
  auto twoDescriptors = checkIn;
  twoDescriptors.msgh_body.msgh_descriptor_count = 2;
  auto notComplex = checkIn;
  notComplex.Head.msgh_bits &= ~MACH_MSGH_BITS_COMPLEX;
  auto receiveRight = checkIn;
  receiveRight.clientPort.disposition = MACH_MSG_TYPE_PORT_RECEIVE;
  auto sendOnce = checkIn;
  sendOnce.clientPort.disposition = MACH_MSG_TYPE_PORT_SEND_ONCE;
  auto notAPort = checkIn;
  // The disposition is made right here so that the descriptor type is the one thing wrong.
  notAPort.clientPort.disposition = MACH_MSG_TYPE_PORT_SEND;
  notAPort.clientPort.type = 1;
  checkIn.clientPort.disposition = MACH_MSG_TYPE_PORT_SEND;
  shortCheckIn.clientPort.disposition = MACH_MSG_TYPE_PORT_SEND;
  auto frameIn = Arrived(MakeClientFrameInRequest(0, 0, MACH_PORT_NULL, 5, MACH_PORT_NULL));
  frameIn.clientPort.disposition = frameIn.frameSurfaceID.disposition = MACH_MSG_TYPE_PORT_SEND;
  auto frameInOneDescriptor = frameIn;
  frameInOneDescriptor.msgh_body.msgh_descriptor_count = 1;
  auto surface = Arrived(MakeBroadcastFrameSurfaceRequest(0, 0, 5, MACH_PORT_NULL));
  surface.frameSurfaceID.disposition = MACH_MSG_TYPE_PORT_SEND;
  auto surfaceLong = surface;
  // Four bytes more than the 56 of a 29003, so a size that is too large is refused like one that
  // is too small.
  surfaceLong.Head.msgh_size = 60;
  auto command = Arrived(MakeBroadcastControlCommandRequest(0, 0, 1, 2));
  auto commandComplex = command;
  commandComplex.Head.msgh_bits |= MACH_MSGH_BITS_COMPLEX;
  auto unknownHigh = command;
  // 29005 and 29000 lie just outside the range 29001 to 29004, one on each side.
  unknownHigh.Head.msgh_id = 29005;
  auto unknownLow = command;
  unknownLow.Head.msgh_id = 29000;
  auto largest = command;
  largest.Head.msgh_id = INT32_MAX;  // its reply id wraps
  auto smallest = command;
  // Subtracting a base id from this one would overflow in signed arithmetic, so it tests the range
  // check at its other end.
  smallest.Head.msgh_id = INT32_MIN;

  const Case cases[] = {
      {"29001 with no connection for the port", Bytes(checkIn), true, KERN_INVALID_NAME},
      {"29001 of 60 bytes", Bytes(shortCheckIn), true, MIG_BAD_ARGUMENTS},
      {"29001 with two descriptors", Bytes(twoDescriptors), true, MIG_BAD_ARGUMENTS},
      {"29001 not complex", Bytes(notComplex), true, MIG_BAD_ARGUMENTS},
      {"29001 carrying a receive right", Bytes(receiveRight), true, MIG_TYPE_ERROR},
      {"29001 carrying a send-once right", Bytes(sendOnce), true, MIG_TYPE_ERROR},
      {"29001 with another descriptor type", Bytes(notAPort), true, MIG_TYPE_ERROR},
      {"29002", Bytes(frameIn), true, KERN_SUCCESS},
      {"29002 with one descriptor", Bytes(frameInOneDescriptor), true, MIG_BAD_ARGUMENTS},
      {"29003", Bytes(surface), true, KERN_SUCCESS},
      {"29003 of 60 bytes", Bytes(surfaceLong), true, MIG_BAD_ARGUMENTS},
      {"29004", Bytes(command), true, KERN_SUCCESS},
      {"29004 complex", Bytes(commandComplex), true, MIG_BAD_ARGUMENTS},
      {"id 29005", Bytes(unknownHigh), false, MIG_BAD_ID},
      {"id 29000", Bytes(unknownLow), false, MIG_BAD_ID},
      {"the largest id", Bytes(largest), false, MIG_BAD_ID},
      {"the smallest id", Bytes(smallest), false, MIG_BAD_ID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> request = c.request;
    // Zero bytes after the message give the server defined memory to read there, whatever size the
    // header claims.
    request.resize(128);
    auto* header = reinterpret_cast<mach_msg_header_t*>(request.data());
    // Sized for the larger check-in reply, though the cases here all end in the plain 36-byte
    // form.
    union {
      ClientCheckInReply checkIn;
      IOSurfaceSharingReply simple;
    } reply{};
    EXPECT_EQ(IOSurfaceSharingConnectServer_server(header, &reply.simple.Head), c.answered);
    // Compared as unsigned because INT32_MAX + 100 wraps: 2147483647 becomes 2147483747, which is
    // -2147483549 as a signed id. Ids the server does not know get a filled reply too.
    EXPECT_EQ(uint32_t(reply.simple.Head.msgh_id), uint32_t(header->msgh_id) + 100u);
    EXPECT_EQ(reply.simple.Head.msgh_remote_port, kReplyRight);
    EXPECT_EQ(reply.simple.Head.msgh_local_port, MACH_PORT_NULL);
    EXPECT_EQ(reply.simple.Head.msgh_bits, uint32_t(MACH_MSG_TYPE_PORT_SEND_ONCE));
    // 24 bytes of header, 8 of NDR record and 4 of return code. A failed check-in uses this form
    // as well, without the index.
    EXPECT_EQ(reply.simple.Head.msgh_size, 36u);
    EXPECT_EQ(reply.simple.RetCode, c.retCode);
    EXPECT_EQ(std::memcmp(&reply.simple.NDR, &NDR_record, sizeof NDR_record), 0);
  }
}

TEST(IOSurfaceSharingMessages, StubsCheckTheirReplies) {
  struct Case {
    const char* what;
    mach_msg_id_t request;
    mach_msg_id_t replyID;
    uint32_t size;
    bool complex;
    kern_return_t retCode;
    uint8_t intRep;
    kern_return_t expected;
    uint32_t expectedIndex;
  };
  // A successful 29101 is 40 bytes because the index follows the return code; an error is 36, and
  // no other pairing passes. From a big-endian peer the numbers are swapped: 0x05000000 is read as
  // 5, and the stored index 2 as 0x02000000.
  const Case cases[] = {
      {"29101 success", 29001, 29101, 40, false, 0, 1, KERN_SUCCESS, 2},
      {"29101 error", 29001, 29101, 36, false, 5, 1, 5, 0},
      {"29101 of 36 bytes claiming success", 29001, 29101, 36, false, 0, 1, MIG_TYPE_ERROR, 0},
      {"29101 of 44 bytes", 29001, 29101, 44, false, 0, 1, MIG_TYPE_ERROR, 0},
      {"29101 complex", 29001, 29101, 40, true, 0, 1, MIG_TYPE_ERROR, 0},
      {"29102 to a 29001", 29001, 29102, 36, false, 0, 1, MIG_REPLY_MISMATCH, 0},
      {"send-once notification", 29003, MACH_NOTIFY_SEND_ONCE, 24, false, 0, 1, MIG_SERVER_DIED, 0},
      {"29103", 29003, 29103, 36, false, 0, 1, KERN_SUCCESS, 0},
      {"29103 error", 29003, 29103, 36, false, 7, 1, 7, 0},
      {"29103 of 40 bytes", 29003, 29103, 40, false, 0, 1, MIG_TYPE_ERROR, 0},
      {"29104 from a big-endian peer", 29004, 29104, 36, false, 0x05000000, 0, 5, 0},
      {"29101 from a big-endian peer", 29001, 29101, 40, false, 0, 0, KERN_SUCCESS, 0x02000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The largest reply type serves all cases, since the header, NDR record and return code sit at
    // the same offsets; msgh_size says how much of it counts.
    ClientCheckInReply reply{};
    reply.Head.msgh_bits = c.complex ? MACH_MSGH_BITS_COMPLEX : 0;
    reply.Head.msgh_size = c.size;
    reply.Head.msgh_id = c.replyID;
    reply.NDR = NDR_record;
    reply.NDR.int_rep = c.intRep;
    reply.RetCode = c.retCode;
    // Stored even where the reply claims to be too short or fails, so an index still at 0
    // afterwards shows that it was not taken from such a reply.
    reply.outClientIndex = 2;
    uint32_t index = 0;
    EXPECT_EQ(CheckReply(&reply.Head, c.request, &index), c.expected);
    EXPECT_EQ(index, c.expectedIndex);
  }
}

}  // namespace
