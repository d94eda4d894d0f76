// The Core Image unit's reader of the shared camera: the newest frame, copied under its slot's lock
// and made into a CIImage.
#pragma once

#include <ZORadaruzid/T_shmem_cam_device/shared_vdig_bundle.h>

#include <CoreImage/CoreImage.h>

#include <cstdint>
#include <vector>

namespace CoreGraphics {
class BitmapContext;
}

// The unit's client of the 64-bit shared camera component.
struct shared_vdig_singleton {
  static constexpr const char* kCameraComponentFileName = "Lumivex64.component";
  static constexpr const char* kCameraComponentBaseName = "Lumivex64";
  static shared_vdig_bundle sComponent;
};

class CILumivexInput_VSharedCameraBuffer : public NSObject {
  NS_DECLARE_CLASS(CILumivexInput_VSharedCameraBuffer, NSObject)

public:
  // Hosts that read frames without the slot lock.
  static bool sRunningInSandboxWithNoSemaphores;
  // Reads the host's signing identifier once and sets the flag from it.
  static void initialize();
  // Whether the host admits the unit: no sandbox, or a host without entitlements.
  static bool canLoadPlugInGivenHostApplicationRestrictions();

  // initInstance: the frame size of a frame published now (else 640 x 480), and the bitmap.
  id init() override;
  ~CILumivexInput_VSharedCameraBuffer() override;

  // The slot of the newest frame into `camera`; true when there is one.
  bool readCurrentCameraFrame();
  bool hasCurrentCameraFrame() const;
  // The frame of `camera` as an image (autoreleased), or nil.
  CIImage* fastestCoreImage();

  CGSize frameSize() const { return _frameSize; }

private:
  // From the copy taken under the lock.
  CIImage* coreVideoImageFrom_CameraBuffer();
  CIImage* quartzImageFrom_2vuy_CameraBuffer();
  CIImage* quartzImageFrom_ARGB_CameraBuffer();
  // A record whose geometry describes whole rows inside its size.
  bool HasSaneGeometry() const;
  // The bitmap follows the frame's size.
  bool BitmapFitsFrame();

  CoreGraphics::BitmapContext* _bitmapContext = nullptr;
  tagSHARED_CAMERA_BUFFER camera{};
  CGSize _frameSize{640, 480};
  std::vector<uint8_t> mFrameCopy;  // the slot's bytes, copied under its lock
};
