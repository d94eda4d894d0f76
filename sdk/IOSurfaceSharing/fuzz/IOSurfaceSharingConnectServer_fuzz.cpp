// Received requests reach the server's checks as any bytes that passed the Mach layer's own checks:
// decode them as a received message would be, then hand them to the demultiplexer, and check its
// reply. No connection serves the receiving port, so the routines answer without effect.
#include <IOSurfaceSharing/IOSurfaceSharingConnectServer.h>
#include <Mach/MachPortSpace.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t attached = data[0] % 4;
  MachRuntime::WireMessage message;
  if (!MachRuntime::DecodeWireMessage(data + 1, size - 1, attached, message)) return 0;
  // The names the receiver would fill in; none of them is a right of this process.
  std::vector<uint8_t> request = message.bytes;
  request.resize(request.size() + sizeof(mach_msg_trailer_t));
  auto* header = reinterpret_cast<mach_msg_header_t*>(request.data());
  header->msgh_remote_port = header->msgh_local_port == 1 ? 0x7ffffff0 : 0;  // the reply right
  header->msgh_local_port = 0x7ffffff1;
  if (header->msgh_bits & MACH_MSGH_BITS_COMPLEX) {
    uint32_t count;
    std::memcpy(&count, request.data() + sizeof(mach_msg_header_t), 4);
    for (uint32_t i = 0; i < count; ++i) {
      auto* d = reinterpret_cast<mach_msg_port_descriptor_t*>(request.data() + 28 + 12 * i);
      if (d->name) d->name = 0x7ffffe00 + i;
    }
  }
  union {
    ClientCheckInReply checkIn;
    IOSurfaceSharingReply simple;
  } reply{};
  const bool answered = IOSurfaceSharingConnectServer_server(header, &reply.simple.Head);
  if (reply.simple.Head.msgh_size != 36 && reply.simple.Head.msgh_size != 40) __builtin_trap();
  if (!answered && reply.simple.RetCode != MIG_BAD_ID) __builtin_trap();
  return 0;
}
