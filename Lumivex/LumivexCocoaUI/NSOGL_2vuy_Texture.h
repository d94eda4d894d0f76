// NSOGL_2vuy_Texture: a texture whose pixels come from a '2vuy' frame record. The record is not owned;
// every upload copies (and converts) its pixels at the time of the upload, so the GL never reads the
// record's memory afterwards and the caller may reuse it as soon as the upload returns.
#pragma once

#include <CocoaGL/CocoaOpenGL/NSOGLTextureBase.h>
#include <CoreG/Q_2vuy_data.h>

bool import_NSOGL_2vuy_Texture();

class NSOGL_2vuy_Texture : public NSOGLTextureBase {
  NS_DECLARE_CLASS(NSOGL_2vuy_Texture, NSOGLTextureBase)

public:
  NSOGL_2vuy_Texture* initWithTextureTarget_textureWidth_textureHeight(uint32_t target, uint32_t width,
                                                                      uint32_t height);
  NSOGL_2vuy_Texture* initWithTextureTarget_textureWidth_textureHeight_textureData(uint32_t target, uint32_t width,
                                                                                  uint32_t height,
                                                                                  Q_2vuy_buffer* textureData);

  Q_2vuy_buffer* textureData() const { return _textureData; }
  // Also marks the texture for update.
  void setTextureData(Q_2vuy_buffer* textureData);

  void initTextureProperties() override;
  // Uploads the record when it holds the texture's rows; NO (update flag cleared) otherwise.
  BOOL textureUpdate() override;

private:
  Q_2vuy_buffer* _textureData = nullptr;
};
