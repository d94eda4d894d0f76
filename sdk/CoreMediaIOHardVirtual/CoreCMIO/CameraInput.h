// Camera inputs: a run-loop timer at the stream's rate; on every tick a frame record goes to the stream. The live
// input shows the application's announced surfaces, each as soon as it is announced (the announcement wakes the
// timer's run loop) but never faster than the stream's rate, and a placeholder card on the ticks until the first
// announcement.
#pragma once

#include "HardwareVirtual.h"

#include <CoreMediaIO/CACFRunLoopTimer.h>
#include <CoreMediaIO/CAMutex.h>
#include <CoreMediaIO/CMIOSampleBuffer.h>
#include <CoreMediaIOHardVirtual/IOSurfaceSharingUDPImage8888.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferGraphicsContext.h>
#include <CoreG/Q_2vuy_data.h>
#include <CoreG/namespace_CoreGraphics_BitmapContext.h>
#include <CoreX/CoreMachElapsedTime.h>

#include <memory>
#include <mutex>
#include <vector>

namespace CMIO::DP::HardVirtual {

class Stream;
class CameraInputBase;

// The duration of one frame at a rate, on a time base that keeps the rate exact: 30 is 1/30, 29.97 is
// 1001/30000.
CMTime FrameDurationForRate(double frameRate);

// Memory for the pictures that sample buffers carry. A block is handed out only while no sample buffer holds
// it: the block buffer's release gives it back.
class CameraFramePool : public std::enable_shared_from_this<CameraFramePool> {
public:
  static std::shared_ptr<CameraFramePool> Create() { return std::shared_ptr<CameraFramePool>(new CameraFramePool); }

  // A block buffer over a copy of the bytes, in memory of the pool; null when it cannot be made.
  CMBlockBufferRef CreateBlockBufferWithCopy(const void* bytes, size_t size);
  size_t GetOutstandingCount() const;

private:
  struct Lease {
    std::shared_ptr<CameraFramePool> pool;  // keeps the pool while a sample buffer holds the block
    std::vector<uint8_t> memory;
  };
  CameraFramePool() = default;
  static void FreeBlock(void* refCon, void* block, size_t size);

  static constexpr size_t kMaxFreeBlocks = 8;
  mutable std::mutex mMutex;
  std::vector<std::unique_ptr<Lease>> mFree;
  size_t mOutstanding = 0;
};

class CameraFrameBase {
public:
  CameraFrameBase() = default;
  virtual ~CameraFrameBase() = default;
  virtual CMSampleBufferRef CreateSampleBuffer(CMFormatDescriptionRef format, const CMSampleTimingInfo& timing,
                                               uint64_t sequenceNumber, uint32_t discontinuityFlags) = 0;

  DPA::HardVirtual::FrameType mFrameType = 0;
  uint64_t mHostTime = 0;  // nanoseconds
  uint32_t mDiscontinuityFlags = 0;
  uint32_t mReserved = 0;
  uint64_t mStartHostTime = 0;
  CMSampleTimingInfo mTiming = kCMTimingInfoInvalid;
};

class CameraFrameBuffer : public CameraFrameBase {
public:
  explicit CameraFrameBuffer(std::shared_ptr<CameraFramePool> pool = nullptr) : mPool(std::move(pool)) {}
  // The sample buffer carries its own copy of the picture (from the pool), so it stays intact whatever
  // later frames do to the memory the record points at.
  CMSampleBufferRef CreateSampleBuffer(CMFormatDescriptionRef format, const CMSampleTimingInfo& timing,
                                       uint64_t sequenceNumber, uint32_t discontinuityFlags) override;

  uint64_t mDataSize = 0;
  const void* mData = nullptr;  // not owned

private:
  std::shared_ptr<CameraFramePool> mPool;
};

// Fires on the run loop of the thread that started the input. Start and stop may come from any thread: a tick
// delivers under the device's state mutex, which they hold too, and only while it is its input's timer.
class Timer : public CACFRunLoopTimer {
public:
  Timer(CameraInputBase& input, CFTimeInterval interval);
  ~Timer() override;
  void Fire() override;

private:
  CameraInputBase& mInput;
};

class CameraInputBase {
public:
  static constexpr uint32_t kStreamLatencyInFrames = 6;

  explicit CameraInputBase(Stream& stream);
  virtual ~CameraInputBase();
  CameraInputBase(const CameraInputBase&) = delete;
  CameraInputBase& operator=(const CameraInputBase&) = delete;

  virtual void StartInput(CGSize size, double frameRate);
  virtual void StopInput() { StopTimer(); }
  virtual bool GetNextCameraImage(CameraFrameBase&) { return false; }
  virtual bool SendNextCameraImage(CameraFrameBase& frame);
  virtual bool SendNextCameraImage() = 0;
  // Deletes the timer; a tick of it running on another thread ends first (the state mutex is given up while
  // it does, since the tick waits for it).
  virtual void StopTimer();

  static bool IsLoadableSharedMemoryCamera();
  static bool IsLoadableMachIPCCamera();
  static bool IsLoadableNetworkCamera();

  double GetFrameRate() const { return mFrameRate; }
  bool IsRunning() const { return mTimer != nullptr; }
  bool IsCurrentTimer(const Timer* timer) const { return timer && timer == mTimer; }
  // The owning device's state mutex: start, stop and every tick hold it.
  CAMutex& GetStateMutex() const;
  const std::shared_ptr<CameraFramePool>& GetFramePool() const { return mFramePool; }

protected:
  Stream& mStream;
  CoreMachElapsedTime mElapsedClock;
  uint64_t mStartHostTime = 0;
  CMTime mBaseTime = kCMTimeInvalid;
  double mFrameRate = 0.0;
  uint64_t mFrameCount = 0;
  CGSize mFrameSize{0, 0};
  Timer* mTimer = nullptr;
  std::shared_ptr<CameraFramePool> mFramePool = CameraFramePool::Create();
};

class CameraInput_Lumivex : public CameraInputBase {
public:
  static const char* const sStreamDisplayName;
  static const DPA::HardVirtual::FrameType sDefaultFormatDescription;
  static const uint64_t kDeviceGUID;
  static const char* const kDeviceIORegistryPath;

  explicit CameraInput_Lumivex(Stream& stream);

  void StartInput(CGSize size, double frameRate) override;
  bool GetNextCameraImage(CameraFrameBase& frame) override;
  using CameraInputBase::SendNextCameraImage;
  bool SendNextCameraImage() override;

  static bool CanBeLoadedIntoSandboxedProcess();

private:
  UVideoFrameBuffer::GraphicsContext mPlaceholder;
  uint64_t mLastDeliveredFrameTime = 0;
  uint64_t mNextDeliveryTime = 0;  // host nanoseconds: the stream's schedule, a frame after the last one
  IOSurfaceSharingUDPImageARGB mImage;
};

// The test pattern's bitmap: 32-bit ARGB at the frame size.
class FrameTestData : public CoreGraphics::BitmapContext {
public:
  // The frame size, filled opaque black; false for a size that makes no bitmap.
  bool ConstructFrameSize(CGSize size);
  // A white ellipse filling the bitmap, then the text stroked in black, "Times" 72 points, from a quarter of the
  // width with its baseline at half the height.
  static void DrawIntoFrame(CoreGraphics::BitmapContext& bitmap, const char* text);
};

// Test patterns, never constructed by the stream: the frame count over an ellipse, as ARGB or as '2vuy'.
class CameraInput_ARGB : public CameraInputBase {
public:
  explicit CameraInput_ARGB(Stream& stream) : CameraInputBase(stream) {}

  void StartInput(CGSize size, double frameRate) override;
  bool GetNextCameraImage(CameraFrameBase& frame) override;
  using CameraInputBase::SendNextCameraImage;
  bool SendNextCameraImage() override;
  virtual void DrawTestImage(CoreGraphics::BitmapContext& bitmap);

protected:
  // Writes "FRAME n" with the frame count.
  void FormatFrameText(char (&text)[64]) const;

  FrameTestData mFrameTestData;
};

class CameraInput_2vuy : public CameraInput_ARGB {
public:
  explicit CameraInput_2vuy(Stream& stream) : CameraInput_ARGB(stream) {}
  ~CameraInput_2vuy() override;

  void StartInput(CGSize size, double frameRate) override;
  bool GetNextCameraImage(CameraFrameBase& frame) override;
  void DrawTestImage(CoreGraphics::BitmapContext& bitmap) override;

private:
  Q_2vuy_data m2vuy;
};

}  // namespace CMIO::DP::HardVirtual

// "Lumivex Mix Output", from load time on.
extern CFStringRef CMIO_DP_HardVirtual_DeviceName;
