/*
 * Implements AppKit's rectangle functions as Core Graphics calls on the current context, which
 * they get from CurrentPort. The fills that need their own blend mode or colour set it between a
 * save and a restore of the graphics state, so the caller's settings survive. NSRectFill and
 * NSFrameRect are the general functions with a fixed operation or width.
 */
#include "NSGraphics.h"

#include "NSGraphicsContext.h"

NSString* const NSDeviceRGBColorSpace = NSString::constant("NSDeviceRGBColorSpace");
NSString* const NSCalibratedRGBColorSpace = NSString::constant("NSCalibratedRGBColorSpace");
NSString* const NSDeviceWhiteColorSpace = NSString::constant("NSDeviceWhiteColorSpace");
NSString* const NSCalibratedWhiteColorSpace = NSString::constant("NSCalibratedWhiteColorSpace");

CGBlendMode NSBlendModeForCompositingOperation(NSCompositingOperation operation) {
  switch (operation) {
    case NSCompositingOperationClear: return kCGBlendModeClear;
    case NSCompositingOperationCopy: return kCGBlendModeCopy;
    case NSCompositingOperationSourceIn: return kCGBlendModeSourceIn;
    case NSCompositingOperationSourceOut: return kCGBlendModeSourceOut;
    case NSCompositingOperationSourceAtop: return kCGBlendModeSourceAtop;
    case NSCompositingOperationDestinationOver: return kCGBlendModeDestinationOver;
    case NSCompositingOperationDestinationIn: return kCGBlendModeDestinationIn;
    case NSCompositingOperationDestinationOut: return kCGBlendModeDestinationOut;
    case NSCompositingOperationDestinationAtop: return kCGBlendModeDestinationAtop;
    case NSCompositingOperationXOR: return kCGBlendModeXOR;
    case NSCompositingOperationPlusDarker: return kCGBlendModePlusDarker;
    case NSCompositingOperationPlusLighter: return kCGBlendModePlusLighter;
    // Covers source-over, highlight and values outside the list.
    default: return kCGBlendModeNormal;
  }
}

namespace {

CGContextRef CurrentPort() {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  return context ? context->CGContext() : nullptr;
}

}  // namespace

void NSRectFill(NSRect rect) { NSRectFillUsingOperation(rect, NSCompositingOperationSourceOver); }

void NSRectFillUsingOperation(NSRect rect, NSCompositingOperation operation) {
  CGContextRef c = CurrentPort();
  if (!c) return;
  CGContextSaveGState(c);
  // The fill colour is left as the caller set it; just the blend mode changes, until the restore
  // below.
  CGContextSetBlendMode(c, NSBlendModeForCompositingOperation(operation));
  CGContextFillRect(c, rect);
  CGContextRestoreGState(c);
}

void NSFrameRect(NSRect rect) { NSFrameRectWithWidth(rect, 1.0); }

void NSFrameRectWithWidth(NSRect rect, CGFloat width) {
  CGContextRef c = CurrentPort();
  if (!c || NSIsEmptyRect(rect)) return;
  // Limits the width to half the shorter side so that opposite edges can't overlap: a 10 by 4
  // rectangle with width 3 gets 2.
  const CGFloat w = std::min(width, std::min(rect.size.width, rect.size.height) / 2);
  // Two strips run the full width and the side strips fit between them, so no corner is painted
  // twice, which would show with a translucent colour. For 20 by 10 and width 1 the side strips
  // are 8 high.
  const CGRect edges[4] = {
      CGRectMake(NSMinX(rect), NSMinY(rect), NSWidth(rect), w),
      CGRectMake(NSMinX(rect), NSMaxY(rect) - w, NSWidth(rect), w),
      CGRectMake(NSMinX(rect), NSMinY(rect) + w, w, NSHeight(rect) - 2 * w),
      CGRectMake(NSMaxX(rect) - w, NSMinY(rect) + w, w, NSHeight(rect) - 2 * w),
  };
  CGContextFillRects(c, edges, 4);
}

void NSEraseRect(NSRect rect) {
  CGContextRef c = CurrentPort();
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  // Copy is set explicitly since the context may have another blend mode at this point; the white
  // then replaces what was there.
  CGContextSetBlendMode(c, kCGBlendModeCopy);
  CGContextFillRect(c, rect);
  CGContextRestoreGState(c);
}

// Has no save and restore, because the clip must still hold after the return. It intersects with
// the current clip, so the caller widens it again by restoring a state saved earlier.
void NSRectClip(NSRect rect) {
  if (CGContextRef c = CurrentPort()) CGContextClipToRect(c, rect);
}

void NSBeep() {}
