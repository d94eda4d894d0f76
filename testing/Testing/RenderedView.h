// What the tests of views share: a view drawn into a bitmap, square pictures of one colour, rectangles as
// text. Only for test programs that link AppKit.
#pragma once

#include <AppKit/AppKit.h>

#include <cstdio>
#include <string>

namespace Testing {

// The view drawn into a bitmap of its bounds; components of a pixel counted from the top left.
struct Rendered {
  NS::Ref<NSBitmapImageRep> rep;
  explicit Rendered(NSView* view) {
    rep = NS::Ref<NSBitmapImageRep>(view->bitmapImageRepForCachingDisplayInRect(view->bounds()));
    view->cacheDisplayInRect_toBitmapImageRep(view->bounds(), rep.get());
  }
  int At(int x, int y, int component) const { return rep->bitmapData()[y * rep->bytesPerRow() + x * 4 + component]; }
  int Red(int x, int y) const { return At(x, y, 0); }
  int Alpha(int x, int y) const { return At(x, y, 3); }
};

// A square picture of one colour.
inline NS::Ref<NSImage> Picture(CGFloat size, CGFloat r, CGFloat g, CGFloat b) {
  auto image = NS::Ref<NSImage>::Adopt(NSImage::alloc()->initWithSize(NSMakeSize(size, size)));
  image->lockFocus();
  CGContextRef c = NSGraphicsContext::currentContext()->CGContext();
  CGContextSetRGBFillColor(c, r, g, b, 1);
  CGContextFillRect(c, CGRectMake(0, 0, size, size));
  image->unlockFocus();
  return image;
}

// "x y width height".
inline std::string RectText(NSRect r) {
  char text[96];
  std::snprintf(text, sizeof text, "%g %g %g %g", r.origin.x, r.origin.y, r.size.width, r.size.height);
  return text;
}

}  // namespace Testing
