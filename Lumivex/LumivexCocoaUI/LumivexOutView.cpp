/*
 * Draws a caption band over the camera picture. Each scene draw runs the base drawing first and
 * then lays a texture over it, using the quad matrix of the texture matrix controller. The caption
 * is painted once with Quartz into a shared surface, on the first draw that finds no texture, and
 * reused from then on.
 */
#include "LumivexOutView.h"

#include "QCamOutTextureMatrixController.h"

#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>
#include <CoreG/namespace_CoreGraphics_CoreTextMessage.h>

bool import_LumivexOutView() { return import_QCamOutView() && import_NSOGLCGContextTextureIOSurface(); }

NS_DEFINE_CLASS(LumivexOutView, c) {
  c.property("contextTexture", &LumivexOutView::contextTexture, &LumivexOutView::setContextTexture);
}

LumivexOutView::~LumivexOutView() { setContextTexture(nil); }

id LumivexOutView::initWithFrame(NSRect frame) {
  import_LumivexOutView();
  return QCamOutView::initWithFrame(frame);
}

// Retains the new texture before releasing the old one and leaves early when both are the same.
// Passing nil drops the held texture, which is how the destructor gives it up.
void LumivexOutView::setContextTexture(NSOGLCGContextTextureIOSurface* texture) {
  if (texture == _contextTexture) return;
  if (texture) texture->retain();
  if (_contextTexture) _contextTexture->release();
  _contextTexture = texture;
}

void LumivexOutView::renderSceneDrawTexture(NSRect rect) {
  QCamOutView::renderSceneDrawTexture(rect);
  renderSceneDrawOutput(rect);
}

void LumivexOutView::renderSceneDrawOutput(NSRect rect) {
  OpenGL::CGLContextState guard(renderContext());
  // Comes before the matrix checks, so the caption is built even while the picture is switched
  // off. If no texture could be made, the next draw tries again.
  if (!_contextTexture) constructContextTexture();
  QCamOutTextureMatrixController* matrix = textureMatrixController();
  if (!_contextTexture || !matrix || !matrix->textureEnabled()) return;
  _contextTexture->setFlipVertical(YES);
  // Only the horizontal flip follows the picture settings; the vertical one is fixed.
  _contextTexture->setFlipHorizontal(matrix->textureFlippedX());
  renderDrawQuad_texture_quadMatrix(rect, _contextTexture, matrix->textureQuadMatrix());
}

void LumivexOutView::constructContextTexture() {
  setContextTexture(NSOGLCGContextTextureIOSurface::textureContextWithTextureWidth_textureHeight_globalSharedSurface(
      640, 480, false));
  if (!_contextTexture) return;
  CGContextRef context = _contextTexture->lockSurfacePixelsCGContext();
  if (!context) return;
  const NSRect extent = _contextTexture->extent();
  const CGFloat width = extent.size.width, height = extent.size.height;
  // Clears the whole surface so that everything outside the band stays transparent and the picture
  // shows through.
  CGContextClearRect(context, CGRectMake(extent.origin.x, extent.origin.y, width, height));
  // Quartz counts y upwards, so the band is at the top: with a height of 480 it is 72 high and
  // runs from 408 to 480, enough for the 60 point text.
  const CGRect band = CGRectMake(0, height - 0.15 * height, width, 0.15 * height);
  CGContextSetRGBFillColor(context, 0, 0, 1, 0.33333);
  CGContextFillRect(context, band);
  CoreGraphics::CoreTextMessage message;
  message.mFontSize = 60.0;
  message.mFillColor = {1, 1, 1, 0.33333f};
  message.DrawTextInContextCenteredInRect(context, bundleInfoText().c_str(), band);
  // The drawing has to be finished and the surface unlocked before the texture is updated from it.
  _contextTexture->unlockSurfacePixelsCGContext(context);
  // The texture shows the surface as it is now.
  _contextTexture->setTextureUpdateNeeded(YES);
  _contextTexture->textureUpdate();
}

std::string LumivexOutView::bundleInfoText() {
  NSBundle* bundle = NSBundle::mainBundle();
  for (NSString* key : {"CFBundleDisplayName"_ns, "CFBundleName"_ns}) {
    // The cast turns a missing entry or one that is not a string into null, and an empty string is
    // passed over too, so the next key is tried.
    auto* text = bundle ? dynamic_cast<NSString*>(bundle->objectForInfoDictionaryKey(key)) : nullptr;
    if (text && text->length()) return text->utf8();
  }
  return "Lumivex";
}
