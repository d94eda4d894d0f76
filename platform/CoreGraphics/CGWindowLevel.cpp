#include "CGWindowLevel.h"

#include <climits>

CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key) {
  // Lowest to highest, as the layers stack; the desktop and its icons sit far below normal windows.
  static const CGWindowLevel kLevels[kCGNumberOfWindowLevelKeys] = {
      INT_MIN,               // base
      INT_MIN + 1,           // minimum
      INT_MIN + 25,          // desktop
      -20,                   // backstop menu
      0,                     // normal
      3,                     // floating
      3,                     // torn-off menu
      20,                    // dock
      24,                    // main menu
      25,                    // status
      8,                     // modal panel
      101,                   // pop-up menu
      500,                   // dragging
      1000,                  // screen saver
      INT_MAX - 16,          // maximum
      102,                   // overlay
      200,                   // help
      19,                    // utility
      INT_MIN + 25 + 20,     // desktop icons
      INT_MAX - 16 - 1,      // cursor
      1500,                  // assistive technology
  };
  return key >= 0 && key < kCGNumberOfWindowLevelKeys ? kLevels[key] : 0;
}
