// QCamOutTextureMatrixController: the output's texture-matrix panel, whose switches and sliders are kept
// in the user defaults between runs, and which tells whether the transformed picture still covers the
// whole view.
#pragma once

#include <CocoaGL/CocoaOpenGL/NSOGLNormalMatrixController.h>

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
