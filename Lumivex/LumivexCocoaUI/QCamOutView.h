// QCamOutView: the output's OpenGL view. It draws the output texture through the texture-matrix panel's
// matrix and flips when its monitor panel has a new frame for it or its picture settings moved, and when its
// window draws; it clears its background only when the transformed picture may leave part of the view
// uncovered, and hands double clicks to its delegate (the monitor panel).
#pragma once

#include "NSOGL_2vuy_TextureView.h"

class NSEvent;
class QCamOutTextureController;
class QCamOutTextureMatrixController;

bool import_QCamOutView();

// Told of a double click in an output view.
class QCamOutViewDelegate {
public:
  virtual ~QCamOutViewDelegate() = default;
  virtual void camDoubleClick_event(NSView* view, NSEvent* event) = 0;
};

class QCamOutView : public NSOGL_2vuy_TextureView {
  NS_DECLARE_CLASS(QCamOutView, NSOGL_2vuy_TextureView)

public:
  BOOL isOpaque() const override { return YES; }
  void initTextureView() override;
  void awakeFromNib() override;

  // Outlets (not retained).
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }
  QCamOutTextureController* textureController() const { return mTextureController; }
  void setTextureController(QCamOutTextureController* controller) { mTextureController = controller; }
  QCamOutTextureMatrixController* textureMatrixController() const { return mTextureMatrixController; }
  void setTextureMatrixController(QCamOutTextureMatrixController* controller) { mTextureMatrixController = controller; }

  BOOL allowCamUpdates() const { return _allowCamUpdates; }
  void setAllowCamUpdates(BOOL allow) { _allowCamUpdates = allow; }
  BOOL matrixClearDrawableBeforeRender() const { return _matrixClearDrawableBeforeRender; }
  void setMatrixClearDrawableBeforeRender(BOOL clear) { _matrixClearDrawableBeforeRender = clear; }

  NSOGL_2vuy_Texture* currentTexture() const override;
  void renderSceneDrawTexture(NSRect rect) override;
  BOOL clearDrawableBeforeRender() const override;
  void mouseUp(NSEvent* event) override;
  void forwardDoubleClick(NSEvent* event);

private:
  id mDelegate = nullptr;
  QCamOutTextureController* mTextureController = nullptr;
  QCamOutTextureMatrixController* mTextureMatrixController = nullptr;
  BOOL _allowCamUpdates = NO;
  BOOL _matrixClearDrawableBeforeRender = NO;
};
