// MixMonitorPanel: the application's monitor panel. Besides showing the master output it broadcasts
// every master frame, while broadcasting is enabled and a client reads the ring: the sharing controller
// renders the output texture into the next surface of its ring (through this panel as render delegate)
// and announces it. With no client nothing is rendered or read back.
#pragma once

#include "QCamMonitorPanel.h"

#include <CocoaGL/CocoaOpenGL/protocol_NSOGLRenderSceneDelegate.h>

class NSOGL_FBO_IOSurfaceSharingController;
class QCamOutTextureMatrixController;

bool import_MixMonitorPanel();

class MixMonitorPanel : public QCamMonitorPanel, public protocol_NSOGLRenderSceneDelegate {
  NS_DECLARE_CLASS(MixMonitorPanel, QCamMonitorPanel)

public:
  id initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                                 BOOL defer) override;
  void awakeFromNib() override;

  // Outlets (not retained). The sharing controller draws through this panel.
  id mixController() const { return mMixController; }
  void setMixController(id controller) { mMixController = controller; }
  NSOGL_FBO_IOSurfaceSharingController* surfaceSharingController() const { return mSurfaceSharingController; }
  void setSurfaceSharingController(NSOGL_FBO_IOSurfaceSharingController* controller);
  QCamOutTextureMatrixController* textureMatrixController() const { return mTextureMatrixController; }
  void setTextureMatrixController(QCamOutTextureMatrixController* controller) { mTextureMatrixController = controller; }
  NSButton* singleBufferedOutputOptionButton() const { return mSingleBufferedButton; }
  void setSingleBufferedOutputOptionButton(NSButton* button) { mSingleBufferedButton = button; }
  NSButton* allowNewCameraConnectionsOptionButton() const { return mAllowConnectionsButton; }
  void setAllowNewCameraConnectionsOptionButton(NSButton* button) { mAllowConnectionsButton = button; }
  NSButton* applyTextureMatrixToIOSurfaceBroadcastButton() const { return mApplyMatrixButton; }
  void setApplyTextureMatrixToIOSurfaceBroadcastButton(NSButton* button) { mApplyMatrixButton = button; }
  NSTextField* cameraStatusField() const { return mCameraStatusField; }
  void setCameraStatusField(NSTextField* field) { mCameraStatusField = field; }
  // The status line: whether the mix is published as a camera of the desktop, and why not.
  void setCameraStatus(NSString* status);
  // Shows what keeps frames from being shared (the sharing controller's status); hidden while nothing does.
  NSTextField* sharingStatusField() const { return mSharingStatusField; }
  void setSharingStatusField(NSTextField* field) { mSharingStatusField = field; }

  void setCamOutput(QCamOutputBase* output) override { QCamMonitorPanel::setCamOutput(output); }
  void mixUpdated() override;
  // Draws the output texture into the surface; answers whether there was a frame to draw.
  BOOL renderScene_drawableRect(id renderer, NSRect drawableRect) override;

  BOOL applyTextureMatrixToIOSurfaceBroadcast() const;
  void setApplyTextureMatrixToIOSurfaceBroadcast(id sender);  // the button's action: inverts its state
  BOOL broadcastFramesEnabled() const { return _broadcastFramesEnabled; }
  void setBroadcastFramesEnabled(BOOL enabled) { _broadcastFramesEnabled = enabled; }
  // The picture settings moved: the seen views show them at once.
  void textureMatrixChanged(id sender) { renderSeenViews(YES); }

  void applicationDidFinishLaunching(NSNotification* notification) override;
  void applicationWillTerminate(NSNotification* notification) override;
  // The constraint and the picture settings.
  void savePreferences() override;

private:
  void updateSharingStatus();

  id mMixController = nullptr;
  NSOGL_FBO_IOSurfaceSharingController* mSurfaceSharingController = nullptr;
  QCamOutTextureMatrixController* mTextureMatrixController = nullptr;
  NSButton* mSingleBufferedButton = nullptr;
  NSButton* mAllowConnectionsButton = nullptr;
  NSButton* mApplyMatrixButton = nullptr;
  NSTextField* mCameraStatusField = nullptr;
  NSTextField* mSharingStatusField = nullptr;
  BOOL _broadcastFramesEnabled = YES;
};
