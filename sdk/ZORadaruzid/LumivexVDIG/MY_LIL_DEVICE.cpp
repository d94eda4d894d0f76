/*
 * Serves 640 x 480 '2vuy' frames to a capture client from shared camera memory. GetFrame() finds
 * the current slot, copies it into mFrame under the slot's lock and hands out mFrame; with no
 * usable slot it copies a prepared card there instead. The card is drawn in the constructor and
 * again at each Connect(), and converted in advance, so handing it out is a plain copy.
 */
#include "MY_LIL_DEVICE.h"

#include <CoreG/Q_2vuy_data.h>

#include <cstring>

namespace {

const UVideoFrameBuffer::Format kFrameFormat(MY_LIL_DEVICE::kFrameWidthPixels, MY_LIL_DEVICE::kFrameHeightPixels,
                                             UVideoFrameBuffer::kPixelFormat_2vuy, MY_LIL_DEVICE::kFrameRowBytes);

// A '2vuy' record over a frame's memory.
Q_2vuy_data Alias(const UVideoFrameBuffer::Memory& frame) {
  Q_2vuy_data alias;
  alias._Width = SInt16(frame.mPixelWidth);
  alias._Height = SInt16(frame.mPixelHeight);
  alias._RowBytes = size_t(frame.mPixelRowBytes);
  alias._PixelData = static_cast<UInt8*>(frame.mFrameBufferData);
  alias._PixelDataSize = size_t(frame.mFrameBufferDataSizeBytes);
  return alias;
}

}  // namespace

MY_LIL_DEVICE::MY_LIL_DEVICE(SharedGWorldMemory& memory) : mMemory(memory) {
  mFrame.Construct(kFrameFormat);
  mCardFrame.Construct(kFrameFormat);
  mFrameBufferPtr = static_cast<char*>(mFrame.mFrameBufferData);
  mGraphicsContext.Construct(CGSizeMake(kFrameWidthPixels, kFrameHeightPixels));
  MakeCard();
}

MY_LIL_DEVICE::~MY_LIL_DEVICE() = default;

bool MY_LIL_DEVICE::Connect() {
  MakeCard();
  return T_config_VDIG_device::Connect();
}

void MY_LIL_DEVICE::Disconnect() { T_config_VDIG_device::Disconnect(); }

void MY_LIL_DEVICE::MakeCard() {
  mGraphicsContext.EraseBackground();
  mGraphicsContext.DrawTextCentered(kDeviceName);
  Q_2vuy_data card = Alias(mCardFrame);
  // If either check fails, mCardFrame keeps the pixels it had.
  if (card.HoldsItsRows() && card.CanCopyFormat(mGraphicsContext.Bitmap()))
    card.CopyPixelsFrom(mGraphicsContext.Bitmap(), false);
}

char* MY_LIL_DEVICE::GetSharedMemoryOrFrameBufferPtr() {
  // GetFrame() recognises this fallback by comparing pointers, so it must be exactly
  // mFrameBufferPtr.
  if (!mMemory.OpenReadWriteView()) return mFrameBufferPtr;
  return mMemory.GetCurrentReadBuffer();
}

void MY_LIL_DEVICE::HandOut(bool* ready, char** frame, long* size, bool card) {
  // A camera frame is already in mFrame when this is called; only the card still has to be copied,
  // so the client gets the same address either way.
  if (card) std::memcpy(mFrameBufferPtr, mCardFrame.mFrameBufferData, size_t(kFrameSizeBytes));
  mHandedOutCard = card;
  *ready = true;
  *frame = mFrameBufferPtr;
  *size = mFrameSizeBytes;
  ++mFrameCounter;
}

ComponentResult MY_LIL_DEVICE::GetFrame(bool* ready, char** frame, long* size) {
  if (!ready || !frame || !size) return paramErr;
  *ready = false;
  *frame = nullptr;
  *size = 0;
  // The outputs are already cleared, so the error returns from here on report not ready, null and
  // size 0.
  if (!mFrameBufferPtr || !mCardFrame.mFrameBufferData) return paramErr;

  char* source = GetSharedMemoryOrFrameBufferPtr();
  // No file, no frame, or connections switched off by the application: the card.
  if (!source || source == mFrameBufferPtr || !mMemory.AllowCameraConnection(1)) {
    HandOut(ready, frame, size, true);
    return noErr;
  }
  if (!mMemory.LockFrameBufferPtr(source)) return paramErr;
  // One whole frame: 1280 bytes * 480 rows = 614400.
  std::memcpy(mFrameBufferPtr, source, size_t(kFrameSizeBytes));
  // An unlock that disowns the lock means the file went meanwhile: the copy is not the file's.
  if (!mMemory.UnLockFrameBufferPtr(source)) return paramErr;
  HandOut(ready, frame, size, false);
  return noErr;
}
