#include "QtWindowAttributes.h"

#include "../NSPanel.h"
#include "../NSScreen.h"
#include "../NSWindow.h"

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGWindowServer.h>

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace AppKit {
namespace {

xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen>; only then do clear pixels show what lies
// below a window.
bool CompositorRunning() {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return true;  // other platforms compose windows themselves
  static xcb_atom_t atom = XCB_ATOM_NONE;
  if (atom == XCB_ATOM_NONE) {
    const char* name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply) return false;
    atom = reply->atom;
    free(reply);
  }
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
  const bool running = owner && owner->owner != XCB_WINDOW_NONE;
  free(owner);
  return running;
}

bool CoversItsScreen(NSWindow* window) {
  if (window->styleMask() != NSWindowStyleMaskBorderless) return false;
  NSScreen* screen = window->screen();
  return screen && NSEqualRects(window->frame(), screen->frame());
}

// Pixels of the backing store (B,G,R,A premultiplied) whose alpha reaches the threshold, as a region in
// the widget's coordinates (points, y downward; the backing store's rows run the same way).
QRegion DrawnRegion(CGContextRef backing, int threshold, qreal scale, QSize widgetSize) {
  const int width = int(CGBitmapContextGetWidth(backing)), height = int(CGBitmapContextGetHeight(backing));
  const size_t rowBytes = CGBitmapContextGetBytesPerRow(backing);
  const auto* pixels = static_cast<const uchar*>(CGBitmapContextGetData(backing));
  QImage bits(width, height, QImage::Format_MonoLSB);
  bits.setColorCount(2);
  bits.setColor(0, qRgb(255, 255, 255));  // color0: outside
  bits.setColor(1, qRgb(0, 0, 0));        // color1: inside
  for (int y = 0; y < height; ++y) {
    const uchar* row = pixels + size_t(y) * rowBytes;
    uchar* out = bits.scanLine(y);
    std::memset(out, 0, size_t(bits.bytesPerLine()));
    for (int x = 0; x < width; ++x)
      if (row[4 * x + 3] >= threshold) out[x >> 3] |= uchar(1 << (x & 7));
  }
  if (scale != 1) bits = bits.scaled(widgetSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return QRegion(QBitmap::fromImage(bits, Qt::MonoOnly | Qt::ThresholdDither));
}

// The same for a part of the widget (points, within it), read from the backing store at scale 1 only: rows
// of runs, equal rows merged into one band.
QRegion DrawnRegionInPart(CGContextRef backing, int threshold, const QRect& part) {
  const size_t rowBytes = CGBitmapContextGetBytesPerRow(backing);
  const auto* pixels = static_cast<const uchar*>(CGBitmapContextGetData(backing));
  std::vector<QRect> rects;
  std::vector<std::pair<int, int>> runs, previous;
  size_t bandStart = 0;  // the previous row's rectangles in `rects`
  for (int y = part.top(); y <= part.bottom(); ++y) {
    const uchar* row = pixels + size_t(y) * rowBytes;
    runs.clear();
    for (int x = part.left(); x <= part.right();) {
      if (row[4 * x + 3] < threshold) {
        ++x;
        continue;
      }
      const int start = x;
      while (x <= part.right() && row[4 * x + 3] >= threshold) ++x;
      runs.emplace_back(start, x - start);
    }
    if (!runs.empty() && runs == previous && y > part.top()) {
      for (size_t i = bandStart; i < rects.size(); ++i) rects[i].setBottom(y);
    } else {
      bandStart = rects.size();
      for (const auto& [x, width] : runs) rects.emplace_back(x, y, width, 1);
    }
    previous.swap(runs);
  }
  QRegion region;
  if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
  return region;
}

// Qt gives each window a colormap of its own; X servers without a window manager to install colormaps
// (Xvfb) then show a shaped window's cut-out parts, or a whole opaque panel, black. A window of the
// screen's own visual can take the screen's colormap, which is the same for true colour.
void UseScreenColormap(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr)) {
    if (attributes->visual == screen->root_visual && attributes->colormap != screen->default_colormap) {
      const uint32_t colormap = screen->default_colormap;
      xcb_change_window_attributes(connection, window, XCB_CW_COLORMAP, &colormap);
    }
    free(attributes);
  }
}

// The window's X shape, set here as well: Qt's own masks reach X only when Qt finds the shape extension
// (this build of Qt does not).
void SetXShape(QWidget* widget, const QRegion& region) {
  xcb_connection_t* connection = X11Connection();
  if (!connection || !widget->testAttribute(Qt::WA_WState_Created)) return;
  std::vector<xcb_rectangle_t> rects;
  for (const QRect& r : region)
    rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
  const xcb_window_t window = xcb_window_t(widget->winId());
  UseScreenColormap(connection, window);
  xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                       uint32_t(rects.size()), rects.data());
  xcb_flush(connection);
}

}  // namespace

void ApplyWindowAttributes(NSWindow* window, QWidget* widget) {
  Qt::WindowFlags flags = Qt::Window;
  if (dynamic_cast<NSPanel*>(window)) flags = Qt::Tool;
  if (window->styleMask() == NSWindowStyleMaskBorderless) flags |= Qt::FramelessWindowHint;
  if (window->level() > NSNormalWindowLevel) flags |= Qt::WindowStaysOnTopHint;
  if (window->level() < NSNormalWindowLevel) flags |= Qt::WindowStaysOnBottomHint;
  if (window->styleMask() == NSWindowStyleMaskBorderless && !window->hasShadow()) flags |= Qt::NoDropShadowWindowHint;
  if (widget->windowFlags() != flags) widget->setWindowFlags(flags);
  widget->setWindowTitle(QString::fromStdU16String(window->title()->characters()));
  // Clear pixels show what lies below only through a compositor. Without one the window keeps the screen's
  // own visual (chosen once, when the native window is made) and its shape alone cuts it out.
  const bool translucent = !window->isOpaque() && CompositorRunning();
  if (!widget->testAttribute(Qt::WA_WState_Created) || translucent)
    widget->setAttribute(Qt::WA_TranslucentBackground, translucent);
  widget->setWindowOpacity(window->alphaValue());
  // Other processes' window lists and window images honour what the window shares.
  if (window->hasSharingTypeSet() && QGuiApplication::platformName() == "xcb")
    CGWindowServerSetSharingType(CGWindowID(widget->winId()), CGWindowSharingType(window->sharingType()));
}

void ShowWindowWidget(NSWindow* window, QWidget* widget) {
  if (CoversItsScreen(window)) {
    if (!widget->isFullScreen() || !widget->isVisible()) widget->showFullScreen();
  } else if (widget->isFullScreen()) {
    widget->showNormal();
  } else {
    widget->show();
  }
}

void UpdateWindowShape(NSWindow* window, QWidget* widget) {
  // Only an X window takes a shape; elsewhere reading the drawn pixels on every pass is wasted work.
  if (!X11Connection()) return;
  // The X window last shaped: a widget's native window is made anew when its flags change.
  const char* const kShapedWindow = "lumivexShapedWindow";
  const qulonglong native = widget->testAttribute(Qt::WA_WState_Created) ? qulonglong(widget->winId()) : 0;
  const bool sameNative = widget->property(kShapedWindow).toULongLong() == native;
  CGContextRef backing = window->backingStore();
  if (window->isOpaque() || !backing) {
    if (widget->mask().isEmpty() && sameNative) return;
    widget->clearMask();
    if (xcb_connection_t* connection = X11Connection(); connection && native) {
      UseScreenColormap(connection, xcb_window_t(native));
      xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xcb_window_t(native), 0, 0, XCB_NONE);
      xcb_flush(connection);
    }
  } else {
    const QRegion drawn =
        DrawnRegion(backing, CompositorRunning() ? 1 : 128, window->backingScaleFactor(), widget->size());
    // Qt takes an empty mask for no mask at all; an X window can be shaped to nothing.
    const QRegion mask = drawn.isEmpty() ? QRegion(0, 0, 1, 1) : drawn;
    if (widget->mask() == mask && sameNative) return;
    widget->setMask(mask);
    SetXShape(widget, drawn);
  }
  widget->setProperty(kShapedWindow, native);
}

void UpdateWindowShapeInPart(NSWindow* window, QWidget* widget, const QRect& part) {
  if (!X11Connection()) return;
  const char* const kShapedWindow = "lumivexShapedWindow";
  const qulonglong native = widget->testAttribute(Qt::WA_WState_Created) ? qulonglong(widget->winId()) : 0;
  CGContextRef backing = window->backingStore();
  const QRect inside = part.intersected(QRect(QPoint(0, 0), widget->size()));
  const QRegion mask = widget->mask();
  // Shaped before from a whole scan, at one pixel a point, with pixels drawn: only the part is read again.
  const bool incremental = !window->isOpaque() && backing && window->backingScaleFactor() == 1 &&
                           widget->property(kShapedWindow).toULongLong() == native && !mask.isEmpty() &&
                           mask != QRegion(0, 0, 1, 1) && int(CGBitmapContextGetWidth(backing)) >= widget->width() &&
                           int(CGBitmapContextGetHeight(backing)) >= widget->height();
  if (!incremental) return UpdateWindowShape(window, widget);
  if (inside.isEmpty()) return;
  const QRegion drawn =
      mask.subtracted(QRegion(inside)).united(DrawnRegionInPart(backing, CompositorRunning() ? 1 : 128, inside));
  if (drawn == mask) return;
  if (drawn.isEmpty()) return UpdateWindowShape(window, widget);
  widget->setMask(drawn);
  SetXShape(widget, drawn);
}

void QtWindowStack::Raise(NSWindow* window, QWidget* widget) {
  Remove(widget);
  const NSWindowLevel level = window->level();
  // Above every window of its level or lower, below the higher levels.
  auto place = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.level > level; });
  const size_t index = size_t(place - mEntries.begin());
  mEntries.insert(place, Entry{widget, level});
  widget->raise();
  for (size_t i = index + 1; i < mEntries.size(); ++i)
    if (mEntries[i].widget->isVisible()) mEntries[i].widget->raise();
}

void QtWindowStack::Restack(NSWindow* window, QWidget* widget) {
  for (const Entry& e : mEntries)
    if (e.widget == widget && e.level == window->level()) return;
  Raise(window, widget);
}

void QtWindowStack::Remove(QWidget* widget) {
  mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.widget == widget; }),
                 mEntries.end());
}

}  // namespace AppKit
