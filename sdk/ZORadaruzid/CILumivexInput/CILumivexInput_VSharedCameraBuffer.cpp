/*
 * Turns the newest frame of the shared camera into a CIImage. init() runs the once-only host
 * check, takes a first look at the camera for its frame size and builds the bitmap. After that,
 * readCurrentCameraFrame() fills the `camera` record and fastestCoreImage() works from that
 * record, so the read has to come first. The pixels go into mFrameCopy under the slot's lock, and
 * the three image builders use only that copy: Core Video is tried first, Quartz is the fallback.
 */
#include "CILumivexInput_VSharedCameraBuffer.h"

#include <CoreG/Q_2vuy_data.h>
#include <CoreG/namespace_CoreGraphics_BitmapContext.h>
#include <CoreMediaIOHardVirtual/UCodeEntitlements.h>
#include <CoreX/CoreMachDebugLog.h>
#include <Security/SecCode.h>

#include <cstring>
#include <mutex>
#include <source_location>

NS_DEFINE_CLASS(CILumivexInput_VSharedCameraBuffer, c) {}

shared_vdig_bundle shared_vdig_singleton::sComponent(CFSTR("Lumivex64.component"), "Lumivex64");

bool CILumivexInput_VSharedCameraBuffer::sRunningInSandboxWithNoSemaphores = false;

namespace {

constexpr OSType kFormat_2vuy = '2vuy';
constexpr OSType kFormat_raw = 'raw ';

// The VERIFY report of a failure whose condition text is given as it stands.
void ReportFailure(const char* code, const std::source_location where = std::source_location::current()) {
  _CoreMachDebugVerifyBody(where.function_name(), where.file_name(), SInt32(where.line()), code);
}

// The zeroed buffer makes a null string come out as an empty one.
std::string Text(CFStringRef string) {
  char buffer[512] = {};
  if (string) CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

}  // namespace

void CILumivexInput_VSharedCameraBuffer::initialize() {
  static std::once_flag once;
  // Concurrent callers block here until the check has finished, so an instance goes on from init()
  // only with the flag settled.
  std::call_once(once, [] {
    // The early returns below leave this false, so a host whose signature cannot be read takes the
    // slot lock.
    sRunningInSandboxWithNoSemaphores = false;
    SecCodeRef selfCodeRef = nullptr;
    if (SecCodeCopySelf(kSecCSDefaultFlags, &selfCodeRef) != errSecSuccess || !selfCodeRef) {
      ReportFailure(" code : SecCodeCopySelf(kSecCSDefaultFlags, &selfCodeRef)");
      return;
    }
    CFDictionaryRef codeSigningInfo = nullptr;
    if (SecCodeCopySigningInformation(selfCodeRef, kSecCSSigningInformation, &codeSigningInfo) != errSecSuccess ||
        !codeSigningInfo) {
      ReportFailure(" code : SecCodeCopySigningInformation(selfCodeRef,kSecCSSigningInformation, &codeSigningInfo)");
      CFRelease(selfCodeRef);
      return;
    }
    // The identifier is borrowed from codeSigningInfo, so its text must be copied out before the
    // dictionary is released. An unsigned host has no identifier and matches none of the names
    // below.
    const CFTypeRef identifier = CFDictionaryGetValue(codeSigningInfo, kSecCodeInfoIdentifier);
    const std::string host =
        identifier && CFGetTypeID(identifier) == CFStringGetTypeID() ? Text(CFStringRef(identifier)) : std::string();
    CoreMachDebugLog("%s %s %s\n", "__LP64__", "CILumivexInput", host.c_str());
    // Only an exact match turns locking off; a host whose identifier merely begins with one of
    // these names still locks.
    sRunningInSandboxWithNoSemaphores =
        host == "com.apple.QTKitServer" || host == "com.apple.QuickLookDaemon" || host == "com.apple.finder";
    CFRelease(codeSigningInfo);
    CFRelease(selfCodeRef);
  });
}

bool CILumivexInput_VSharedCameraBuffer::canLoadPlugInGivenHostApplicationRestrictions() {
  return UCodeEntitlements::sEntitlements.HasAccessToAllEntitlements();
}

id CILumivexInput_VSharedCameraBuffer::init() {
  if (!super::init()) return nil;
  initialize();
  _frameSize = CGSizeMake(640, 480);
  // The order counts: the read fills the record that HasSaneGeometry() then judges.
  if (readCurrentCameraFrame() && HasSaneGeometry()) {
    _frameSize = CGSizeMake(camera.frameWidth, camera.frameHeight);
    CoreMachDebugLog("__LP64__ %s (%d,%d) rowBytes:%d\n", "CILumivexInput", int(camera.frameWidth),
                     int(camera.frameHeight), int(camera.frameBufferRowBytes));
  }
  // Built even when no frame was found; BitmapFitsFrame() rebuilds it if a later '2vuy' frame has
  // another size.
  _bitmapContext = new CoreGraphics::BitmapContext;
  _bitmapContext->Construct(int(_frameSize.width), int(_frameSize.height), CoreGraphics::kBitmapType_ARGB_PremultipliedFirst,
                            0, nullptr);
  return this;
}

CILumivexInput_VSharedCameraBuffer::~CILumivexInput_VSharedCameraBuffer() { delete _bitmapContext; }

bool CILumivexInput_VSharedCameraBuffer::readCurrentCameraFrame() {
  // Clearing the record drops the previous frame's pointer, so that a stale one cannot outlive a
  // failed read.
  std::memset(&camera, 0, sizeof camera);
  camera.sizeofSHARED_CAMERA_BUFFER = sizeof camera;
  return shared_vdig_singleton::sComponent.GetCurrentReadBuffer(&camera) && camera.frameBufferPtr;
}

bool CILumivexInput_VSharedCameraBuffer::hasCurrentCameraFrame() const {
  return camera.sizeofSHARED_CAMERA_BUFFER == sizeof camera && camera.frameBufferPtr;
}

// A '2vuy' pixel takes 2 bytes and other formats count as 4. For 640 x 480 in '2vuy', a row needs
// at least 640 * 2 = 1280 bytes; with exactly that, the buffer needs 1280 * 480 = 614400. In ARGB
// the figures are 2560 and 1228800.
bool CILumivexInput_VSharedCameraBuffer::HasSaneGeometry() const {
  // Zero and negative values must go first, because the callers cast these fields to size_t, where
  // a negative number becomes a huge one.
  if (camera.frameWidth <= 0 || camera.frameHeight <= 0 || camera.frameBufferRowBytes <= 0) return false;
  const long pixelBytes = camera.framePixelFormat == kFormat_2vuy ? 2 : 4;
  return long(camera.frameBufferRowBytes) >= pixelBytes * camera.frameWidth &&
         long(camera.frameBufferSizeBytes) >= long(camera.frameBufferRowBytes) * camera.frameHeight;
}

CIImage* CILumivexInput_VSharedCameraBuffer::fastestCoreImage() {
  if (!hasCurrentCameraFrame() || !_bitmapContext || !HasSaneGeometry()) return nil;
  // HasSaneGeometry() has already held this product to frameBufferSizeBytes, so the copy below
  // stays within the size the record states.
  const size_t bytes = size_t(camera.frameBufferRowBytes) * size_t(camera.frameHeight);
  // Every format is copied under the slot's lock: the writer may be filling the slot right now.
  const bool locking = !sRunningInSandboxWithNoSemaphores;
  // A refused lock returns before mFrameCopy is touched.
  if (locking && !shared_vdig_singleton::sComponent.LockFrameBuffer(camera.frameBufferPtr)) return nil;
  mFrameCopy.assign(reinterpret_cast<const uint8_t*>(camera.frameBufferPtr),
                    reinterpret_cast<const uint8_t*>(camera.frameBufferPtr) + bytes);
  // An unlock that disowns the lock: the file went meanwhile and the copy is not the frame.
  if (locking && !shared_vdig_singleton::sComponent.UnLockFrameBuffer(camera.frameBufferPtr)) return nil;

  // The slot is unlocked by now, so building the image does not keep the writer waiting.
  if (CIImage* image = coreVideoImageFrom_CameraBuffer()) return image;
  return camera.framePixelFormat == kFormat_2vuy ? quartzImageFrom_2vuy_CameraBuffer()
                                                 : quartzImageFrom_ARGB_CameraBuffer();
}

CIImage* CILumivexInput_VSharedCameraBuffer::coreVideoImageFrom_CameraBuffer() {
  if (mFrameCopy.empty()) return nil;
  // Core Video has its own constant for the 32-bit ARGB layout that QuickTime calls 'raw '; other
  // codes pass through unchanged.
  const OSType format = camera.framePixelFormat == kFormat_raw ? OSType(kCVPixelFormatType_32ARGB)
                                                               : OSType(camera.framePixelFormat);
  CVPixelBufferRef cameraImageBuffer = nullptr;
  // The pixel buffer wraps mFrameCopy without copying it and has no release callback, so the
  // vector must stay unchanged until the image has read the pixels. A refused format leaves the
  // pointer null, and fastestCoreImage() falls through to Quartz.
  CVPixelBufferCreateWithBytes(nullptr, size_t(camera.frameWidth), size_t(camera.frameHeight), format,
                               mFrameCopy.data(), size_t(camera.frameBufferRowBytes), nullptr, nullptr, nullptr,
                               &cameraImageBuffer);
  if (!cameraImageBuffer) {
    ReportFailure(" code : cameraImageBuffer");
    return nil;
  }
  CIImage* image = CIImage::imageWithCVPixelBuffer(cameraImageBuffer);  // reads the pixels now
  CVPixelBufferRelease(cameraImageBuffer);
  return image;
}

// Rebuilds the bitmap only when the size differs or the bitmap is incomplete. _frameSize changes
// only after Construct() succeeds, so a failed rebuild at a new size is tried again with the next
// frame.
bool CILumivexInput_VSharedCameraBuffer::BitmapFitsFrame() {
  if (_frameSize.width == camera.frameWidth && _frameSize.height == camera.frameHeight &&
      _bitmapContext->IsComplete())
    return true;
  if (!_bitmapContext->Construct(camera.frameWidth, camera.frameHeight,
                                 CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr))
    return false;
  _frameSize = CGSizeMake(camera.frameWidth, camera.frameHeight);
  return true;
}

// CGImageCreate takes no packed 4:2:2 YUV pixels, so the frame is first converted into the ARGB
// bitmap, and the CGImage is made from that.
CIImage* CILumivexInput_VSharedCameraBuffer::quartzImageFrom_2vuy_CameraBuffer() {
  if (mFrameCopy.empty() || !BitmapFitsFrame()) return nil;
  Q_2vuy_data frame;
  frame._Width = camera.frameWidth;
  frame._Height = camera.frameHeight;
  frame._RowBytes = size_t(camera.frameWidth) * 2;
  frame._PixelData = mFrameCopy.data();
  frame._PixelDataSize = mFrameCopy.size();
  frame.CopyPixelsTo(*_bitmapContext);
  CGImageRef imageRef = _bitmapContext->ConstructCGImage(nullptr);
  CIImage* image = imageRef ? CIImage::imageWithCGImage(imageRef) : nil;  // reads the pixels now
  if (imageRef) CGImageRelease(imageRef);
  return image;
}

CIImage* CILumivexInput_VSharedCameraBuffer::quartzImageFrom_ARGB_CameraBuffer() {
  if (mFrameCopy.empty()) return nil;
  // CFDataCreate copies the bytes, so this image does not depend on mFrameCopy, which the next
  // frame overwrites.
  CFDataRef copy = CFDataCreate(nullptr, mFrameCopy.data(), CFIndex(mFrameCopy.size()));
  CGDataProviderRef dataProviderCopy = copy ? CGDataProviderCreateWithCFData(copy) : nullptr;
  // The provider keeps its own reference to the data, so this one can go at once.
  if (copy) CFRelease(copy);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // Four components of 8 bits make 32 bits per pixel, with alpha first. The row length comes from
  // the record, since the copy keeps the slot's own row spacing.
  CGImageRef imageRef =
      dataProviderCopy ? CGImageCreate(size_t(camera.frameWidth), size_t(camera.frameHeight), 8, 32,
                                       size_t(camera.frameBufferRowBytes), space, kCGImageAlphaPremultipliedFirst,
                                       dataProviderCopy, nullptr, true, kCGRenderingIntentDefault)
                       : nullptr;
  CGColorSpaceRelease(space);
  if (dataProviderCopy) CGDataProviderRelease(dataProviderCopy);
  if (!imageRef) {
    ReportFailure(" code : imageRef = CGImageCreate(camera.frameWidth, camera.frameHeight, kImageBitsPerComponent, "
                        "mImageBitsPerPixel, mImageRowBytes, mImageColorspace, mImageBitmapInfo, dataProviderCopy, NULL, "
                        "fShouldInterpolate, renderingIntent)");
    return nil;
  }
  CIImage* image = CIImage::imageWithCGImage(imageRef);
  CGImageRelease(imageRef);
  return image;
}
