// Displays: one main display, the X screen named by DISPLAY when the server answers, else a headless
// display of 1920 x 1080 pixels. Its size is read once, at the first query. It drives the one virtual
// screen of our CGL (OpenGL display mask 1).
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t CGDirectDisplayID;
typedef uint32_t CGOpenGLDisplayMask;

constexpr size_t kCGHeadlessDisplayPixelsWide = 1920;
constexpr size_t kCGHeadlessDisplayPixelsHigh = 1080;

CGDirectDisplayID CGMainDisplayID();
// 0 for a display that does not exist.
size_t CGDisplayPixelsWide(CGDirectDisplayID display);
size_t CGDisplayPixelsHigh(CGDirectDisplayID display);
CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display);
