/*
 * Gives windows and panels their dark look. Both classes apply it when they are initialised and
 * again touch the content view in awakeFromNib, once the nib's own view is in place. The look
 * itself is set by two shared helpers, one for window attributes and one for gradient colours. The
 * static setters take any NSWindow, so a window of another class can wear the look as well.
 */
#include "LumivexWindow.h"

#include <CocoaX/CocoaQuartzUI/NUCIButtonImage.h>
#include <CocoaX/UICocoaControls/NSUICrossFaderSlider.h>
#include <CocoaX/UICocoaControls/NSUISliderBase.h>
#include <CocoaX/UICocoaViews/NSUIColorContentView.h>
#include <CocoaX/UICocoaViews/NSUIViewHolder.h>
#include <CocoaX/UICocoaViews/NSUIViewNibbler.h>
#include <CocoaX/UICocoaViews/NSUIViewPlaceholder.h>
#include <CoreX/CoreMachDebugLog.h>

// The kit's views and controls the application's nibs place in these windows.
bool import_LumivexWindow() {
  return import_NSUIColorContentView() && import_NSUIViewHolder() && import_NSUIViewPlaceholder() &&
         import_NSUIViewNibbler() && import_NSUISliderBase() && import_NSUICrossFaderSliderView() &&
         import_NU70sHardwareButtons();
}

NS_DEFINE_CLASS(LumivexWindow, c) { c.method("awakeFromNib", &LumivexWindow::awakeFromNib); }
NS_DEFINE_CLASS(LumivexPanel, c) { c.method("awakeFromNib", &LumivexPanel::awakeFromNib); }

namespace {

// The kit's gradient view, when this program has it: its colours are set by message.
void SetGradient(NSWindow* window, NSColor* start, NSColor* end) {
  NSView* content = window->contentView();
  Class gradient = NSClassFromString("NSUIGradientView"_ns);
  if (!content || !gradient || !content->isKindOfClass(gradient)) return;
  content->performSelector_withObject("setStartColor:"_sel, start);
  content->performSelector_withObject("setEndColor:"_sel, end);
}

void SetLook(NSWindow* window, NSColor* background) {
  window->setBackgroundColor(background);
  window->setAlphaValue(0.99999);
  // A window must not be opaque for a background with alpha below 1, such as the panel's 0.995, to
  // let anything through.
  window->setOpaque(NO);
  window->setHasShadow(YES);
  window->setMovableByWindowBackground(YES);
}

}  // namespace

id LumivexWindow::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                              NSBackingStoreType backing, BOOL defer) {
  VERIFY(import_LumivexWindow());
  if (!NSWindow::initWithContentRect_styleMask_backing_defer(contentRect, style, backing, defer)) return nil;
  setWindowProperties(this);
  return this;
}

// Runs from white 0.25 to 0.1. Only the gradient is set here, because the other attributes were
// applied at initialisation.
void LumivexWindow::awakeFromNib() { SetGradient(this, windowBackgroundColorTwo(), windowBackgroundColor()); }

void LumivexWindow::setWindowProperties(NSWindow* window) {
  if (window) SetLook(window, windowBackgroundColor());
}

NSColor* LumivexWindow::windowBackgroundColor() { return NSColor::colorWithCalibratedWhite_alpha(0.1, 1.0); }
NSColor* LumivexWindow::windowBackgroundColorTwo() { return NSColor::colorWithCalibratedWhite_alpha(0.25, 1.0); }

id LumivexPanel::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                             NSBackingStoreType backing, BOOL defer) {
  if (!NSPanel::initWithContentRect_styleMask_backing_defer(contentRect, style, backing, defer)) return nil;
  setPanelProperties(this);
  return this;
}

// Repeats the whole look; the gradient part can only reach the nib's content view from here on.
void LumivexPanel::awakeFromNib() { setPanelProperties(this); }

void LumivexPanel::setPanelProperties(NSWindow* panel) {
  if (!panel) return;
  SetLook(panel, panelBackgroundColor());
  // The gradient starts at the system's mid grey and ends in the panel's own background colour.
  SetGradient(panel, NSColor::grayColor(), panelBackgroundColor());
}

NSColor* LumivexPanel::panelBackgroundColor() { return NSColor::colorWithCalibratedWhite_alpha(0.15, 0.995); }
