// The process's private copies of announced surfaces: each looked up by its global id and copied,
// converted to the connected format, whenever its seed has changed.
// Used from one thread only (the camera input's); it takes no locks of its own.
#pragma once

#include <CoreMediaIOHardVirtual/UVideoFrameBufferMemory.h>
#include <IOSurface/IOSurface.h>

#include <cstdint>
#include <map>

// One cached frame, the seed of the surface contents it copies, and the surface itself, held from one
// frame to the next: looking a surface up maps it afresh, and mapping, touching and unmapping its pages
// every frame cost more than the copy.
class UVideoFrameBufferCachedSurface : public UVideoFrameBuffer::Memory {
public:
  static constexpr uint32_t kNoSeed = 0xFFFFFFFF;
  UVideoFrameBufferCachedSurface() = default;
  ~UVideoFrameBufferCachedSurface() { LetGo(); }
  UVideoFrameBufferCachedSurface(const UVideoFrameBufferCachedSurface&) = delete;
  UVideoFrameBufferCachedSurface& operator=(const UVideoFrameBufferCachedSurface&) = delete;
  void LetGo() {
    if (mSurface) CFRelease(mSurface);
    mSurface = nullptr;
  }

  uint32_t mSeed = kNoSeed;
  uint64_t mLastUse = 0;
  IOSurfaceRef mSurface = nullptr;
};

class IOSurfaceSharingFrameBufferCache {
public:
  // Entries kept at most: the application's ring of surfaces and one to spare. A surface id that
  // no longer resolves, or the least recently used one beyond this, loses its entry. A held surface
  // whose contents changed is alive (someone wrote it); one whose contents did not is let go and
  // looked up again, so that a surface no other process holds goes away.
  static constexpr size_t kMaxCachedSurfaces = 4;

  IOSurfaceSharingFrameBufferCache() = default;
  IOSurfaceSharingFrameBufferCache(const IOSurfaceSharingFrameBufferCache&) = delete;
  IOSurfaceSharingFrameBufferCache& operator=(const IOSurfaceSharingFrameBufferCache&) = delete;

  // The first connection empties the cache and takes the format; later ones must match it while
  // any stays connected. True on success.
  bool ConnnectWithWidthHeight(int32_t width, int32_t height, uint32_t pixelFormat);
  void Disconnect();
  bool CacheFrameWithSurfaceID(uint32_t surfaceID) { return GetCachedFrameWithSurfaceID(surfaceID) != nullptr; }
  // The cached frame, up to date with the surface, or null. It stays valid until the next call
  // into the cache.
  UVideoFrameBufferCachedSurface* GetCachedFrameWithSurfaceID(uint32_t surfaceID);
  // Counts the calls above: an answer is still valid while the count is what it was.
  uint64_t GetCallCount() const { return mCallCount; }

  const UVideoFrameBuffer::Format& GetFormat() const { return mFormat; }
  int32_t GetConnectionCount() const { return mConnectionCount; }
  size_t GetCachedSurfaceCount() const { return mEntries.size(); }

private:
  bool UpdatedCachedSurfaceIfSeedValueChanged(IOSurfaceRef surface, UVideoFrameBufferCachedSurface& entry);
  bool CopyOrResizeSurfaceIntoCachedVideoFrameBuffer(const UVideoFrameBuffer::Data& surface,
                                                     UVideoFrameBufferCachedSurface& entry);
  UVideoFrameBufferCachedSurface& EntryForSurfaceID(uint32_t surfaceID);

  UVideoFrameBuffer::Format mFormat;
  int32_t mConnectionCount = 0;
  std::map<uint32_t, UVideoFrameBufferCachedSurface> mEntries;
  UVideoFrameBuffer::Memory mScratch;
  UVideoFrameBuffer::Memory mFlipped;
  uint64_t mUseCounter = 0;
  uint64_t mCallCount = 0;
};

bool import_IOSurfaceSharingFrameBufferCache();
