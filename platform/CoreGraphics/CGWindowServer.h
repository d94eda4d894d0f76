// Our own windows on the window server (the X server named by DISPLAY), as the window list and window
// images see them.
//
// A window that the display never shows but that is shared with the window server (a never-shown window
// whose sharing type is set) gets a window of its own here: not managed by the window manager
// (override-redirect), placed off the screen, and redirected with the Composite extension, so the server
// keeps its pixels in a pixmap that other processes read though it is never on the screen. It carries
// its title, its owner (WM_CLASS, _NET_WM_PID) and the sharing property.
#pragma once

#include "CGWindow.h"

#include <memory>
#include <string>

// The property (CARDINAL: a CGWindowSharingType) by which a window's owner says what it shares of it.
inline constexpr const char* kCGWindowServerSharingStateProperty = "_LUMIVEX_WINDOW_SHARING_STATE";

class CGWindowServerWindow {
public:
  // Null without a display, or when the server cannot keep the pixels of a window off the screen.
  static std::unique_ptr<CGWindowServerWindow> Create(uint32_t width, uint32_t height, const std::string& title,
                                                      CGWindowSharingType sharing);
  ~CGWindowServerWindow();
  CGWindowServerWindow(const CGWindowServerWindow&) = delete;
  CGWindowServerWindow& operator=(const CGWindowServerWindow&) = delete;

  CGWindowID windowID() const { return mWindow; }
  void SetTitle(const std::string& utf8);
  void SetSharingType(CGWindowSharingType sharing);
  // Replaces the pixels (B,G,R,A rows, premultiplied; the window's size, else it is resized first); answers
  // once the server holds them. False when the server refused them.
  bool Write(const uint8_t* pixels, size_t rowBytes, uint32_t width, uint32_t height);

private:
  CGWindowServerWindow() = default;
  struct xcb_connection_t* mConnection = nullptr;
  uint32_t mWindow = 0;
  uint32_t mGC = 0;
  uint32_t mWidth = 0, mHeight = 0;
};

// Sets the sharing property of a window this process shows through another connection (0 does nothing).
void CGWindowServerSetSharingType(CGWindowID window, CGWindowSharingType sharing);
