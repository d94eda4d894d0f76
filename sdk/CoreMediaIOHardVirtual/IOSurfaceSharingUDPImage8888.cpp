#include "IOSurfaceSharingUDPImage8888.h"

#include <utility>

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
  mPolledFrame = s_frame_cache.GetCachedFrameWithSurfaceID(mSurfaceID);
  mPolledAtCall = s_frame_cache.GetCallCount();
  return mPolledFrame != nullptr;
}

UVideoFrameBuffer::Memory* IOSurfaceSharingUDPImage8888::GetFrameBuffer() {
  if (!mSurfaceID) return nullptr;
  // The frame a poll just cached, once: asking the cache again would find the contents unchanged and look
  // the surface up afresh (which is how a later ask learns that the application let it go).
  UVideoFrameBuffer::Memory* polled = std::exchange(mPolledFrame, nullptr);
  if (polled && mPolledAtCall == s_frame_cache.GetCallCount()) return polled;
  return s_frame_cache.GetCachedFrameWithSurfaceID(mSurfaceID);
}

IOSurfaceSharingUDPImageARGB::IOSurfaceSharingUDPImageARGB(int32_t width, int32_t height)
    : IOSurfaceSharingUDPImage8888(width, height, UVideoFrameBuffer::kPixelFormat_raw) {}

bool IOSurfaceSharingUDPImageARGB::ConstructWidthHeight(int32_t width, int32_t height) {
  return ConstructWidthHeight(width, height, UVideoFrameBuffer::kPixelFormat_raw);
}

bool import_IOSurfaceSharingUDPImage8888() {
  return import_IOSurfaceSharingFrameBufferCache() && import_UDPLoopbackMessageClient();
}
