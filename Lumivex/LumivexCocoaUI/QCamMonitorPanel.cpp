/*
 * Shows one output in two views, the panel's monitor and the separate mix window, through the
 * texture that the texture controller holds. Each mixUpdated goes to renderSeenViews, which
 * uploads the output's frame if its commit count is new and then draws the views that lag behind.
 * The frame counters of the texture and of each view carry this state. The window actions switch
 * the mix view's permission to update, and the constraint matrix is the source of the aspect
 * choice that is passed to both views and saved.
 */
#include "QCamMonitorPanel.h"

#include "QCamOutTextureController.h"

#include <CocoaX/CocoaFoundation/NSUIPersistentPrefs.h>
#include <CoreX/CoreMachDebugLog.h>
#include <LumivexQCamOutput/QCamOutputBase.h>

bool import_QCamMonitorPanel() { return VERIFY(import_NSUIFullScreenWindow()) && VERIFY(import_QCamOutView()); }

namespace {

// The outputs travel through selectors as pointer values.
void SetCamOutputBoxed(QCamMonitorPanel* panel, NSValue* output) {
  // No value and a null pointer both mean no output.
  panel->setCamOutput(output ? static_cast<QCamOutputBase*>(output->pointerValue()) : nullptr);
}
NSValue* CamOutputBoxed(QCamMonitorPanel* panel) { return NSValue::valueWithPointer(panel->camOutput()); }

constexpr const char* kConstraintKey = "_mixWindowConstraint";

}  // namespace

NS_DEFINE_CLASS(QCamMonitorPanel, c) {
  c.property("textureController", &QCamMonitorPanel::textureController, &QCamMonitorPanel::setTextureController);
  c.property("mixWindow", &QCamMonitorPanel::mixWindow, &QCamMonitorPanel::setMixWindow);
  c.property("mixMonitorView", &QCamMonitorPanel::mixMonitorView, &QCamMonitorPanel::setMixMonitorView);
  c.property("mixWindowView", &QCamMonitorPanel::mixWindowView, &QCamMonitorPanel::setMixWindowView);
  c.method("_mixWindowConstraint", &QCamMonitorPanel::mixWindowConstraintMatrix);
  c.method("set_mixWindowConstraint:", &QCamMonitorPanel::setMixWindowConstraintMatrix);
  c.method("camOutput", &CamOutputBoxed);
  c.method("setCamOutput:", &SetCamOutputBoxed);
  c.method("updateCamOutput", &QCamMonitorPanel::updateCamOutput);
  c.method("monitorWindowOcclusionChanged:", &QCamMonitorPanel::monitorWindowOcclusionChanged);
  c.method("mixUpdated", &QCamMonitorPanel::mixUpdated);
  c.property("constrainVideo", &QCamMonitorPanel::constrainVideo, &QCamMonitorPanel::setConstrainVideo);
  c.method("mixWindowConstraintChanged:", &QCamMonitorPanel::mixWindowConstraintChanged);
  c.method("updateClearDrawableStateInGLViews:", &QCamMonitorPanel::updateClearDrawableStateInGLViews);
  c.method("mixWindowOpen:", &QCamMonitorPanel::mixWindowOpen);
  c.method("mixWindowClose:", &QCamMonitorPanel::mixWindowClose);
  c.method("mixWindowToggle:", &QCamMonitorPanel::mixWindowToggle);
  c.method("mixWindowToggleFullscreen:", &QCamMonitorPanel::mixWindowToggleFullscreen);
  c.method("mixWindowButton:", &QCamMonitorPanel::mixWindowButton);
  c.method("camDoubleClick:event:", &QCamMonitorPanel::camDoubleClick_event);
  c.method("windowWillClose:", &QCamMonitorPanel::windowWillClose);
  c.method("orderFront:", &QCamMonitorPanel::orderFront);
  c.method("awakeFromNib", &QCamMonitorPanel::awakeFromNib);
  c.method("applicationWillTerminate:", &QCamMonitorPanel::applicationWillTerminate);
  c.method("savePreferences", &QCamMonitorPanel::savePreferences);
  c.method("applicationDidFinishLaunching:", &QCamMonitorPanel::applicationDidFinishLaunching);
}

// The notification centre does not retain its observers, so the registrations from awakeFromNib
// must end with the panel.
QCamMonitorPanel::~QCamMonitorPanel() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void QCamMonitorPanel::setCamOutput(QCamOutputBase* output) {
  _camOutput = output;
  if (output) {
    updateClearDrawableStateInGLViews(NO);
    // The upload is unconditional, since another output may have the same commit count as the one
    // before and updateCamOutputIfNew would then skip its frame.
    updateCamOutput();
  } else {
    updateClearDrawableStateInGLViews(YES);
  }
}

void QCamMonitorPanel::updateCamOutput() {
  if (!_camOutput || !mTextureController) return;
  Q_2vuy_buffer buffer;
  // If no buffer can be read, the texture and its frame number stay as they were, so the next call
  // tries again.
  if (!_camOutput->GetReadBuffer(buffer)) return;
  mTextureFrame = _camOutput->FramesCommitted();
  // The flag is inverted: an output whose buffer can be textured in place needs no copy.
  mTextureController->updateTextureData_copyDataBeforeTexturing(buffer, !_camOutput->CanTextureBufferInPlace());
}

void QCamMonitorPanel::updateCamOutputIfNew() {
  // Any difference in the count means a new frame, even a lower count after a change of output.
  // Without an output, updateCamOutput returns at once.
  if (_camOutput && _camOutput->FramesCommitted() == mTextureFrame) return;
  updateCamOutput();
}

BOOL QCamMonitorPanel::isViewSeen(NSView* view) {
  NSWindow* window = view ? view->window() : nil;
  // A window can be ordered in and still be fully covered; the occlusion state tells the two
  // apart. A view without a window is never seen.
  return window && (window->occlusionState() & NSWindowOcclusionStateVisible) && !view->isHiddenOrHasHiddenAncestor();
}

void QCamMonitorPanel::renderSeenViews(BOOL all) {
  QCamOutView* const views[2] = {mMixMonitorView, mMixWindowView};
  // The monitor depends on the panel being visible, the mix view on its update permission; both
  // must also be seen on a screen.
  const BOOL shown[2] = {isVisible() && isViewSeen(mMixMonitorView),
                         mMixWindowView && mMixWindowView->allowCamUpdates() && isViewSeen(mMixWindowView)};
  // Leaving before the upload is what makes an unseen output free of cost.
  if (!shown[0] && !shown[1]) return;
  updateCamOutputIfNew();
  for (int i = 0; i < 2; ++i) {
    // With the texture at frame 7 and the views at {7, 6}, only the mix view draws, and both then
    // stand at 7. Before any upload all counters hold kNoFrame, so nothing is drawn unless `all`
    // is set.
    if (!shown[i] || (!all && mViewFrame[i] == mTextureFrame)) continue;
    views[i]->renderScene();
    mViewFrame[i] = mTextureFrame;
  }
}

void QCamMonitorPanel::mixUpdated() { renderSeenViews(NO); }

void QCamMonitorPanel::monitorWindowOcclusionChanged(NSNotification*) {
  // The window's own pass redraws it; a view of it shows this frame only once it is in the texture.
  mViewFrame[0] = mViewFrame[1] = kNoFrame;
  // A view that is still hidden keeps kNoFrame, so it draws at the first mixUpdated after it is
  // seen, even if the output has not moved on.
  renderSeenViews(YES);
}

int QCamMonitorPanel::constrainVideo() const {
  // A matrix with no selected cell has no usable tag and answers 1 as well.
  return _mixWindowConstraint && _mixWindowConstraint->selectedCell() ? int(_mixWindowConstraint->selectedTag()) : 1;
}

void QCamMonitorPanel::setConstrainVideo(int tag) {
  // This only moves the selection; the views follow when mixWindowConstraintChanged runs.
  if (_mixWindowConstraint) _mixWindowConstraint->selectCellWithTag(tag);
}

void QCamMonitorPanel::mixWindowConstraintChanged(id) {
  // The choice is read from the matrix, not from the sender, so a call with nil works too.
  const int constraint = constrainVideo();
  for (QCamOutView* view : {mMixMonitorView, mMixWindowView}) {
    if (!view) continue;
    view->setConstrainVideo(constraint);
    // A new fit may leave strips beside the picture that the old one covered; without erasing,
    // they would keep stale pixels.
    view->setClearDrawableBeforeRender(YES);
  }
}

void QCamMonitorPanel::updateClearDrawableStateInGLViews(BOOL clear) {
  for (QCamOutView* view : {mMixMonitorView, mMixWindowView})
    if (view) view->setClearDrawableBeforeRender(clear);
}

void QCamMonitorPanel::mixWindowOpen(id) {
  // Updates are allowed before the window appears, so that the occlusion notice it causes finds
  // the view ready to draw.
  if (mMixWindowView) mMixWindowView->setAllowCamUpdates(YES);
  if (mMixWindow) mMixWindow->makeKeyAndOrderFront(nil);
}

void QCamMonitorPanel::mixWindowClose(id) {
  if (mMixWindow) mMixWindow->orderOut(nil);
  // Ordering a window out does not send windowWillClose, so the permission has to be withdrawn
  // here.
  if (mMixWindowView) mMixWindowView->setAllowCamUpdates(NO);
}

void QCamMonitorPanel::mixWindowToggle(id sender) {
  if (mMixWindow && mMixWindow->isVisible()) mixWindowClose(sender);
  else mixWindowOpen(sender);
}

void QCamMonitorPanel::mixWindowToggleFullscreen(id sender) {
  // The window is brought up first, so that the full-screen switch acts on one that is on screen.
  mixWindowOpen(sender);
  if (mMixWindow) mMixWindow->toggleFullscreen_(sender);
}

void QCamMonitorPanel::mixWindowButton(id sender) {
  // Unlike mixWindowToggle, a second press does not close the window but switches its full-screen
  // state.
  if (mMixWindow && mMixWindow->isVisible()) mMixWindow->toggleFullscreen_(sender);
  else mixWindowOpen(sender);
}

void QCamMonitorPanel::camDoubleClick_event(NSView* view, NSEvent*) {
  if (!view) return;
  // A double click in the mix window switches full screen; one in the panel's monitor opens or
  // closes that window.
  if (view == mMixWindowView) {
    if (mMixWindow) mMixWindow->toggleFullscreen_(nil);
  } else if (view == mMixMonitorView) {
    mixWindowToggle(nil);
  }
}

void QCamMonitorPanel::windowWillClose(NSNotification* notification) {
  id closing = notification ? notification->object() : nil;
  // The panel is the delegate of both windows, so the notification's object decides whose view
  // stops. The casts bring both sides to the same base pointer for the comparison.
  if (closing == static_cast<NSObject*>(this)) {
    if (mMixMonitorView) mMixMonitorView->setAllowCamUpdates(NO);
  } else if (closing && closing == static_cast<NSObject*>(mMixWindow)) {
    if (mMixWindowView) mMixWindowView->setAllowCamUpdates(NO);
  }
}

void QCamMonitorPanel::orderFront(id sender) {
  NSPanel::orderFront(sender);
  if (mMixMonitorView) mMixMonitorView->setAllowCamUpdates(YES);
}

void QCamMonitorPanel::awakeFromNib() {
  setDelegate(this);
  if (mMixWindow) mMixWindow->setDelegate(this);
  auto* center = NSNotificationCenter::defaultCenter();
  // Removing first keeps a repeated awakeFromNib from registering the panel twice and drawing
  // twice per notice.
  center->removeObserver_name_object(this, NSWindowDidChangeOcclusionStateNotification, nil);
  for (NSWindow* window : {static_cast<NSWindow*>(this), static_cast<NSWindow*>(mMixWindow)})
    if (window)
      center->addObserver_selector_name_object(this, "monitorWindowOcclusionChanged:"_sel,
                                               NSWindowDidChangeOcclusionStateNotification, window);
  // The mix view stays idle until mixWindowOpen allows it.
  if (mMixWindowView) mMixWindowView->setAllowCamUpdates(NO);
  restoreConstraint();
}

void QCamMonitorPanel::applicationWillTerminate(NSNotification*) { savePreferences(); }

void QCamMonitorPanel::savePreferences() { storeConstraint(); }

void QCamMonitorPanel::restoreConstraint() {
  NS::Ref<NSNumber> tag = NSUserDefaultLoadKind(kConstraintKey, NSNumber::numberWithInt(1));
  // The cell must be selected before the views are told, because mixWindowConstraintChanged reads
  // the choice back from the matrix.
  setConstrainVideo(tag ? tag->intValue() : 1);
  mixWindowConstraintChanged(nil);
}

void QCamMonitorPanel::storeConstraint() {
  NSUserDefaultSaveObject(NSNumber::numberWithInt(constrainVideo()), kConstraintKey);
}
