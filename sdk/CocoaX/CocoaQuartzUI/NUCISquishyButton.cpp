/*
 * Turns one mouse press into a held picture that lasts until the release. mouseDown draws the view
 * into an image, gives it to the filter and queues the capture loop, whose callbacks then move the
 * filter's centre with the pointer. While _buttonDownImage is set the button counts as pressed,
 * and drawRect lays the filter's output over the normal face. The release queues a click or an
 * action and drops the image, so the next redraw shows the plain face again. Points pass from
 * normalized to view to pixel coordinates before they reach the filter.
 */
#include "NUCISquishyButton.h"

#include <CocoaX/UICocoaMouseKeys/NSView_NormalizedMouse.h>
#include <Foundation/NSPropertySetters.h>

#include <algorithm>

bool import_NUCISquishyButton() { return import_NSView_NormalizedMouse(); }

// The loop, the click and the action are queued by selector name further down, so those names must
// stay the same here and there.
NS_DEFINE_CLASS(NUCISquishyButton, c) {
  c.method("mouseCaptureEventLoop:", &NUCISquishyButton::mouseCaptureEventLoop);
  c.method("mouseCaptureBegin:", &NUCISquishyButton::mouseCaptureBegin);
  c.method("mouseCaptureMove:", &NUCISquishyButton::mouseCaptureMove);
  c.method("mouseCaptureEnd:", &NUCISquishyButton::mouseCaptureEnd);
  c.method("performClick:", &NUCISquishyButton::performClick);
  c.method("performTargetAction:", &NUCISquishyButton::performTargetAction);
  c.property("squishyEnabled", &NUCISquishyButton::squishyEnabled, &NUCISquishyButton::setSquishyEnabled);
}

// Maps y to height - y: in an image 40 high, a pixel row at 10 lands at 30. An extent that starts
// at 0 therefore stays where it was.
CIImage* NUCIFlippedImage(CIImage* image) {
  if (!image) return nil;
  return image->imageByApplyingTransform(CGAffineTransformMake(1, 0, 0, -1, 0, image->extent().size.height));
}

NUCISquishyButton::~NUCISquishyButton() {
  if (mEarlyRelease) mEarlyRelease->release();
  if (_buttonDownImage) _buttonDownImage->release();
  if (_buttonDownFilter) _buttonDownFilter->release();
}

id NUCISquishyButton::initWithCoder(NSCoder* coder) {
  if (!NSButton::initWithCoder(coder)) return nil;
  // The amount has to be set before the filter is made, because the radius is multiplied by it and
  // would come out as 0.
  _squishyEnabled = YES;
  _squishyAmountNormal = 1.0f;
  createButtonDownFilter();
  return this;
}

void NUCISquishyButton::setButtonDownImage(CIImage* image) {
  // Retaining before releasing keeps the object alive when the same image is set again.
  if (image) image->retain();
  if (_buttonDownImage) _buttonDownImage->release();
  _buttonDownImage = image;
}

void NUCISquishyButton::setButtonDownFilter(CIFilter* filter) {
  if (filter) filter->retain();
  if (_buttonDownFilter) _buttonDownFilter->release();
  _buttonDownFilter = filter;
}

void NUCISquishyButton::setSquishyAmountNormal(float amount) {
  _squishyAmountNormal = amount;
  updateButtonDownFilterRadiusValue(_buttonDownFilter);
}

// Does nothing when a filter is already held. If the filter can't be made, the button goes on
// without one: the output image is nil and only the face is drawn.
void NUCISquishyButton::createButtonDownFilter() {
  if (_buttonDownFilter) return;
  try {
    CIFilter* filter = CIFilter::filterWithName(buttonDownFilterName());
    setButtonDownFilter(filter);
    if (filter) setButtonDownFilterInputValues(filter);
  } catch (const NS::Exception&) {
  }
}

void NUCISquishyButton::setButtonDownFilterInputValues(CIFilter* filter) {
  if (!filter) return;
  // Defaults go first, since they would overwrite the values set below.
  filter->setDefaults();
  // With the bump distortion, a negative scale curves the picture inwards instead of outwards.
  filter->setValue_forKey(NSNumber::numberWithDouble(-0.25), kCIInputScaleKey);
  NSSize size = boundsSizePixels();
  filter->setValue_forKey(CIVector::vectorWithX_Y(size.width / 2, size.height / 2), kCIInputCenterKey);
  updateButtonDownFilterRadiusValue(filter);
}

// Averages the mean side and the shorter side, then takes 45% of that times the amount. For 100 x
// 40 pixels at amount 1: (70 + 40) / 2 = 55, and 55 * 0.45 = 24.75.
void NUCISquishyButton::updateButtonDownFilterRadiusValue(CIFilter* filter) {
  if (!filter) return;
  NSSize size = boundsSizePixels();
  float w = float(size.width), h = float(size.height);
  float radius = ((w + h) * 0.5f + std::min(w, h)) * 0.5f * 0.45f * _squishyAmountNormal;
  filter->setValue_forKey(NSNumber::numberWithDouble(double(radius)), kCIInputRadiusKey);
}

// Limits the centre so that the dent only leans towards the pointer: a pointer at 0.9 gives 0.55,
// one at 0.5 stays as it is.
void NUCISquishyButton::setButtonDownFilterInputCenterPointNormalCoordinates(NSPoint point) {
  point.x = std::clamp<CGFloat>(point.x, 0.45, 0.55);
  point.y = std::clamp<CGFloat>(point.y, 0.45, 0.55);
  setButtonDownFilterInputCenterPointViewCoordinates(NSView_NormalizedMouse::viewPointFromNormalizedPoint(this, point));
}

void NUCISquishyButton::setButtonDownFilterInputCenterPointViewCoordinates(NSPoint point) {
  setButtonDownFilterInputCenterPointFilterCoordinates(scaleForRetinaDisplay(point));
}

void NUCISquishyButton::setButtonDownFilterInputCenterPointFilterCoordinates(NSPoint point) {
  if (_buttonDownFilter) _buttonDownFilter->setValue_forKey(CIVector::vectorWithX_Y(point.x, point.y), kCIInputCenterKey);
}

void NUCISquishyButton::setButtonDownFilterInputImage() {
  if (_buttonDownFilter) _buttonDownFilter->setValue_forKey(_buttonDownImage, kCIInputImageKey);
}

namespace {
// Falls back to 1.0 while the view has no window or the window has no screen, so sizes in pixels
// then equal sizes in points.
CGFloat BackingScale(const NSView* view) {
  NSWindow* window = view->window();
  NSScreen* screen = window ? window->screen() : nil;
  return screen && screen->backingScaleFactor() > 0 ? screen->backingScaleFactor() : 1.0;
}
}  // namespace

NSSize NUCISquishyButton::boundsSizePixels() const {
  CGFloat scale = BackingScale(this);
  NSSize size = bounds().size;
  return NSMakeSize(size.width * scale, size.height * scale);
}

// The filter works on the captured picture's pixels: at scale 2 the view point (55, 20) becomes
// (110, 40).
NSPoint NUCISquishyButton::scaleForRetinaDisplay(NSPoint point) const {
  CGFloat scale = BackingScale(this);
  return NSMakePoint(point.x * scale, point.y * scale);
}

void NUCISquishyButton::mouseDown(NSEvent* event) {
  if (!_squishyEnabled) return;
  // The picture is taken before the new image is stored, because drawRect adds the squash as soon
  // as one is held.
  if (CIImage* image = transformedCurrentViewImage()) beginMouseDownBehaviourWithImage_event(image, event);
  // The loop starts once this event has been handled.
  mCapturePending = YES;
  performSelectorOnMainThread_withObject_waitUntilDone("mouseCaptureEventLoop:"_sel, event, NO);
}

void NUCISquishyButton::mouseUp(NSEvent* event) {
  // A release that comes before the loop has started (a quick click on a busy main thread) is the loop's:
  // left in the queue's past, the loop would wait for the next click's release and act for this one then.
  if (mCapturePending) NS::SetRetained(mEarlyRelease, event);
}

// Moves the centre to the click that activates the window, then lets that click through as a
// press.
BOOL NUCISquishyButton::acceptsFirstMouse(NSEvent* event) {
  updateMouseDownBehaviourWithEvent(event);
  return YES;
}

void NUCISquishyButton::mouseCaptureEventLoop(NSEvent* event) {
  mCapturePending = NO;
  // The local reference keeps the event alive after the field lets go of it. No loop is run in
  // this case, as the release it would wait for has already been taken from the queue.
  if (NS::Ref<NSEvent> release = mEarlyRelease) {
    NS::SetRetained(mEarlyRelease, static_cast<NSEvent*>(nullptr));
    updateMouseDownBehaviourWithEvent(release);
    endMouseDownBehaviourWithPoint(convertPoint_fromView(release->locationInWindow(), nil));
    setNeedsDisplay(YES);
    return;
  }
  NSObjectMouseCapture record(event);
  NSObject_protocol_MouseCapture::protocol_MouseCaptureEventLoop(this, &record);
  // The image is gone once the press has ended, so this redraw brings back the plain face.
  setNeedsDisplay(YES);
}

void NUCISquishyButton::mouseCaptureBegin(NSObjectMouseCapture* record) { updateMouseDownBehaviourWithEvent(record->event); }
void NUCISquishyButton::mouseCaptureMove(NSObjectMouseCapture* record) { updateMouseDownBehaviourWithEvent(record->event); }
void NUCISquishyButton::mouseCaptureEnd(NSObjectMouseCapture* record) {
  updateMouseDownBehaviourWithEvent(record->event);
  endMouseDownBehaviourWithPoint(record->currentPoint);
}

void NUCISquishyButton::beginMouseDownBehaviourWithImage_event(CIImage* image, NSEvent* event) {
  setButtonDownImage(image);
  if (_buttonDownFilter) _buttonDownFilter->setValue_forKey(image, kCIInputImageKey);
  updateMouseDownBehaviourWithEvent(event);
}

void NUCISquishyButton::updateMouseDownBehaviourWithEvent(NSEvent* event) {
  if (!event) return;
  setButtonDownFilterInputCenterPointNormalCoordinates(NSView_NormalizedMouse::normalizedPointFromEvent(this, event));
  setNeedsDisplay(YES);
}

// Both sends are queued, not run here, so the image is already dropped when the click or the
// action runs. Without a held image there is no press to end and nothing is sent.
void NUCISquishyButton::endMouseDownBehaviourWithPoint(NSPoint point) {
  if (!_buttonDownImage) return;
  // A performed click sends the action itself: the separate send is for releases that do not click.
  if (shouldMouseUpPerformClick(point))
    performSelectorOnMainThread_withObject_waitUntilDone("performClick:"_sel, this, NO);
  else if (shouldMouseUpSendTargetAction(point))
    performSelectorOnMainThread_withObject_waitUntilDone("performTargetAction:"_sel, this, NO);
  setButtonDownImage(nil);
}

// Tests x alone, edges included: 0 and 1 click, while 1.2 does not and leaves the release to the
// separate action send.
BOOL NUCISquishyButton::squishyShouldMouseUpPerformClick(NSPoint point) {
  CGFloat x = NSView_NormalizedMouse::normalizedPointFromViewPoint(this, point).x;
  return x >= 0 && x <= 1;
}

BOOL NUCISquishyButton::shouldMouseUpPerformClick(NSPoint point) { return squishyShouldMouseUpPerformClick(point); }

void NUCISquishyButton::performClick(id sender) { NSControl::performClick(sender); }

// Needs both a target and an action; with either one missing nothing is sent.
void NUCISquishyButton::performTargetAction(id sender) {
  if (target() && action()) sendAction_to(action(), target());
}

void NUCISquishyButton::drawRect(NSRect rect) {
  drawButtonFace(rect);
  // Drawn after the face so that it covers it, and over the full bounds, since fitting the picture
  // to a partial dirty rectangle would shrink it.
  drawSquishyImageInRect(bounds());
}

void NUCISquishyButton::drawSquishyImageInRect(NSRect rect) {
  if (_squishyEnabled && isMouseDownCaptured()) drawCIImage_inRect(buttonDownFilterOutputImage(), rect);
}

void NUCISquishyButton::drawCIImage_inRect(CIImage* image, NSRect rect) {
  if (!image) return;
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  CIContext* ci = context ? context->CIContext() : nil;
  // The image's whole extent is fitted to the rectangle, which brings pixels back to points: an
  // extent of 200 x 80 fills a 100 x 40 view.
  if (ci) ci->drawImage_inRect_fromRect(image, rect, image->extent());
}

CIImage* NUCISquishyButton::currentViewImage() {
  NSRect bounds = this->bounds();
  auto image = NS::Ref<NSImage>::Adopt(NSImage::alloc()->initWithSize(bounds.size));
  if (!image) return nil;
  NSBitmapImageRep* rep = nil;
  image->lockFocus();
  try {
    drawRect(bounds);
    // Has to be made while the focus is locked, because it reads from whatever is focused.
    rep = NSBitmapImageRep::alloc()->initWithFocusedViewRect(bounds);
  } catch (...) {
    // The focus lock must be undone on this way out too, or later drawing would still go to the
    // image.
    image->unlockFocus();
    throw;
  }
  image->unlockFocus();
  if (!rep) return nil;
  CIImage* made = CIImage::imageWithCGImage(rep->CGImage());
  rep->release();
  return made;
}

CIImage* NUCISquishyButton::transformedCurrentViewImage() { return NUCIFlippedImage(currentViewImage()); }

CIImage* NUCISquishyButton::buttonDownFilterOutputImage() {
  if (!_buttonDownImage) return nil;
  if (!_buttonDownFilter) return nil;
  // A filter set in the middle of a press has missed the image given at mouse down, so it gets the
  // held one here.
  if (!_buttonDownFilter->valueForKey(kCIInputImageKey)) setButtonDownFilterInputImage();
  return _buttonDownFilter->outputImage();
}
