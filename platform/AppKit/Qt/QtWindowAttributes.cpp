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
#include <cstring>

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

// Qt takes an empty mask for no mask at all; an X window can be shaped to nothing.
void ShapeToNothing(QWidget* widget) {
  widget->setMask(QRegion(0, 0, 1, 1));
  if (xcb_connection_t* connection = X11Connection()) {
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(widget->winId()), 0, 0, 0, nullptr);
    xcb_flush(connection);
  }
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
  widget->setAttribute(Qt::WA_TranslucentBackground, !window->isOpaque());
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
  CGContextRef backing = window->backingStore();
  if (window->isOpaque() || !backing) {
    if (!widget->mask().isEmpty()) widget->clearMask();
    return;
  }
  const QRegion drawn =
      DrawnRegion(backing, CompositorRunning() ? 1 : 128, window->backingScaleFactor(), widget->size());
  if (drawn.isEmpty()) {
    ShapeToNothing(widget);
    return;
  }
  if (widget->mask() != drawn) widget->setMask(drawn);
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

void QtWindowStack::Remove(QWidget* widget) {
  mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.widget == widget; }),
                 mEntries.end());
}

}  // namespace AppKit
