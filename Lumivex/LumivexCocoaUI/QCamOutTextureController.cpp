/*
 * Keeps one texture in the root sharing context filled with the newest frame. init prepares an
 * owned 640 x 480 buffer, awakeFromNib builds the texture on it, and each update points the
 * texture at either that buffer or a borrowed description of the caller's, then uploads
 * immediately. Updates have an effect only once the texture exists.
 */
#include "QCamOutTextureController.h"

#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>
#include <OpenGL/gl.h>

bool import_QCamOutTextureController() { return import_NSOGL_2vuy_Texture() && import_NSOGLSharingContext(); }

NS_DEFINE_CLASS(QCamOutTextureController, c) {
  c.property("currentTexture", &QCamOutTextureController::currentTexture, &QCamOutTextureController::setCurrentTexture);
  c.method("awakeFromNib", &QCamOutTextureController::awakeFromNib);
  c.method("constructCurrentTexture", &QCamOutTextureController::constructCurrentTexture);
}

namespace {

Q_2vuy_format OutputFormat() {
  Q_2vuy_format format;
  format._Width = 640;
  format._Height = 480;
  // '2vuy' packs two pixels into four bytes, so a row takes 640 * 2 = 1280 bytes and the frame
  // 614400.
  format._RowBytes = 1280;
  format._PixelFormat = Q_2vuy_format::kPixelFormat_2vuy;
  return format;
}

}  // namespace

QCamOutTextureController::~QCamOutTextureController() {
  // The texture refers to the buffer without owning it, so the controller lets go of the texture
  // before freeing the pixels.
  setCurrentTexture(nullptr);
  _currentTextureData.FreeBuffer();
}

id QCamOutTextureController::init() {
  if (!NSObject::init()) return nil;
  // This record receives only the layout; its pixels are lent by a caller during an update.
  _currentTextureFormat.SetFormat(OutputFormat());
  _currentTextureData.AllocateBuffer(OutputFormat());
  return this;
}

void QCamOutTextureController::awakeFromNib() { setCurrentTexture(constructCurrentTexture()); }

void QCamOutTextureController::setCurrentTexture(NSOGL_2vuy_Texture* texture) {
  if (texture == _currentTexture) return;
  // The new texture is retained before the old one is released, and the setter's reference
  // outlives the autorelease of constructCurrentTexture.
  if (texture) texture->retain();
  if (_currentTexture) _currentTexture->release();
  _currentTexture = texture;
}

NSOGL_2vuy_Texture* QCamOutTextureController::constructCurrentTexture() {
  NSOpenGLContext* root = NSOGLSharingContext::rootSharingContext();
  if (!root) return nil;
  OpenGL::CGLContextState guard(root);
  NSOGL_2vuy_Texture* texture = NSOGL_2vuy_Texture::alloc()->initWithTextureTarget_textureWidth_textureHeight_textureData(
      GL_TEXTURE_RECTANGLE_ARB, uint32_t(_currentTextureData._Width), uint32_t(_currentTextureData._Height),
      &_currentTextureData);
  if (!texture) return nil;
  texture->setFlipVertical(YES);
  return texture->autorelease();
}

void QCamOutTextureController::updateTextureData_copyDataBeforeTexturing(const Q_2vuy_buffer& buffer, BOOL copy) {
  NSOpenGLContext* root = NSOGLSharingContext::rootSharingContext();
  // Without a root context or a texture the frame is dropped, not kept for later.
  if (!root || !_currentTexture) return;
  OpenGL::CGLContextState guard(root);
  if (copy) {
    Q_2vuy_data source;
    // Only the description is assigned, pixel pointer included; CopyPixelsFrom then moves the
    // pixels into the owned buffer.
    static_cast<Q_2vuy_buffer&>(source) = buffer;
    _currentTextureData.CopyPixelsFrom(source);
    _currentTexture->setTextureData(&_currentTextureData);
  } else {
    static_cast<Q_2vuy_buffer&>(_currentTextureFormat) = buffer;
    _currentTexture->setTextureData(&_currentTextureFormat);
  }
  // Uploaded now, while the caller's buffer is sure to hold this frame; a borrowed description then
  // loses its pixels, so that no later update reads a buffer that may be gone.
  _currentTexture->textureUpdate();
  // After a copying update this changes nothing for the texture, which then points at the owned
  // buffer.
  _currentTextureFormat._PixelData = nullptr;
  _currentTextureFormat._PixelDataSize = 0;
}
