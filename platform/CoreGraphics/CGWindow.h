// The window list: the windows of the display with their owners, names, bounds and layers.
//
// Read from the X server named by DISPLAY through its window manager's client list (EWMH
// _NET_CLIENT_LIST_STACKING, else _NET_CLIENT_LIST), front to back. Without DISPLAY, or when the
// server cannot be reached, the list is empty. Each window's dictionary holds:
//   kCGWindowNumber        the X window id
//   kCGWindowLayer         0; 3 for a window kept above, 20 for a dock, kCGDesktopWindowLevel for the desktop
//   kCGWindowBounds        its rectangle on the screen (top-left origin), a CGRect dictionary
//   kCGWindowSharingState  what its owner set in the sharing property (CGWindowServer.h), else read-only
//   kCGWindowOwnerPID      the process of the X client that made it, as the server knows it (X-Resource);
//                          _NET_WM_PID only from a server without that extension

//   kCGWindowOwnerName     the class of WM_CLASS, else the owner process's name, when known
//   kCGWindowName          _NET_WM_NAME, else WM_NAME, when the window has one
//   kCGWindowIsOnscreen    whether it is viewable and lies at least partly on the screen
// Windows the window manager does not manage are listed too, ahead of the others, when their owner shares
// them through the sharing property (our never-shown shared windows, CGWindowServer.h).
//
// Window images are read 1:1 from the window's own pixels: from the pixmap the Composite extension keeps
// for a redirected window (so a window off the screen or covered by others reads whole), else from what
// the screen shows of it. A window whose sharing state is none reads as nothing.
#pragma once

#include "CGGeometry.h"
#include "CGImage.h"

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

typedef uint32_t CGWindowImageOption;
enum : CGWindowImageOption {
  kCGWindowImageDefault = 0,
  kCGWindowImageBoundsIgnoreFraming = 1 << 0,
  kCGWindowImageShouldBeOpaque = 1 << 1,  // white where no window covers the area
  kCGWindowImageOnlyShadows = 1 << 2,
  kCGWindowImageBestResolution = 1 << 3,
  kCGWindowImageNominalResolution = 1 << 4,
};

// An array of window dictionaries (see above) the caller releases; empty without a display.
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);

// The windows the list options select, composited front over back into one image (premultiplied alpha
// first, 32-bit little-endian: B,G,R,A in memory, device RGB). CGRectNull as the bounds takes the union
// of the windows' bounds; other bounds are screen coordinates (top-left origin). Null when no selected
// window exists or without a display.
CGImageRef CGWindowListCreateImage(CGRect screenBounds, CGWindowListOption listOption, CGWindowID windowID,
                                   CGWindowImageOption imageOption);
// The same for an array whose values are CGWindowIDs themselves (no retain callbacks), front first.
CGImageRef CGWindowListCreateImageFromArray(CGRect screenBounds, CFArrayRef windowArray,
                                            CGWindowImageOption imageOption);
