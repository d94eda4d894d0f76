// NSUICamMenuController: the camera menu of a camera panel. After its anchor item it lists "No Camera" and
// the video inputs a camera grabber can see, marks the one in use, applies the user's choice to the grabber
// and keeps the menus of both cameras in step through a notification.
//
// An input is told apart by its device as well as its name: two cameras of one model have inputs of the
// same name, and each camera must be able to take either of them. Inputs of our own output devices are
// never listed, so that a camera is not fed the mix it is part of.
#pragma once

#include <CocoaX/UICocoaControls/NSUITargetActionView.h>
#include <CoreQ/QCameraGrabberBase.h>

bool import_NSUICamMenuController();

// Posted (object: the controller that changed its grabber) after a choice was applied.
extern NSString* const NSUICamMenuController_AvailableCamerasChangedNotification;

// The title of the item that stops the camera, and the input name while no camera is in use.
extern NSString* const kNSUICamMenuNoCameraTitle;  // "No Camera"

// The delegate (NSUICamMenuControllerDelegate) is any object; when it answers
// camMenuControllerDidSelectCameraDeviceName: it is sent the selected input's name, queued on the main thread.
class NSUICamMenuController : public NSUITargetActionView {
  NS_DECLARE_CLASS(NSUICamMenuController, NSUITargetActionView)

public:
  ~NSUICamMenuController() override;
  // No input name, the placeholder flag off; observes the change notification of every controller.
  id initTargetActionView() override;

  NSMenuItem* cameraMenuSeparator() const { return mCameraMenuSeparator.get(); }
  void setCameraMenuSeparator(NSMenuItem* item) { mCameraMenuSeparator = item; }
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }  // not retained
  QCameraGrabberBase* cachedCammeraGrabber() const { return mCachedCammeraGrabber; }
  void setCachedCammeraGrabber(QCameraGrabberBase* grabber) { mCachedCammeraGrabber = grabber; }
  BOOL removeCameraMenuSeparatorPlaceholder() const { return mRemoveCameraMenuSeparatorPlaceholder; }
  void setRemoveCameraMenuSeparatorPlaceholder(BOOL flag) { mRemoveCameraMenuSeparatorPlaceholder = flag; }

  // Rebuilds the items after the anchor for the grabber (and remembers it).
  void updateForCameraGrabber(QCameraGrabberBase* grabber);
  // Applies the selected input: opens, switches or stops the camera; rebuilds and tells the other menus.
  // NO when nothing was done (among others: the input is the one in use).
  BOOL changeCameraGrabberDevice(QCameraGrabberBase* grabber);
  BOOL useNextCameraGrabberDevice(QCameraGrabberBase* grabber);
  BOOL usePrevCameraGrabberDevice(QCameraGrabberBase* grabber);

  void cameraHardwareDeviceListChanged(NSNotification* notification);
  // An item of the menu was chosen: it becomes the selected input, then the controller's action is sent.
  void cameraSelectionChanged(id sender);
  // The selected input by name alone (any device that has an input of that name).
  void setCameraDeviceInputName(NSString* name);
  NSString* cameraDeviceInputName() const;
  // The device of the selected input; nil for "No Camera" or when only a name was given.
  NSString* cameraDeviceName() const { return mCameraDeviceName.get(); }

private:
  void selectInput(NSString* name, NSString* device);
  // The input of the grabber's list that is the selection; false when there is none.
  bool findSelectedInput(QCameraGrabberBase* grabber, QCameraGrabberBase::InputIterator& input, bool active);

  NS::Ref<NSMenuItem> mCameraMenuSeparator;  // outlet: the anchor
  id mDelegate = nullptr;
  NS::Ref<NSString> mCameraDeviceInputName;
  NS::Ref<NSString> mCameraDeviceName;
  QCameraGrabberBase* mCachedCammeraGrabber = nullptr;  // not owned
  BOOL mRemoveCameraMenuSeparatorPlaceholder = NO;
};
