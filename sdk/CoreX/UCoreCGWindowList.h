// Walks over the window list and readers of one window's information dictionary, for finding
// windows by name.
#pragma once

#include <CoreGraphics/CGWindow.h>

#include <functional>

// Called with the index and the window's dictionary (valid during the call only); false stops the walk.
typedef std::function<bool(CFIndex index, CFDictionaryRef window)> UCoreCGWindowListBlock;

// Every window of the list taken with `options`, in list order; answers the number of calls made.
CFIndex UCoreCGWindowList_EnumWindowsWithOptions(CGWindowListOption options, const UCoreCGWindowListBlock& block);
// The same walk, calling the block only for windows whose name equals `name` exactly (a window
// without a name has the name ""); the index counts the matches.
CFIndex UCoreCGWindowList_FindWindowNameWithOptions(CFStringRef name, CGWindowListOption options,
                                                    const UCoreCGWindowListBlock& block);

// Numbers; 0 when missing or not a number.
UInt64 UCoreCGWindowInfo_GetWindowID(CFDictionaryRef window);
SInt64 UCoreCGWindowInfo_GetWindowLevel(CFDictionaryRef window);
SInt64 UCoreCGWindowInfo_GetWindowOwnerPID(CFDictionaryRef window);
SInt64 UCoreCGWindowInfo_GetSharingState(CFDictionaryRef window);
// Texts, not retained; "" when missing or not a string.
CFStringRef UCoreCGWindowInfo_GetWindowOwnerName(CFDictionaryRef window);
CFStringRef UCoreCGWindowInfo_GetWindowName(CFDictionaryRef window);
// The entry is a string equal to `value`; false when either is missing.
bool UCoreCGWindowInfo_HasWindowOwnerName(CFDictionaryRef window, CFStringRef value);
bool UCoreCGWindowInfo_HasWindowName(CFDictionaryRef window, CFStringRef value);
// True only for kCFBooleanTrue.
bool UCoreCGWindowInfo_GetIsOnscreen(CFDictionaryRef window);
// CGRectZero when missing.
CGRect UCoreCGWindowInfo_GetWindowBounds(CFDictionaryRef window);
