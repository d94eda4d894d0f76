// The 44-byte packet that announces one surface through a window's pixels: the surface's global id and
// frame time, a sequence number, and a CRC-32/MPEG-2 of the first 40 bytes. Host byte order.
#pragma once

#include <IOSurfaceSharing/CGImageDataWrapper.h>

#include <IOSurface/IOSurface.h>

#include <cstdint>

#pragma pack(push, 4)
struct tagIOSurfaceMessagePacket {
  uint32_t sizeofIOSurfaceMessagePacket;  // always 44
  uint32_t sequenceNumber;
  uint64_t surfaceID;
  uint64_t surfaceTime;  // nanoseconds of the host clock
  uint32_t messagePadding[4];
  uint32_t messageChecksum;  // over bytes 0 to 39
};
#pragma pack(pop)
static_assert(sizeof(tagIOSurfaceMessagePacket) == 44, "the packet's layout is fixed");

// CRC-32/MPEG-2: polynomial 04C11DB7, initial value all ones, most significant bit first, no final complement.
uint32_t IOSurfaceMessagePacket_Checksum(const void* bytes, size_t count);

// Size 44 and every other field 0; false for no packet.
bool IOSurfaceMessagePacket_Initialize(tagIOSurfaceMessagePacket* packet);
// The next sequence number, the surface's id and the time, and the checksum; false for no packet, no
// surface or a surface whose id is 0.
bool IOSurfaceMessagePacket_SetSurface(tagIOSurfaceMessagePacket* packet, IOSurfaceRef surface, uint64_t time);
// True only for size 44 and a matching checksum; then the id (low 32 bits) and the time.
bool IOSurfaceMessagePacket_GetSurface(const tagIOSurfaceMessagePacket* packet, uint32_t* surfaceID,
                                       uint64_t* surfaceTime);
// The packet's image (24 x 40), size and checksum set first; null for no packet.
CGImageRef IOSurfaceMessagePacket_CreateImage(tagIOSurfaceMessagePacket* packet);
// Decodes a window image; the packet is copied out only when its size and checksum hold. On failure the
// out packet has size 44 and zero fields (its padding left as it was).
bool IOSurfaceMessagePacket_ReadFromImage(tagIOSurfaceMessagePacket* packet, CGImageRef image);

// The wrapper of the packet's image geometry, made at load.
const CGImageDataWrapper& IOSurfaceMessagePacket_ImageWrapper();

bool import_IOSurfaceMessagePacket();
