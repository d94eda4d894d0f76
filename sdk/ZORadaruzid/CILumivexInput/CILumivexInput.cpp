/*
 * Turns frames of a shared camera buffer into the output of a Core Image filter. Setting the clock
 * drives it: setInputClock has the buffer read a frame, asks it for an image and stores that as
 * the cached image, which outputImage returns ahead of the fallback picture. init installs the
 * picture and the buffer first, because a clock set without a buffer is stored but reads nothing.
 */
#include "CILumivexInput.h"

#include <Foundation/NSPropertySetters.h>

#include <cfloat>

// The key strings must match those used in customAttributes and
// keyPathsForValuesAffectingOutputImage.
NS_DEFINE_CLASS(CILumivexInput, c) {
  c.property("inputClock", &CILumivexInput::inputClock, &CILumivexInput::setInputClock);
  c.property("cameraBuffer", &CILumivexInput::cameraBuffer, &CILumivexInput::setCameraBuffer);
  c.property("cachedCameraImage", &CILumivexInput::cachedCameraImage, &CILumivexInput::setCachedCameraImage);
  c.property("noCameraImage", &CILumivexInput::noCameraImage, &CILumivexInput::setNoCameraImage);
}

namespace {

// The "no camera" picture of the unit's bundle.
CIImage* NoCameraImage() {
  CFBundleRef bundle = CFBundleGetBundleWithIdentifier(CFSTR("com.q-u-o-r-v-e-l.CILumivexInput"));
  CFURLRef url = bundle ? CFBundleCopyResourceURL(bundle, CFSTR("CILumivexInput"), CFSTR("tiff"), nullptr) : nullptr;
  if (!url) return nil;
  char path[4096] = {};
  const bool found = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path);
  // The Copy call above handed over ownership, so the URL is released here, before either result
  // is returned.
  CFRelease(url);
  return found ? CIImage::imageWithData(NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(path))) : nil;
}

}  // namespace

bool CILumivexInput::canLoadClassInRuntimeEnvironment() {
  return CILumivexInput_VSharedCameraBuffer::canLoadPlugInGivenHostApplicationRestrictions();
}

NSDictionary* CILumivexInput::customAttributes() {
  NSNumber* zero = NSNumber::numberWithDouble(0);
  // Time is bounded below at 0; only the slider gets an upper figure, the largest double.
  NSDictionary* clock = NSDictionary::dictionaryWithObjectsAndKeys({
      {kCIAttributeTypeTime, kCIAttributeType},
      {zero, kCIAttributeMin},
      {zero, kCIAttributeSliderMin},
      {NSNumber::numberWithDouble(DBL_MAX), kCIAttributeSliderMax},
      {zero, kCIAttributeDefault},
      {zero, kCIAttributeIdentity},
  });
  return NSDictionary::dictionaryWithObject_forKey(clock, "inputClock"_ns);
}

NSSet* CILumivexInput::keyPathsForValuesAffectingOutputImage() {
  return NSSet::setWithObjects({"inputClock"_ns, "cachedCameraImage"_ns});
}

id CILumivexInput::init() {
  if (!super::init()) return nil;
  setNoCameraImage(NoCameraImage());
  auto* reader = static_cast<CILumivexInput_VSharedCameraBuffer*>(CILumivexInput_VSharedCameraBuffer::alloc()->init());
  setCameraBuffer(reader);
  // The setter holds its own reference, so the one from alloc is given up here.
  if (reader) reader->release();
  return this;
}

CILumivexInput::~CILumivexInput() {
  // A nil clock makes setInputClock return before it touches the buffer, so teardown reads no
  // frame.
  setInputClock(nil);
  setCameraBuffer(nil);
  setCachedCameraImage(nil);
  setNoCameraImage(nil);
}

void CILumivexInput::setInputClock(NSNumber* clock) {
  NS::SetRetained(inputClock_, clock);
  if (!clock || !cameraBuffer_) return;
  // No frame to show (none published, or connections off): the "no camera" picture, not an old frame.
  if (!cameraBuffer_->readCurrentCameraFrame()) {
    mFailedReads = 0;
    setCachedCameraImage(nil);
    return;
  }
  // With a limit of 5, failures one to five in a row keep the last image and the sixth clears it;
  // one success restarts the count.
  if (CIImage* image = cameraBuffer_->fastestCoreImage()) {
    mFailedReads = 0;
    setCachedCameraImage(image);
  } else if (++mFailedReads > kFailedReadsShowingTheLastImage) {
    // A read may miss its slot's lock now and then (the writer, or another reader, holds it past the
    // wait); only reads failing for longer than a few frames mean there is no camera to show.
    setCachedCameraImage(nil);
  }
}

void CILumivexInput::setCameraBuffer(CILumivexInput_VSharedCameraBuffer* buffer) {
  NS::SetRetained(cameraBuffer_, buffer);
}
void CILumivexInput::setCachedCameraImage(CIImage* image) { NS::SetRetained(cachedCameraImage_, image); }
void CILumivexInput::setNoCameraImage(CIImage* image) { NS::SetRetained(noCameraImage_, image); }

// The result is nil when there is no cached image and the fallback picture could not be loaded.
CIImage* CILumivexInput::outputImage() { return cachedCameraImage_ ? cachedCameraImage_ : noCameraImage_; }
