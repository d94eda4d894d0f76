// Another program taking a drag from a window, the way a file manager or text editor does on X11 (the XDND
// protocol, plain xcb):
//
//   XdndTarget <x> <y> <width> <height>
//
// Shows an XdndAware window there and prints "ready". For the first drag that comes over it: "enter <types>"
// (the offered types, comma-separated), then "over <action>" at its first position (it accepts a drag that
// offers text/uri-list or text/plain, with the action the source asks for). When the source drops: it asks for
// the URI list (else the text), prints "dropped <action> <data>" (line ends of the data as spaces, trailing
// ones left out), tells the source it finished and exits 0. A drag that leaves prints "left" and is waited
// past. Exit status 2 when nothing was dropped in time, 1 for bad arguments or no X display.
#include "XdndPeer.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace XdndPeer;

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The types a source offers: in XdndEnter, or in its XdndTypeList when it offers more than three.
std::vector<xcb_atom_t> OfferedTypes(const xcb_client_message_event_t* enter) {
  const xcb_window_t source = enter->data.data32[0];
  if (enter->data.data32[1] & 1) {
    xcb_connection_t* c = Connection();
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> list(
        xcb_get_property_reply(c, xcb_get_property(c, 0, source, Atom("XdndTypeList"), XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    if (!list) return {};
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
    return {atoms, atoms + xcb_get_property_value_length(list.get()) / 4};
  }
  std::vector<xcb_atom_t> types;
  for (int i = 2; i < 5; ++i)
    if (enter->data.data32[i] != XCB_ATOM_NONE) types.push_back(enter->data.data32[i]);
  return types;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <x> <y> <width> <height>\n", argv[0]);
    return 1;
  }
  const long x = std::strtol(argv[1], nullptr, 10), y = std::strtol(argv[2], nullptr, 10);
  const long w = std::strtol(argv[3], nullptr, 10), h = std::strtol(argv[4], nullptr, 10);
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > 0x7FFF || y > 0x7FFF || w > 0x7FFF || h > 0x7FFF) {
    std::fprintf(stderr, "XdndTarget: bad arguments\n");
    return 1;
  }
  Connection() = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(Connection())) {
    std::fprintf(stderr, "XdndTarget: no X display\n");
    return 1;
  }
  xcb_connection_t* c = Connection();
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 11, "XDND target");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom("XdndAware"), XCB_ATOM_ATOM, 32, 1, &kVersion);
  xcb_map_window(c, window);
  // Mapped and shown before anyone is told: a round trip after the map.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  Say("ready");

  xcb_window_t source = XCB_WINDOW_NONE;
  std::vector<xcb_atom_t> types;
  xcb_atom_t action = XCB_ATOM_NONE;
  bool over = false, accepted = false, dropped = false;
  const xcb_atom_t uriList = Atom("text/uri-list"), text = Atom("text/plain");
  const bool done = WaitFor([&](const xcb_generic_event_t* event) {
    if (auto* enter = ClientMessage(event, "XdndEnter")) {
      source = enter->data.data32[0];
      types = OfferedTypes(enter);
      std::string names;
      for (xcb_atom_t type : types) names += (names.empty() ? "" : ",") + AtomName(type);
      Say("enter " + names);
      accepted = std::find(types.begin(), types.end(), uriList) != types.end() ||
                 std::find(types.begin(), types.end(), text) != types.end();
      over = false;
    } else if (auto* position = ClientMessage(event, "XdndPosition"); position && position->data.data32[0] == source) {
      action = accepted ? xcb_atom_t(position->data.data32[4]) : xcb_atom_t(XCB_ATOM_NONE);
      SendClientMessage(source, Atom("XdndStatus"), {window, accepted ? 1u : 0u, 0, 0, action});
      if (!over) Say("over " + ActionName(action));
      over = true;
    } else if (auto* leave = ClientMessage(event, "XdndLeave"); leave && leave->data.data32[0] == source) {
      Say("left");
      source = XCB_WINDOW_NONE;
    } else if (auto* drop = ClientMessage(event, "XdndDrop"); drop && drop->data.data32[0] == source) {
      const xcb_atom_t wanted = std::find(types.begin(), types.end(), uriList) != types.end() ? uriList : text;
      xcb_convert_selection(c, window, Atom("XdndSelection"), wanted, Atom("XDND_DATA"), drop->data.data32[2]);
      xcb_flush(c);
    } else if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
      auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
      std::string data;
      if (notify->property != XCB_ATOM_NONE) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 1, window, notify->property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                                   nullptr),
            &std::free);
        if (reply)
          data.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      size_t(xcb_get_property_value_length(reply.get())));
      }
      while (!data.empty() && (data.back() == '\n' || data.back() == '\r' || data.back() == '\0')) data.pop_back();
      for (char& ch : data)
        if (ch == '\r' || ch == '\n') ch = ' ';
      Say("dropped " + ActionName(action) + " " + data);
      SendClientMessage(source, Atom("XdndFinished"), {window, data.empty() ? 0u : 1u, data.empty() ? 0u : action, 0, 0});
      dropped = true;
      return true;
    }
    return false;
  });
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return done && dropped ? 0 : 2;
}
