// Received messages are checked before any right they carry is named: any bytes, with any count of
// attached rights, must be refused or accepted without reading past them.
#include <Mach/MachPortSpace.h>
#include <Mach/message.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t attached = data[0] % 8;
  MachRuntime::WireMessage message;
  if (MachRuntime::DecodeWireMessage(data + 1, size - 1, attached, message)) {
    mach_msg_header_t header;
    std::memcpy(&header, message.bytes.data(), sizeof header);
    if (header.msgh_size != message.bytes.size() || message.rightCount != attached) __builtin_trap();
  }
  return 0;
}
