// LumivexOutView: the output view with the application's caption over the picture: a translucent blue
// band across the top with the application's name, drawn through the same matrix and flips as the
// picture, so that it stays on the picture however it is turned.
#pragma once

#include "QCamOutView.h"

#include <CocoaGL/CocoaOpenGL/NSOGLTextureIOSurface.h>

#include <string>

bool import_LumivexOutView();

class LumivexOutView : public QCamOutView {
  NS_DECLARE_CLASS(LumivexOutView, QCamOutView)

public:
  ~LumivexOutView() override;
  id initWithFrame(NSRect frame) override;

  NSOGLCGContextTextureIOSurface* contextTexture() const { return _contextTexture; }
  void setContextTexture(NSOGLCGContextTextureIOSurface* texture);

  // The picture, then the caption over it.
  void renderSceneDrawTexture(NSRect rect) override;
  void renderSceneDrawOutput(NSRect rect);
  void constructContextTexture();
  // The main bundle's display name, else its name, else "Lumivex".
  static std::string bundleInfoText();

private:
  NSOGLCGContextTextureIOSurface* _contextTexture = nullptr;  // retained
};
