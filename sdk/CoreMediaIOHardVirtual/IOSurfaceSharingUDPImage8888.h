// The newest frame the application announced: polled on each frame tick and whenever an announcement
// waits on the client's socket, looked up by its global surface id and copied through the process's
// frame cache.
#pragma once

#include <CoreMediaIOHardVirtual/IOSurfaceSharingFrameBufferCache.h>
#include <CoreMediaIOHardVirtual/UDPLoopbackMessageClient.h>

class IOSurfaceSharingUDPImage8888 {
public:
  static constexpr uint16_t kServerPort = 30200;

  // The one frame cache of the process, shared by every image.
  static IOSurfaceSharingFrameBufferCache s_frame_cache;

  IOSurfaceSharingUDPImage8888(int32_t width, int32_t height, uint32_t pixelFormat);
  IOSurfaceSharingUDPImage8888(const IOSurfaceSharingUDPImage8888&) = delete;
  IOSurfaceSharingUDPImage8888& operator=(const IOSurfaceSharingUDPImage8888&) = delete;
  virtual ~IOSurfaceSharingUDPImage8888();

  virtual bool ConstructWidthHeight(int32_t width, int32_t height, uint32_t pixelFormat);

  // One poll: true when a new surface id was announced and its frame is cached.
  bool GetFrameFromServerMessage();
  bool HasValidFrameSurface() const { return mSurfaceID != 0; }
  uint64_t GetFrameTime() const { return mFrameTime; }
  uint32_t GetSurfaceID() const { return mSurfaceID; }
  // The cached frame of the newest surface, or null: once after a poll its answer (while no other call went
  // into the cache), else the cache's answer now.
  UVideoFrameBuffer::Memory* GetFrameBuffer();

  UDPLoopbackMessageClientBuffer& GetClient() { return mClient; }

private:
  UDPLoopbackMessageClientBuffer mClient;
  uint32_t mSurfaceID = 0;
  uint64_t mFrameTime = 0;
  UVideoFrameBuffer::Memory* mPolledFrame = nullptr;
  uint64_t mPolledAtCall = 0;
};

// The camera input's image: 32-bit ARGB ('raw ').
class IOSurfaceSharingUDPImageARGB : public IOSurfaceSharingUDPImage8888 {
public:
  IOSurfaceSharingUDPImageARGB(int32_t width, int32_t height);
  using IOSurfaceSharingUDPImage8888::ConstructWidthHeight;
  virtual bool ConstructWidthHeight(int32_t width, int32_t height);
};

bool import_IOSurfaceSharingUDPImage8888();
