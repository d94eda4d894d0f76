/*
 * Registers the two fake classes with the Objective-C style runtime, binding each selector string
 * to the C++ method that answers it, so a message sent by name reaches the fake. The colons in a
 * selector count its arguments, so string and method signature have to change together.
 */
#include "MixerTestSupport.h"

namespace mixtest {

NS_DEFINE_CLASS(FakeCameraView, c) {
  c.method("cameraGrabBegin:frameRate:activeCamera:", &FakeCameraView::cameraGrabBegin_frameRate_activeCamera);
  c.method("cameraGrabTimer:", &FakeCameraView::cameraGrabTimer_);
  c.method("cameraGrabSetCamOutput:", &FakeCameraView::cameraGrabSetCamOutput_);
  c.method("cameraGrabEnd", &FakeCameraView::cameraGrabEnd);
  c.method("backgroundImageContext", &FakeCameraView::backgroundImageContext);
  c.method("titleHeightChanged:", &FakeCameraView::titleHeightChanged_);
  c.method("updateTitle:", &FakeCameraView::updateTitle_);
  c.method("oneSecondTimer", &FakeCameraView::oneSecondTimer);
  c.method("cameraMovieTask", &FakeCameraView::cameraMovieTask);
}

NS_DEFINE_CLASS(FakeMonitorPanel, c) {
  c.method("mixUpdated", &FakeMonitorPanel::mixUpdated);
  c.method("setCamOutput:", &FakeMonitorPanel::setCamOutput_);
  c.method("setBroadcastFramesEnabled:", &FakeMonitorPanel::setBroadcastFramesEnabled_);
}

}  // namespace mixtest
