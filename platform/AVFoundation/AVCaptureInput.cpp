/*
 * Makes a session input that keeps its device alive: the factory checks the connection and retains
 * the device, and the destructor drops that reference.
 */
#include "AVCaptureInput.h"

NSString* const AVFoundationErrorDomain = "AVFoundationErrorDomain"_ns;

NS_DEFINE_CLASS(AVCaptureInput, c) {}
NS_DEFINE_CLASS(AVCaptureDeviceInput, c) { c.property("device", &AVCaptureDeviceInput::device); }

AVCaptureDeviceInput::~AVCaptureDeviceInput() {
  if (mDevice) mDevice->release();
}

AVCaptureDeviceInput* AVCaptureDeviceInput::deviceInputWithDevice_error(AVCaptureDevice* device, NSError** outError) {
  // Cleared first, so that success leaves no stale error behind; callers may pass null to ignore
  // errors.
  if (outError) *outError = nil;
  if (!device || !device->isConnected()) {
    if (outError)
      *outError = NSError::errorWithDomain_code_userInfo(
          AVFoundationErrorDomain, AVErrorDeviceNotConnected,
          NSDictionary::dictionaryWithObject_forKey("The camera is not connected."_ns, NSLocalizedDescriptionKey));
    return nil;
  }
  AVCaptureDeviceInput* input = new_()->autorelease();
  input->mDevice = device->retain();
  return input;
}
