/*
 * Keeps one retained picture and, on each redraw, scales its whole extent to the view's bounds;
 * setting a picture only requests the redraw.
 */
#include "CIImageDisplayView.h"

bool import_CIImageDisplayView() { return CIImageDisplayView::class_() != nullptr; }

NS_DEFINE_CLASS(CIImageDisplayView, c) {
  c.property("inputImage", &CIImageDisplayView::inputImage, &CIImageDisplayView::setInputImage);
}

CIImageDisplayView::~CIImageDisplayView() {
  if (_inputImage) _inputImage->release();
}

void CIImageDisplayView::setInputImage(CIImage* image) {
  // Retaining comes before releasing, so setting the picture already held cannot free it.
  if (image) image->retain();
  if (_inputImage) _inputImage->release();
  _inputImage = image;
  setNeedsDisplay(YES);
}

void CIImageDisplayView::drawRect(NSRect) {
  if (!_inputImage) return;
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  context->CIContext()->drawImage_inRect_fromRect(_inputImage, bounds(), _inputImage->extent());
}
