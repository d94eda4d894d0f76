// Memory Manager handles: a relocatable block reached through a master pointer.
// A Handle points at the master pointer; *h is the block. Resizing may move the block, so callers
// re-read *h after SetHandleSize (or lock the handle while they hold *h, as the toolbox asks).
#pragma once

#include <CoreFoundation/MacTypes.h>

// HGetState/HSetState bits.
enum : SInt8 {
  kHandleIsResourceBit = 5,
  kHandlePurgeableBit = 6,
  kHandleLockedBit = 7,
};
enum : SInt8 {
  kHandleIsResourceMask = 0x20,
  kHandlePurgeableMask = 0x40,
  kHandleLockedMask = SInt8(0x80),
};

// The status of the calling thread's last Memory Manager call.
OSErr MemError();

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
Handle NewEmptyHandle();
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
// Grows or shrinks the block (new bytes are not cleared); the block may move even when locked.
void SetHandleSize(Handle h, Size newSize);

void HLock(Handle h);
void HLockHi(Handle h);
void HUnlock(Handle h);
SInt8 HGetState(Handle h);
void HSetState(Handle h, SInt8 flags);
void HPurge(Handle h);
void HNoPurge(Handle h);

// *h becomes a new handle holding a copy of the old one's bytes.
OSErr HandToHand(Handle* h);
// A new handle holding a copy of `size` bytes at `source`.
OSErr PtrToHand(const void* source, Handle* destination, long size);
// Appends `size` bytes to the handle.
OSErr PtrAndHand(const void* source, Handle destination, long size);
OSErr HandAndHand(Handle source, Handle destination);

void BlockMove(const void* source, void* destination, Size byteCount);
void BlockMoveData(const void* source, void* destination, Size byteCount);
