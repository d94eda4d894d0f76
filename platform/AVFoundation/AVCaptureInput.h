// AVCaptureDeviceInput: a device as a session's source.
#pragma once

#include "AVCaptureDevice.h"

class AVCaptureInput : public NSObject {
  NS_DECLARE_CLASS(AVCaptureInput, NSObject)
};

class AVCaptureDeviceInput : public AVCaptureInput {
  NS_DECLARE_CLASS(AVCaptureDeviceInput, AVCaptureInput)

public:
  ~AVCaptureDeviceInput() override;
  // Nil and an error (AVFoundationErrorDomain) for no device or one that is no longer connected.
  static AVCaptureDeviceInput* deviceInputWithDevice_error(AVCaptureDevice* device, NSError** outError);
  AVCaptureDevice* device() const { return mDevice; }

private:
  AVCaptureDevice* mDevice = nullptr;  // retained
};

extern NSString* const AVFoundationErrorDomain;
enum : NSInteger { AVErrorDeviceNotConnected = -11814, AVErrorDeviceWasDisconnected = -11808 };
