// AVCAppDelegate: the capture helper's application delegate: starts and ends the grabber's session and
// shows errors.
#pragma once

#include "AVGrabberNibbler.h"

bool import_AVCAppDelegate();

// The second base lets a plain id delegate be recognised by dynamic_cast as a receiver of errors.
class AVCAppDelegate : public NSObject, public AVControllerBaseDelegate {
  NS_DECLARE_CLASS(AVCAppDelegate, NSObject)

public:
  NSWindow* window() const { return mWindow; }
  void setWindow(NSWindow* window) { mWindow = window; }  // outlet
  AVGrabberNibbler* grabberOne() const { return mGrabberOne; }
  void setGrabberOne(AVGrabberNibbler* grabber) { mGrabberOne = grabber; }  // outlet

  void applicationDidFinishLaunching_(NSNotification* notification);
  void applicationWillTerminate_(NSNotification* notification);
  // Empty because the grabber displays frames itself and forwards just errors to its delegate.
  void recorder_imageBufferChanged(AVControllerBase*, CVImageBufferRef) override {}
  void recorder_recordingError(AVControllerBase* recorder, NSError* error) override;

private:
  NSWindow* mWindow = nullptr;
  // Stored without a retain; null until the outlet is set, which both application callbacks check.
  AVGrabberNibbler* mGrabberOne = nullptr;
};
