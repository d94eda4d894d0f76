// Helpers of the AppKit tests: scripted events, running the main run loop, reading a window's pixels.
#pragma once

#include <AppKit/AppKit.h>

#include <functional>

namespace AppKitTest {

inline NSApplication* App() { return NSApplication::sharedApplication(); }

inline NSEvent* Mouse(NSEventType type, NSWindow* window, NSPoint location, NSEventModifierFlags flags = 0,
                      NSInteger clicks = 1) {
  return NSEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
      type, location, flags, NSEvent::systemUptime(), window ? window->windowNumber() : 0, nil, 0, clicks, 1.0f);
}

inline NSEvent* Key(NSWindow* window, NSString* characters, NSEventModifierFlags flags = 0, NSString* unmodified = nil) {
  return NSEvent::keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
      NSEventTypeKeyDown, NSZeroPoint, flags, NSEvent::systemUptime(), window ? window->windowNumber() : 0, nil,
      characters, unmodified ? unmodified : characters, NO, 0);
}

inline NSString* Chars(unichar c) { return NSString::stringWithCharacters_length(&c, 1); }

inline void Post(NSEvent* event) { App()->postEvent_atStart(event, NO); }

// Takes queued events and sends them until none is left.
inline void DispatchQueued() {
  while (NSEvent* e = App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(),
                                                                           NSDefaultRunLoopMode, YES))
    App()->sendEvent(e);
}

// Runs the main run loop (default mode) until `done` answers true; false when `seconds` pass first.
inline bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
  const NSTimeInterval end = NSEvent::systemUptime() + seconds;
  while (!done()) {
    if (NSEvent::systemUptime() > end) return false;
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, true);
  }
  return true;
}

// One pass of the main run loop: queued blocks (display passes) run.
inline void Spin() {
  for (int i = 0; i < 3; ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
}

inline NS::Ref<NSWindow> MakeWindow(NSRect frame, NSWindowStyleMask style = NSWindowStyleMaskTitled) {
  App();
  return NS::Ref<NSWindow>::Adopt(
      static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(frame, style,
                                                                                            NSBackingStoreBuffered, NO)));
}

struct RGBA {
  int r, g, b, a;
  bool operator==(const RGBA&) const = default;
};

// A pixel of the window's backing store; x and y in device pixels from the bottom left.
inline RGBA WindowPixel(NSWindow* window, int x, int y) {
  CGContextRef c = window->backingStore();
  if (!c) return {-1, -1, -1, -1};
  const size_t row = CGBitmapContextGetHeight(c) - 1 - size_t(y);
  const auto* p = static_cast<const unsigned char*>(CGBitmapContextGetData(c)) + row * CGBitmapContextGetBytesPerRow(c) +
                  size_t(x) * 4;
  return {p[2], p[1], p[0], p[3]};  // B,G,R,A in memory
}

// The headless screens for the length of a test.
class Screens {
public:
  explicit Screens(std::vector<AppKit::ScreenDescription> screens) { AppKit::SetHeadlessScreens(std::move(screens)); }
  ~Screens() { AppKit::SetHeadlessScreens({{NSMakeRect(0, 0, 1920, 1080), NSMakeRect(0, 0, 1920, 1055), 1.0}}); }
};

}  // namespace AppKitTest

inline std::ostream& operator<<(std::ostream& os, const AppKitTest::RGBA& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}
inline std::ostream& operator<<(std::ostream& os, const NSRect& r) {
  return os << "{{" << r.origin.x << "," << r.origin.y << "},{" << r.size.width << "," << r.size.height << "}}";
}
inline std::ostream& operator<<(std::ostream& os, const NSPoint& p) { return os << "{" << p.x << "," << p.y << "}"; }
