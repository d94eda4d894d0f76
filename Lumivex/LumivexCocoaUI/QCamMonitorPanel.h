// QCamMonitorPanel: a small floating panel showing an output, and a separate window showing it too that
// can go full screen. At every frame of the output (mixUpdated) the views that are seen and do not show
// the output's frame yet draw it, from one upload of it into the texture they share; a view nobody sees
// (its window ordered out, unmapped, minimised, or on Qt's offscreen platform) costs nothing, and draws
// the frame of the moment as its window is seen again. The video-constraint choice (a radio matrix, by
// cell tag) is kept in the user defaults.
#pragma once

#include "QCamOutView.h"

#include <AppKit/AppKit.h>
#include <CocoaX/UICocoaWindows/NSUIFullScreenWindow.h>

class QCamOutputBase;
class QCamOutTextureController;

bool import_QCamMonitorPanel();

class QCamMonitorPanel : public NSPanel, public QCamOutViewDelegate {
  NS_DECLARE_CLASS(QCamMonitorPanel, NSPanel)

public:
  ~QCamMonitorPanel() override;

  // Outlets (not retained).
  QCamOutTextureController* textureController() const { return mTextureController; }
  void setTextureController(QCamOutTextureController* controller) { mTextureController = controller; }
  NSUIFullScreenWindow* mixWindow() const { return mMixWindow; }
  void setMixWindow(NSUIFullScreenWindow* window) { mMixWindow = window; }
  QCamOutView* mixMonitorView() const { return mMixMonitorView; }
  void setMixMonitorView(QCamOutView* view) { mMixMonitorView = view; }
  QCamOutView* mixWindowView() const { return mMixWindowView; }
  void setMixWindowView(QCamOutView* view) { mMixWindowView = view; }
  NSMatrix* mixWindowConstraintMatrix() const { return _mixWindowConstraint; }
  void setMixWindowConstraintMatrix(NSMatrix* matrix) { _mixWindowConstraint = matrix; }

  QCamOutputBase* camOutput() const { return _camOutput; }
  virtual void setCamOutput(QCamOutputBase* output);
  // Uploads the output's read buffer into the texture now.
  void updateCamOutput();
  // Uploads the output's frame unless the texture holds it already.
  void updateCamOutputIfNew();
  virtual void mixUpdated();
  // Whether a view is seen on a screen: in a window the display shows, and not hidden.
  static BOOL isViewSeen(NSView* view);
  // Draws the seen views whose picture changed; `all`: every seen view (their picture settings changed).
  void renderSeenViews(BOOL all);
  // A window of the panel's views was seen again or hidden.
  void monitorWindowOcclusionChanged(NSNotification* notification);

  // The selected constraint cell's tag (1 without the matrix).
  int constrainVideo() const;
  void setConstrainVideo(int tag);
  void mixWindowConstraintChanged(id sender);
  void updateClearDrawableStateInGLViews(BOOL clear);

  void mixWindowOpen(id sender);
  void mixWindowClose(id sender);
  void mixWindowToggle(id sender);
  void mixWindowToggleFullscreen(id sender);
  void mixWindowButton(id sender);
  void camDoubleClick_event(NSView* view, NSEvent* event) override;
  void windowWillClose(NSNotification* notification);
  void orderFront(id sender);

  virtual void awakeFromNib();
  virtual void applicationWillTerminate(NSNotification* notification);
  // The panel's settings into the user defaults (also as they change, so that a crash keeps them).
  virtual void savePreferences();
  virtual void applicationDidFinishLaunching(NSNotification* notification) {}

protected:
  // The stored constraint tag (default 1), selected and passed to the views.
  void restoreConstraint();
  void storeConstraint();

private:
  QCamOutTextureController* mTextureController = nullptr;
  NSUIFullScreenWindow* mMixWindow = nullptr;
  QCamOutView* mMixMonitorView = nullptr;
  QCamOutView* mMixWindowView = nullptr;
  NSMatrix* _mixWindowConstraint = nullptr;
  QCamOutputBase* _camOutput = nullptr;  // not owned
  static constexpr uint64_t kNoFrame = ~uint64_t(0);
  uint64_t mTextureFrame = kNoFrame;                      // the output's commit count the texture holds
  uint64_t mViewFrame[2] = {kNoFrame, kNoFrame};          // and the monitor's and the window's views show
};
