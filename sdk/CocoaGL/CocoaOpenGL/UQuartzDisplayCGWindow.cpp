/*
 * Wraps window-information dictionaries in objects and reads typed values out of them. The walk
 * copies the system's list, converts one entry at a time and hands the wrapped result to the
 * block. The named readers look their key up in the retained dictionary through a few helpers that
 * check the value's class, so a missing dictionary, key or type ends in a default and not in a
 * failed cast. Bounds take a longer path, back through Core Foundation.
 */
#include "UQuartzDisplayCGWindow.h"

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSPropertyList.h>

#include <cmath>

NS_DEFINE_CLASS(UQuartzDisplayCGWindow, c) {
  c.property("cgwindow", &UQuartzDisplayCGWindow::cgwindow, &UQuartzDisplayCGWindow::setCgwindow);
}

namespace {

NSString* Key(CFStringRef key) { return NSString::fromCFString(key); }

}  // namespace

// Goes through the setter so that the retained dictionary is released in one place.
UQuartzDisplayCGWindow::~UQuartzDisplayCGWindow() { setCgwindow(nil); }

UQuartzDisplayCGWindow* UQuartzDisplayCGWindow::initWithInfoDictionary(NSDictionary* info) {
  if (!init()) return nil;
  // A nil dictionary is accepted: the object is still made and its readers answer their defaults.
  setCgwindow(info);
  return this;
}

UQuartzDisplayCGWindow* UQuartzDisplayCGWindow::quartzWindowWithQuartzDisplayServicesInfoDictionary(NSDictionary* info) {
  UQuartzDisplayCGWindow* window = alloc()->initWithInfoDictionary(info);
  return window ? window->autorelease() : nil;
}

NSUInteger UQuartzDisplayCGWindow::enumerateQuartzDisplayCGWindowListOptions_withBlock(
    CGWindowListOption options, const UQuartzDisplayCGWindowBlock& block) {
  // The copied list belongs to this function and is released after the loop. The null window ID
  // means that no particular window serves as reference for the options.
  CFArrayRef list = CGWindowListCopyWindowInfo(options, kCGNullWindowID);
  if (!list) return 0;
  NSUInteger visited = 0;
  const CFIndex count = CFArrayGetCount(list);
  for (CFIndex i = 0; i < count; ++i) {
    // Drains the converted dictionary and the autoreleased window at the end of each pass, so a
    // long list does not pile up. A block that wants to keep the window must retain it.
    NS::AutoreleasePool pool;
    auto* info = static_cast<NSDictionary*>(NS::ObjectFromPropertyList(CFArrayGetValueAtIndex(list, i)));
    // An entry of another class becomes nil but is still wrapped and counted, so the index passed
    // to the block stays equal to the position in the list.
    if (info && !info->isKindOfClass(NSDictionary::class_())) info = nil;
    UQuartzDisplayCGWindow* window = quartzWindowWithQuartzDisplayServicesInfoDictionary(info);
    // Calling an empty std::function would throw; without a block the walk merely counts the
    // entries.
    if (block) block(visited, window);
    ++visited;
  }
  CFRelease(list);
  return visited;
}

void UQuartzDisplayCGWindow::setCgwindow(NSDictionary* info) {
  // Retaining before releasing keeps the dictionary alive when the same one is set again and this
  // object holds its last reference.
  if (info) info->retain();
  if (mCGWindow) mCGWindow->release();
  mCGWindow = info;
}

NSString* UQuartzDisplayCGWindow::stringForKey_withDefaultValue(NSString* key, NSString* defaultValue) const {
  id value = mCGWindow && key ? mCGWindow->objectForKey(key) : nil;
  return value && value->isKindOfClass(NSString::class_()) ? static_cast<NSString*>(value) : defaultValue;
}

NSNumber* UQuartzDisplayCGWindow::numberForKey(NSString* key) const {
  id value = mCGWindow && key ? mCGWindow->objectForKey(key) : nil;
  return value && value->isKindOfClass(NSNumber::class_()) ? static_cast<NSNumber*>(value) : nil;
}

bool UQuartzDisplayCGWindow::booleanForKey(NSString* key) const {
  id value = mCGWindow && key ? mCGWindow->objectForKey(key) : nil;
  // Compares pointers, not values, which relies on numberWithBool handing out one shared object
  // for YES.
  return value && value == NSNumber::numberWithBool(YES);  // the one true boolean, as kCFBooleanTrue is
}

NSNumber* UQuartzDisplayCGWindow::windowIDNumber() const { return numberForKey(Key(kCGWindowNumber)); }

CGWindowID UQuartzDisplayCGWindow::windowID() const {
  NSNumber* number = windowIDNumber();
  // 0 equals kCGNullWindowID, so a missing number reads as no window.
  return number ? CGWindowID(number->unsignedIntValue()) : 0;
}

NSNumber* UQuartzDisplayCGWindow::windowOwnerPID() const { return numberForKey(Key(kCGWindowOwnerPID)); }

NSString* UQuartzDisplayCGWindow::windowName() const {
  return stringForKey_withDefaultValue(Key(kCGWindowName), NSString::string());
}

NSString* UQuartzDisplayCGWindow::windowOwnerName() const {
  return stringForKey_withDefaultValue(Key(kCGWindowOwnerName), "(unknown)"_ns);
}

NSNumber* UQuartzDisplayCGWindow::windowLevelNumber() const { return numberForKey(Key(kCGWindowLayer)); }

long UQuartzDisplayCGWindow::windowLevel() const {
  NSNumber* number = windowLevelNumber();
  // 0 is also the level of ordinary windows; a caller that must tell a missing level apart should
  // ask windowLevelNumber for nil.
  return number ? number->longValue() : 0;
}

bool UQuartzDisplayCGWindow::isOnscreen() const { return booleanForKey(Key(kCGWindowIsOnscreen)); }

int UQuartzDisplayCGWindow::sharingState() const {
  NSNumber* number = numberForKey(Key(kCGWindowSharingState));
  return number ? number->intValue() : 0;
}

CGRect UQuartzDisplayCGWindow::windowBounds() const {
  id value = mCGWindow ? mCGWindow->objectForKey(Key(kCGWindowBounds)) : nil;
  if (!value || !value->isKindOfClass(NSDictionary::class_())) return CGRectZero;
  CGRect bounds = CGRectZero;
  // The rectangle parser takes a Core Foundation dictionary, so the value is converted back. The
  // copy is owned here and released on the way out.
  CFPropertyListRef dictionary = NS::CopyPropertyList(value);
  if (!dictionary) return CGRectZero;
  // The type is tested first because the cast is valid only for a dictionary. A failed parse
  // resets the result, so no partly filled rectangle is returned.
  if (CFGetTypeID(dictionary) != CFDictionaryGetTypeID() ||
      !CGRectMakeWithDictionaryRepresentation(static_cast<CFDictionaryRef>(dictionary), &bounds))
    bounds = CGRectZero;
  CFRelease(dictionary);
  return bounds;
}

NSString* UQuartzDisplayCGWindow::windowBoundsString() const {
  const CGRect bounds = windowBounds();
  // Prints whole numbers, so fractions are rounded: an origin of (10, 20) with size 800 by 600
  // gives "Bounds(10,20,800,600)", and missing bounds give four zeros.
  return NSString::stringWithFormat("Bounds(%.0f,%.0f,%.0f,%.0f)"_ns, double(bounds.origin.x), double(bounds.origin.y),
                                    double(bounds.size.width), double(bounds.size.height));
}

bool import_UQuartzDisplayCGWindow() { return true; }
