/*
 * Draws a picture as the whole look of a window. On waking from the nib a view looks up the
 * picture named by its window's title and holds it; each draw then clears the old pixels, paints
 * the picture and has the window's shadow worked out again. The window classes add dragging and
 * resizing through the NSWindow mouse category, which must be imported before the first
 * mouse-down.
 */
#include "PDFSkinView.h"

#include "NSUIMaskImageView.h"

#include <CocoaX/UICocoaMouseKeys/NSWindow_MouseMoveSize.h>
#include <CoreX/CoreMachDebugLog.h>

bool import_PDFSkinView() { return true; }

bool import_PDFSkinWindow() {
  if (import_PDFSkinView()) return true;
  VERIFY(import_PDFSkinView());
  return false;
}

namespace {
id InitViewSelector(PDFSkinView* view) { return view->initView(); }
// Registered for the about box alone, so a plain PDFSkinWindow does not get this behaviour from
// here.
void HideOnSingleClick(PDFSkinAboutBox* box) { box->orderOut(box); }
}  // namespace

NS_DEFINE_CLASS(PDFSkinView, c) {
  c.method("initView", &InitViewSelector);
  c.method("setResourceImage:", &PDFSkinView::setResourceImage);
  c.method("setResourceImageFromWindowTitle", &PDFSkinView::setResourceImageFromWindowTitle);
}
NS_DEFINE_CLASS(PDFSkinViewScaled, c) {}
NS_DEFINE_CLASS(PDFSkinAboutBoxView, c) { c.method("acceptsFirstMouse:", &PDFSkinAboutBoxView::acceptsFirstMouse); }
NS_DEFINE_CLASS(PDFSkinWindow, c) { c.method("canBecomeKeyWindow", &PDFSkinWindow::canBecomeKeyWindow); }
NS_DEFINE_CLASS(PDFSkinAboutBox, c) { c.method("windowMouseMoveSize_SingleClick", &HideOnSingleClick); }

PDFSkinView::~PDFSkinView() { clearSkin(); }

// The pointer is reset after the release, so repeated calls, as in initWithFrame followed by
// initView, release the picture once.
void PDFSkinView::clearSkin() {
  if (mPDFSkinImage) mPDFSkinImage->release();
  mPDFSkinImage = nil;
}

id PDFSkinView::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  clearSkin();
  return initView();
}

id PDFSkinView::initView() {
  clearSkin();
  return this;
}

// The old skin goes before the lookup, so a name that isn't found leaves the view empty. No redraw
// is requested; awakeFromNib does that for itself.
BOOL PDFSkinView::setResourceImage(NSString* name) {
  clearSkin();
  NSImage* image = NSImage::imageNamed(name);
  if (!image) return NO;
  mPDFSkinImage = image->retain();
  return YES;
}

// Leaving early for a missing or empty title keeps any skin already set.
BOOL PDFSkinView::setResourceImageFromWindowTitle() {
  NSWindow* window = this->window();
  if (!window || !window->title() || window->title()->length() == 0) return NO;
  return setResourceImage(window->title());
}

void PDFSkinView::awakeFromNib() {
  if (setResourceImageFromWindowTitle()) setNeedsDisplay(YES);
}

void PDFSkinView::drawRect(NSRect) {
  CGContextRef context = NSGraphicsContext::currentContext()->CGContext();
  // Source-over drawing blends with what is there, so without the clear the see-through parts
  // would keep old pixels and soft edges would darken with each redraw.
  CGContextClearRect(context, frame());
  if (mPDFSkinImage)
    mPDFSkinImage->drawAtPoint_fromRect_operation_fraction(NSZeroPoint, NSZeroRect, NSCompositingOperationSourceOver, 1.0);
  // The shadow follows the window's opaque pixels, so it is renewed after the drawing that changed
  // them.
  if (NSWindow* window = this->window()) window->invalidateShadow();
}

// The picture fills the bounds without keeping its proportions: a 100 by 100 skin in a 200 by 100
// view is drawn twice as wide. The empty source rectangle means the whole picture.
void PDFSkinViewScaled::drawRect(NSRect) {
  CGContextRef context = NSGraphicsContext::currentContext()->CGContext();
  CGContextClearRect(context, frame());
  if (mPDFSkinImage)
    mPDFSkinImage->drawInRect_fromRect_operation_fraction(bounds(), NSZeroRect, NSCompositingOperationSourceOver, 1.0);
  if (NSWindow* window = this->window()) window->invalidateShadow();
}

id PDFSkinWindow::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                              NSBackingStoreType backing, BOOL defer) {
  if (!NSAlphaWindowWithShadow::initWithContentRect_styleMask_backing_defer(contentRect, style, backing, defer)) return nil;
  // mouseDown relies on this category. A failed import is only reported, and the window is still
  // returned.
  if (!import_category_NSWindow_MouseMoveSize())
    _CoreMachDebugVerifyBody("-[PDFSkinWindow initWithContentRect:styleMask:backing:defer:]", __FILE__, __LINE__,
                             " code : import_category_NSWindow_MouseMoveSize()");
  return this;
}

// The category handles the whole click; the superclass's mouseDown is not called.
void PDFSkinWindow::mouseDown(NSEvent* event) {
  category_NSWindow_MouseMoveSize::windowMouseMoveSize_StandardBehaviour(this, event);
}
