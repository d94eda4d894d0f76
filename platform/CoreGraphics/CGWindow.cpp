#include "CGWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

const CFStringRef kCGWindowNumber = CFSTR("kCGWindowNumber");
const CFStringRef kCGWindowLayer = CFSTR("kCGWindowLayer");
const CFStringRef kCGWindowBounds = CFSTR("kCGWindowBounds");
const CFStringRef kCGWindowSharingState = CFSTR("kCGWindowSharingState");
const CFStringRef kCGWindowOwnerPID = CFSTR("kCGWindowOwnerPID");
const CFStringRef kCGWindowOwnerName = CFSTR("kCGWindowOwnerName");
const CFStringRef kCGWindowName = CFSTR("kCGWindowName");
const CFStringRef kCGWindowIsOnscreen = CFSTR("kCGWindowIsOnscreen");

namespace {

// XCB answers each request with its own reply (or error), so a window that goes away while the list
// is read only leaves its own values out: no process-wide error handler is involved.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

class Server {
public:
  Server() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    int screenNumber = 0;
    mConnection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(mConnection)) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(mConnection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (screens.rem) mRoot = screens.data->root;
  }
  ~Server() {
    if (mConnection) xcb_disconnect(mConnection);
  }
  bool Connected() const { return mRoot != XCB_NONE; }
  xcb_window_t Root() const { return mRoot; }

  xcb_atom_t Atom(const char* name) {
    auto reply = Own(xcb_intern_atom_reply(
        mConnection, xcb_intern_atom(mConnection, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  // The whole value of a property of `type` (any type for XCB_ATOM_ANY) in units of `format` bits.
  bool Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format, std::string* bytes) {
    if (property == XCB_ATOM_NONE) return false;
    auto reply = Own(xcb_get_property_reply(
        mConnection, xcb_get_property(mConnection, 0, window, property, type, 0, 1 << 20), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != format) return false;
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    bytes->assign(value, size_t(xcb_get_property_value_length(reply.get())));  // in bytes
    return true;
  }

  std::vector<uint32_t> Cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    std::string bytes;
    std::vector<uint32_t> values;
    if (!Property(window, property, type, 32, &bytes)) return values;
    values.resize(bytes.size() / 4);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
  }

  bool Geometry(xcb_window_t window, CGRect* bounds) {
    auto geometry = Own(xcb_get_geometry_reply(mConnection, xcb_get_geometry(mConnection, window), nullptr));
    auto origin = Own(xcb_translate_coordinates_reply(
        mConnection, xcb_translate_coordinates(mConnection, window, mRoot, 0, 0), nullptr));
    if (!geometry || !origin) return false;
    *bounds = CGRectMake(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return true;
  }

  bool Viewable(xcb_window_t window, bool* exists) {
    auto attributes = Own(xcb_get_window_attributes_reply(
        mConnection, xcb_get_window_attributes(mConnection, window), nullptr));
    *exists = attributes != nullptr;
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  }

private:
  xcb_connection_t* mConnection = nullptr;
  xcb_window_t mRoot = XCB_NONE;
};

struct Atoms {
  xcb_atom_t clientListStacking, clientList, netWMName, utf8String, netWMPid, netWMState, stateAbove, windowType,
      typeDesktop, typeDock;
  explicit Atoms(Server& s)
      : clientListStacking(s.Atom("_NET_CLIENT_LIST_STACKING")), clientList(s.Atom("_NET_CLIENT_LIST")),
        netWMName(s.Atom("_NET_WM_NAME")), utf8String(s.Atom("UTF8_STRING")), netWMPid(s.Atom("_NET_WM_PID")),
        netWMState(s.Atom("_NET_WM_STATE")), stateAbove(s.Atom("_NET_WM_STATE_ABOVE")),
        windowType(s.Atom("_NET_WM_WINDOW_TYPE")), typeDesktop(s.Atom("_NET_WM_WINDOW_TYPE_DESKTOP")),
        typeDock(s.Atom("_NET_WM_WINDOW_TYPE_DOCK")) {}
};

bool Contains(const std::vector<uint32_t>& values, uint32_t value) {
  for (uint32_t v : values)
    if (v == value) return true;
  return false;
}

CFStringRef CreateString(const std::string& bytes, CFStringEncoding encoding) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()),
                                 encoding, false);
}

void SetNumber(CFMutableDictionaryRef dict, CFStringRef key, int64_t value) {
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
  CFDictionarySetValue(dict, key, number);
  CFRelease(number);
}

void SetString(CFMutableDictionaryRef dict, CFStringRef key, CFStringRef value) {
  if (!value) return;
  CFDictionarySetValue(dict, key, value);
  CFRelease(value);
}

struct Window {
  xcb_window_t id;
  bool onScreen;
  bool desktopElement;
  CFMutableDictionaryRef info;
};

// The window's dictionary; null when the window has gone.
Window Describe(Server& server, const Atoms& atoms, xcb_window_t id) {
  Window window{id, false, false, nullptr};
  bool exists = false;
  window.onScreen = server.Viewable(id, &exists);
  CGRect bounds;
  if (!exists || !server.Geometry(id, &bounds)) return window;

  const std::vector<uint32_t> types = server.Cardinals(id, atoms.windowType, XCB_ATOM_ATOM);
  const std::vector<uint32_t> states = server.Cardinals(id, atoms.netWMState, XCB_ATOM_ATOM);
  int64_t layer = kCGNormalWindowLevel;
  if (Contains(types, atoms.typeDesktop)) {
    layer = kCGDesktopWindowLevel;
  } else if (Contains(types, atoms.typeDock)) {
    layer = kCGDockWindowLevel;
  } else if (Contains(states, atoms.stateAbove)) {
    layer = kCGFloatingWindowLevel;
  }
  window.desktopElement = layer == kCGDesktopWindowLevel || layer == kCGDockWindowLevel;

  CFMutableDictionaryRef info =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  SetNumber(info, kCGWindowNumber, id);
  SetNumber(info, kCGWindowLayer, layer);
  SetNumber(info, kCGWindowSharingState, kCGWindowSharingReadOnly);
  CFDictionaryRef rect = CGRectCreateDictionaryRepresentation(bounds);
  CFDictionarySetValue(info, kCGWindowBounds, rect);
  CFRelease(rect);
  CFDictionarySetValue(info, kCGWindowIsOnscreen, window.onScreen ? kCFBooleanTrue : kCFBooleanFalse);

  std::string bytes;
  if (server.Property(id, atoms.netWMName, atoms.utf8String, 8, &bytes)) {
    SetString(info, kCGWindowName, CreateString(bytes, kCFStringEncodingUTF8));
  } else if (server.Property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, &bytes)) {
    SetString(info, kCGWindowName, CreateString(bytes, kCFStringEncodingISOLatin1));
  }

  const std::vector<uint32_t> pid = server.Cardinals(id, atoms.netWMPid, XCB_ATOM_CARDINAL);
  if (!pid.empty()) SetNumber(info, kCGWindowOwnerPID, pid[0]);
  // WM_CLASS is "instance\0class\0"; the class names the application.
  if (server.Property(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, &bytes)) {
    const size_t end = bytes.find('\0');
    if (end != std::string::npos) {
      std::string className = bytes.substr(end + 1);
      className = className.substr(0, className.find('\0'));
      if (!className.empty()) SetString(info, kCGWindowOwnerName, CreateString(className, kCFStringEncodingISOLatin1));
    }
  }
  if (!CFDictionaryContainsKey(info, kCGWindowOwnerName) && !pid.empty()) {
    std::string comm;
    std::getline(std::ifstream("/proc/" + std::to_string(pid[0]) + "/comm"), comm);
    if (!comm.empty()) SetString(info, kCGWindowOwnerName, CreateString(comm, kCFStringEncodingUTF8));
  }
  window.info = info;
  return window;
}

}  // namespace

CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow) {
  CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  Server server;
  if (!server.Connected()) return list;
  const Atoms atoms(server);

  // Front to back: the stacking list runs from the bottom up.
  std::vector<uint32_t> ids = server.Cardinals(server.Root(), atoms.clientListStacking, XCB_ATOM_WINDOW);
  if (ids.empty()) ids = server.Cardinals(server.Root(), atoms.clientList, XCB_ATOM_WINDOW);
  std::vector<Window> windows;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    Window window = Describe(server, atoms, *it);
    if (window.info) windows.push_back(window);
  }

  const bool above = option & kCGWindowListOptionOnScreenAboveWindow;
  const bool below = option & kCGWindowListOptionOnScreenBelowWindow;
  const bool including = option & kCGWindowListOptionIncludingWindow;
  size_t relative = windows.size();  // past the end: not in the list
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i].id == relativeToWindow) relative = i;

  for (size_t i = 0; i < windows.size(); ++i) {
    const Window& window = windows[i];
    bool wanted;
    if (above || below) {
      if (relativeToWindow == kCGNullWindowID) {
        wanted = window.onScreen;  // in front of or behind no window: every window on screen
      } else {
        const bool known = relative < windows.size();
        wanted = (known && window.onScreen && ((above && i < relative) || (below && i > relative))) ||
                 (including && i == relative);
      }
    } else if (including) {
      wanted = i == relative;
    } else {
      wanted = !(option & kCGWindowListOptionOnScreenOnly) || window.onScreen;
    }
    if (option & kCGWindowListExcludeDesktopElements) wanted = wanted && !window.desktopElement;
    if (wanted) CFArrayAppendValue(list, window.info);
    CFRelease(window.info);
  }
  return list;
}
