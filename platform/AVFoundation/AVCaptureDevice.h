// AVCaptureDevice: the cameras of the QuickTime stand-in's camera layer (V4L2 devices and, when asked
// for, synthetic cameras), each offered as a device of media type video. There are no audio or muxed
// devices on this platform.
#pragma once

#include <Foundation/Foundation.h>

#include <functional>
#include <memory>

namespace QuickTimeEngine {
class VideoCaptureDevice;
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
  // The devices present now, in the camera layer's order; the same object for a device while it stays.
  static NSArray* devices();
  static NSArray* devicesWithMediaType(NSString* mediaType);
  static AVCaptureDevice* defaultDeviceWithMediaType(NSString* mediaType);  // the first, or nil
  static AVCaptureDevice* deviceWithUniqueID(NSString* uniqueID);

  NSString* uniqueID() const { return mUniqueID; }
  NSString* localizedName() const { return mLocalizedName; }
  BOOL hasMediaType(NSString* mediaType) const;
  BOOL isConnected() const { return mConnected; }

  // Inside the platform layer: opens the camera for a session.
  std::unique_ptr<QuickTimeEngine::VideoCaptureDevice> openCamera() const;

private:
  NSString* mUniqueID = nullptr;
  NSString* mLocalizedName = nullptr;
  std::function<std::unique_ptr<QuickTimeEngine::VideoCaptureDevice>()> mOpen;
  bool mConnected = true;
};
