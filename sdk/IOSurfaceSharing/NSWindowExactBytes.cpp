/*
 * Shows one image in a borderless window, one image pixel per unit, and reads window or view
 * pixels back as images. A write goes from writeImageData to the content view, which stores a
 * retained reference, redraws at once and leaves the flush to the window. Reads take either the
 * window list, by window id, or a bitmap taken from the focused view. The content view must exist
 * first, so the initialisers create it; without one, writes answer NO and view reads null. The
 * written image is shared state, read and replaced under the view's lock.
 */
#include "NSWindowExactBytes.h"

#include <IOSurfaceSharing/CGImageDataWrapper.h>

#include <CoreX/UCoreCGWindowList.h>

NS_DEFINE_CLASS(NSViewExactBytes, c) {}

NS_DEFINE_CLASS(NSWindowExactBytes, c) {
  c.property("abstractWindowName", &NSWindowExactBytes::abstractWindowName,
             &NSWindowExactBytes::setAbstractWindowName);
  // Key-value observing finds this method by its name, the fixed prefix plus the capitalised
  // property name, so renaming the property means renaming both strings. It ties
  // abstractWindowName to title, which is where the accessors keep the value.
  c.classMethod("keyPathsForValuesAffectingAbstractWindowName",
                &NSWindowExactBytes::keyPathsForValuesAffectingAbstractWindowName);
}

bool import_NSWindowExactBytes() {
  return NSViewExactBytes::class_() != nullptr && NSWindowExactBytes::class_() != nullptr && import_CGImageDataWrapper();
}

// ---- NSViewExactBytes

NSViewExactBytes::~NSViewExactBytes() {
  if (mImageDataWritten) CGImageRelease(mImageDataWritten);
  if (mBitmapDataRead) mBitmapDataRead->release();
}

// Hands out a borrowed reference: the lock covers reading the pointer, not later use of the image.
// A caller that needs the image to outlive a concurrent set uses imageDataWrittenCopy.
CGImageRef NSViewExactBytes::imageDataWritten() const {
  NS::Synchronized lock(this);
  return mImageDataWritten;
}

CGImageRef NSViewExactBytes::imageDataWrittenCopy() const {
  NS::Synchronized lock(this);
  // The retain happens while the lock is held, so the setter cannot release the image between the
  // read and the retain. Null passes through.
  return CGImageRetain(mImageDataWritten);
}

void NSViewExactBytes::setImageDataWritten(CGImageRef image) {
  {
    // The inner block drops the lock before the redraw, which takes it again to read the image and
    // its size.
    NS::Synchronized lock(this);
    // Setting the same image again leaves the reference count alone but still redraws. Null is
    // accepted and empties the view.
    if (image != mImageDataWritten) {
      CGImageRetain(image);
      CGImageRelease(mImageDataWritten);
      mImageDataWritten = image;
    }
  }
  imageDataWrittenChanged();
}

void NSViewExactBytes::imageDataWrittenChanged() {
  setNeedsDisplay(YES);
  // Marking alone would leave drawing to a later pass of the run loop; display draws now, so
  // writeImageData can flush right after the setter returns.
  display();
}

void NSViewExactBytes::drawRect(NSRect dirtyRect) {
  drawRect_imageDataRect_clearRect(dirtyRect, imageDataWrittenMaximumRect(), NO);
}

void NSViewExactBytes::drawRect_imageDataRect_clearRect(NSRect, CGRect imageRect, BOOL clear) {
  NSGraphicsContext* current = NSGraphicsContext::currentContext();
  CGContextRef context = current ? current->CGContext() : nullptr;
  // Without a current graphics context there is nothing to draw into, and no state has been saved
  // yet that would need restoring.
  if (!context) return;
  CGContextSaveGState(context);
  if (clear) CGContextClearRect(context, boundsCG());
  // An own reference keeps the image alive through the drawing even if another thread sets a new
  // one meanwhile.
  CGImageRef image = imageDataWrittenCopy();
  if (image) {
    CGContextSetAlpha(context, 1);
    // Copy mode replaces the destination pixels, alpha included, instead of blending with what was
    // there. With interpolation off as well, neighbouring pixels are not mixed, which the exact
    // transfer depends on.
    CGContextSetBlendMode(context, kCGBlendModeCopy);
    CGContextSetInterpolationQuality(context, kCGInterpolationNone);
    CGContextDrawImage(context, imageRect, image);
    CGImageRelease(image);
  } else {
    // With no image the old pixels are wiped, so a view set to null does not go on showing the
    // previous image.
    CGContextClearRect(context, boundsCG());
  }
  CGContextRestoreGState(context);
}

// The rectangle follows the image, not the view: a 640 by 480 image gives (0, 0, 640, 480) even in
// a larger view, so it is drawn unscaled. The bounds serve when there is no image.
CGRect NSViewExactBytes::imageDataWrittenMaximumRect() const {
  NS::Synchronized lock(this);
  if (mImageDataWritten)
    return CGRectMake(0, 0, CGFloat(CGImageGetWidth(mImageDataWritten)), CGFloat(CGImageGetHeight(mImageDataWritten)));
  return boundsCG();
}

CGRect NSViewExactBytes::boundsCG() const {
  const NSRect b = bounds();
  return CGRectMake(b.origin.x, b.origin.y, b.size.width, b.size.height);
}

CGImageRef NSViewExactBytes::imageDataRead() {
  // initWithFocusedViewRect reads from the view that has focus, so the focus must be locked before
  // it and unlocked after it.
  lockFocus();
  NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithFocusedViewRect(bounds());
  // The previous bitmap goes when a new one is taken. The image returned here belongs to the
  // bitmap, so a caller that keeps it past the next read must retain it.
  if (mBitmapDataRead) mBitmapDataRead->release();
  mBitmapDataRead = rep;
  unlockFocus();
  return lastImageDataRead();
}

CGImageRef NSViewExactBytes::lastImageDataRead() const { return mBitmapDataRead ? mBitmapDataRead->CGImage() : nullptr; }

// ---- NSWindowExactBytes

NSWindowExactBytes::~NSWindowExactBytes() = default;

NSRect NSWindowExactBytes::calculatedContentRectFromRawDataSizeBytes(uint32_t rawDataSizeBytes) {
  const CGImageDataWrapper::Geometry geometry = CGImageDataWrapper::GetImageSizeForBytes(rawDataSizeBytes);
  return NSMakeRect(0, 0, geometry.width, geometry.height);
}

NSWindowExactBytes* NSWindowExactBytes::initWithRawDataSizeBytes(uint32_t rawDataSizeBytes) {
  if (!initWithContentRect(calculatedContentRectFromRawDataSizeBytes(rawDataSizeBytes))) return nil;
  // Set only on this path; a window made directly with initWithContentRect reports 0.
  mRawDataSizeBytes = rawDataSizeBytes;
  return this;
}

NSWindowExactBytes* NSWindowExactBytes::initWithContentRect(NSRect contentRect) {
  if (!initWithContentRect_styleMask_backing_defer(contentRect, NSWindowStyleMaskBorderless, NSBackingStoreBuffered,
                                                   NO))
    return nil;
  createContentViewWithContentRect(contentRect);
  return this;
}

Class NSWindowExactBytes::defaultViewDataClass() { return NSViewExactBytes::class_(); }

void NSWindowExactBytes::createContentViewWithContentRect(NSRect contentRect) {
  auto* view = dynamic_cast<NSView*>(defaultViewDataClass()->alloc());
  // Only the size is taken over: contentRect places the window on the screen, while the view's
  // frame starts at the window's own origin. A rectangle at (100, 200) still gives a view at (0,
  // 0).
  if (view && view->initWithFrame(NSMakeRect(0, 0, contentRect.size.width, contentRect.size.height))) {
    setContentView(view);
    // The window retains its content view, so this gives up the reference that came from alloc.
    view->release();
  }
  // Read-only sharing lets other processes read the window's contents through the window server
  // but not change them.
  setSharingType(NSWindowSharingReadOnly);
}

NSSet* NSWindowExactBytes::keyPathsForValuesAffectingAbstractWindowName() { return NSSet::setWithObject("title"_ns); }

BOOL NSWindowExactBytes::writeImageData(CGImageRef image) {
  NSViewExactBytes* view = viewExactBytes();
  if (!view) return NO;
  view->setImageDataWritten(image);
  flushWindow();
  // Answers whether an image is held now, so writing null redraws the view empty and returns NO.
  return view->imageDataWritten() != nullptr;
}

CGImageRef NSWindowExactBytes::copyWindowGlobalImage() const { return createWindowImageWithWindowID(quartzWindowID()); }
CGImageRef NSWindowExactBytes::copyWindowImage() const { return createWindowImageWithWindowID(quartzWindowID()); }

CGImageRef NSWindowExactBytes::copyWindowViewImage() {
  NSViewExactBytes* view = viewExactBytes();
  // The bitmap keeps its own reference; the extra retain gives the caller one to release, as with
  // the other copy functions.
  return view ? CGImageRetain(view->imageDataRead()) : nullptr;
}

CGImageRef CGWindowCreateImageWithWindowID(CGWindowID windowID) {
  // The array stores the window id itself, widened to pointer size, not a pointer to it. That is
  // why it is created with null callbacks: retaining or releasing such an element would treat the
  // number as an object.
  const void* ids[] = {reinterpret_cast<const void*>(uintptr_t(windowID))};
  CFArrayRef array = CFArrayCreate(nullptr, ids, 1, nullptr);
  CGImageRef image = CGWindowListCreateImageFromArray(CGRectNull, array, kCGWindowImageShouldBeOpaque);
  CFRelease(array);
  return image;
}

CGImageRef NSWindowExactBytes::createWindowImageWithWindowID(CGWindowID windowID) {
  return CGWindowCreateImageWithWindowID(windowID);
}

CGImageRef NSWindowExactBytes::createWindowImageWithWindowIDGrabberWindow(CGWindowID windowID) {
  return CGWindowCreateImageWithWindowID(windowID);
}

CGImageRef NSWindowExactBytes::createWindowImageWithWindowIDSimple(CGWindowID windowID) {
  // Names the window by option instead of an array, and with default image options, so unlike the
  // two functions above it does not ask for an opaque image.
  return CGWindowListCreateImage(CGRectNull, kCGWindowListOptionIncludingWindow, windowID, kCGWindowImageDefault);
}

CGWindowID NSWindowExactBytes::findGlobalWindowWithName_windowOwnerName(NSString* name, NSString* ownerName,
                                                                        pid_t ownerPID) {
  if (!name) return 0;
  CFStringRef wanted = name->CFString();
  CFStringRef owner = ownerName ? ownerName->CFString() : nullptr;
  CGWindowID found = 0;
  UCoreCGWindowList_EnumWindowsWithOptions(kCGWindowListOptionAll, [&](CFIndex, CFDictionaryRef window) {
    // The list covers all windows, and those on the screen are passed over, since the transport's
    // window is never shown.
    if (UCoreCGWindowInfo_GetIsOnscreen(window)) return true;
    if (!UCoreCGWindowInfo_HasWindowName(window, wanted)) return true;
    if (owner && !UCoreCGWindowInfo_HasWindowOwnerName(window, owner)) return true;
    if (ownerPID && UCoreCGWindowInfo_GetWindowOwnerPID(window) != ownerPID) return true;
    found = CGWindowID(UCoreCGWindowInfo_GetWindowID(window));
    // The search goes on after a match, so a later one overwrites it: matches with ids 41 and then
    // 57 give 57.
    return true;
  });
  return found;
}

CGWindowID NSWindowExactBytes::findGlobalWindowWithName(NSString* name, pid_t ownerPID) {
  return findGlobalWindowWithName_windowOwnerName(name, nil, ownerPID);
}
