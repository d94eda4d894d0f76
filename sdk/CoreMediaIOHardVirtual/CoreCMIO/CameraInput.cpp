/*
 * Produces the camera's frames on a run-loop timer and hands them to the stream. A tick takes the
 * device's state mutex and asks the input for its next picture, which is either the latest
 * announced frame, a placeholder or a drawn test pattern. The base then stamps the frame with its
 * times and passes it to Stream::FrameArrived. Frames only borrow their pixels; CreateSampleBuffer
 * copies them into pooled blocks that can outlive the input. StartInput must run before frames
 * flow, and StopTimer may release the state mutex for a while.
 */
#include "CameraInput.h"

#include "Stream.h"
#include "Trace.h"

#include <CoreMediaIO/CAException.h>
#include <CoreMediaIO/CMIODPDevice.h>
#include <CoreMediaIOHardVirtual/UCodeEntitlements.h>
#include <CoreText/CoreText.h>
#include <CoreVideo/CVPixelFormat.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

CFStringRef CMIO_DP_HardVirtual_DeviceName = nullptr;

namespace CMIO::DP::HardVirtual {

const char* const CameraInput_Lumivex::sStreamDisplayName = "Lumivex Mix Output";
const DPA::HardVirtual::FrameType CameraInput_Lumivex::sDefaultFormatDescription = 12;
const uint64_t CameraInput_Lumivex::kDeviceGUID = 0xF00FEEEEB00BEEEEULL;
const char* const CameraInput_Lumivex::kDeviceIORegistryPath = "IOService:/IOResources/IOVideoLumivexVirtualDevice";

namespace {
// Sets the name during static initialization. Initializers in other source files may run earlier
// and still see null. CFSTR gives a constant string, so nothing has to release it.
struct SetDeviceName {
  SetDeviceName() { CMIO_DP_HardVirtual_DeviceName = CFSTR("Lumivex Mix Output"); }
} gSetDeviceName;
}  // namespace

CMTime FrameDurationForRate(double frameRate) {
  // The negated comparison also refuses NaN, which a plain frameRate <= 0.0 would let through.
  if (!(frameRate > 0.0) || !std::isfinite(frameRate)) return kCMTimeInvalid;
  const double whole = std::round(frameRate);
  // Whole rates must be tested first: 1 frame per second lies within 0.005 of 1000/1001 and would
  // otherwise be taken for an NTSC rate.
  if (std::fabs(frameRate - whole) < 1e-9 && whole <= double(kCMTimeMaxTimescale)) return CMTimeMake(1, int32_t(whole));
  // NTSC-family rates are n x 1000/1001.
  const double ntsc = std::round(frameRate * 1001.0 / 1000.0);
  // For 29.97, ntsc rounds to 30 and 30000/1001 is 29.97003, so the duration is 1001/30000. A rate
  // such as 12.5 fits neither form and becomes 0.08 s in millionths.
  if (std::fabs(ntsc * 1000.0 / 1001.0 - frameRate) < 0.005) return CMTimeMake(1001, int32_t(ntsc * 1000.0));
  return CMTimeMakeWithSeconds(1.0 / frameRate, 1000000);
}

// Frame pool

CMBlockBufferRef CameraFramePool::CreateBlockBufferWithCopy(const void* bytes, size_t size) {
  std::unique_ptr<Lease> lease;
  {
    // Only the free list and the count need the lock. Once taken off the list a lease belongs to
    // this call alone, so allocating and copying run outside it.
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
  // While a block is out, its lease keeps the pool alive, so a sample buffer may be released long
  // after the input has gone.
  lease->pool = shared_from_this();
  // The memory is handed in, so there is no allocate callback. FreeBlock receives the lease when
  // the block buffer gives up the memory.
  CMBlockBufferCustomBlockSource source{kCMBlockBufferCustomBlockSourceVersion, nullptr, &FreeBlock, lease.get()};
  CMBlockBufferRef block = nullptr;
  const OSStatus status = CMBlockBufferCreateWithMemoryBlock(nullptr, lease->memory.data(), size, kCFAllocatorNull,
                                                             &source, 0, size, 0, &block);
  if (status != noErr) {
    // No block buffer exists to return the lease, so FreeBlock is called directly; it also takes
    // back the count raised above.
    FreeBlock(lease.release(), nullptr, size);
    return nullptr;
  }
  lease.release();  // the block buffer's release returns it
  return block;
}

void CameraFramePool::FreeBlock(void* refCon, void*, size_t) {
  std::unique_ptr<Lease> lease(static_cast<Lease*>(refCon));
  // Taking the pool reference out of the lease avoids a cycle, since a lease on the free list
  // would otherwise keep its own pool alive. The lock is declared after the pool and so is
  // released first, before the last reference can destroy the mutex.
  std::shared_ptr<CameraFramePool> pool = std::move(lease->pool);
  std::lock_guard lock(pool->mMutex);
  --pool->mOutstanding;
  // With kMaxFreeBlocks already waiting, the lease isn't moved and is deleted on return, memory
  // included.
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
  // The pixels must be copied because mData points into a bitmap or cache that a later tick
  // reuses.
  CMBlockBufferRef block = mPool->CreateBlockBufferWithCopy(mData, size_t(mDataSize));
  ThrowIfNot(block != nullptr, kCMIOHardwareUnspecifiedError);
  const size_t size = size_t(mDataSize);
  CMSampleBufferRef sampleBuffer = nullptr;
  const OSStatus status = CMIOSampleBufferCreate(nullptr, block, format, 1, 1, &timing, 1, &size, sequenceNumber,
                                                 discontinuityFlags, &sampleBuffer);
  // The sample buffer holds its own reference to the block. This one is released before the status
  // check, so that a throw doesn't leak it.
  CFRelease(block);
  ThrowIfError(status);
  return sampleBuffer;
}

// Timer

Timer::Timer(CameraInputBase& input, CFTimeInterval interval) : CACFRunLoopTimer(0, interval), mInput(input) {}

Timer::~Timer() {
  // A tick on another thread reads mInput: it ends before this part of the timer goes.
  StopFiring();
  WaitWhileFiring();
}

void Timer::Fire() {
  // StopTimer clears mTimer, so a tick that was waiting for the mutex meanwhile finds it is no
  // longer current and sends nothing.
  CAMutex::Locker lock(mInput.GetStateMutex());
  if (mInput.IsCurrentTimer(this)) mInput.SendNextCameraImage();
}

// Base input

CameraInputBase::CameraInputBase(Stream& stream) : mStream(stream) { mElapsedClock.Start(); }

CameraInputBase::~CameraInputBase() { StopTimer(); }

void CameraInputBase::StartInput(CGSize size, double frameRate) {
  CMIO::DebugPrint(CMIO_HARDVIRTUAL_DEBUG_MODULE, "CMIO::DP::HardVirtual::CameraInputBase::StartInput\n");
  const CMTime duration = FrameDurationForRate(frameRate);
  // An unusable rate throws before anything changes here, so a timer that is already running keeps
  // its rate and size.
  ThrowIfNot(CMTIME_IS_NUMERIC(duration), kCMIOHardwareIllegalOperationError);
  mFrameSize = size;
  mFrameRate = frameRate;
  while (mTimer) StopTimer();  // again if another thread started one while the old one's tick ended
  // The interval is the frame duration itself, so timer and timestamps share one time base.
  auto* timer = new Timer(*this, CMTimeGetSeconds(duration));
  // The timer is checked before it is stored, so after a failure mTimer stays null and doesn't
  // point at a deleted object.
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
  Timer* timer = mTimer;
  mTimer = nullptr;
  if (!timer) return;
  if (timer->StopFiring()) {
    // The mutex is let go during the delete because ~Timer waits for a running tick, and that tick
    // may itself be waiting in Fire for this mutex. Keeping it would deadlock. State guarded by
    // the mutex can change meanwhile.
    CAMutex::Unlocker unlocker(GetStateMutex());
    delete timer;
  } else {
    delete timer;
  }
}

CAMutex& CameraInputBase::GetStateMutex() const { return mStream.GetOwningDevice().GetStateMutex(); }

bool CameraInputBase::SendNextCameraImage(CameraFrameBase& frame) {
  const CMTime duration = FrameDurationForRate(mFrameRate);
  const CMTime presentationTime = CMTimeAdd(mBaseTime, duration);
  // Without a picture nothing is stamped, counted or sent. The count goes up after the picture is
  // drawn, so the test pattern's first frame reads FRAME 0.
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
// Inside a sandbox the network camera needs both the client and the server entitlement; the
// shared-memory and Mach cameras are refused there outright.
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
  // Forgets the previous run's schedule, so that the first frame needn't wait for an old delivery
  // time.
  mLastDeliveredFrameTime = 0;
  mNextDeliveryTime = 0;
}

bool CameraInput_Lumivex::GetNextCameraImage(CameraFrameBase& base) {
  auto& frame = static_cast<CameraFrameBuffer&>(base);
  mImage.GetFrameFromServerMessage();  // reads what waits, also when nothing may go out yet
  const bool announced = mImage.HasValidFrameSurface();
  // An announced frame goes out once, recognized by its frame time. Until a surface is announced,
  // the placeholder is repeated.
  if (announced ? mImage.GetFrameTime() == mLastDeliveredFrameTime : mPlaceholder.IsEmpty()) return false;

  // Never faster than the stream's rate, or the presentation times would run ahead of the host clock: a frame
  // announced too soon after the last one goes out when the schedule allows. A quarter frame's leeway lets a
  // late tick or announcement keep the rate.
  const CMTime duration = FrameDurationForRate(mFrameRate);
  const uint64_t frameNanos = CMTIME_IS_NUMERIC(duration) ? uint64_t(CMTimeGetSeconds(duration) * 1e9) : 0;
  const uint64_t leeway = frameNanos / 4;
  const uint64_t now = CoreMachElapsedTime::GetNanoseconds();
  if (now + leeway < mNextDeliveryTime) {
    if (announced && mTimer)
      mTimer->SetNextFireDate(CFAbsoluteTimeGetCurrent() + double(mNextDeliveryTime - now) / 1e9);
    return false;
  }
  if (announced) {
    UVideoFrameBuffer::Memory* cached = mImage.GetFrameBuffer();
    // Leaves before the frame time is recorded, so the same announcement is tried again on a later
    // tick.
    if (!cached || cached->IsEmpty()) return false;
    mLastDeliveredFrameTime = mImage.GetFrameTime();
    frame.mData = cached->mFrameBufferData;
    frame.mDataSize = cached->mFrameBufferDataSizeBytes;
  } else {
    frame.mData = mPlaceholder.mFrameBufferData;
    frame.mDataSize = mPlaceholder.mFrameBufferDataSizeBytes;
  }
  frame.mFrameType = sDefaultFormatDescription;
  // At 30 frames per second a frame is 33.3 ms and the leeway 8.3 ms. A frame sent on time moves
  // the schedule on by 33.3 ms. After a 100 ms stall, now + 25 ms is the later value, so the
  // schedule restarts from the present and doesn't send a burst to catch up.
  mNextDeliveryTime = std::max(mNextDeliveryTime + frameNanos, now + frameNanos - leeway);
  return true;
}

bool CameraInput_Lumivex::SendNextCameraImage() {
  CameraFrameBuffer frame(mFramePool);
  const bool sent = SendNextCameraImage(frame);
  // The next announcement fires the timer at once rather than on its next tick.
  if (mTimer) mTimer->FireWhenReadable(mImage.GetClient().GetSocketDescriptor());
  return sent;
}

bool CameraInput_Lumivex::CanBeLoadedIntoSandboxedProcess() { return IsLoadableNetworkCamera(); }

// Test patterns

namespace {

// A size whose truncated sides make a bitmap (and a '2vuy' frame, whose width is 16-bit).
bool UsableFrameSize(CGSize size) {
  // NaN fails these comparisons and is refused. The upper bound admits 32767.9, which truncates to
  // 32767, the largest 16-bit signed value.
  return size.width >= 1 && size.width < 32768 && size.height >= 1 && size.height < 32768;
}

CGRect WholeBitmap(const CoreGraphics::BitmapContext& bitmap) {
  return CGRectMake(0, 0, CGFloat(bitmap.mImageWidth), CGFloat(bitmap.mImageHeight));
}

// The delivered frame type is the table's row for these pixels, so the sample buffer's format describes them.
bool FrameTypeOfPixels(uint32_t codec, unsigned long width, unsigned long height, DPA::HardVirtual::FrameType& type) {
  return HardwareVirtual::FrameTypeForFormat(codec, uint32_t(width), uint32_t(height), type);
}

}  // namespace

bool FrameTestData::ConstructFrameSize(CGSize size) {
  if (!UsableFrameSize(size)) {
    // Dropping the old bitmap makes GetNextCameraImage send nothing, where it would otherwise go
    // on with frames of the previous size.
    if (IsComplete()) Destruct();
    return false;
  }
  if (!Construct(int(size.width), int(size.height), CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr))
    return false;
  CGContextSetRGBFillColor(mContext, 0, 0, 0, 1);
  // The black ground is painted once. Later frames only redraw the ellipse, which covers the last
  // text where the two overlap.
  CGContextFillRect(mContext, WholeBitmap(*this));
  return true;
}

void FrameTestData::DrawIntoFrame(CoreGraphics::BitmapContext& bitmap, const char* text) {
  if (!bitmap.IsComplete() || !text) return;
  CGContextRef context = bitmap.mContext;
  CGContextSaveGState(context);
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  CGContextFillEllipseInRect(context, WholeBitmap(bitmap));

  CTFontRef font = CTFontCreateWithName(CFSTR("Times"), 72.0, nullptr);
  CFStringRef string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  CFAttributedStringRef plain = string ? CFAttributedStringCreate(nullptr, string, nullptr) : nullptr;
  CFMutableAttributedStringRef styled = plain ? CFAttributedStringCreateMutableCopy(nullptr, 0, plain) : nullptr;
  if (font && styled) {
    const CFRange whole = CFRangeMake(0, CFAttributedStringGetLength(styled));
    CFAttributedStringSetAttribute(styled, whole, kCTFontAttributeName, font);
    // Makes the line take its colour from the context, not from an attribute of the string.
    CFAttributedStringSetAttribute(styled, whole, kCTForegroundColorFromContextAttributeName, kCFBooleanTrue);
    if (CTLineRef line = CTLineCreateWithAttributedString(styled)) {
      CGContextSetRGBStrokeColor(context, 0, 0, 0, 1);
      // The text matrix isn't part of the saved graphics state, so it is set for each drawing.
      CGContextSetTextMatrix(context, CGAffineTransformIdentity);
      CGContextSetTextDrawingMode(context, kCGTextStroke);
      CGContextSetTextPosition(context, CGFloat(bitmap.mImageWidth) / 4, CGFloat(bitmap.mImageHeight) / 2);
      CTLineDraw(line, context);
      CFRelease(line);
    }
  }
  if (styled) CFRelease(styled);
  if (plain) CFRelease(plain);
  if (string) CFRelease(string);
  if (font) CFRelease(font);
  CGContextRestoreGState(context);
}

void CameraInput_ARGB::StartInput(CGSize size, double frameRate) {
  CMIO::DebugPrint(CMIO_HARDVIRTUAL_DEBUG_MODULE, "CMIO::DP::HardVirtual::CameraInput::StartInput\n");
  // The bitmap is prepared before the base starts the timer. If the size is refused, the timer
  // still runs but its ticks find no complete bitmap.
  mFrameTestData.ConstructFrameSize(size);
  CameraInputBase::StartInput(size, frameRate);
}

void CameraInput_ARGB::FormatFrameText(char (&text)[64]) const {
  // The longest 64-bit count has 20 digits, so the text needs at most 27 bytes with its
  // terminator.
  std::snprintf(text, sizeof text, "FRAME %" PRIu64, mFrameCount);
}

void CameraInput_ARGB::DrawTestImage(CoreGraphics::BitmapContext& bitmap) {
  char text[64];
  FormatFrameText(text);
  FrameTestData::DrawIntoFrame(bitmap, text);
}

bool CameraInput_ARGB::GetNextCameraImage(CameraFrameBase& base) {
  auto& frame = static_cast<CameraFrameBuffer&>(base);
  DPA::HardVirtual::FrameType frameType = 0;
  if (!mFrameTestData.IsComplete() ||
      !FrameTypeOfPixels(kCVPixelFormatType_32ARGB, mFrameTestData.mImageWidth, mFrameTestData.mImageHeight,
                         frameType))
    return false;
  DrawTestImage(mFrameTestData);
  frame.mFrameType = frameType;
  frame.mData = mFrameTestData.mImageDataBytes;
  // Whole rows are counted, including any padding, and the product is widened to 64 bits first.
  frame.mDataSize = uint64_t(mFrameTestData.mImageRowBytes) * mFrameTestData.mImageHeight;
  return true;
}

bool CameraInput_ARGB::SendNextCameraImage() {
  CameraFrameBuffer frame(mFramePool);
  return SendNextCameraImage(frame);
}

CameraInput_2vuy::~CameraInput_2vuy() {
  StopTimer();  // no tick may reach the frame after it is freed
  m2vuy.FreeBuffer();
}

void CameraInput_2vuy::StartInput(CGSize size, double frameRate) {
  CMIO::DebugPrint(CMIO_HARDVIRTUAL_DEBUG_MODULE, "CMIO::DP::HardVirtual::CameraInput_2vuy::StartInput\n");
  CameraInput_ARGB::StartInput(size, frameRate);
  // The timer has already been started, so the caller must hold the state mutex to keep a tick
  // away from the frame while it is replaced.
  m2vuy.FreeBuffer();
  if (!UsableFrameSize(size)) return;
  Q_2vuy_format format;
  format._Width = SInt16(size.width);
  format._Height = SInt16(size.height);
  // '2vuy' stores two pixels in four bytes, so a width of 640 takes 1280 bytes a row.
  format._RowBytes = 2 * size_t(format._Width);
  format._PixelFormat = Q_2vuy_format::kPixelFormat_2vuy;
  if (!m2vuy.AllocateBuffer(format)) m2vuy.FreeBuffer();
}

void CameraInput_2vuy::DrawTestImage(CoreGraphics::BitmapContext& bitmap) {
  CMIO::DebugPrint(CMIO_HARDVIRTUAL_DEBUG_MODULE, "CMIO::DP::HardVirtual::CameraInput_2vuy::DrawTestImage\n");
  CameraInput_ARGB::DrawTestImage(bitmap);
  if (!bitmap.IsComplete()) return;
  CGContextSaveGState(bitmap.mContext);
  CGContextSetRGBStrokeColor(bitmap.mContext, 0, 0, 0, 1);
  // Drawn after the base pattern so that it lies on top. In a 640 x 480 frame the outline is 384 x
  // 224.
  CGContextStrokeRect(bitmap.mContext, CGRectInset(WholeBitmap(bitmap), 128, 128));
  CGContextRestoreGState(bitmap.mContext);
}

bool CameraInput_2vuy::GetNextCameraImage(CameraFrameBase& base) {
  CMIO::DebugPrint(CMIO_HARDVIRTUAL_DEBUG_MODULE, "CMIO::DP::HardVirtual::CameraInput_2vuy::GetNextCameraImage\n");
  auto& frame = static_cast<CameraFrameBuffer&>(base);
  DPA::HardVirtual::FrameType frameType = 0;
  if (!mFrameTestData.IsComplete() || !m2vuy.HoldsItsRows() ||
      !FrameTypeOfPixels(kCVPixelFormatType_422YpCbCr8, (unsigned long)m2vuy._Width, (unsigned long)m2vuy._Height,
                         frameType))
    return false;
  // The pattern is drawn in the ARGB bitmap, through this class's override, and then converted
  // into the '2vuy' frame that is delivered.
  DrawTestImage(mFrameTestData);
  m2vuy.CopyPixelsFrom(mFrameTestData, false);
  frame.mFrameType = frameType;
  frame.mData = m2vuy._PixelData;
  frame.mDataSize = m2vuy._PixelDataSize;
  return true;
}

}  // namespace CMIO::DP::HardVirtual
