/*
 * Answers size and mask queries for a single display. The size comes from an X server over a
 * short-lived connection or falls back to the headless defaults, and is then kept for the life of
 * the process.
 */
#include "CGDirectDisplay.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr CGDirectDisplayID kMainDisplay = 1;

struct DisplaySize {
  size_t mWide = kCGHeadlessDisplayPixelsWide;
  size_t mHigh = kCGHeadlessDisplayPixelsHigh;
};

const DisplaySize& MainDisplaySize() {
  static const DisplaySize size = [] {
    DisplaySize found;
    if (!std::getenv("DISPLAY")) return found;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (!xcb_connection_has_error(connection)) {
      xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
      // Steps to the screen that DISPLAY selects: ":0.1" gives screenNumber 1, so one advance. If
      // the list runs out, rem is 0 and the defaults stay.
      for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
      if (screens.rem && screens.data->width_in_pixels && screens.data->height_in_pixels) {
        found.mWide = screens.data->width_in_pixels;
        found.mHigh = screens.data->height_in_pixels;
      }
    }
    // Needed on the error path too, since xcb_connect returns an object to be freed even when
    // connecting fails.
    xcb_disconnect(connection);
    return found;
  }();
  return size;
}

}  // namespace

CGDirectDisplayID CGMainDisplayID() { return kMainDisplay; }

size_t CGDisplayPixelsWide(CGDirectDisplayID display) {
  return display == kMainDisplay ? MainDisplaySize().mWide : 0;
}

size_t CGDisplayPixelsHigh(CGDirectDisplayID display) {
  return display == kMainDisplay ? MainDisplaySize().mHigh : 0;
}

CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display) {
  return display == kMainDisplay ? 1 : 0;
}
