// The window list: the windows of the display with their owners, names, bounds and layers.
//
// Read from the X server named by DISPLAY through its window manager's client list (EWMH
// _NET_CLIENT_LIST_STACKING, else _NET_CLIENT_LIST), front to back. Without DISPLAY, or when the
// server cannot be reached, the list is empty. Each window's dictionary holds:
//   kCGWindowNumber        the X window id
//   kCGWindowLayer         0; 3 for a window kept above, 20 for a dock, kCGDesktopWindowLevel for the desktop
//   kCGWindowBounds        its rectangle on the screen (top-left origin), a CGRect dictionary
//   kCGWindowSharingState  kCGWindowSharingReadOnly
//   kCGWindowOwnerPID      _NET_WM_PID, when the window has it
//   kCGWindowOwnerName     the class of WM_CLASS, else the owner process's name, when known
//   kCGWindowName          _NET_WM_NAME, else WM_NAME, when the window has one
//   kCGWindowIsOnscreen    whether it is mapped and viewable
#pragma once

#include "CGGeometry.h"

typedef uint32_t CGWindowID;
constexpr CGWindowID kCGNullWindowID = 0;

typedef uint32_t CGWindowListOption;
enum : CGWindowListOption {
  kCGWindowListOptionAll = 0,
  kCGWindowListOptionOnScreenOnly = 1 << 0,
  kCGWindowListOptionOnScreenAboveWindow = 1 << 1,  // on-screen windows in front of relativeToWindow
  kCGWindowListOptionOnScreenBelowWindow = 1 << 2,  // on-screen windows behind relativeToWindow
  kCGWindowListOptionIncludingWindow = 1 << 3,      // relativeToWindow itself (alone, or with the above)
  kCGWindowListExcludeDesktopElements = 1 << 4,     // no desktop or dock windows
};

typedef int32_t CGWindowSharingType;
enum : CGWindowSharingType {
  kCGWindowSharingNone = 0,
  kCGWindowSharingReadOnly = 1,
  kCGWindowSharingReadWrite = 2,
};

enum : int32_t {
  kCGDesktopWindowLevel = -2147483623,
  kCGNormalWindowLevel = 0,
  kCGFloatingWindowLevel = 3,
  kCGDockWindowLevel = 20,
};

extern const CFStringRef kCGWindowNumber;
extern const CFStringRef kCGWindowLayer;
extern const CFStringRef kCGWindowBounds;
extern const CFStringRef kCGWindowSharingState;
extern const CFStringRef kCGWindowOwnerPID;
extern const CFStringRef kCGWindowOwnerName;
extern const CFStringRef kCGWindowName;
extern const CFStringRef kCGWindowIsOnscreen;

// An array of window dictionaries (see above) the caller releases; empty without a display.
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);
