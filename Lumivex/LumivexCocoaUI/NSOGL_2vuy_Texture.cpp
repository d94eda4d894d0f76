/*
 * Uploads 2vuy video frames into an OpenGL texture. Handing over a frame only stores it and marks
 * the texture as stale; the copy to OpenGL happens later, in textureUpdate. That step checks the
 * frame against the texture's size before any pixel is read.
 */
#include "NSOGL_2vuy_Texture.h"

#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_FlushFn.h>
#include <CoreX/CoreMachDebugLog.h>
#include <OpenGL/gl.h>

bool import_NSOGL_2vuy_Texture() { return import_NSOGLTextureBase() && import_NSOGLTextureBase_textureUpdate(); }

NS_DEFINE_CLASS(NSOGL_2vuy_Texture, c) {}

NSOGL_2vuy_Texture* NSOGL_2vuy_Texture::initWithTextureTarget_textureWidth_textureHeight(uint32_t target,
                                                                                        uint32_t width,
                                                                                        uint32_t height) {
  return initWithTextureTarget_textureWidth_textureHeight_textureData(target, width, height, nullptr);
}

NSOGL_2vuy_Texture* NSOGL_2vuy_Texture::initWithTextureTarget_textureWidth_textureHeight_textureData(
    uint32_t target, uint32_t width, uint32_t height, Q_2vuy_buffer* textureData) {
  if (!NSOGLTextureBase::initWithTextureTarget_textureWidth_textureHeight(target, width, height)) return nil;
  // Without a frame the texture starts out with no upload requested here.
  if (textureData) setTextureData(textureData);
  return this;
}

void NSOGL_2vuy_Texture::setTextureData(Q_2vuy_buffer* textureData) {
  _textureData = textureData;
  setTextureUpdateNeeded(YES);
}

void NSOGL_2vuy_Texture::initTextureProperties() {
  // Every call below acts on the current context, so without one nothing is set.
  if (!CGLGetCurrentContext()) return;
  const uint32_t target = textureTarget();
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  namespace_OpenGL_DrainErrors();
  // No client storage and no storage hint: uploads copy, so the frame's memory is free once they return.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  namespace_OpenGL_DrainErrors();
}

BOOL NSOGL_2vuy_Texture::textureUpdate() {
  const Q_2vuy_buffer* data = _textureData;
  if (data && data->_PixelData) {
    if (VERIFY(_textureData->_RowBytes>1)) {
      // Rows are read for the texture's size: a smaller or short record would be read past its end.
      const bool fits = data->HoldsItsRows() && data->_Width == SInt16(textureWidth()) &&
                        data->_Height == SInt16(textureHeight());
      // The test comes first in the expression, so a frame that does not fit is never passed on
      // for reading.
      const BOOL uploaded =
          fits && textureUpdateFrom_2vuy_data_rowBytes_pixelFormat(data->_PixelData, data->_RowBytes, data->_PixelFormat);
      // Cleared even when the upload was refused, so a bad frame is not tried again on each draw;
      // the next setTextureData sets the mark anew.
      setTextureUpdateNeeded(NO);
      return uploaded;
    }
  }
  // Reached without a frame, without pixels or with a row size of 1 or less.
  setTextureUpdateNeeded(NO);
  return NO;
}
