// A private X server (Xvfb on a display number it picks itself) for window-list tests, and a client
// connection on it that plays the window manager: it makes windows with the EWMH properties and
// publishes the client lists on the root window. DISPLAY names the server while the object lives. Needs xcb.
#pragma once

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Testing {

class XvfbDisplay {
public:
  struct WindowShape {
    int16_t x = 0, y = 0;
    uint16_t width = 100, height = 100;
    bool mapped = true;
    const char* utf8Name = nullptr;     // _NET_WM_NAME
    const char* latin1Name = nullptr;   // WM_NAME
    std::optional<uint32_t> pid;        // _NET_WM_PID
    const char* className = nullptr;    // the class of WM_CLASS
    const char* windowType = nullptr;   // "_NET_WM_WINDOW_TYPE_DOCK", ...
    const char* state = nullptr;        // "_NET_WM_STATE_ABOVE", ...
  };

  static bool Available() { return ::access("/usr/bin/Xvfb", X_OK) == 0; }

  // screen: the screen's size and depth, "WIDTHxHEIGHTxDEPTH".
  explicit XvfbDisplay(const char* screen = "800x600x24") {
    if (const char* old = std::getenv("DISPLAY")) mOldDisplay = old;
    int fds[2];
    if (::pipe(fds) != 0) return;
    mServer = ::fork();
    if (mServer == 0) {
      // The server ends with the test, also when the test dies; its output is not the test's.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c;
    while (::poll(&wait, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    mDisplay = ":" + number;
    ::setenv("DISPLAY", mDisplay.c_str(), 1);
    mConnection = xcb_connect(mDisplay.c_str(), nullptr);
    if (xcb_connection_has_error(mConnection)) return;
    mScreen = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data;
  }

  ~XvfbDisplay() {
    if (mConnection) xcb_disconnect(mConnection);
    if (mServer > 0) {
      ::kill(mServer, SIGTERM);
      ::waitpid(mServer, nullptr, 0);
    }
    mOldDisplay ? ::setenv("DISPLAY", mOldDisplay->c_str(), 1) : ::unsetenv("DISPLAY");
  }

  bool Ready() const { return mScreen != nullptr; }
  const std::string& Name() const { return mDisplay; }

  xcb_window_t MakeWindow(const WindowShape& shape) {
    const xcb_window_t window = xcb_generate_id(mConnection);
    xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, window, mScreen->root, shape.x, shape.y, shape.width,
                      shape.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, mScreen->root_visual, 0, nullptr);
    if (shape.utf8Name) SetText(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), shape.utf8Name);
    if (shape.latin1Name) SetText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, shape.latin1Name);
    if (shape.pid) SetCardinals(window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, {*shape.pid});
    if (shape.className) {
      const std::string value = std::string("instance") + '\0' + shape.className + '\0';
      xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          uint32_t(value.size()), value.data());
    }
    if (shape.windowType) SetCardinals(window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, {Atom(shape.windowType)});
    if (shape.state) SetCardinals(window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, {Atom(shape.state)});
    if (shape.mapped) xcb_map_window(mConnection, window);
    Sync();
    return window;
  }

  // Paints a rectangle of the window in one colour (0xRRGGBB on the 24-bit screen).
  void Fill(xcb_window_t window, int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t rgb) {
    const xcb_gcontext_t gc = xcb_generate_id(mConnection);
    xcb_create_gc(mConnection, gc, window, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t rect{x, y, width, height};
    xcb_poly_fill_rectangle(mConnection, window, gc, 1, &rect);
    xcb_free_gc(mConnection, gc);
    Sync();
  }

  void SetCardinal(xcb_window_t window, const char* property, uint32_t value) {
    SetCardinals(window, Atom(property), XCB_ATOM_CARDINAL, {value});
    Sync();
  }

  // Publishes the lists as a window manager does: the stacking list from the bottom up.
  void SetClientLists(const std::vector<uint32_t>& stackingBottomUp, const std::vector<uint32_t>& mappingOrder) {
    SetCardinals(mScreen->root, Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, stackingBottomUp);
    SetCardinals(mScreen->root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, mappingOrder);
    Sync();
  }

private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(mConnection, xcb_intern_atom(mConnection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }
  void SetText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const char* text) {
    xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, window, property, type, 8, uint32_t(std::strlen(text)),
                        text);
  }
  void SetCardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::vector<uint32_t>& values) {
    xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, window, property, type, 32, uint32_t(values.size()),
                        values.data());
  }
  // A round trip: everything sent so far has been done by the server.
  void Sync() { std::free(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr)); }

  pid_t mServer = -1;
  std::string mDisplay;
  std::optional<std::string> mOldDisplay;
  xcb_connection_t* mConnection = nullptr;
  xcb_screen_t* mScreen = nullptr;
};

}  // namespace Testing
