// The messages of the camera view that carry outputs and bitmaps, made reachable by selector for the
// mixer (MixMessage.h), which sends every message to its camera views that way.
#include "MixMessage.h"

#include <CameraUI/QCamReflecterView.h>

bool import_QCamReflecterView_MixMessages() { return import_QCamReflecterView(); }

namespace {

CoreGraphics::BitmapContext* BackgroundImageContext(QCamReflecterView* view) { return view->backgroundImageContext(); }

}  // namespace

NS_DEFINE_CATEGORY(QCamReflecterView, MixMessages, c) {
  c.method("cameraGrabBegin:frameRate:activeCamera:", &QCamReflecterView::cameraGrabBegin_frameRate_activeCamera);
  c.method("cameraGrabSetCamOutput:", &QCamReflecterView::cameraGrabSetCamOutput_);
  c.method("backgroundImageContext", &BackgroundImageContext);
}
