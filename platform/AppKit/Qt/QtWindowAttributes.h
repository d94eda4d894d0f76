// How an NSWindow's look reaches its Qt widget: frame and title-bar style, level, opacity, the shape of a
// window that is not opaque, and full screen. Private to the Qt display.
#pragma once

#include "../NSGraphics.h"

#include <vector>

class NSWindow;
class QRect;
class QWidget;

namespace AppKit {

// Window flags (frameless for the borderless style, kept above or below others by level), title,
// translucency and opacity. Translucency only takes effect before the widget's native window is made.
void ApplyWindowAttributes(NSWindow* window, QWidget* widget);

// Shows the widget; full screen when a borderless window covers the whole of its screen.
void ShowWindowWidget(NSWindow* window, QWidget* widget);

// The part of a window that is not opaque that shows on the screen and takes the mouse: its drawn pixels.
// Without a compositor a pixel counts when it is at least half covered (the rest would show black); with
// one, every pixel that is not fully clear. Opaque windows show whole.
void UpdateWindowShape(NSWindow* window, QWidget* widget);
// The same after only `part` of the window (widget coordinates) was drawn: only its pixels are read, and the
// shape outside it is kept. A window not shaped yet is shaped whole.
void UpdateWindowShapeInPart(NSWindow* window, QWidget* widget, const QRect& part);

// The stacking of the display's windows by level: a window raised among others stays below every
// visible window of a higher level. Window managers keep "above" windows up by themselves, but a bare X
// server (a test's, or a kiosk) does not.
class QtWindowStack {
public:
  void Raise(NSWindow* window, QWidget* widget);
  // Raises the window only when its level is not the one it was stacked at.
  void Restack(NSWindow* window, QWidget* widget);
  void Remove(QWidget* widget);

private:
  struct Entry {
    QWidget* widget;
    NSWindowLevel level;
  };
  std::vector<Entry> mEntries;  // bottom to top
};

}  // namespace AppKit
