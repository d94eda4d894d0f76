// A program with one window of known content on the X server DISPLAY names: WIDTH x HEIGHT at (X, Y),
// its left half red and its right half blue, its owner CLASS (WM_CLASS). Prints the window's id and
// keeps the window (repainting it when exposed) until its input ends.
//   PanecatchVDIG_test_window CLASS X Y WIDTH HEIGHT
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Paint(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t red, xcb_gcontext_t blue, uint16_t width,
           uint16_t height) {
  const xcb_rectangle_t left{0, 0, uint16_t(width / 2), height};
  const xcb_rectangle_t right{int16_t(width / 2), 0, uint16_t(width - width / 2), height};
  xcb_poly_fill_rectangle(c, window, red, 1, &left);
  xcb_poly_fill_rectangle(c, window, blue, 1, &right);
  xcb_flush(c);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 1;
  const std::string className = argv[1];
  const auto x = int16_t(std::atoi(argv[2])), y = int16_t(std::atoi(argv[3]));
  const auto width = uint16_t(std::atoi(argv[4])), height = uint16_t(std::atoi(argv[5]));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t events[] = {XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, events);
  const std::string windowClass = "instance" + std::string(1, '\0') + className + '\0';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      uint32_t(windowClass.size()), windowClass.data());
  const uint32_t redPixel = 0xFF0000, bluePixel = 0x0000FF;
  const xcb_gcontext_t red = xcb_generate_id(c), blue = xcb_generate_id(c);
  xcb_create_gc(c, red, window, XCB_GC_FOREGROUND, &redPixel);
  xcb_create_gc(c, blue, window, XCB_GC_FOREGROUND, &bluePixel);
  xcb_map_window(c, window);
  Paint(c, window, red, blue, width, height);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::printf("%u\n", window);
  std::fflush(stdout);

  pollfd fds[2] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) break;
    if (fds[0].revents) {
      char buffer[64];
      if (::read(0, buffer, sizeof buffer) <= 0) break;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7F) == XCB_EXPOSE) Paint(c, window, red, blue, width, height);
      std::free(event);
    }
    if (xcb_connection_has_error(c)) break;
  }
  xcb_disconnect(c);
  return 0;
}
