// The Core Image unit's filter: no image input; its output is the shared camera's newest frame, read
// each time the host changes "inputClock", or the "no camera" picture while there is no frame to show
// (none published, no component, or connections switched off by the application). A frame that is there
// but cannot be read (its slot's lock not had in time) leaves the last image up, for a few reads in a row.
#pragma once

#include "CILumivexInput_VSharedCameraBuffer.h"

class CILumivexInput : public CIFilter {
  NS_DECLARE_CLASS(CILumivexInput, CIFilter)

public:
  // Reads of a published frame that may fail in a row while the last image stays up.
  static constexpr int kFailedReadsShowingTheLastImage = 5;

  // Whether the host admits the unit.
  static bool canLoadClassInRuntimeEnvironment();
  static NSDictionary* customAttributes();
  static NSSet* keyPathsForValuesAffectingOutputImage();

  id init() override;
  ~CILumivexInput() override;

  NSNumber* inputClock() const { return inputClock_; }
  // Stores the time and reads the current frame.
  void setInputClock(NSNumber* clock);
  CILumivexInput_VSharedCameraBuffer* cameraBuffer() const { return cameraBuffer_; }
  void setCameraBuffer(CILumivexInput_VSharedCameraBuffer* buffer);
  CIImage* cachedCameraImage() const { return cachedCameraImage_; }
  void setCachedCameraImage(CIImage* image);
  CIImage* noCameraImage() const { return noCameraImage_; }
  void setNoCameraImage(CIImage* image);

  CIImage* outputImage() override;
  CGRect regionOf_destRect_userInfo(int sampler, CGRect destRect, id userInfo) const { return destRect; }

private:
  NSNumber* inputClock_ = nil;
  CILumivexInput_VSharedCameraBuffer* cameraBuffer_ = nil;
  CIImage* cachedCameraImage_ = nil;
  CIImage* noCameraImage_ = nil;
  int mFailedReads = 0;  // reads of a published frame that failed, in a row
};
