// Another program dragging onto a window, the way a file manager does on X11 (the XDND protocol, plain xcb):
//
//   XdndSource [--actions copy,link,...] [--drop-anyway] <target window id> <x> <y> <types> [file ...]
//
// types is "files" (text/uri-list and text/plain, the files' URIs) or "text" (text/plain only). The source owns
// XdndSelection, sends XdndEnter with the types and XdndPosition at the screen point with the first of the
// actions (copy by default; all of them in XdndActionList), and waits for XdndStatus. It prints what the
// target answered: "accepted <action>" or "refused". Accepted (or refused, with --drop-anyway, as a source that
// drops before the refusal arrives does): it sends XdndDrop, answers the target's selection requests, waits for
// XdndFinished and prints "finished <accepted 0|1> <action>"; refused: it sends XdndLeave. An action is copy,
// move, link, ask, private, none or other. Exit status 0 when the conversation ran to its end, 2 when the target
// did not answer in time, 1 for bad arguments or no X display.
#include "XdndPeer.h"

#include <cstdio>
#include <vector>

namespace {

using namespace XdndPeer;

// "file:///a%20b" for "/a b": everything but unreserved characters and '/' escaped.
std::string FileURI(const std::string& path) {
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-._~/", c)) {
      uri += char(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

struct Offer {
  std::vector<xcb_atom_t> types;
  std::string uriList;  // CR LF after each URI
  std::string text;
};

// Answers a request for the drag's data: the offered types, the URI list or the text.
void AnswerSelectionRequest(const xcb_selection_request_event_t* request, const Offer& offer) {
  xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
  const std::string target = AtomName(request->target);
  const bool offersText = !offer.text.empty();
  if (request->target == Atom("TARGETS")) {
    std::vector<xcb_atom_t> targets = offer.types;
    targets.push_back(Atom("TARGETS"));
    xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                        uint32_t(targets.size()), targets.data());
  } else if (target == "text/uri-list" && !offer.uriList.empty()) {
    xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, request->requestor, property, request->target, 8,
                        uint32_t(offer.uriList.size()), offer.uriList.data());
  } else if (offersText && (target == "text/plain" || target == "text/plain;charset=utf-8" || target == "UTF8_STRING")) {
    xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, request->requestor, property, request->target, 8,
                        uint32_t(offer.text.size()), offer.text.data());
  } else {
    property = XCB_ATOM_NONE;  // not offered
  }
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request->time;
  notify.requestor = request->requestor;
  notify.selection = request->selection;
  notify.target = request->target;
  notify.property = property;
  xcb_send_event(Connection(), 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  xcb_flush(Connection());
}

// Handles events until `done` takes one (answering selection requests meanwhile); false after the limit.
bool WaitFor(const std::function<bool(const xcb_generic_event_t*)>& done, const Offer& offer) {
  return XdndPeer::WaitFor([&](const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) return done(event);
    AnswerSelectionRequest(reinterpret_cast<const xcb_selection_request_event_t*>(event), offer);
    return false;
  });
}

// "copy,link": the actions in order; empty for an unknown one.
std::vector<xcb_atom_t> ActionsFrom(const std::string& list) {
  std::vector<xcb_atom_t> atoms;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(',', start), list.size());
    const std::string action = list.substr(start, end - start);
    if (std::find(std::begin(kActionNames), std::end(kActionNames), action) == std::end(kActionNames)) return {};
    atoms.push_back(Atom(ActionAtomName(action)));
    start = end + 1;
  }
  return atoms;
}

}  // namespace

int main(int argc, char** argv) {
  std::string actionList = "copy";
  bool dropAnyway = false;
  int next = 1;
  bool usable = true;
  for (; usable && next < argc && std::strncmp(argv[next], "--", 2) == 0; ++next) {
    if (std::strcmp(argv[next], "--drop-anyway") == 0) dropAnyway = true;
    else if (std::strcmp(argv[next], "--actions") == 0 && next + 1 < argc) actionList = argv[++next];
    else usable = false;
  }
  if (!usable || argc - next < 4) {
    std::fprintf(stderr, "usage: %s [--actions copy,link,...] [--drop-anyway] <window id> <x> <y> files|text [file ...]\n",
                 argv[0]);
    return 1;
  }
  const auto target = xcb_window_t(std::strtoul(argv[next], nullptr, 0));
  const long x = std::strtol(argv[next + 1], nullptr, 10), y = std::strtol(argv[next + 2], nullptr, 10);
  const std::string kind = argv[next + 3];
  const int firstFile = next + 4;
  if (!target || x < 0 || y < 0 || x > 0xFFFF || y > 0xFFFF || (kind != "files" && kind != "text")) {
    std::fprintf(stderr, "XdndSource: bad arguments\n");
    return 1;
  }
  Connection() = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(Connection())) {
    std::fprintf(stderr, "XdndSource: no X display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data;
  const std::vector<xcb_atom_t> actions = ActionsFrom(actionList);
  if (actions.empty()) {
    std::fprintf(stderr, "XdndSource: bad actions \"%s\"\n", actionList.c_str());
    return 1;
  }

  Offer offer;
  if (kind == "files") {
    for (int i = firstFile; i < argc; ++i) offer.uriList += FileURI(argv[i]) + "\r\n";
    offer.text = offer.uriList;
    offer.types = {Atom("text/uri-list"), Atom("text/plain")};
  } else {
    offer.text = "plain words, no address";
    offer.types = {Atom("text/plain")};
  }

  // The target must speak XDND; the conversation uses the lower of both versions.
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> aware(
      xcb_get_property_reply(Connection(),
                             xcb_get_property(Connection(), 0, target, Atom("XdndAware"), XCB_ATOM_ATOM, 0, 1), nullptr),
      &std::free);
  if (!aware || xcb_get_property_value_length(aware.get()) < 4) {
    std::fprintf(stderr, "XdndSource: window 0x%x takes no drops\n", target);
    return 1;
  }
  const uint32_t version = std::min(kVersion, *static_cast<uint32_t*>(xcb_get_property_value(aware.get())));

  // A window of our own, for the selection and the target's answers; a property change tells the server's time.
  const xcb_window_t source = xcb_generate_id(Connection());
  const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(Connection(), XCB_COPY_FROM_PARENT, source, screen->root, -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                    values);
  xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, source, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 11,
                      "XDND source");
  xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, source, Atom("XdndActionList"), XCB_ATOM_ATOM, 32,
                      uint32_t(actions.size()), actions.data());
  xcb_flush(Connection());
  xcb_timestamp_t now = XCB_CURRENT_TIME;
  if (!WaitFor(
          [&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
            now = reinterpret_cast<const xcb_property_notify_event_t*>(e)->time;
            return true;
          },
          offer))
    return 2;
  xcb_set_selection_owner(Connection(), source, Atom("XdndSelection"), now);

  uint32_t enter[5] = {source, version << 24, 0, 0, 0};
  for (size_t i = 0; i < offer.types.size() && i < 3; ++i) enter[2 + i] = offer.types[i];
  SendClientMessage(target, Atom("XdndEnter"), enter);
  SendClientMessage(target, Atom("XdndPosition"),
                    {source, 0, uint32_t(x) << 16 | uint32_t(y), now, actions.front()});

  bool accepted = false;
  xcb_atom_t statusAction = XCB_ATOM_NONE;
  if (!WaitFor(
          [&](const xcb_generic_event_t* e) {
            auto* status = ClientMessage(e, "XdndStatus");
            if (!status || status->data.data32[0] != target) return false;
            accepted = status->data.data32[1] & 1;
            statusAction = status->data.data32[4];
            return true;
          },
          offer)) {
    std::fprintf(stderr, "XdndSource: no XdndStatus\n");
    return 2;
  }
  if (accepted) std::printf("accepted %s\n", ActionName(statusAction).c_str());
  else std::printf("refused\n");
  std::fflush(stdout);
  if (!accepted && !dropAnyway) {
    SendClientMessage(target, Atom("XdndLeave"), {source, 0, 0, 0, 0});
    // A round trip: the server has passed the leave on before this program ends and the next drag begins.
    std::free(xcb_get_input_focus_reply(Connection(), xcb_get_input_focus(Connection()), nullptr));
    xcb_disconnect(Connection());
    return 0;
  }

  SendClientMessage(target, Atom("XdndDrop"), {source, 0, now, 0, 0});
  bool done = false;
  xcb_atom_t finishedAction = XCB_ATOM_NONE;
  if (!WaitFor(
          [&](const xcb_generic_event_t* e) {
            auto* finished = ClientMessage(e, "XdndFinished");
            if (!finished || finished->data.data32[0] != target) return false;
            done = version < 5 || (finished->data.data32[1] & 1);
            finishedAction = version < 5 ? xcb_atom_t(XCB_ATOM_NONE) : finished->data.data32[2];
            return true;
          },
          offer)) {
    std::fprintf(stderr, "XdndSource: no XdndFinished\n");
    return 2;
  }
  std::printf("finished %d %s\n", done ? 1 : 0, ActionName(finishedAction).c_str());
  std::fflush(stdout);
  xcb_disconnect(Connection());
  return 0;
}
