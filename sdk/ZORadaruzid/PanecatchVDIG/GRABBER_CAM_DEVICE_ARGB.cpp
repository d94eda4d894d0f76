/*
 * Captures one application's windows as ARGB frames in a loop that the client drives. GetFrame()
 * marks the frame as out, and ReleaseCompressBuffer() marks it back and queues a grab. The grab
 * copies the window image on one serial queue and passes it to a second, which draws it into the
 * frame memory once the client has let go. mFrameLock covers both the mFrameOut flag and the
 * drawing.
 */
#include "GRABBER_CAM_DEVICE_ARGB.h"

#include <chrono>
#include <cstdio>

namespace {
// How long a render waits for the client's frame to come back before it drops its picture.
constexpr auto kFrameReturnWait = std::chrono::seconds(1);
}  // namespace

GRABBER_CAM_DEVICE_ARGB::GRABBER_CAM_DEVICE_ARGB() {
  mFrameContext.Construct(CGSizeMake(kFrameWidthPixels, kFrameHeightPixels));
  mGrabberQueue.Construct("GRABBER_CAM_DEVICE_ARGB.GrabberQueue");
  mRenderQueue.Construct("GRABBER_CAM_DEVICE_ARGB.RenderQueue");
}

GRABBER_CAM_DEVICE_ARGB::~GRABBER_CAM_DEVICE_ARGB() {
  // Grabs first, so that none is left to queue a render; then the renders.
  mGrabberQueue.DestructSync();
  {
    // Changing the flag under the lock keeps a render from missing the wake-up between testing the
    // flag and going to sleep.
    std::lock_guard<std::mutex> lock(mFrameLock);
    mFrameOut = false;  // a render waiting for a frame the client never gave back goes on at once
  }
  mFrameReturned.notify_all();
  // The queued blocks hold a bare `this`, so they must all be done before the members are
  // destroyed.
  mRenderQueue.DestructSync();
}

bool GRABBER_CAM_DEVICE_ARGB::Connect() {
  const bool connected = T_config_VDIG_device::Connect();
  mWindow.UpdateWindowOwnerList();
  // GetFrame() refuses to hand out a frame until this pointer is set.
  mFrameBufferPtr = static_cast<char*>(mFrameContext.mFrameBufferData);
  mFrameSizeBytes = SInt32(mFrameContext.mFrameBufferDataSizeBytes);
  return connected;
}

void GRABBER_CAM_DEVICE_ARGB::Disconnect() {
  mFrameBufferPtr = nullptr;
  T_config_VDIG_device::Disconnect();
}

OSErr GRABBER_CAM_DEVICE_ARGB::GetDeviceName(Str255 name, long input) const {
  std::string owner;
  mWindow.GetWindowOwnerAtIndex(int(input), &owner);
  char text[1024];
  std::snprintf(text, sizeof text, "%s: %s", mDeviceName, owner.c_str());
  // A Str255 has one length byte, hence the limit of 255 characters.
  if (name) CoreCString::AssignTo(name, 255, text);
  return noErr;
}

ComponentResult GRABBER_CAM_DEVICE_ARGB::GetFrame(bool* ready, char** frame, long* size) {
  if (ready) *ready = false;
  if (frame) *frame = nullptr;
  if (size) *size = 0;
  if (!mFrameBufferPtr || !ready || !frame || !size) return paramErr;
  {
    // A render holds this lock while it draws, so the client waits for a drawing in progress and
    // does not receive a half-drawn picture.
    std::lock_guard<std::mutex> lock(mFrameLock);
    mFrameOut = true;
  }
  *ready = true;
  *frame = mFrameBufferPtr;
  *size = mFrameSizeBytes;
  ++mFrameCounter;
  return noErr;
}

ComponentResult GRABBER_CAM_DEVICE_ARGB::ReleaseCompressBuffer(char* frame) {
  // A null frame gives nothing back but still asks for a grab.
  if (frame) {
    {
      std::lock_guard<std::mutex> lock(mFrameLock);
      mFrameOut = false;
    }
    mFrameReturned.notify_all();
  }
  dispatch_queue_t queue = mGrabberQueue.Queue();
  // One grab at a time: a release while one is queued or running queues nothing.
  int idle = 0;
  // The swap from 0 to 1 is a single step, so two releases at once cannot both queue a grab. The
  // queue is tested first, so without one the count stays at 0.
  if (queue && mGrabsInFlight.compare_exchange_strong(idle, 1))
    dispatch_async(queue, [this] { GRABBER_CAM_DEVICE_ARGB_sBeginGrabberWindowImage(this); });
  return noErr;
}

void GRABBER_CAM_DEVICE_ARGB::BeginGrabberWindowImage() {
  // The copied image is owned here: the render block releases it after drawing, or the branch
  // below does when there is no queue.
  CGImageRef image = mWindow.CopyWindowOwnerImage(mCurrentInputNumber);
  dispatch_queue_t queue = mRenderQueue.Queue();
  if (image && queue) {
    dispatch_async(queue, [this, image] {
      GRABBER_CAM_DEVICE_ARGB_sBeginRenderWindowImage(this, image);
      CGImageRelease(image);
    });
  } else if (image) {
    CGImageRelease(image);
  }
  // The count covers the grab and not its render, so the next grab may start while this picture
  // still waits to be drawn.
  mGrabsInFlight.fetch_sub(1);
}

void GRABBER_CAM_DEVICE_ARGB::RenderWindowImage(CGImageRef image) {
  // wait_for drops the lock while it sleeps, which lets ReleaseCompressBuffer() clear the flag,
  // and takes it again before the drawing starts.
  std::unique_lock<std::mutex> lock(mFrameLock);
  // Never draw into a frame the client is copying.
  if (!mFrameReturned.wait_for(lock, kFrameReturnWait, [this] { return !mFrameOut; })) return;
  if (image) UpdateFrameContents(image);
}

void GRABBER_CAM_DEVICE_ARGB::UpdateFrameContents(CGImageRef image) {
  CGContextRef context = mFrameContext.Context();
  const CGFloat w = CGFloat(CGImageGetWidth(image)), h = CGFloat(CGImageGetHeight(image));
  if (!context || w <= 0 || h <= 0) return;  // nothing to scale
  const CGFloat W = kFrameWidthPixels, H = kFrameHeightPixels;
  // The white fill erases the last picture, whose edges would otherwise show around one of another
  // shape.
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  CGContextFillRect(context, CGRectMake(0, 0, W, H));
  // The smaller of the two ratios wins, so the whole image fits. A 1280 x 720 image gets 0.5 and
  // becomes 640 x 360 at y = 60. A 600 x 800 image would be about 853 high at 640 / 600, so it
  // takes 480 / 800 = 0.6 and becomes 360 x 480 at x = 140.
  CGFloat s = W / w;
  if (H < h * s) s = H / h;
  const CGFloat width = w * s, height = h * s;
  CGContextDrawImage(context, CGRectMake(W / 2 - width / 2, H / 2 - height / 2, width, height), image);
}

// An empty block on a serial queue runs after everything queued before it. Grabs are drained first
// because they queue renders. Calling this from either queue would deadlock.
void GRABBER_CAM_DEVICE_ARGB::DrainQueues() {
  if (dispatch_queue_t queue = mGrabberQueue.Queue()) dispatch_sync(queue, [] {});
  if (dispatch_queue_t queue = mRenderQueue.Queue()) dispatch_sync(queue, [] {});
}

void GRABBER_CAM_DEVICE_ARGB_sBeginGrabberWindowImage(GRABBER_CAM_DEVICE_ARGB* device) {
  device->BeginGrabberWindowImage();
}

void GRABBER_CAM_DEVICE_ARGB_sBeginRenderWindowImage(GRABBER_CAM_DEVICE_ARGB* device, CGImageRef image) {
  device->RenderWindowImage(image);
}
