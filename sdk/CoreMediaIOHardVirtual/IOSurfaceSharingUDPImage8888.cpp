#include "IOSurfaceSharingUDPImage8888.h"

IOSurfaceSharingFrameBufferCache IOSurfaceSharingUDPImage8888::s_frame_cache;

IOSurfaceSharingUDPImage8888::IOSurfaceSharingUDPImage8888(int32_t width, int32_t height, uint32_t pixelFormat)
    : mClient(kServerPort) {
  s_frame_cache.ConnnectWithWidthHeight(width, height, pixelFormat);
}

IOSurfaceSharingUDPImage8888::~IOSurfaceSharingUDPImage8888() {
  s_frame_cache.Disconnect();
  mClient.Disconnect();
}

bool IOSurfaceSharingUDPImage8888::ConstructWidthHeight(int32_t width, int32_t height, uint32_t pixelFormat) {
  return s_frame_cache.ConnnectWithWidthHeight(width, height, pixelFormat);
}

bool IOSurfaceSharingUDPImage8888::GetFrameFromServerMessage() {
  std::vector<UDPLoopbackMessageClientBuffer::message_t> messages;
  if (!mClient.GetNewMessages(messages)) return false;
  // The newest announcement wins; the earlier ones of this poll are dropped unread.
  const UDPLoopBackMessageData& newest = messages.back().data;
  const uint32_t surfaceID = uint32_t(newest.GetValue1());
  if (surfaceID == 0) return false;
  mSurfaceID = surfaceID;
  mFrameTime = newest.GetValue2();
  return s_frame_cache.CacheFrameWithSurfaceID(mSurfaceID);
}

UVideoFrameBuffer::Memory* IOSurfaceSharingUDPImage8888::GetFrameBuffer() {
  return mSurfaceID ? s_frame_cache.GetCachedFrameWithSurfaceID(mSurfaceID) : nullptr;
}

IOSurfaceSharingUDPImageARGB::IOSurfaceSharingUDPImageARGB(int32_t width, int32_t height)
    : IOSurfaceSharingUDPImage8888(width, height, UVideoFrameBuffer::kPixelFormat_raw) {}

bool IOSurfaceSharingUDPImageARGB::ConstructWidthHeight(int32_t width, int32_t height) {
  return ConstructWidthHeight(width, height, UVideoFrameBuffer::kPixelFormat_raw);
}

bool import_IOSurfaceSharingUDPImage8888() {
  return import_IOSurfaceSharingFrameBufferCache() && import_UDPLoopbackMessageClient();
}
