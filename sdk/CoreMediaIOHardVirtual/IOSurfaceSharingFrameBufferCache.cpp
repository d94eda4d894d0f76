/*
 * Keeps one converted copy per surface id and refreshes it only when the surface's seed has moved
 * on. A lookup goes from the held or freshly looked-up surface to its entry, then to the seed
 * check, and only on a change to the lock and pixel copy. The connected format decides how entries
 * and the scratch buffer are allocated, so a connection has to succeed before frames are asked
 * for.
 */
#include "IOSurfaceSharingFrameBufferCache.h"

#include <CoreMediaIOHardVirtual/UVideoFrameBufferCopy.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferIOSurface.h>
#include <libkern/OSAtomic.h>

using namespace UVideoFrameBuffer;

bool IOSurfaceSharingFrameBufferCache::ConnnectWithWidthHeight(int32_t width, int32_t height, uint32_t pixelFormat) {
  const Format format(width, height, pixelFormat, 0);
  if (mConnectionCount > 0) {
    if (!format.HasSameFormat(mFormat)) return false;
    ++mConnectionCount;
    return true;
  }
  // Entries allocate their frame only while empty, so ones left from an earlier format would keep
  // the old layout if they were not dropped here.
  mEntries.clear();
  mScratch.Destruct();
  mFlipped.Destruct();
  mFormat = format;
  if (!mScratch.Construct(mFormat)) {
    mFormat.SetFrameBufferFormatNone();
    return false;
  }
  mConnectionCount = 1;
  return true;
}

void IOSurfaceSharingFrameBufferCache::Disconnect() {
  // The last disconnect frees nothing: entries and the surfaces they hold stay until the next
  // first connection clears them.
  if (mConnectionCount > 0) --mConnectionCount;
}

UVideoFrameBufferCachedSurface* IOSurfaceSharingFrameBufferCache::GetCachedFrameWithSurfaceID(uint32_t surfaceID) {
  // Counted before any early return, because a pointer handed out earlier is judged stale by this
  // number alone.
  ++mCallCount;
  if (surfaceID == 0) return nullptr;
  if (auto held = mEntries.find(surfaceID); held != mEntries.end() && held->second.mSurface) {
    UVideoFrameBufferCachedSurface& entry = held->second;
    if (IOSurfaceGetSeed(entry.mSurface) != entry.mSeed) {
      entry.mLastUse = ++mUseCounter;
      return UpdatedCachedSurfaceIfSeedValueChanged(entry.mSurface, entry) ? &entry : nullptr;
    }
    entry.LetGo();
  }
  IOSurfaceRef surface = IOSurfaceLookup(surfaceID);
  if (!surface) {
    mEntries.erase(surfaceID);  // gone for good: its id is not announced again
    return nullptr;
  }
  // No surface is held at this point, so storing the looked-up reference overwrites nothing; the
  // entry now owns it and releases it in LetGo.
  UVideoFrameBufferCachedSurface& entry = EntryForSurfaceID(surfaceID);
  entry.mSurface = surface;
  return UpdatedCachedSurfaceIfSeedValueChanged(surface, entry) ? &entry : nullptr;
}

UVideoFrameBufferCachedSurface& IOSurfaceSharingFrameBufferCache::EntryForSurfaceID(uint32_t surfaceID) {
  auto found = mEntries.find(surfaceID);
  if (found == mEntries.end()) {
    if (mEntries.size() >= kMaxCachedSurfaces) {
      // With four entries last used at 7, 5, 9 and 8, a fifth id evicts the one at 5. The counter
      // grows with every use, so there are no ties.
      auto oldest = mEntries.begin();
      for (auto entry = mEntries.begin(); entry != mEntries.end(); ++entry)
        if (entry->second.mLastUse < oldest->second.mLastUse) oldest = entry;
      mEntries.erase(oldest);
    }
    found = mEntries.try_emplace(surfaceID).first;
  }
  found->second.mLastUse = ++mUseCounter;
  return found->second;
}

bool IOSurfaceSharingFrameBufferCache::UpdatedCachedSurfaceIfSeedValueChanged(IOSurfaceRef surface,
                                                                             UVideoFrameBufferCachedSurface& entry) {
  if (entry.IsEmpty()) entry.Construct(mFormat);
  // Read before the copy: if the surface is written meanwhile, the older seed is stored and the
  // next call copies again. A failed copy leaves mSeed alone, so it is retried too.
  const uint32_t seed = IOSurfaceGetSeed(surface);
  if (seed == entry.mSeed) return true;
  LockedIOSurface locked;
  if (!locked.Construct(surface)) return false;
  if (!CopyOrResizeSurfaceIntoCachedVideoFrameBuffer(locked, entry)) return false;
  entry.mSeed = seed;
  return true;
}

bool IOSurfaceSharingFrameBufferCache::CopyOrResizeSurfaceIntoCachedVideoFrameBuffer(const Data& surface,
                                                                                    UVideoFrameBufferCachedSurface& entry) {
  bool copied = false;
  switch (surface.mPixelFormat) {
    case kPixelFormat_2vuy:
      if (!entry.TryLockFrameBuffer()) return false;
      copied = XXXX_CopySameBufferSizeBytes_XXXX(entry, surface);
      break;
    case kPixelFormat_BGRA:
      // Rebuilt only when the surface's format changes, and before the entry is locked, so a
      // failure here has nothing to unlock.
      if (!mFlipped.HasSameFormat(surface) && !mFlipped.Construct(surface)) return false;
      if (!entry.TryLockFrameBuffer()) return false;
      copied = BGRA_CopyOrResizeFrameSurface(entry, mScratch, surface, mFlipped);
      break;
    default:
      if (!XXXX_FrameHasCorrectFormatForCopying(surface, entry) || !entry.TryLockFrameBuffer()) return false;
      copied = XXXX_CopySameBufferSizeBytes_XXXX(entry, surface);
      break;
  }
  entry.UnlockFrameBuffer();
  // The copied pixels are visible to every thread before the entry is handed out.
  OSMemoryBarrier();
  return copied;
}

bool import_IOSurfaceSharingFrameBufferCache() { return import_UVideoFrameBufferCopy() && import_UVideoFrameBufferIOSurface(); }
