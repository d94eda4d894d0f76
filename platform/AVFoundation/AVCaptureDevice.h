// AVCaptureDevice: the cameras of the QuickTime stand-in's camera layer (V4L2 devices and, when asked
// for, synthetic cameras) as devices of media type video, and the ALSA capture devices as devices of
// media type audio. There are no muxed devices on this platform.
//
// The first listing starts watching the camera layer's device folder: when a camera appears or goes,
// AVCaptureDeviceWasConnectedNotification or AVCaptureDeviceWasDisconnectedNotification is posted on the
// main thread with the device as object. Any listing that finds a device come or gone (an audio device,
// a synthetic camera) posts the same, also on the main thread.
#pragma once

#include <Foundation/Foundation.h>

#include <atomic>
#include <functional>
#include <memory>

namespace QuickTimeEngine {
class VideoCaptureDevice;
}
namespace AVFoundationEngine {
class DeviceListing;
}

extern NSString* const AVMediaTypeVideo;
extern NSString* const AVMediaTypeAudio;
extern NSString* const AVMediaTypeMuxed;
extern NSString* const AVCaptureDeviceWasConnectedNotification;
extern NSString* const AVCaptureDeviceWasDisconnectedNotification;

class AVCaptureDevice : public NSObject {
  NS_DECLARE_CLASS(AVCaptureDevice, NSObject)

public:
  ~AVCaptureDevice() override;
  // The devices present now: the cameras in the camera layer's order, then the audio devices; the same
  // object for a device while it stays, and again when it comes back.
  static NSArray* devices();
  static NSArray* devicesWithMediaType(NSString* mediaType);
  static AVCaptureDevice* defaultDeviceWithMediaType(NSString* mediaType);  // the first, or nil
  static AVCaptureDevice* deviceWithUniqueID(NSString* uniqueID);

  // A camera's name, or an audio device's ALSA name ("default", "hw:CARD=<id>,DEV=<n>").
  NSString* uniqueID() const { return mUniqueID; }
  NSString* localizedName() const { return mLocalizedName; }
  BOOL hasMediaType(NSString* mediaType) const;
  BOOL isConnected() const { return mConnected; }

  // Inside the platform layer: opens the camera for a session (nullptr for an audio device or a device
  // no longer connected).
  std::unique_ptr<QuickTimeEngine::VideoCaptureDevice> openCamera() const;

private:
  friend class AVFoundationEngine::DeviceListing;
  NSString* mUniqueID = nullptr;
  NSString* mLocalizedName = nullptr;
  NSString* mMediaType = nullptr;  // one of the media type constants
  std::function<std::unique_ptr<QuickTimeEngine::VideoCaptureDevice>()> mOpen;
  std::atomic<bool> mConnected{true};  // read by sessions' capture threads
};
