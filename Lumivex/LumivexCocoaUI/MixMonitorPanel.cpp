/*
 * Runs the monitor panel and feeds its master picture to other programs through shared surfaces.
 * Each mix update goes to the base panel first and then, when broadcasting is enabled and a client
 * is reading, to the sharing controller, which calls back into renderScene_drawableRect to have
 * the picture drawn. The texture matrix controller can turn and flip that picture if the option
 * button is on. The same two controllers are told of launching, and their state is wound down or
 * saved on quitting. Both are outlets and may be missing, so their uses are guarded.
 */
#include "MixMonitorPanel.h"

#include "LumivexWindow.h"
#include "NSOGL_FBO_IOSurfaceSharingController.h"
#include "QCamOutTextureController.h"
#include "QCamOutTextureMatrixController.h"

#include <CocoaGL/CocoaOpenGL/NSObject_NSOGLDrawable.h>
#include <CoreX/CoreMachDebugLog.h>

bool import_MixMonitorPanel() {
  return VERIFY(import_NSOGL_FBO_IOSurfaceSharingController()) && VERIFY(import_QCamMonitorPanel());
}

NS_DEFINE_CLASS(MixMonitorPanel, c) {
  c.property("mixController", &MixMonitorPanel::mixController, &MixMonitorPanel::setMixController);
  c.property("surfaceSharingController", &MixMonitorPanel::surfaceSharingController,
             &MixMonitorPanel::setSurfaceSharingController);
  c.property("textureMatrixController", &MixMonitorPanel::textureMatrixController,
             &MixMonitorPanel::setTextureMatrixController);
  c.property("singleBufferedOutputOptionButton", &MixMonitorPanel::singleBufferedOutputOptionButton,
             &MixMonitorPanel::setSingleBufferedOutputOptionButton);
  c.property("allowNewCameraConnectionsOptionButton", &MixMonitorPanel::allowNewCameraConnectionsOptionButton,
             &MixMonitorPanel::setAllowNewCameraConnectionsOptionButton);
  c.property("applyTextureMatrixToIOSurfaceBroadcastButton", &MixMonitorPanel::applyTextureMatrixToIOSurfaceBroadcastButton,
             &MixMonitorPanel::setApplyTextureMatrixToIOSurfaceBroadcastButton);
  c.property("sharingStatusField", &MixMonitorPanel::sharingStatusField, &MixMonitorPanel::setSharingStatusField);
  c.method("applyTextureMatrixToIOSurfaceBroadcast", &MixMonitorPanel::applyTextureMatrixToIOSurfaceBroadcast);
  c.method("setApplyTextureMatrixToIOSurfaceBroadcast:", &MixMonitorPanel::setApplyTextureMatrixToIOSurfaceBroadcast);
  // Registered as a property, so the switch can be read and set by key; the matrix option above it
  // is a pair of methods because its setter is a button action.
  c.property("broadcastFramesEnabled", &MixMonitorPanel::broadcastFramesEnabled, &MixMonitorPanel::setBroadcastFramesEnabled);
  c.method("textureMatrixChanged:", &MixMonitorPanel::textureMatrixChanged);
  c.property("cameraStatusField", &MixMonitorPanel::cameraStatusField, &MixMonitorPanel::setCameraStatusField);
  c.method("setCameraStatus:", &MixMonitorPanel::setCameraStatus);
}

id MixMonitorPanel::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                                NSBackingStoreType backing, BOOL defer) {
  VERIFY(import_MixMonitorPanel());
  if (!QCamMonitorPanel::initWithContentRect_styleMask_backing_defer(contentRect, style, backing, defer)) return nil;
  LumivexPanel::setPanelProperties(this);
  _broadcastFramesEnabled = YES;
  return this;
}

// Sets the look again now that the nib's content view exists, before the base class does its own
// waking.
void MixMonitorPanel::awakeFromNib() {
  LumivexPanel::setPanelProperties(this);
  QCamMonitorPanel::awakeFromNib();
}

void MixMonitorPanel::setSurfaceSharingController(NSOGL_FBO_IOSurfaceSharingController* controller) {
  mSurfaceSharingController = controller;
  // Connecting the controller makes this panel its render delegate, so broadcasts draw through
  // renderScene_drawableRect.
  if (controller) controller->setRenderSceneDelegate(this);
}

void MixMonitorPanel::mixUpdated() {
  QCamMonitorPanel::mixUpdated();
  if (mSurfaceSharingController && broadcastFramesEnabled()) {
    if (mSurfaceSharingController->hasClients()) {
      // Has to come before the broadcast, whose render callback draws whatever texture is current
      // at that moment.
      updateCamOutputIfNew();
      mSurfaceSharingController->broadcastNextSurface_render(YES, YES);
    }
    // Outside the client test, so the status line keeps up even while nobody reads.
    updateSharingStatus();
  }
}

void MixMonitorPanel::updateSharingStatus() {
  if (!mSharingStatusField || !mSurfaceSharingController) return;
  NSString* status = mSurfaceSharingController->sharingStatusText();
  // A hidden field counts as showing no status, whatever text it still holds.
  NSString* shown = mSharingStatusField->isHidden() ? nil : mSharingStatusField->stringValue();
  // Leaves the field alone when nothing changed. The pointer test also covers two nils: a hidden
  // field and no status end here, while a visible field and no status go on to be cleared and
  // hidden.
  if (status == shown || (status && shown && status->isEqualToString(shown))) return;
  mSharingStatusField->setStringValue(status ? status : NSString::string());
  mSharingStatusField->setHidden(status == nil);
}

BOOL MixMonitorPanel::renderScene_drawableRect(id renderer, NSRect drawableRect) {
  QCamOutTextureController* controller = textureController();
  NSOGL_2vuy_Texture* texture = controller ? controller->currentTexture() : nil;
  // Nothing drawn is no new frame: the surface is not announced.
  if (!texture) return NO;
  if (applyTextureMatrixToIOSurfaceBroadcast() && mTextureMatrixController) {
    // Lives to the end of this branch, so the flips are in force for the draw call below.
    QCamOutTextureFlips flips(texture, *mTextureMatrixController);
    NSObject_NSOGLDrawable::drawableDrawQuad_texture_quadMatrix(renderer, drawableRect, texture,
                                                                mTextureMatrixController->textureQuadMatrix());
  } else {
    // Without the option or a matrix controller the texture is sent as it is, whatever the
    // monitor's picture settings are.
    NSObject_NSOGLDrawable::drawableDrawQuad_texture(renderer, drawableRect, texture);
  }
  return YES;
}

void MixMonitorPanel::setCameraStatus(NSString* status) {
  if (mCameraStatusField) mCameraStatusField->setStringValue(status ? status : ""_ns);
}

BOOL MixMonitorPanel::applyTextureMatrixToIOSurfaceBroadcast() const {
  // A missing button reads as off, and a mixed state counts as on.
  return mApplyMatrixButton && mApplyMatrixButton->state() != NSControlStateValueOff;
}

// The argument is ignored: the new state is the opposite of the button's present one, so calling
// this twice changes nothing.
void MixMonitorPanel::setApplyTextureMatrixToIOSurfaceBroadcast(id) {
  if (mApplyMatrixButton)
    mApplyMatrixButton->setState(applyTextureMatrixToIOSurfaceBroadcast() ? NSControlStateValueOff : NSControlStateValueOn);
}

void MixMonitorPanel::applicationDidFinishLaunching(NSNotification* notification) {
  // The picture settings are kept between runs; nothing else tells the matrix panel of launching.
  if (mTextureMatrixController) mTextureMatrixController->applicationDidFinishLaunching(notification);
  // The constraint is restored before the last line reads the frame, so the aspect ratio is taken
  // from the size that is then in force.
  restoreConstraint();
  if (mSurfaceSharingController) mSurfaceSharingController->applicationDidFinishLaunching(notification);
  updateSharingStatus();
  setAspectRatio(frame().size);
}

void MixMonitorPanel::applicationWillTerminate(NSNotification* notification) {
  // The sharing controller is told first; the preferences are saved after it.
  if (mSurfaceSharingController) mSurfaceSharingController->applicationWillTerminate(notification);
  savePreferences();
}

void MixMonitorPanel::savePreferences() {
  // The picture settings belong to the matrix controller and are saved only if it is connected;
  // the base class then saves its own.
  if (mTextureMatrixController) mTextureMatrixController->savePreferences();
  QCamMonitorPanel::savePreferences();
}
