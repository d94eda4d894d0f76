// QCamOutTextureMatrixController: the output's texture-matrix panel, whose switches and sliders are kept
// in the user defaults between runs, and which tells whether the transformed picture still covers the
// whole view.
#pragma once

#include <CocoaGL/CocoaOpenGL/NSOGLNormalMatrixController.h>
#include <CocoaGL/CocoaOpenGL/NSOGLTextureBase.h>

bool import_QCamOutTextureMatrixController();

class QCamOutTextureMatrixController : public NSOGLTextureMatrixController {
  NS_DECLARE_CLASS(QCamOutTextureMatrixController, NSOGLTextureMatrixController)

public:
  void applicationDidFinishLaunching(NSNotification* notification);
  void applicationWillTerminate(NSNotification* notification);
  // The switches and sliders into the user defaults (also as they change, so that a crash keeps them).
  void savePreferences();
  BOOL textureCoversUnitRectCompletely() const;
};

// The output texture flipped as the panel's check boxes say while this object lives, then as it was: the
// monitor's views and the frame broadcast draw the one texture, and the broadcast takes the flips only
// while it applies the matrix.
class QCamOutTextureFlips {
public:
  QCamOutTextureFlips(NSOGLTextureBase* texture, const QCamOutTextureMatrixController& matrix);
  ~QCamOutTextureFlips();
  QCamOutTextureFlips(const QCamOutTextureFlips&) = delete;
  QCamOutTextureFlips& operator=(const QCamOutTextureFlips&) = delete;

private:
  NSOGLTextureBase* mTexture;
  BOOL mVertical, mHorizontal;
};
