/*
 * Takes a snapshot of the system's window list and passes each window's dictionary to a callback
 * until the callback answers false or the list ends. The search by name is a filter placed on top
 * of that walk. The readers look up one key in a dictionary and check the value's type, falling
 * back to a default when it is missing or of another type. Strings and dictionaries are borrowed
 * from the snapshot, which is released when the walk ends, so a caller that keeps one must retain
 * it.
 */
#include "UCoreCGWindowList.h"

namespace {

// kCFBooleanTrue is a single shared object, so comparing pointers is enough; a CFNumber of 1
// counts as false.
bool boolean_ForKey(CFDictionaryRef dict, CFStringRef key) {
  return dict && CFDictionaryGetValue(dict, key) == kCFBooleanTrue;
}

SInt64 int64_ForKey(CFDictionaryRef dict, CFStringRef key, SInt64 defaultValue) {
  CFTypeRef value = dict ? CFDictionaryGetValue(dict, key) : nullptr;
  SInt64 number = defaultValue;
  if (value && CFGetTypeID(value) == CFNumberGetTypeID())
    CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &number);
  return number;
}

// Reads through the signed form, so a stored -1 comes back as 18446744073709551615.
UInt64 uint64_ForKey(CFDictionaryRef dict, CFStringRef key, UInt64 defaultValue) {
  return UInt64(int64_ForKey(dict, key, SInt64(defaultValue)));
}

CFStringRef string_ForKey(CFDictionaryRef dict, CFStringRef key, CFStringRef defaultValue) {
  CFTypeRef value = dict ? CFDictionaryGetValue(dict, key) : nullptr;
  return value && CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value) : defaultValue;
}

bool hasString_ForKeyWithValue(CFDictionaryRef dict, CFStringRef key, CFStringRef value) {
  // The null default keeps a missing entry apart from an empty one: a window without a name does
  // not match "" here, though it does in UCoreCGWindowList_FindWindowNameWithOptions.
  CFStringRef entry = string_ForKey(dict, key, nullptr);
  return entry && value && CFStringCompare(entry, value, 0) == kCFCompareEqualTo;
}

}  // namespace

CFIndex UCoreCGWindowList_EnumWindowsWithOptions(CGWindowListOption options, const UCoreCGWindowListBlock& block) {
  CFArrayRef list = CGWindowListCopyWindowInfo(options, kCGNullWindowID);
  if (!list) return 0;
  CFIndex calls = 0;
  const CFIndex count = CFArrayGetCount(list);
  for (CFIndex i = 0; i < count; ++i) {
    // Counted before the call, so the call that stops the walk is included: stopping at index 2
    // answers 3.
    ++calls;
    if (!block(i, static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i)))) break;
  }
  CFRelease(list);
  return calls;
}

CFIndex UCoreCGWindowList_FindWindowNameWithOptions(CFStringRef name, CGWindowListOption options,
                                                    const UCoreCGWindowListBlock& block) {
  CFIndex matches = 0;
  bool going = true;
  UCoreCGWindowList_EnumWindowsWithOptions(options, [&](CFIndex, CFDictionaryRef window) {
    CFStringRef windowName = string_ForKey(window, kCGWindowName, CFSTR(""));
    // Windows named "A", "B", "A" searched for "A" call the block with 0 and 1 and answer 2. A
    // window that does not match leaves `going` true, so the walk goes on; a null name matches
    // nothing.
    if (name && CFStringCompare(windowName, name, 0) == kCFCompareEqualTo) going = block(matches++, window);
    return going;
  });
  return matches;
}

UInt64 UCoreCGWindowInfo_GetWindowID(CFDictionaryRef window) { return uint64_ForKey(window, kCGWindowNumber, 0); }

SInt64 UCoreCGWindowInfo_GetWindowLevel(CFDictionaryRef window) { return int64_ForKey(window, kCGWindowLayer, 0); }

SInt64 UCoreCGWindowInfo_GetWindowOwnerPID(CFDictionaryRef window) {
  return int64_ForKey(window, kCGWindowOwnerPID, 0);
}

SInt64 UCoreCGWindowInfo_GetSharingState(CFDictionaryRef window) {
  return int64_ForKey(window, kCGWindowSharingState, 0);
}

CFStringRef UCoreCGWindowInfo_GetWindowOwnerName(CFDictionaryRef window) {
  return string_ForKey(window, kCGWindowOwnerName, CFSTR(""));
}

CFStringRef UCoreCGWindowInfo_GetWindowName(CFDictionaryRef window) {
  return string_ForKey(window, kCGWindowName, CFSTR(""));
}

bool UCoreCGWindowInfo_HasWindowOwnerName(CFDictionaryRef window, CFStringRef value) {
  return hasString_ForKeyWithValue(window, kCGWindowOwnerName, value);
}

bool UCoreCGWindowInfo_HasWindowName(CFDictionaryRef window, CFStringRef value) {
  return hasString_ForKeyWithValue(window, kCGWindowName, value);
}

bool UCoreCGWindowInfo_GetIsOnscreen(CFDictionaryRef window) { return boolean_ForKey(window, kCGWindowIsOnscreen); }

CGRect UCoreCGWindowInfo_GetWindowBounds(CFDictionaryRef window) {
  CGRect bounds = CGRectZero;
  CFTypeRef value = window ? CFDictionaryGetValue(window, kCGWindowBounds) : nullptr;
  // Bounds are stored as a nested dictionary; a failed conversion resets the rectangle, so no
  // partly filled one is returned.
  if (value && CFGetTypeID(value) == CFDictionaryGetTypeID() &&
      !CGRectMakeWithDictionaryRepresentation(static_cast<CFDictionaryRef>(value), &bounds))
    bounds = CGRectZero;
  return bounds;
}
