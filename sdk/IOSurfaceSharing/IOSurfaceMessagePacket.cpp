/*
 * Fills, checks and carries the surface announcement as an image. A sender calls Initialize once,
 * then SetSurface and CreateImage for each surface; a receiver calls ReadFromImage, which accepts
 * a decoded packet through GetSurface. A packet edited after SetSurface needs its checksum
 * computed again, as CreateImage does.
 */
#include "IOSurfaceMessagePacket.h"

#include <cstddef>
#include <cstring>

namespace {

const CGImageDataWrapper_T<tagIOSurfaceMessagePacket>& sMessagePacketImageWrapper() {
  static const CGImageDataWrapper_T<tagIOSurfaceMessagePacket> wrapper;
  return wrapper;
}
// Calling the accessor here builds the wrapper during load, while other load-time code that calls
// it sooner still gets a finished one.
const bool sWrapperMade = &sMessagePacketImageWrapper() != nullptr;

// 4 + 4 + 8 + 8 + 16 = 40 bytes; the checksum cannot cover itself.
constexpr size_t kChecksummedBytes = offsetof(tagIOSurfaceMessagePacket, messageChecksum);

}  // namespace

bool import_IOSurfaceMessagePacket() { return sWrapperMade && import_CGImageDataWrapper(); }

const CGImageDataWrapper& IOSurfaceMessagePacket_ImageWrapper() { return sMessagePacketImageWrapper(); }

// Each byte enters at the top of the register, and a set top bit selects the polynomial. A count
// of 0 returns 0xFFFFFFFF.
uint32_t IOSurfaceMessagePacket_Checksum(const void* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    crc ^= uint32_t(p[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

bool IOSurfaceMessagePacket_Initialize(tagIOSurfaceMessagePacket* packet) {
  if (!packet) return false;
  std::memset(packet, 0, sizeof *packet);
  packet->sizeofIOSurfaceMessagePacket = sizeof *packet;
  return true;
}

bool IOSurfaceMessagePacket_SetSurface(tagIOSurfaceMessagePacket* packet, IOSurfaceRef surface, uint64_t time) {
  if (!packet || !surface) return false;
  const IOSurfaceID surfaceID = IOSurfaceGetID(surface);
  if (surfaceID == 0) return false;
  packet->sizeofIOSurfaceMessagePacket = sizeof *packet;
  // The first surface after Initialize gets number 1; after 4294967295 the number wraps to 0.
  packet->sequenceNumber += 1;
  packet->surfaceID = surfaceID;
  packet->surfaceTime = time;
  // Must come last, since it covers the fields set above.
  packet->messageChecksum = IOSurfaceMessagePacket_Checksum(packet, kChecksummedBytes);
  return true;
}

bool IOSurfaceMessagePacket_GetSurface(const tagIOSurfaceMessagePacket* packet, uint32_t* surfaceID,
                                       uint64_t* surfaceTime) {
  if (!packet || packet->sizeofIOSurfaceMessagePacket != sizeof *packet ||
      packet->messageChecksum != IOSurfaceMessagePacket_Checksum(packet, kChecksummedBytes))
    return false;
  if (surfaceID) *surfaceID = uint32_t(packet->surfaceID);
  if (surfaceTime) *surfaceTime = packet->surfaceTime;
  return true;
}

CGImageRef IOSurfaceMessagePacket_CreateImage(tagIOSurfaceMessagePacket* packet) {
  if (!packet) return nullptr;
  packet->sizeofIOSurfaceMessagePacket = sizeof *packet;
  packet->messageChecksum = IOSurfaceMessagePacket_Checksum(packet, kChecksummedBytes);
  return sMessagePacketImageWrapper().CreateImageWithBytes(packet, sizeof *packet);
}

bool IOSurfaceMessagePacket_ReadFromImage(tagIOSurfaceMessagePacket* packet, CGImageRef image) {
  if (!packet) return false;
  packet->sizeofIOSurfaceMessagePacket = sizeof *packet;
  packet->sequenceNumber = 0;
  packet->surfaceID = 0;
  packet->surfaceTime = 0;
  packet->messageChecksum = 0;
  const CGImageDataWrapper& wrapper = sMessagePacketImageWrapper();
  // Tested before the normalized image exists, so this exit has nothing to release.
  if (!wrapper.HasWholeScale(image)) return false;
  CGImageRef normalized = wrapper.CreateNormalizedImage(image);
  if (!normalized) return false;
  // Decoding goes to a local packet, so bytes that fail the check never reach the caller.
  tagIOSurfaceMessagePacket read;
  std::memset(&read, 0, sizeof read);
  const bool ok = wrapper.ReadBytesFromImage(normalized, &read, sizeof read) &&
                  IOSurfaceMessagePacket_GetSurface(&read, nullptr, nullptr);
  if (ok) std::memcpy(packet, &read, sizeof read);
  CGImageRelease(normalized);
  return ok;
}
