// NUCISquishyButton: a button that squashes its own picture while pressed. Mouse down captures its look
// as a Core Image image and shows it through a bump distortion centred under the pointer (kept within
// the middle tenth of the button); the release decides on a click and on the action. It tracks the
// mouse with the kit's capture loop instead of the platform button's tracking.
#pragma once

#include <CocoaX/UICocoaMouseKeys/protocol_MouseCapture.h>

#include <AppKit/AppKit.h>
#include <CoreImage/CoreImage.h>

bool import_NUCISquishyButton();

class NUCISquishyButton : public NSButton {
  NS_DECLARE_CLASS(NUCISquishyButton, NSButton)

public:
  ~NUCISquishyButton() override;
  // From a nib: the behaviour on, amount 1.0, the press filter made at once. Made in code: all off.
  id initWithCoder(NSCoder* coder) override;

  CIImage* buttonDownImage() const { return _buttonDownImage; }
  void setButtonDownImage(CIImage* image);
  CIFilter* buttonDownFilter() const { return _buttonDownFilter; }
  void setButtonDownFilter(CIFilter* filter);
  float squishyAmountNormal() const { return _squishyAmountNormal; }
  // Also updates the press filter's radius.
  void setSquishyAmountNormal(float amount);
  BOOL squishyEnabled() const { return _squishyEnabled; }
  void setSquishyEnabled(BOOL enabled) { _squishyEnabled = enabled; }

  virtual NSString* buttonDownFilterName() const { return "CIBumpDistortion"_ns; }
  void createButtonDownFilter();
  void setButtonDownFilterInputValues(CIFilter* filter);
  void updateButtonDownFilterRadiusValue(CIFilter* filter);
  void setButtonDownFilterInputCenterPointNormalCoordinates(NSPoint point);
  void setButtonDownFilterInputCenterPointViewCoordinates(NSPoint point);
  void setButtonDownFilterInputCenterPointFilterCoordinates(NSPoint point);
  void setButtonDownFilterInputImage();
  NSSize boundsSizePixels() const;
  NSPoint scaleForRetinaDisplay(NSPoint point) const;

  void mouseDown(NSEvent* event) override;
  // Kept for the capture loop when the release comes before the loop has started.
  void mouseUp(NSEvent* event) override;
  BOOL acceptsFirstMouse(NSEvent* event) override;
  void mouseCaptureEventLoop(NSEvent* event);
  void mouseCaptureBegin(NSObjectMouseCapture* record);
  void mouseCaptureMove(NSObjectMouseCapture* record);
  void mouseCaptureEnd(NSObjectMouseCapture* record);
  void beginMouseDownBehaviourWithImage_event(CIImage* image, NSEvent* event);
  void updateMouseDownBehaviourWithEvent(NSEvent* event);
  // A click is queued when the release asks for one; the action is queued only when no click is, since
  // a performed click sends the action itself.
  void endMouseDownBehaviourWithPoint(NSPoint point);

  virtual BOOL shouldMouseUpPerformClick(NSPoint point);
  BOOL squishyShouldMouseUpPerformClick(NSPoint point);
  virtual BOOL shouldMouseUpSendTargetAction(NSPoint point) { return YES; }
  void performClick(id sender);
  void performTargetAction(id sender);

  // Flipped, as the platform's buttons are: the captured and face images are flipped to match.
  BOOL isFlipped() const override { return YES; }
  void drawRect(NSRect rect) override;
  void drawSquishyImageInRect(NSRect rect);
  void drawCIImage_inRect(CIImage* image, NSRect rect);
  CIImage* currentViewImage();
  virtual CIImage* transformedCurrentViewImage();
  CIImage* buttonDownFilterOutputImage();
  BOOL isMouseDownCaptured() const { return _buttonDownImage != nil; }

protected:
  // The platform button drawing (the cell's image or alternate image).
  void drawButtonFace(NSRect rect) { NSButton::drawRect(rect); }

private:
  BOOL mCapturePending = NO;           // a press whose capture loop has not started yet
  NSEvent* mEarlyRelease = nullptr;    // its release, retained
  CIImage* _buttonDownImage = nullptr;
  CIFilter* _buttonDownFilter = nullptr;
  float _squishyAmountNormal = 0;
  BOOL _squishyEnabled = NO;
};

// A Core Image image flipped vertically within its extent (1, 0, 0, -1, 0, height); nil for nil.
CIImage* NUCIFlippedImage(CIImage* image);
