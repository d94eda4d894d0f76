/*
 * Forwards application launch and termination to the grabber if its outlet is connected, and turns
 * capture errors into a log line and a modal alert.
 */
#include "AVCAppDelegate.h"

bool import_AVCAppDelegate() {
  return import_AVGrabberNibbler() && import_AVControllerCVPixelBufferOutput() && AVCAppDelegate::class_() != nullptr;
}

NS_DEFINE_CLASS(AVCAppDelegate, c) {
  c.property("window", &AVCAppDelegate::window, &AVCAppDelegate::setWindow);
  c.property("grabberOne", &AVCAppDelegate::grabberOne, &AVCAppDelegate::setGrabberOne);
  c.method("applicationDidFinishLaunching:", &AVCAppDelegate::applicationDidFinishLaunching_);
  c.method("applicationWillTerminate:", &AVCAppDelegate::applicationWillTerminate_);
}

void AVCAppDelegate::applicationDidFinishLaunching_(NSNotification*) {
  if (mGrabberOne) mGrabberOne->beginRecordingSession();
}

void AVCAppDelegate::applicationWillTerminate_(NSNotification*) {
  if (mGrabberOne) mGrabberOne->endRecordingSession();
}

void AVCAppDelegate::recorder_recordingError(AVControllerBase*, NSError* error) {
  if (!error) return;
  // The block outlives this call and captures a raw pointer, so the error needs its own reference
  // until the alert has closed. Going through the main queue lets errors arrive from other
  // threads.
  error->retain();
  dispatch_async(dispatch_get_main_queue(), [error] {
    NSLog("capture error: %@"_ns, error->localizedDescription());
    NSAlert::alertWithError(error)->runModal();
    error->release();
  });
}
