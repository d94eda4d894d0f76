/*
 * Lists the windows of an X11 screen as dictionaries and composites their pixels into images,
 * talking to the server through XCB. Each public call that needs the server opens a connection of
 * its own in a Server, interns the Atoms once, turns window ids into Window records with Describe,
 * and releases those records before it returns. Making an image from list options runs in two
 * passes: the list is taken first, then its ids go to CGWindowListCreateImageFromArray, which
 * describes the windows afresh. Lists run front to back throughout, while compositing walks them
 * backwards.
 */
#include "CGWindow.h"

#include "CGWindowServer.h"

#include <xcb/composite.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Keys of the window dictionaries. The name, owner name and owner process are left out when no
// value is found, so readers must allow for their absence.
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

// XCB hands out replies from malloc, hence free as the deleter. A null reply, meaning an error or
// a lost connection, gives an empty pointer that callers test.
template <class T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// One connection to the X server and the questions asked over it. Each method waits for its reply
// and reports a failed request as an absent value. The other methods may be used only once
// Connected() is true.
class Server {
public:
  Server() {
    const char* display = std::getenv("DISPLAY");
    // With DISPLAY unset or empty no connection is tried, and the object stays unconnected.
    if (!display || !*display) return;
    int screenNumber = 0;
    mConnection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, so the error has to be asked for; the
    // destructor disconnects that object as well.
    if (xcb_connection_has_error(mConnection)) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(mConnection));
    // The screen number comes from the display name: for ":0.1" it is 1, and the iterator moves
    // one screen on.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (screens.rem) {
      mRoot = screens.data->root;
      mScreenRect = CGRectMake(0, 0, screens.data->width_in_pixels, screens.data->height_in_pixels);
    }
  }
  ~Server() {
    if (mConnection) xcb_disconnect(mConnection);
  }
  // The root is set as the constructor's last success, so it serves as the sign of a usable
  // connection.
  bool Connected() const { return mRoot != XCB_NONE; }
  xcb_window_t Root() const { return mRoot; }
  xcb_connection_t* Connection() const { return mConnection; }
  CGRect ScreenRect() const { return mScreenRect; }

  xcb_atom_t Atom(const char* name) {
    // The 1 asks for existing atoms only. A name no client has interned gives XCB_ATOM_NONE, which
    // Property answers without a request.
    auto reply = Own(xcb_intern_atom_reply(
        mConnection, xcb_intern_atom(mConnection, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  // The whole value of a property of `type` (any type for XCB_ATOM_ANY) in units of `format` bits.
  bool Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format, std::string* bytes) {
    if (property == XCB_ATOM_NONE) return false;
    // The length counts 32-bit units, so 1 << 20 asks for up to 4 MiB.
    auto reply = Own(xcb_get_property_reply(
        mConnection, xcb_get_property(mConnection, 0, window, property, type, 0, 1 << 20), nullptr));
    // An absent property has type none. One of another type than asked for comes back with its
    // real type and no value.
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != format) return false;
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    bytes->assign(value, size_t(xcb_get_property_value_length(reply.get())));  // in bytes
    return true;
  }

  // Reads 32-bit items, used for atoms and window ids as well as cardinals. An absent, mistyped or
  // unreadable property gives an empty vector.
  std::vector<uint32_t> Cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    std::string bytes;
    std::vector<uint32_t> values;
    if (!Property(window, property, type, 32, &bytes)) return values;
    // XCB delivers these items as 4 bytes each, unlike Xlib's longs, so the byte count is divided
    // by 4 and the bytes are copied as they are.
    values.resize(bytes.size() / 4);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
  }

  bool Geometry(xcb_window_t window, CGRect* bounds) {
    auto geometry = Own(xcb_get_geometry_reply(mConnection, xcb_get_geometry(mConnection, window), nullptr));
    // The geometry's own position is relative to the parent, which may be a window manager's
    // frame. Translating the window's (0, 0) to the root gives its place on the screen.
    auto origin = Own(xcb_translate_coordinates_reply(
        mConnection, xcb_translate_coordinates(mConnection, window, mRoot, 0, 0), nullptr));
    if (!geometry || !origin) return false;
    *bounds = CGRectMake(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return true;
  }

  // Viewable means that the window and its ancestors are mapped. `exists` tells an unmapped window
  // from one that is gone, for which the result is false as well.
  bool Viewable(xcb_window_t window, bool* exists) {
    auto attributes = Own(xcb_get_window_attributes_reply(
        mConnection, xcb_get_window_attributes(mConnection, window), nullptr));
    *exists = attributes != nullptr;
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  // The process that made the window, as the server knows it from the client's socket (not what the
  // window says of itself); 0 when the server cannot tell. `known` is false when the server lacks the
  // resource extension that answers this.
  uint32_t ClientPid(xcb_window_t window, bool* known) {
    *known = false;
    // The extension is looked up once per connection and the answer kept, because the question
    // comes up for each window.
    if (!mResChecked) {
      mResChecked = true;
      const xcb_query_extension_reply_t* ext = xcb_get_extension_data(mConnection, &xcb_res_id);
      if (ext && ext->present) {
        auto version = Own(xcb_res_query_version_reply(mConnection, xcb_res_query_version(mConnection, 1, 2), nullptr));
        // Asking for client ids needs version 1.2 of the extension.
        mHasRes = version && (version->server_major > 1 || version->server_minor >= 2);
      }
    }
    if (!mHasRes) return 0;
    *known = true;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto reply = Own(xcb_res_query_client_ids_reply(mConnection, xcb_res_query_client_ids(mConnection, 1, &spec),
                                                    nullptr));
    if (!reply) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
      // The length is tested before the value is read, as an entry may carry none.
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
          xcb_res_client_id_value_value_length(it.data) >= 1)
        return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
  }

  // Tells, from a lookup made once per connection, whether a redirected window's pixmap can be
  // named, which needs version 0.2 of the extension.
  bool HasComposite() {
    if (!mCompositeChecked) {
      mCompositeChecked = true;
      const xcb_query_extension_reply_t* ext = xcb_get_extension_data(mConnection, &xcb_composite_id);
      if (ext && ext->present) {
        auto version = Own(xcb_composite_query_version_reply(
            mConnection, xcb_composite_query_version(mConnection, 0, 4), nullptr));
        mHasComposite = version && (version->major_version > 0 || version->minor_version >= 2);
      }
    }
    return mHasComposite;
  }

  // The window's pixels, B,G,R,A, `width` x 4 bytes a row; from the pixmap that keeps them when the window
  // is redirected, else from the screen (only the part on the screen). False when neither is readable.
  bool Pixels(xcb_window_t window, const CGRect& bounds, std::vector<uint8_t>* pixels, uint8_t* depth) {
    auto geometry = Own(xcb_get_geometry_reply(mConnection, xcb_get_geometry(mConnection, window), nullptr));
    // Other depths are refused, since the code below counts on 4 bytes per pixel. The depth is
    // handed back because it tells whether the fourth byte is alpha.
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) return false;
    *depth = geometry->depth;
    const int width = geometry->width, height = geometry->height;
    // Sized for the whole window and zeroed, so parts that cannot be read stay 0.
    pixels->assign(size_t(width) * height * 4, 0);
    if (HasComposite()) {
      const xcb_pixmap_t pixmap = xcb_generate_id(mConnection);
      // The checked request reports failure here, for instance for a window that is not
      // redirected, and the screen is then tried instead.
      xcb_generic_error_t* error =
          xcb_request_check(mConnection, xcb_composite_name_window_pixmap_checked(mConnection, window, pixmap));
      if (!error) {
        const bool read = Read(pixmap, 0, 0, width, height, width, 0, 0, pixels) ||
                          Read(pixmap, geometry->border_width, geometry->border_width, width, height, width, 0, 0,
                               pixels);
        // The name is a server resource of this client, so it is freed whether or not the read
        // worked.
        xcb_free_pixmap(mConnection, pixmap);
        if (read) return true;
      }
      std::free(error);
    }
    // Not redirected: what the screen shows of it.
    const CGRect visible = CGRectIntersection(bounds, mScreenRect);
    // The server rejects a read that reaches off the screen, so the request is cut to the visible
    // part, and nothing visible means failure.
    if (CGRectIsNull(visible) || CGRectIsEmpty(visible)) return false;
    // The part keeps its place in the full-size buffer. A window 200 wide at x = -50 is read from
    // its column 50 on, 150 columns wide, and columns 0 to 49 stay 0.
    const int x = int(visible.origin.x - bounds.origin.x), y = int(visible.origin.y - bounds.origin.y);
    return Read(window, x, y, int(visible.size.width), int(visible.size.height), width, x, y, pixels);
  }

private:
  // One rectangle of a drawable into `pixels` (rows of `stride` pixels) at (toX, toY).
  bool Read(xcb_drawable_t drawable, int x, int y, int width, int height, int stride, int toX, int toY,
            std::vector<uint8_t>* pixels) {
    auto image = Own(xcb_get_image_reply(
        mConnection,
        xcb_get_image(mConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(x), int16_t(y), uint16_t(width),
                      uint16_t(height), ~0u),
        nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < width * height * 4) return false;
    const uint8_t* data = xcb_get_image_data(image.get());
    // The row length is derived from the reply, so padding at the end of the server's rows is
    // stepped over.
    const int rowBytes = xcb_get_image_data_length(image.get()) / height;
    for (int row = 0; row < height; ++row)
      std::memcpy(pixels->data() + (size_t(toY + row) * stride + toX) * 4, data + size_t(row) * rowBytes,
                  size_t(width) * 4);
    return true;
  }

  xcb_connection_t* mConnection = nullptr;
  // Stays XCB_NONE until a screen is found.
  xcb_window_t mRoot = XCB_NONE;
  CGRect mScreenRect = CGRectNull;
  bool mResChecked = false, mHasRes = false;
  bool mCompositeChecked = false, mHasComposite = false;
};

// The atoms used for listing and describing windows, fetched once per connection so that Describe
// need not ask again for each window. A name the server does not know is XCB_ATOM_NONE.
struct Atoms {
  xcb_atom_t sharingState, clientListStacking, clientList, netWMName, utf8String, netWMPid, netWMState, stateAbove, windowType,
      typeDesktop, typeDock;
  explicit Atoms(Server& s)
      : sharingState(s.Atom(kCGWindowServerSharingStateProperty)), clientListStacking(s.Atom("_NET_CLIENT_LIST_STACKING")), clientList(s.Atom("_NET_CLIENT_LIST")),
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

// The caller owns the result; in practice it is handed straight to SetString, which takes that
// reference over.
CFStringRef CreateString(const std::string& bytes, CFStringEncoding encoding) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()),
                                 encoding, false);
}

void SetNumber(CFMutableDictionaryRef dict, CFStringRef key, int64_t value) {
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
  CFDictionarySetValue(dict, key, number);
  // The dictionary's callbacks retain the number, so the reference made here is given up.
  CFRelease(number);
}

// Takes over the caller's reference to `value`. A null value leaves the key unset, so a string
// that could not be made needs no check by the caller.
void SetString(CFMutableDictionaryRef dict, CFStringRef key, CFStringRef value) {
  if (!value) return;
  CFDictionarySetValue(dict, key, value);
  CFRelease(value);
}

// What listing and compositing need to know of one window. Bounds are in root coordinates. `info`
// holds one owned reference that copies of the struct share, so it must be released once, by
// ReleaseWindows; null marks a window that was gone.
struct Window {
  xcb_window_t id;
  bool onScreen;
  bool desktopElement;
  int64_t sharing;
  CGRect bounds;
  CFMutableDictionaryRef info;
};

// What the window's owner shares of it: the owner's property, read-only when it set none.
int64_t SharingState(Server& server, const Atoms& atoms, xcb_window_t id) {
  const std::vector<uint32_t> values = server.Cardinals(id, atoms.sharingState, XCB_ATOM_CARDINAL);
  // Larger values are cut to read-write. The comparison is made in 64 bits, so 0xFFFFFFFF counts
  // as a large number and not as -1.
  return values.empty() ? int64_t(kCGWindowSharingReadOnly) : std::min<int64_t>(values[0], kCGWindowSharingReadWrite);
}

// The window's dictionary; null when the window has gone.
Window Describe(Server& server, const Atoms& atoms, xcb_window_t id) {
  Window window{id, false, false, kCGWindowSharingReadOnly, CGRectNull, nullptr};
  bool exists = false;
  const bool viewable = server.Viewable(id, &exists);
  CGRect bounds;
  // The window may vanish between the two requests, so both answers are tested; `info` is still
  // null at this point.
  if (!exists || !server.Geometry(id, &bounds)) return window;
  // A mapped window placed wholly off the screen is not on it.
  window.onScreen = viewable && CGRectIntersectsRect(bounds, server.ScreenRect());
  window.bounds = bounds;
  window.sharing = SharingState(server, atoms, id);

  const std::vector<uint32_t> types = server.Cardinals(id, atoms.windowType, XCB_ATOM_ATOM);
  const std::vector<uint32_t> states = server.Cardinals(id, atoms.netWMState, XCB_ATOM_ATOM);
  int64_t layer = kCGNormalWindowLevel;
  // The first match decides: a dock that also asks to stay above is still given the dock level.
  if (Contains(types, atoms.typeDesktop)) {
    layer = kCGDesktopWindowLevel;
  } else if (Contains(types, atoms.typeDock)) {
    layer = kCGDockWindowLevel;
  } else if (Contains(states, atoms.stateAbove)) {
    layer = kCGFloatingWindowLevel;
  }
  // Docks count as desktop elements too, so kCGWindowListExcludeDesktopElements drops both kinds.
  window.desktopElement = layer == kCGDesktopWindowLevel || layer == kCGDockWindowLevel;

  CFMutableDictionaryRef info =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  SetNumber(info, kCGWindowNumber, id);
  SetNumber(info, kCGWindowLayer, layer);
  SetNumber(info, kCGWindowSharingState, window.sharing);
  CFDictionaryRef rect = CGRectCreateDictionaryRepresentation(bounds);
  CFDictionarySetValue(info, kCGWindowBounds, rect);
  CFRelease(rect);
  CFDictionarySetValue(info, kCGWindowIsOnscreen, window.onScreen ? kCFBooleanTrue : kCFBooleanFalse);

  std::string bytes;
  // The UTF-8 name is preferred; the older WM_NAME is read as Latin-1. With neither, the name key
  // is left out.
  if (server.Property(id, atoms.netWMName, atoms.utf8String, 8, &bytes)) {
    SetString(info, kCGWindowName, CreateString(bytes, kCFStringEncodingUTF8));
  } else if (server.Property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, &bytes)) {
    SetString(info, kCGWindowName, CreateString(bytes, kCFStringEncodingISOLatin1));
  }

  // The server's word on the owner, where it has one; a window's own _NET_WM_PID could name anyone.
  bool serverKnows = false;
  const uint32_t clientPid = server.ClientPid(id, &serverKnows);
  std::vector<uint32_t> pid;
  if (serverKnows) {
    // When the server can be asked but has no answer, the process stays unknown; the window's own
    // claim is used only where the extension is missing.
    if (clientPid) pid.push_back(clientPid);
  } else {
    pid = server.Cardinals(id, atoms.netWMPid, XCB_ATOM_CARDINAL);
  }
  if (!pid.empty()) SetNumber(info, kCGWindowOwnerPID, pid[0]);
  // WM_CLASS is "instance\0class\0"; the class names the application.
  if (server.Property(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, &bytes)) {
    // For "xterm\0XTerm\0" the search stops at 5, the rest is cut at its own terminator, and
    // "XTerm" is left. A missing final terminator does no harm, as the rest is then taken whole.
    const size_t end = bytes.find('\0');
    if (end != std::string::npos) {
      std::string className = bytes.substr(end + 1);
      className = className.substr(0, className.find('\0'));
      if (!className.empty()) SetString(info, kCGWindowOwnerName, CreateString(className, kCFStringEncodingISOLatin1));
    }
  }
  // With no class, the process name stands in, read from /proc. If that file cannot be read,
  // `comm` stays empty and the owner name is left out.
  if (!CFDictionaryContainsKey(info, kCGWindowOwnerName) && !pid.empty()) {
    std::string comm;
    std::getline(std::ifstream("/proc/" + std::to_string(pid[0]) + "/comm"), comm);
    if (!comm.empty()) SetString(info, kCGWindowOwnerName, CreateString(comm, kCFStringEncodingUTF8));
  }
  window.info = info;
  return window;
}

// Front to back: the windows the window manager lists, after the windows it does not manage that their
// owners share (they carry the sharing property; the window manager leaves windows placed off the
// screen that way alone).
std::vector<Window> ListWindows(Server& server, const Atoms& atoms) {
  std::vector<uint32_t> ids = server.Cardinals(server.Root(), atoms.clientListStacking, XCB_ATOM_WINDOW);
  // The stacking list is preferred for its order. The plain client list, used when the other is
  // absent or empty, has the windows in the order they were mapped.
  if (ids.empty()) ids = server.Cardinals(server.Root(), atoms.clientList, XCB_ATOM_WINDOW);
  std::vector<uint32_t> unmanaged;
  auto tree = Own(xcb_query_tree_reply(server.Connection(), xcb_query_tree(server.Connection(), server.Root()),
                                       nullptr));
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    std::vector<xcb_get_property_cookie_t> cookies;
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i)
      cookies.push_back(xcb_get_property(server.Connection(), 0, children[i], atoms.sharingState, XCB_ATOM_CARDINAL,
                                         0, 1));
    for (int i = 0; i < count; ++i) {
      auto reply = Own(xcb_get_property_reply(server.Connection(), cookies[size_t(i)], nullptr));
      // A window the manager already lists is left out here, or it would appear twice.
      if (reply && reply->type == XCB_ATOM_CARDINAL && !Contains(ids, children[i])) unmanaged.push_back(children[i]);
    }
  }
  std::vector<Window> windows;
  auto add = [&](const std::vector<uint32_t>& bottomUp) {
    // The server's children and the stacking list both run bottom to top, so walking backwards
    // puts the front window first.
    for (auto it = bottomUp.rbegin(); it != bottomUp.rend(); ++it) {
      Window window = Describe(server, atoms, *it);
      // Windows that went away since the ids were read are dropped here, so each record in the
      // list has a dictionary.
      if (window.info) windows.push_back(window);
    }
  };
  add(unmanaged);
  add(ids);
  return windows;
}

// Drops the one reference each record owns. Clearing the vector keeps the released dictionaries
// from being reached again.
void ReleaseWindows(std::vector<Window>& windows) {
  for (Window& window : windows)
    if (window.info) CFRelease(window.info);
  windows.clear();
}

// Composites the windows (front first) over their union, or over `screenBounds`; B,G,R,A little-endian
// premultiplied, like every window image. Null when no window of the list exists or the area is empty.
CGImageRef CreateImage(Server& server, const std::vector<Window>& windows, CGRect screenBounds,
                       CGWindowImageOption imageOption) {
  CGRect area = CGRectNull;
  // Windows that are not shared still count toward the union, though their pixels are left out
  // below.
  for (const Window& window : windows) area = CGRectUnion(area, window.bounds);
  if (windows.empty() || CGRectIsNull(area)) return nullptr;
  // Rounded outward to whole pixels: x = 10.5 with width 20 becomes x = 10 with width 21.
  if (!CGRectIsNull(screenBounds)) area = CGRectIntegral(screenBounds);
  // The limit on each side is tested before the buffer is sized from it.
  if (CGRectIsEmpty(area) || area.size.width > 32767 || area.size.height > 32767) return nullptr;
  const size_t width = size_t(area.size.width), height = size_t(area.size.height);
  std::vector<uint8_t> out(width * height * 4, 0);
  // All bytes at 0xFF make an opaque white background; otherwise it starts fully transparent.
  if (imageOption & kCGWindowImageShouldBeOpaque) std::fill(out.begin(), out.end(), 0xFF);

  // Back to front, so that nearer windows are laid over farther ones.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const Window& window = *it;
    if (window.sharing == kCGWindowSharingNone) continue;  // its owner keeps it to itself
    std::vector<uint8_t> pixels;
    uint8_t depth = 0;
    // A window whose pixels cannot be read is passed over, and what lies behind it shows.
    if (!server.Pixels(window.id, window.bounds, &pixels, &depth)) continue;
    const CGRect part = CGRectIntersection(window.bounds, area);
    if (CGRectIsNull(part) || CGRectIsEmpty(part)) continue;
    const size_t windowWidth = size_t(window.bounds.size.width);
    for (size_t row = 0; row < size_t(part.size.height); ++row) {
      // The same pixel is addressed once within the window and once within the image. For a window
      // at (100, 50) and an area at (120, 40), the part starts at (120, 50): it is read from (20,
      // 0) and written to (0, 10).
      const size_t fromY = size_t(part.origin.y - window.bounds.origin.y) + row;
      const size_t fromX = size_t(part.origin.x - window.bounds.origin.x);
      const size_t toY = size_t(part.origin.y - area.origin.y) + row;
      const size_t toX = size_t(part.origin.x - area.origin.x);
      const uint8_t* from = pixels.data() + (fromY * windowWidth + fromX) * 4;
      uint8_t* to = out.data() + (toY * width + toX) * 4;
      for (size_t x = 0; x < size_t(part.size.width); ++x, from += 4, to += 4) {
        if (depth == 24) {
          // The fourth byte of a depth 24 pixel carries no alpha, so it is replaced with 0xFF.
          to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 0xFF;
        } else {  // premultiplied with alpha: over what lies behind
          const unsigned keep = 255u - from[3];
          // Colour 100 at alpha 128 over 200 keeps 127 parts in 255 of what lies behind: 100 +
          // (200 * 127 + 127) / 255 = 200. The sum stays within a byte as long as no colour
          // exceeds its alpha, which premultiplied pixels guarantee.
          for (int c = 0; c < 4; ++c) to[c] = uint8_t(from[c] + (to[c] * keep + 127) / 255);
        }
      }
    }
  }
  CFDataRef data = CFDataCreate(nullptr, out.data(), CFIndex(out.size()));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  // The provider holds the data from here on, and the image in turn holds the provider and colour
  // space, so the local references are released.
  CFRelease(data);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef image = CGImageCreate(width, height, 8, 32, width * 4, space,
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, provider, nullptr,
                                   false, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  return image;
}

}  // namespace

// Picks from the front-to-back list by the options and returns an array the caller must release.
// Without a server the array is empty, not null.
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow) {
  CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  Server server;
  if (!server.Connected()) return list;
  const Atoms atoms(server);
  std::vector<Window> windows = ListWindows(server, atoms);

  const bool above = option & kCGWindowListOptionOnScreenAboveWindow;
  const bool below = option & kCGWindowListOptionOnScreenBelowWindow;
  const bool including = option & kCGWindowListOptionIncludingWindow;
  // Because no index reaches this value, the comparisons with `relative` below fail by themselves
  // when the window is not listed.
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
        // With four windows and the third as reference (index 2), above takes 0 and 1 and below
        // takes 3; the including option adds 2 itself, even if it is not on screen.
        wanted = (known && window.onScreen && ((above && i < relative) || (below && i > relative))) ||
                 (including && i == relative);
      }
    } else if (including) {
      wanted = i == relative;
    } else {
      // With none of the relative options, every listed window is taken unless just those on
      // screen are asked for.
      wanted = !(option & kCGWindowListOptionOnScreenOnly) || window.onScreen;
    }
    // Applied last, so it removes a desktop element even when it is the reference window.
    if (option & kCGWindowListExcludeDesktopElements) wanted = wanted && !window.desktopElement;
    // The array retains the dictionary, which therefore outlives ReleaseWindows below.
    if (wanted) CFArrayAppendValue(list, window.info);
  }
  ReleaseWindows(windows);
  return list;
}

// Turns the options into a list of ids and leaves the drawing to CGWindowListCreateImageFromArray.
// The front-to-back order carries over, and a window that closes in between is dropped there.
CGImageRef CGWindowListCreateImage(CGRect screenBounds, CGWindowListOption listOption, CGWindowID windowID,
                                   CGWindowImageOption imageOption) {
  CFArrayRef list = CGWindowListCopyWindowInfo(listOption, windowID);
  std::vector<const void*> ids;
  for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
    int64_t id = 0;
    auto number = static_cast<CFNumberRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i)), kCGWindowNumber));
    // The id itself is stored in the pointer's bits; nothing is pointed to.
    if (number && CFNumberGetValue(number, kCFNumberSInt64Type, &id)) ids.push_back(reinterpret_cast<const void*>(id));
  }
  CFRelease(list);
  // Null callbacks keep the array from retaining or releasing its values, which are not objects.
  CFArrayRef array = CFArrayCreate(nullptr, ids.data(), CFIndex(ids.size()), nullptr);
  CGImageRef image = CGWindowListCreateImageFromArray(screenBounds, array, imageOption);
  CFRelease(array);
  return image;
}

// Draws the windows in the order given, so the array must run front to back. Its values are bare
// window ids and not CFNumbers. Null for a null array, without a server, or when CreateImage has
// nothing to draw.
CGImageRef CGWindowListCreateImageFromArray(CGRect screenBounds, CFArrayRef windowArray,
                                            CGWindowImageOption imageOption) {
  if (!windowArray) return nullptr;
  Server server;
  if (!server.Connected()) return nullptr;
  const Atoms atoms(server);
  std::vector<Window> windows;
  for (CFIndex i = 0; i < CFArrayGetCount(windowArray); ++i) {
    const auto id = CGWindowID(reinterpret_cast<uintptr_t>(CFArrayGetValueAtIndex(windowArray, i)));
    Window window = Describe(server, atoms, id);
    // Ids of windows that no longer exist are skipped; if none is left, the list is empty and the
    // image null.
    if (window.info) windows.push_back(window);
  }
  CGImageRef image = CreateImage(server, windows, screenBounds, imageOption);
  ReleaseWindows(windows);
  return image;
}
