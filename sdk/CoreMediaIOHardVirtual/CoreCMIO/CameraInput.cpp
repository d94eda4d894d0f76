#include "CameraInput.h"

#include "Stream.h"
#include "Trace.h"

#include <CoreMediaIO/CAException.h>
#include <CoreMediaIOHardVirtual/UCodeEntitlements.h>

#include <cmath>

CFStringRef CMIO_DP_HardVirtual_DeviceName = nullptr;

namespace CMIO::DP::HardVirtual {

const char* const CameraInput_Lumivex::sStreamDisplayName = "Lumivex Mix Output";
const DPA::HardVirtual::FrameType CameraInput_Lumivex::sDefaultFormatDescription = 12;
const uint64_t CameraInput_Lumivex::kDeviceGUID = 0xF00FEEEEB00BEEEEULL;
const char* const CameraInput_Lumivex::kDeviceIORegistryPath = "IOService:/IOResources/IOVideoLumivexVirtualDevice";

namespace {
struct SetDeviceName {
  SetDeviceName() { CMIO_DP_HardVirtual_DeviceName = CFSTR("Lumivex Mix Output"); }
} gSetDeviceName;
}  // namespace

CMTime FrameDurationForRate(double frameRate) {
  if (!(frameRate > 0.0) || !std::isfinite(frameRate)) return kCMTimeInvalid;
  const double whole = std::round(frameRate);
  if (std::fabs(frameRate - whole) < 1e-9 && whole <= double(kCMTimeMaxTimescale)) return CMTimeMake(1, int32_t(whole));
  // NTSC-family rates are n x 1000/1001.
  const double ntsc = std::round(frameRate * 1001.0 / 1000.0);
  if (std::fabs(ntsc * 1000.0 / 1001.0 - frameRate) < 0.005) return CMTimeMake(1001, int32_t(ntsc * 1000.0));
  return CMTimeMakeWithSeconds(1.0 / frameRate, 1000000);
}

// Frame pool

CMBlockBufferRef CameraFramePool::CreateBlockBufferWithCopy(const void* bytes, size_t size) {
  std::unique_ptr<Lease> lease;
  {
    std::lock_guard lock(mMutex);
    if (!mFree.empty()) {
      lease = std::move(mFree.back());
      mFree.pop_back();
    }
    ++mOutstanding;
  }
  if (!lease) lease = std::make_unique<Lease>();
  lease->memory.resize(size);
  if (size) std::memcpy(lease->memory.data(), bytes, size);
  lease->pool = shared_from_this();
  CMBlockBufferCustomBlockSource source{kCMBlockBufferCustomBlockSourceVersion, nullptr, &FreeBlock, lease.get()};
  CMBlockBufferRef block = nullptr;
  const OSStatus status = CMBlockBufferCreateWithMemoryBlock(nullptr, lease->memory.data(), size, kCFAllocatorNull,
                                                             &source, 0, size, 0, &block);
  if (status != noErr) {
    FreeBlock(lease.release(), nullptr, size);
    return nullptr;
  }
  lease.release();  // the block buffer's release returns it
  return block;
}

void CameraFramePool::FreeBlock(void* refCon, void*, size_t) {
  std::unique_ptr<Lease> lease(static_cast<Lease*>(refCon));
  std::shared_ptr<CameraFramePool> pool = std::move(lease->pool);
  std::lock_guard lock(pool->mMutex);
  --pool->mOutstanding;
  if (pool->mFree.size() < kMaxFreeBlocks) pool->mFree.push_back(std::move(lease));
}

size_t CameraFramePool::GetOutstandingCount() const {
  std::lock_guard lock(mMutex);
  return mOutstanding;
}

// Frame records

CMSampleBufferRef CameraFrameBuffer::CreateSampleBuffer(CMFormatDescriptionRef format,
                                                        const CMSampleTimingInfo& timing, uint64_t sequenceNumber,
                                                        uint32_t discontinuityFlags) {
  if (!mPool) mPool = CameraFramePool::Create();
  CMBlockBufferRef block = mPool->CreateBlockBufferWithCopy(mData, size_t(mDataSize));
  ThrowIfNot(block != nullptr, kCMIOHardwareUnspecifiedError);
  const size_t size = size_t(mDataSize);
  CMSampleBufferRef sampleBuffer = nullptr;
  const OSStatus status = CMIOSampleBufferCreate(nullptr, block, format, 1, 1, &timing, 1, &size, sequenceNumber,
                                                 discontinuityFlags, &sampleBuffer);
  CFRelease(block);
  ThrowIfError(status);
  return sampleBuffer;
}

// Timer

Timer::Timer(CameraInputBase& input, CFTimeInterval interval) : CACFRunLoopTimer(0, interval), mInput(input) {}

void Timer::Fire() { mInput.SendNextCameraImage(); }

// Base input

CameraInputBase::CameraInputBase(Stream& stream) : mStream(stream) { mElapsedClock.Start(); }

CameraInputBase::~CameraInputBase() { StopTimer(); }

void CameraInputBase::StartInput(CGSize size, double frameRate) {
  CMIO::DebugPrint(CMIO_HARDVIRTUAL_DEBUG_MODULE, "CMIO::DP::HardVirtual::CameraInputBase::StartInput\n");
  const CMTime duration = FrameDurationForRate(frameRate);
  ThrowIfNot(CMTIME_IS_NUMERIC(duration), kCMIOHardwareIllegalOperationError);
  mFrameSize = size;
  mFrameRate = frameRate;
  if (mTimer) StopTimer();
  // The interval is the frame duration itself, so timer and timestamps share one time base.
  auto* timer = new Timer(*this, CMTimeGetSeconds(duration));
  if (!timer->IsValid()) {
    delete timer;
    throw CAException(kCMIOHardwareUnspecifiedError);
  }
  mTimer = timer;
  mElapsedClock.Start();
  mStartHostTime = CoreMachElapsedTime::GetNanoseconds();
  mBaseTime = CMTimeMake(0, duration.timescale);
  mFrameCount = 0;
}

void CameraInputBase::StopTimer() {
  delete mTimer;
  mTimer = nullptr;
}

bool CameraInputBase::SendNextCameraImage(CameraFrameBase& frame) {
  const CMTime duration = FrameDurationForRate(mFrameRate);
  const CMTime presentationTime = CMTimeAdd(mBaseTime, duration);
  if (!GetNextCameraImage(frame)) return false;
  frame.mDiscontinuityFlags = 0;
  frame.mReserved = 0;
  frame.mTiming = {duration, presentationTime, kCMTimeInvalid};
  frame.mStartHostTime = mStartHostTime;
  frame.mHostTime = CoreMachElapsedTime::GetNanoseconds();
  ++mFrameCount;
  mStream.FrameArrived(frame);
  return true;
}

bool CameraInputBase::IsLoadableSharedMemoryCamera() {
  return !UCodeEntitlements::sEntitlements.HasActiveSecuritySandbox();
}
bool CameraInputBase::IsLoadableMachIPCCamera() { return !UCodeEntitlements::sEntitlements.HasActiveSecuritySandbox(); }
bool CameraInputBase::IsLoadableNetworkCamera() {
  const UCodeEntitlements& entitlements = UCodeEntitlements::sEntitlements;
  return !entitlements.HasActiveSecuritySandbox() ||
         (entitlements.HasAccessToNetworkClient() && entitlements.HasAccessToNetworkServer());
}

// Live input

CameraInput_Lumivex::CameraInput_Lumivex(Stream& stream)
    : CameraInputBase(stream), mImage(1024, 768) {}

void CameraInput_Lumivex::StartInput(CGSize size, double frameRate) {
  CMIO::DebugPrint(CMIO_HARDVIRTUAL_DEBUG_MODULE,
                   "CMIO::DP::HardVirtual::__CONFIG_CMIO_CLASSNAME__::StartInput __LP64__\n");
  CameraInputBase::StartInput(size, frameRate);
  if (mPlaceholder.Construct(size)) {
    mPlaceholder.EraseBackground();
    mPlaceholder.DrawTextCenteredLowerThird(sStreamDisplayName);
  }
  mLastDeliveredFrameTime = 0;
}

bool CameraInput_Lumivex::GetNextCameraImage(CameraFrameBase& base) {
  auto& frame = static_cast<CameraFrameBuffer&>(base);
  mImage.GetFrameFromServerMessage();
  if (mImage.HasValidFrameSurface()) {
    if (mImage.GetFrameTime() == mLastDeliveredFrameTime) return false;
    UVideoFrameBuffer::Memory* cached = mImage.GetFrameBuffer();
    if (!cached || cached->IsEmpty()) return false;
    mLastDeliveredFrameTime = mImage.GetFrameTime();
    frame.mFrameType = sDefaultFormatDescription;
    frame.mData = cached->mFrameBufferData;
    frame.mDataSize = cached->mFrameBufferDataSizeBytes;
    return true;
  }
  if (mPlaceholder.IsEmpty()) return false;
  frame.mFrameType = sDefaultFormatDescription;
  frame.mData = mPlaceholder.mFrameBufferData;
  frame.mDataSize = mPlaceholder.mFrameBufferDataSizeBytes;
  return true;
}

bool CameraInput_Lumivex::SendNextCameraImage() {
  CameraFrameBuffer frame(mFramePool);
  return SendNextCameraImage(frame);
}

bool CameraInput_Lumivex::CanBeLoadedIntoSandboxedProcess() { return IsLoadableNetworkCamera(); }

}  // namespace CMIO::DP::HardVirtual
