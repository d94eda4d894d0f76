/*
 * Implements handles as small heap records whose first member is the master pointer, with the
 * bytes in a separate malloc block. Creation goes through Allocate, and the copying and appending
 * calls build on it and on SetHandleSize. Calls that take or return a handle leave their result in
 * a per-thread status that MemError reads. The lock and purge flags are merely recorded: resizing
 * does not consult them.
 */
#include "MacMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

thread_local OSErr sMemError = noErr;

// The handle is the address of `master`, the first member.
struct HandleBlock {
  Ptr master = nullptr;
  Size size = 0;
  SInt8 state = 0;
};

// Valid just for handles that Allocate made: the cast relies on master being at offset 0 of its
// HandleBlock.
HandleBlock* BlockOf(Handle h) { return reinterpret_cast<HandleBlock*>(h); }

Handle Allocate(Size byteCount, bool clear) {
  if (byteCount < 0) {
    sMemError = paramErr;
    return nullptr;
  }
  auto* block = new (std::nothrow) HandleBlock;
  // malloc(0) may answer null; a handle always has a block.
  void* bytes = block ? (clear ? std::calloc(1, size_t(byteCount) + 1) : std::malloc(size_t(byteCount) + 1)) : nullptr;
  // Covers both failures: without a record, bytes is null too, and deleting a null record does
  // nothing.
  if (!bytes) {
    delete block;
    sMemError = memFullErr;
    return nullptr;
  }
  block->master = static_cast<Ptr>(bytes);
  block->size = byteCount;
  sMemError = noErr;
  return &block->master;
}

}  // namespace

OSErr MemError() { return sMemError; }

Handle NewHandle(Size byteCount) { return Allocate(byteCount, false); }
Handle NewHandleClear(Size byteCount) { return Allocate(byteCount, true); }
Handle NewEmptyHandle() { return Allocate(0, true); }

void DisposeHandle(Handle h) {
  if (!h) {
    sMemError = nilHandleErr;
    return;
  }
  HandleBlock* block = BlockOf(h);
  std::free(block->master);
  delete block;
  sMemError = noErr;
}

Size GetHandleSize(Handle h) {
  if (!h) {
    sMemError = nilHandleErr;
    return 0;
  }
  sMemError = noErr;
  return BlockOf(h)->size;
}

void SetHandleSize(Handle h, Size newSize) {
  if (!h) {
    sMemError = nilHandleErr;
    return;
  }
  if (newSize < 0) {
    sMemError = paramErr;
    return;
  }
  HandleBlock* block = BlockOf(h);
  // A failed realloc leaves the old bytes allocated, so master and size stay valid and unchanged.
  // The extra byte also means a resize to 0 never asks realloc for zero bytes.
  void* bytes = std::realloc(block->master, size_t(newSize) + 1);
  if (!bytes) {
    sMemError = memFullErr;
    return;
  }
  block->master = static_cast<Ptr>(bytes);
  block->size = newSize;
  sMemError = noErr;
}

namespace {
void SetStateBits(Handle h, SInt8 set, SInt8 clear) {
  if (!h) {
    sMemError = nilHandleErr;
    return;
  }
  HandleBlock* block = BlockOf(h);
  block->state = SInt8((block->state | set) & ~clear);
  sMemError = noErr;
}
}  // namespace

void HLock(Handle h) { SetStateBits(h, kHandleLockedMask, 0); }
void HLockHi(Handle h) { SetStateBits(h, kHandleLockedMask, 0); }
void HUnlock(Handle h) { SetStateBits(h, 0, kHandleLockedMask); }
void HPurge(Handle h) { SetStateBits(h, kHandlePurgeableMask, 0); }
void HNoPurge(Handle h) { SetStateBits(h, 0, kHandlePurgeableMask); }

SInt8 HGetState(Handle h) {
  if (!h) {
    sMemError = nilHandleErr;
    return 0;
  }
  sMemError = noErr;
  return BlockOf(h)->state;
}

// Makes the three known bits match flags and leaves other bits alone: flags 0x40 sets the
// purgeable bit and clears the locked and resource bits.
void HSetState(Handle h, SInt8 flags) {
  const SInt8 known = SInt8(kHandleLockedMask | kHandlePurgeableMask | kHandleIsResourceMask);
  SetStateBits(h, SInt8(flags & known), SInt8(~flags & known));
}

// The old handle is not disposed, so a caller that still needs to free it must keep its own copy
// of the value. On failure *h is unchanged. The copy starts with no state bits set.
OSErr HandToHand(Handle* h) {
  if (!h || !*h) return sMemError = nilHandleErr;
  const Size size = BlockOf(*h)->size;
  Handle copy = Allocate(size, false);
  if (!copy) return sMemError;
  std::memcpy(*copy, **h, size_t(size));
  *h = copy;
  return sMemError = noErr;
}

OSErr PtrToHand(const void* source, Handle* destination, long size) {
  // A null source is accepted for size 0, which yields a valid empty handle.
  if (!destination || size < 0 || (!source && size > 0)) return sMemError = paramErr;
  *destination = nullptr;
  Handle h = Allocate(size, false);
  if (!h) return sMemError;
  if (size > 0) std::memcpy(*h, source, size_t(size));
  *destination = h;
  return sMemError = noErr;
}

OSErr PtrAndHand(const void* source, Handle destination, long size) {
  if (!destination) return sMemError = nilHandleErr;
  if (size < 0 || (!source && size > 0)) return sMemError = paramErr;
  const Size old = BlockOf(destination)->size;
  SetHandleSize(destination, old + size);
  if (sMemError != noErr) return sMemError;
  if (size > 0) std::memcpy(*destination + old, source, size_t(size));
  return sMemError = noErr;
}

OSErr HandAndHand(Handle source, Handle destination) {
  if (!source || !destination) return sMemError = nilHandleErr;
  // Appending a handle to itself: the source block may move while the destination grows.
  const Size size = BlockOf(source)->size;
  // Both sizes are taken before growing, and *source is read after it. Appending a 3-byte handle
  // to itself thus grows it to 6 and copies bytes 0-2 to 3-5.
  const Size old = BlockOf(destination)->size;
  SetHandleSize(destination, old + size);
  if (sMemError != noErr) return sMemError;
  std::memmove(*destination + old, *source, size_t(size));
  return sMemError = noErr;
}

void BlockMove(const void* source, void* destination, Size byteCount) {
  if (byteCount > 0) std::memmove(destination, source, size_t(byteCount));
}
void BlockMoveData(const void* source, void* destination, Size byteCount) { BlockMove(source, destination, byteCount); }
