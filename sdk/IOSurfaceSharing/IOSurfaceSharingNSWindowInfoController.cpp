/*
 * Shows a captured window image, and the packet hidden in its pixels, to a panel bound by
 * key-value observing. setWindowImage stores the image, and updateKeyValueBindings later decodes
 * the packet, builds a displayable NSImage and announces the info keys. In live mode each new
 * image triggers that refresh; otherwise a one-second timer does, so a given refresh has one
 * source. The retained image, names and timer are swapped under a lock on the controller, and that
 * lock must be re-entrant, because a refresh holds it while calling setImage.
 */
#include "IOSurfaceSharingNSWindowInfoController.h"

#include <AppKit/NSButton.h>
#include <AppKit/NSImageView.h>
#include <AppKit/NSTextField.h>
#include <CocoaX/CocoaFoundation/NSObject_MultipleKVO.h>

NS_DEFINE_CLASS(IOSurfaceSharingNSWindowInfoController, c) {
  using C = IOSurfaceSharingNSWindowInfoController;
  c.property("windowID", &C::windowID, &C::setWindowID);
  c.property("liveUpdates", &C::liveUpdates, &C::setLiveUpdates);
  c.property("image", &C::image, &C::setImage);
  // Bindings get the NSString forms of the two names, while C++ callers use the CFStringRef
  // accessors of the same fields.
  c.property("globalWindowName", &C::globalWindowNameString);
  c.property("globalWindowOwnerName", &C::globalWindowOwnerNameString);
  // Two keys share one getter; windowInfoKeys lists sizeofMessagePacket, so that is the one a
  // refresh announces.
  c.property("sizeofMessagePacket", &C::messageSizeof);
  c.property("messageSizeof", &C::messageSizeof);
  c.property("messageSequenceNumber", &C::messageSequenceNumber);
  c.property("messageSurfaceID", &C::messageSurfaceID);
  c.property("messageChecksumVerify", &C::messageChecksumVerify);
  c.property("messageChecksumHexValue", &C::messageChecksumHexValue);
  c.property("windowDescription", &C::windowDescription);
  c.property("imageRefHexValue", &C::imageRefHexValue);
  c.property("imageSizePixels", &C::imageSizePixels);
  // Key-value observing finds this method by its name, built from the key "windowDescription", so
  // renaming the key means renaming the method too.
  c.classMethod("keyPathsForValuesAffectingWindowDescription", &C::keyPathsForValuesAffectingWindowDescription);
  c.method("lazyUpdateTimer:", &C::lazyUpdateTimer_);
  c.method("awakeFromNib", &C::awakeFromNib);
}

NS_DEFINE_CLASS(IOSurfaceSharingNSWindowViewNibbler, c) {}

bool import_IOSurfaceSharingNSWindowInfoController() {
  return IOSurfaceSharingNSWindowInfoController::class_() != nullptr && import_IOSurfaceMessagePacket() &&
         import_NSObject_MultipleKVO();
}

bool import_IOSurfaceSharingNSWindowViewNibbler() {
  // The panel's nib names these classes only by name.
  return import_NSUIViewNibbler() && import_IOSurfaceSharingNSWindowInfoController() && NSImageView::class_() &&
         NSTextField::class_() && NSButton::class_() &&
         IOSurfaceSharingNSWindowViewNibbler::class_() != nullptr;
}

namespace {
// A null name still yields a string object, so the bound fields and the format in
// windowDescription are not handed nil.
NSString* TextOf(CFStringRef string) { return string ? NSString::fromCFString(string) : ""_ns; }
}  // namespace

NSSet* IOSurfaceSharingNSWindowInfoController::windowInfoKeys() {
  // The set is built once and retained for the life of the process; without the retain the static
  // pointer would outlive the autoreleased set.
  static NSSet* keys = NSSet::setWithObjects({"globalWindowName"_ns, "globalWindowOwnerName"_ns, "windowID"_ns,
                                              "imageRefHexValue"_ns, "imageSizePixels"_ns, "messageChecksumVerify"_ns,
                                              "messageChecksumHexValue"_ns, "sizeofMessagePacket"_ns,
                                              "messageSequenceNumber"_ns, "messageSurfaceID"_ns})
                           ->retain();
  return keys;
}

IOSurfaceSharingNSWindowInfoController::~IOSurfaceSharingNSWindowInfoController() {
  setGlobalWindowName(nullptr);
  setGlobalWindowOwnerName(nullptr);
  {
    NS::Synchronized lock(this);
    // Released directly rather than through setWindowImage(nullptr), which in live mode would
    // start a whole refresh on an object being destroyed.
    CGImageRelease(mWindowImage);
    mWindowImage = nullptr;
  }
  setImage(nil);
  // The controller owns its timer: it stops with it.
  if (mLazyUpdateTimer) mLazyUpdateTimer->invalidate();
  // This drops our own reference only; the run loop holds another until the timer is invalidated,
  // so the invalidate has to come first, while the pointer is still set.
  setLazyUpdateTimer(nil);
}

id IOSurfaceSharingNSWindowInfoController::init() {
  if (!NSObject::init()) return nil;
  IOSurfaceMessagePacket_Initialize(&mPacket);
  mLiveUpdates = NO;
  mWindowID = 0;
  return this;
}

void IOSurfaceSharingNSWindowInfoController::awakeFromNib() {
  // A second call keeps the first timer, so there is just one to invalidate in the destructor.
  if (mLazyUpdateTimer) return;
  IOSurfaceSharingNSWindowInfoController* controller = this;  // not retained: the timer is ours
  NSTimer* timer = NSTimer::timerWithTimeInterval_repeats_block(
      1.0, YES, [controller](NSTimer* fired) { controller->lazyUpdateTimer_(fired); });
  setLazyUpdateTimer(timer);
  // The common modes let the timer fire during menu tracking and window resizing too, when the
  // default mode alone would pause it. It runs on the run loop of the thread that called this
  // method.
  NSRunLoop::currentRunLoop()->addTimer_forMode(timer, NSRunLoopCommonModes);
}

NSTimer* IOSurfaceSharingNSWindowInfoController::lazyUpdateTimer() const {
  NS::Synchronized lock(this);
  return mLazyUpdateTimer;
}

void IOSurfaceSharingNSWindowInfoController::setLazyUpdateTimer(NSTimer* timer) {
  NS::Synchronized lock(this);
  // Retaining the new value before releasing the old one keeps it alive when both are the same
  // object; the other setters here follow the same order.
  if (timer) timer->retain();
  if (mLazyUpdateTimer) mLazyUpdateTimer->release();
  mLazyUpdateTimer = timer;
}

void IOSurfaceSharingNSWindowInfoController::lazyUpdateTimer_(NSTimer*) {
  // In live mode the tick does nothing, because setWindowImage has already refreshed the panel.
  if (!mLiveUpdates) updateKeyValueBindings();
}

NSString* IOSurfaceSharingNSWindowInfoController::messageChecksumHexValue() const {
  // The value is padded to eight digits, so 0xBEEF shows as "0000BEEF".
  return NSString::stringWithFormat("%08lX"_ns, (unsigned long)mPacket.messageChecksum);
}

NSString* IOSurfaceSharingNSWindowInfoController::windowDescription() const {
  return NSString::stringWithFormat("%@ (%@)"_ns, globalWindowNameString(), globalWindowOwnerNameString());
}

NSSet* IOSurfaceSharingNSWindowInfoController::keyPathsForValuesAffectingWindowDescription() {
  return NSSet::setWithObjects({"globalWindowName"_ns, "globalWindowOwnerName"_ns});
}

NSString* IOSurfaceSharingNSWindowInfoController::imageRefHexValue() const {
  NS::Synchronized lock(this);
  // Eight digits is a minimum width: a longer 64-bit address is printed whole, and no image gives
  // "CGImageRef(0x00000000)".
  return NSString::stringWithFormat("CGImageRef(0x%08llX)"_ns, (unsigned long long)uintptr_t(mWindowImage));
}

NSString* IOSurfaceSharingNSWindowInfoController::imageSizePixels() const {
  NS::Synchronized lock(this);
  return NSString::stringWithFormat("CGSize(%d,%d)"_ns, int(CGImageGetWidth(mWindowImage)),
                                    int(CGImageGetHeight(mWindowImage)));
}

NSImage* IOSurfaceSharingNSWindowInfoController::image() const {
  NS::Synchronized lock(this);
  return mImage;
}

void IOSurfaceSharingNSWindowInfoController::setImage(NSImage* image) {
  NS::Synchronized lock(this);
  if (image) image->retain();
  if (mImage) mImage->release();
  mImage = image;
}

CGImageRef IOSurfaceSharingNSWindowInfoController::windowImage() const {
  NS::Synchronized lock(this);
  // The reference is borrowed and the lock covers only the reading of the pointer. A caller that
  // keeps the image while it may be replaced uses windowImageCopy and releases the result.
  return mWindowImage;
}

CGImageRef IOSurfaceSharingNSWindowInfoController::windowImageCopy() const {
  NS::Synchronized lock(this);
  return CGImageRetain(mWindowImage);
}

void IOSurfaceSharingNSWindowInfoController::setWindowImage(CGImageRef image) {
  {
    // The lock ends with this block, before windowImageChanged, so that a live refresh does not
    // call the observers while it is held.
    NS::Synchronized lock(this);
    CGImageRetain(image);
    CGImageRelease(mWindowImage);
    mWindowImage = image;
  }
  windowImageChanged();
}

void IOSurfaceSharingNSWindowInfoController::windowImageChanged() {
  if (mLiveUpdates) updateKeyValueBindings();
}

namespace {

// The window's names: read and replaced while the controller is synchronized; a change is announced to the
// observers of `key`.
CFStringRef CopyName(const NSObject* owner, const CFStringRef& slot) {
  // The slot comes in by reference so that the field is read after the lock is taken; passed by
  // value, it would have been read before. The caller owns the returned reference. CFRetain does
  // not accept null, hence the test.
  NS::Synchronized lock(owner);
  if (slot) CFRetain(slot);
  return slot;
}

void SetName(NSObject* owner, NSString* key, CFStringRef& slot, CFStringRef name) {
  // Both announcements stay outside the lock, so observers run without it, and they are sent even
  // when the new name equals the old one.
  owner->willChangeValueForKey(key);
  {
    NS::Synchronized lock(owner);
    if (name) CFRetain(name);
    if (slot) CFRelease(slot);
    slot = name;
  }
  owner->didChangeValueForKey(key);
}

}  // namespace

CFStringRef IOSurfaceSharingNSWindowInfoController::globalWindowName() const {
  NS::Synchronized lock(this);
  return mGlobalWindowName;
}

CFStringRef IOSurfaceSharingNSWindowInfoController::globalWindowNameCopy() const {
  return CopyName(this, mGlobalWindowName);
}

void IOSurfaceSharingNSWindowInfoController::setGlobalWindowName(CFStringRef name) {
  SetName(this, "globalWindowName"_ns, mGlobalWindowName, name);
}

CFStringRef IOSurfaceSharingNSWindowInfoController::globalWindowOwnerName() const {
  NS::Synchronized lock(this);
  return mGlobalWindowOwnerName;
}

CFStringRef IOSurfaceSharingNSWindowInfoController::globalWindowOwnerNameCopy() const {
  return CopyName(this, mGlobalWindowOwnerName);
}

void IOSurfaceSharingNSWindowInfoController::setGlobalWindowOwnerName(CFStringRef name) {
  SetName(this, "globalWindowOwnerName"_ns, mGlobalWindowOwnerName, name);
}

NSString* IOSurfaceSharingNSWindowInfoController::globalWindowNameString() const {
  NS::Synchronized lock(this);
  return TextOf(mGlobalWindowName);
}

NSString* IOSurfaceSharingNSWindowInfoController::globalWindowOwnerNameString() const {
  NS::Synchronized lock(this);
  return TextOf(mGlobalWindowOwnerName);
}

void IOSurfaceSharingNSWindowInfoController::messageConstruct(CGImageRef image) {
  // Overwrites mPacket with what the image holds and keeps the reader's answer as the checksum
  // result shown in the panel. updateKeyValueBindings calls this with the lock held.
  mMessageChecksumVerify = IOSurfaceMessagePacket_ReadFromImage(&mPacket, image);
}

void IOSurfaceSharingNSWindowInfoController::updateKeyValueBindings() {
  // This must precede the changes, because observers that ask for old values have them read here.
  NSObject_MultipleKVO::willChangeValueForMultipleKeys(this, windowInfoKeys());
  {
    NS::Synchronized lock(this);
    // Without an image the packet and the shown picture stay as they were, yet the keys are still
    // announced and the refresh is counted.
    if (mWindowImage) {
      messageConstruct(mWindowImage);
      NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithCGImage(mWindowImage);
      if (rep) {
        NSImage* shown = NSImage::alloc()->initWithSize(rep->size());
        shown->addRepresentation(rep);
        // setImage and addRepresentation keep their own references, so the two alloc references
        // are released right after.
        setImage(shown);
        shown->release();
        rep->release();
      }
    }
    ++mRefreshCount;
  }
  NSObject_MultipleKVO::didChangeValueForMultipleKeys(this, windowInfoKeys());
}

IOSurfaceSharingNSWindowInfoController* IOSurfaceSharingNSWindowViewNibbler::windowInfoController() const {
  // Gives null when the nib's controller is missing or of another class; callers test for that.
  return dynamic_cast<IOSurfaceSharingNSWindowInfoController*>(nibblerController());
}
