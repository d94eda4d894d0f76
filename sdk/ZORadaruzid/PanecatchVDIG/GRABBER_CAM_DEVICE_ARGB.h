// The window-grabbing capture device: each input is one application (a window owner); its frames show
// that owner's windows on the screen, scaled to fit 640 x 480 on white. Grabbing and drawing run on two
// serial queues of its own, so the capture client only takes a finished frame. The next grab is queued
// when the client gives its frame back.
//
// The frame handed out stays the client's until it gives it back: a render waits for that (a bounded
// while, then it drops its picture), and nothing is held locked across the client's copy, so a client
// that never gives a frame back stalls no one.
#pragma once

#include "UDispatchQueueSerialAsync.h"
#include "UPanecatchWindow.h"

#include <ZORadaruzid/T_config_VDIG_device/T_config_VDIG_device.h>

#include <CoreMediaIOHardVirtual/UVideoFrameBufferGraphicsContext.h>

#include <QuickTime/Components.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct config_Panecatch_VDIG {
  static constexpr const char* kDeviceName = "Panecatch";
  static constexpr OSType kPixelFormat = 'raw ';  // 32-bit ARGB
  static constexpr SInt32 kPixelSizeBytes = 4;
  static constexpr SInt32 kFrameWidthPixels = 640;
  static constexpr SInt32 kFrameHeightPixels = 480;
  static constexpr SInt32 kFrameRowBytes = 2560;
  static constexpr SInt32 kFrameInputFormat = 4;
  static constexpr SInt32 kFrameSizeBytes = 1228800;
};

class GRABBER_CAM_DEVICE_ARGB : public T_config_VDIG_device<config_Panecatch_VDIG> {
public:
  GRABBER_CAM_DEVICE_ARGB();
  ~GRABBER_CAM_DEVICE_ARGB() override;

  // Refreshes the owners and publishes the frame memory.
  bool Connect();
  void Disconnect();

  int GetNumberOfInputs() const { return mWindow.GetNumberOfUniqueWindowOwners(); }
  void SetCurrentInputNumber(int input) { mCurrentInputNumber = input; }
  int GetCurrentInputNumber() const { return mCurrentInputNumber; }
  // "Panecatch: <owner>" for the input (the owner part empty when the input has none).
  OSErr GetDeviceName(Str255 name, long input) const;

  // The frame, now the client's; paramErr before Connect.
  ComponentResult GetFrame(bool* ready, char** frame, long* size);
  // Takes the frame back and queues the next grab, unless one is queued or running.
  ComponentResult ReleaseCompressBuffer(char* frame);

  void BeginGrabberWindowImage();
  void RenderWindowImage(CGImageRef image);
  // The image fitted into the frame on white, centred; an image without pixels draws nothing.
  void UpdateFrameContents(CGImageRef image);

  int GrabsInFlight() const { return mGrabsInFlight.load(); }
  // Waits until the grabs and renders queued so far have run (tests).
  void DrainQueues();

private:
  class FrameContext : public UVideoFrameBuffer::GraphicsContext {
  public:
    CGContextRef Context() const { return mBitmapContext.mContext; }
  };

  std::mutex mFrameLock;  // the frame's pixels and whether the client holds them
  std::condition_variable mFrameReturned;
  bool mFrameOut = false;
  FrameContext mFrameContext;
  std::atomic<int> mCurrentInputNumber{0};
  UPanecatchWindow mWindow;
  UDispatchQueueSerialAsync mGrabberQueue;
  UDispatchQueueSerialAsync mRenderQueue;
  std::atomic<int> mGrabsInFlight{0};
};

void GRABBER_CAM_DEVICE_ARGB_sBeginGrabberWindowImage(GRABBER_CAM_DEVICE_ARGB* device);
void GRABBER_CAM_DEVICE_ARGB_sBeginRenderWindowImage(GRABBER_CAM_DEVICE_ARGB* device, CGImageRef image);
