/*
 * Keeps a window on the X server that no user sees but whose pixels can be read. Create opens a
 * connection, makes the window far off the screen, sets its properties, has Composite redirect it
 * and maps it; Write then sends images into it. The object owns its connection, window and
 * graphics context until the destructor ends them. The free function at the end works without such
 * an object and opens a connection for the length of one call.
 */
#include "CGWindowServer.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// Far outside any screen, so a compositing manager never shows it either.
constexpr int16_t kOffScreen = -16000;

// Creates the atom if the server lacks it, and waits for the reply on every call. Yields
// XCB_ATOM_NONE when no reply comes.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// A round trip: everything sent before has been done by the server; false when any of it failed.
bool Sync(xcb_connection_t* c) {
  // The server handles one connection's requests in order, so a reply to this small query means it
  // has processed those sent earlier.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return !xcb_connection_has_error(c);
}

void SetText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 8, uint32_t(text.size()), text.data());
}

void SetCardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, uint32_t value) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL, 32, 1, &value);
}

xcb_connection_t* Connect(xcb_screen_t** screen) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  // xcb_connect reports failure through an object in an error state, not through null, and that
  // object must be disconnected too.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Walks to the screen number named in DISPLAY; if the server has fewer screens, rem reaches 0
  // and the connection is given up.
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  *screen = screens.rem ? screens.data : nullptr;
  if (!*screen) {
    xcb_disconnect(c);
    return nullptr;
  }
  return c;
}

}  // namespace

std::unique_ptr<CGWindowServerWindow> CGWindowServerWindow::Create(uint32_t width, uint32_t height,
                                                                   const std::string& title,
                                                                   CGWindowSharingType sharing) {
  // The size limit keeps the 16-bit casts here and in Write in range, the signed row offset
  // included.
  if (width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_connection_t* c = Connect(&screen);
  if (!c) return nullptr;
  std::unique_ptr<CGWindowServerWindow> window(new CGWindowServerWindow);
  window->mConnection = c;

  // Without Composite the server keeps no pixels of a window off the screen.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
  xcb_composite_query_version_reply_t* version =
      ext && ext->present ? xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr)
                          : nullptr;
  // Version 0.2 of Composite is the first that lets a client name a redirected window's pixmap.
  const bool composite = version && (version->major_version > 0 || version->minor_version >= 2);
  std::free(version);
  // Write sends images of depth 24, and the window takes its depth from the root, so the two must
  // agree.
  if (!composite || screen->root_depth != 24) return nullptr;

  window->mWindow = xcb_generate_id(c);
  // The values must follow the order of the mask bits. Override-redirect keeps the window manager
  // from placing or framing the window.
  const uint32_t values[] = {screen->black_pixel, 1};  // background, override-redirect
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window->mWindow, screen->root, kOffScreen, kOffScreen,
                    uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  window->mWidth = width;
  window->mHeight = height;
  window->mGC = xcb_generate_id(c);
  xcb_create_gc(c, window->mGC, window->mWindow, 0, nullptr);

  std::string name;
  std::getline(std::ifstream("/proc/self/comm"), name);
  // WM_CLASS holds two strings, instance and class, each ended by a null byte: "demo" gives 10
  // bytes.
  const std::string windowClass = name + '\0' + name + '\0';
  SetText(c, window->mWindow, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, windowClass);
  SetCardinal(c, window->mWindow, Atom(c, "_NET_WM_PID"), uint32_t(::getpid()));
  window->SetTitle(title);
  window->SetSharingType(sharing);
  // A compositing manager may hold the redirection already; then its pixmap keeps the pixels just the same.
  std::free(xcb_request_check(
      c, xcb_composite_redirect_window_checked(c, window->mWindow, XCB_COMPOSITE_REDIRECT_MANUAL)));
  // Only a viewable window has a pixmap under Composite, so it must be mapped even though it lies
  // off the screen.
  xcb_map_window(c, window->mWindow);
  if (!Sync(c)) return nullptr;
  return window;
}

CGWindowServerWindow::~CGWindowServerWindow() {
  if (!mConnection) return;
  // When Create gives up before making a window, only the connection is left to close.
  if (mWindow) {
    xcb_free_gc(mConnection, mGC);
    xcb_destroy_window(mConnection, mWindow);
    Sync(mConnection);
  }
  xcb_disconnect(mConnection);
}

void CGWindowServerWindow::SetTitle(const std::string& utf8) {
  SetText(mConnection, mWindow, Atom(mConnection, "_NET_WM_NAME"), Atom(mConnection, "UTF8_STRING"), utf8);
  SetText(mConnection, mWindow, XCB_ATOM_WM_NAME, Atom(mConnection, "UTF8_STRING"), utf8);
  Sync(mConnection);
}

void CGWindowServerWindow::SetSharingType(CGWindowSharingType sharing) {
  // Out-of-range values go to the nearest end: -1 is stored as 0, 7 as 2.
  SetCardinal(mConnection, mWindow, Atom(mConnection, kCGWindowServerSharingStateProperty),
              uint32_t(std::clamp<CGWindowSharingType>(sharing, kCGWindowSharingNone, kCGWindowSharingReadWrite)));
  Sync(mConnection);
}

bool CGWindowServerWindow::Write(const uint8_t* pixels, size_t rowBytes, uint32_t width, uint32_t height) {
  if (!pixels || width == 0 || height == 0 || width > 32767 || height > 32767 || rowBytes < size_t(width) * 4)
    return false;
  if (width != mWidth || height != mHeight) {
    const uint32_t size[] = {width, height};
    xcb_configure_window(mConnection, mWindow, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    mWidth = width;
    mHeight = height;
  }
  // As many rows a request as the server takes (the request header is 24 bytes).
  const size_t maxBytes = size_t(xcb_get_maximum_request_length(mConnection)) * 4 - 24;
  // The server counts request length in units of four bytes. With a maximum of 65535 and a width
  // of 1000, 262116 bytes are left for pixels, so 65 rows fit, and 200 rows go out as 65, 65, 65
  // and 5.
  const uint32_t rowsPerRequest = uint32_t(std::max<size_t>(1, maxBytes / (size_t(width) * 4)));
  std::vector<uint8_t> chunk;
  for (uint32_t row = 0; row < height; row += rowsPerRequest) {
    const uint32_t rows = std::min(rowsPerRequest, height - row);
    chunk.resize(size_t(width) * 4 * rows);
    // Drops any padding at the end of the source rows, as the request carries rows of exactly
    // width * 4 bytes.
    for (uint32_t r = 0; r < rows; ++r)
      std::memcpy(chunk.data() + size_t(r) * width * 4, pixels + size_t(row + r) * rowBytes, size_t(width) * 4);
    xcb_put_image(mConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, mWindow, mGC, uint16_t(width), uint16_t(rows), 0,
                  int16_t(row), 0, 24, uint32_t(chunk.size()), chunk.data());
  }
  return Sync(mConnection);
}

void CGWindowServerSetSharingType(CGWindowID window, CGWindowSharingType sharing) {
  if (!window) return;
  xcb_screen_t* screen = nullptr;
  xcb_connection_t* c = Connect(&screen);
  if (!c) return;
  // Properties can be set on any client's window, so the window need not come from this
  // connection.
  SetCardinal(c, window, Atom(c, kCGWindowServerSharingStateProperty),
              uint32_t(std::clamp<CGWindowSharingType>(sharing, kCGWindowSharingNone, kCGWindowSharingReadWrite)));
  Sync(c);
  xcb_disconnect(c);
}
