// What the two plain XDND programs of the display tests share (XdndSource drags onto our windows, XdndTarget
// takes drags out of them): one xcb connection, atoms by name, client messages, action names and a wait for
// events with a limit.
#pragma once

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace XdndPeer {

inline constexpr uint32_t kVersion = 5;
inline constexpr auto kPatience = std::chrono::seconds(30);
inline constexpr const char* kActionNames[] = {"copy", "move", "link", "ask", "private"};

inline xcb_connection_t*& Connection() {
  static xcb_connection_t* connection = nullptr;
  return connection;
}

inline xcb_atom_t Atom(const std::string& name) {
  static std::map<std::string, xcb_atom_t> atoms;
  if (auto it = atoms.find(name); it != atoms.end()) return it->second;
  xcb_connection_t* c = Connection();
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr), &std::free);
  return atoms[name] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The atom's name as the server knows it ("" for none).
inline std::string AtomName(xcb_atom_t atom) {
  if (atom == XCB_ATOM_NONE) return {};
  xcb_connection_t* c = Connection();
  std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
      xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr), &std::free);
  return reply ? std::string(xcb_get_atom_name_name(reply.get()), size_t(xcb_get_atom_name_name_length(reply.get())))
               : std::string();
}

inline void SendClientMessage(xcb_window_t to, xcb_atom_t type, const uint32_t (&data)[5]) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = to;
  event.type = type;
  std::memcpy(event.data.data32, data, sizeof data);
  xcb_send_event(Connection(), 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(Connection());
}

// The event as a client message of that type, else null.
inline const xcb_client_message_event_t* ClientMessage(const xcb_generic_event_t* event, const char* type) {
  if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return nullptr;
  auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
  return message->type == Atom(type) ? message : nullptr;
}

// "copy" -> "XdndActionCopy".
inline std::string ActionAtomName(const std::string& action) {
  std::string name = "XdndAction" + action;
  name[10] = char(std::toupper(static_cast<unsigned char>(name[10])));
  return name;
}

// The name an action atom goes by in the programs' reports: copy, move, link, ask, private, none or other.
inline std::string ActionName(xcb_atom_t atom) {
  if (atom == XCB_ATOM_NONE) return "none";
  for (const char* action : kActionNames)
    if (atom == Atom(ActionAtomName(action))) return action;
  return "other";
}

// Hands every event to `handle` until it answers true (YES) or the limit passes, or the connection fails (NO).
inline bool WaitFor(const std::function<bool(const xcb_generic_event_t*)>& handle) {
  xcb_connection_t* c = Connection();
  const auto end = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
      if (handle(event.get())) return true;
    }
    if (xcb_connection_has_error(c)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&wait, 1, int(left.count()));
  }
}

}  // namespace XdndPeer
