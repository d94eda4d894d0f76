// QCamOutTextureController: one '2vuy' texture of the output frame, in the root sharing context, so that
// every view and output surface can draw it. New frames are copied into the controller's own buffer
// before they are uploaded, unless the caller says its buffer may be textured where it lies.
#pragma once

#include "NSOGL_2vuy_Texture.h"

bool import_QCamOutTextureController();

class QCamOutTextureController : public NSObject {
  NS_DECLARE_CLASS(QCamOutTextureController, NSObject)

public:
  ~QCamOutTextureController() override;
  // A 640 x 480 black frame of its own.
  id init() override;
  void awakeFromNib();

  NSOGL_2vuy_Texture* currentTexture() const { return _currentTexture; }
  void setCurrentTexture(NSOGL_2vuy_Texture* texture);
  // A new texture of the controller's frame (flipped vertically), autoreleased; nil without a root context.
  NSOGL_2vuy_Texture* constructCurrentTexture();

  // Loads the frame into the texture. Copying, the pixels are taken at once; in place, the caller's buffer
  // is uploaded as it is now (the upload itself copies it).
  void updateTextureData_copyDataBeforeTexturing(const Q_2vuy_buffer& buffer, BOOL copy);
  void updateTextureData(const Q_2vuy_buffer& buffer) { updateTextureData_copyDataBeforeTexturing(buffer, YES); }

  const Q_2vuy_data& currentTextureData() const { return _currentTextureData; }

private:
  NSOGL_2vuy_Texture* _currentTexture = nullptr;  // retained
  Q_2vuy_data _currentTextureData;                 // owned pixels
  Q_2vuy_data _currentTextureFormat;               // borrowed description of a caller's buffer
};
