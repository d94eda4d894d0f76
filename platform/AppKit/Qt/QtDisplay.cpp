// The Qt display: each visible NSWindow is a top-level QWidget that paints the window's backing store and
// turns the desktop's input into NSEvents in the application's queue. Screen coordinates are converted
// between Qt's (origin at the top left, y downward) and ours (origin at the bottom left of the primary
// screen, y upward). What the desktop does to a window (move, resize, close, activation) reaches the model
// through the main run loop, never from inside Qt's handlers; only drags are answered by the views from inside
// the handler, because the dragging program waits for that answer. A drag a view starts runs as a QDrag:
// other programs get the pasteboard's files, URL and text, our own windows the pasteboard itself.
#include "../NSApplication.h"
#include "../NSBitmapImageRep.h"
#include "../NSDisplayBackend.h"
#include "../NSDragging.h"
#include "../NSImage.h"
#include "../NSPanel.h"
#include "../NSWindow.h"
#include "QtMenuBar.h"
#include "QtRunLoopImplementation.h"
#include "QtWindowAttributes.h"

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGWindowServer.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace AppKit {
namespace {

// Qt's virtual desktop y of our y = 0 line: the bottom of the primary screen.
CGFloat FlipBase() {
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return 0;
  const QRect g = primary->geometry();
  return CGFloat(g.y() + g.height());
}

NSRect FromQt(const QRect& r) {
  return NSMakeRect(r.x(), FlipBase() - (r.y() + r.height()), r.width(), r.height());
}

QRect ToQt(NSRect r) {
  const int x = int(std::lround(r.origin.x)), w = int(std::lround(r.size.width)), h = int(std::lround(r.size.height));
  const int y = int(std::lround(FlipBase() - (r.origin.y + r.size.height)));
  return QRect(x, y, w, h);
}

NSEventModifierFlags Modifiers(Qt::KeyboardModifiers m) {
  NSEventModifierFlags flags = 0;
  if (m & Qt::ShiftModifier) flags |= NSEventModifierFlagShift;
  if (m & Qt::ControlModifier) flags |= NSEventModifierFlagCommand;  // the desktop's shortcut key
  if (m & Qt::MetaModifier) flags |= NSEventModifierFlagControl;
  if (m & Qt::AltModifier) flags |= NSEventModifierFlagOption;
  if (m & Qt::KeypadModifier) flags |= NSEventModifierFlagNumericPad;
  return flags;
}

// Keys without text of their own: their character and the Mac key code.
struct SpecialKey {
  int qt;
  unichar character;
  unsigned short keyCode;
};

const SpecialKey kSpecialKeys[] = {
    {Qt::Key_Return, NSCarriageReturnCharacter, 36}, {Qt::Key_Enter, NSEnterCharacter, 76},
    {Qt::Key_Tab, NSTabCharacter, 48},               {Qt::Key_Backtab, NSBackTabCharacter, 48},
    {Qt::Key_Backspace, NSDeleteCharacter, 51},      {Qt::Key_Delete, NSDeleteFunctionKey, 117},
    {Qt::Key_Escape, NSEscapeCharacter, 53},         {Qt::Key_Left, NSLeftArrowFunctionKey, 123},
    {Qt::Key_Right, NSRightArrowFunctionKey, 124},   {Qt::Key_Down, NSDownArrowFunctionKey, 125},
    {Qt::Key_Up, NSUpArrowFunctionKey, 126},         {Qt::Key_Home, NSHomeFunctionKey, 115},
    {Qt::Key_End, NSEndFunctionKey, 119},            {Qt::Key_PageUp, NSPageUpFunctionKey, 116},
    {Qt::Key_PageDown, NSPageDownFunctionKey, 121},  {Qt::Key_Space, ' ', 49},
};

// The Mac key codes of the ANSI keyboard's character keys.
unsigned short KeyCodeFor(char16_t c) {
  static const std::map<char16_t, unsigned short> codes = {
      {u'a', 0},  {u's', 1},  {u'd', 2},  {u'f', 3},  {u'h', 4},  {u'g', 5},  {u'z', 6},  {u'x', 7},
      {u'c', 8},  {u'v', 9},  {u'b', 11}, {u'q', 12}, {u'w', 13}, {u'e', 14}, {u'r', 15}, {u'y', 16},
      {u't', 17}, {u'1', 18}, {u'2', 19}, {u'3', 20}, {u'4', 21}, {u'6', 22}, {u'5', 23}, {u'=', 24},
      {u'9', 25}, {u'7', 26}, {u'-', 27}, {u'8', 28}, {u'0', 29}, {u']', 30}, {u'o', 31}, {u'u', 32},
      {u'[', 33}, {u'i', 34}, {u'p', 35}, {u'l', 37}, {u'j', 38}, {u'\'', 39}, {u'k', 40}, {u';', 41},
      {u'\\', 42}, {u',', 43}, {u'/', 44}, {u'n', 45}, {u'm', 46}, {u'.', 47}, {u'`', 50},
  };
  const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
  auto it = codes.find(lower);
  return it == codes.end() ? 0xFFFF : it->second;
}

NSString* StringOf(const std::u16string& text) {
  return NSString::stringWithCharacters_length(reinterpret_cast<const unichar*>(text.data()), text.size());
}

// Runs a call on the main run loop in every common mode (outside Qt's handlers).
void Later(std::function<void()> call) {
  CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, std::move(call));
  CFRunLoopWakeUp(CFRunLoopGetMain());
}

NSWindow* WindowNumbered(NSInteger number) { return NSApp ? NSApp->windowWithWindowNumber(number) : nil; }

// What another program drags over us, copied out of Qt's mime data (which lives only as long as the event).
struct DragContents {
  std::vector<std::string> files;  // local paths
  std::string url;                 // the first URL, local or not
  std::string text;
  bool empty() const { return files.empty() && url.empty() && text.empty(); }
};

DragContents ContentsOf(const QMimeData* mime) {
  DragContents contents;
  if (!mime) return contents;
  for (const QUrl& url : mime->urls()) {
    if (!url.isValid()) continue;
    if (contents.url.empty()) contents.url = url.toString().toStdString();
    if (url.isLocalFile()) contents.files.push_back(url.toLocalFile().toStdString());
  }
  if (mime->hasText()) contents.text = mime->text().toStdString();
  return contents;
}

// The drag pasteboard holding the contents under the types our views register for.
NSPasteboard* DragPasteboardWith(const DragContents& contents, NSPasteboard* board) {
  NSMutableArray* types = NSMutableArray::array();
  if (!contents.files.empty()) types->addObject(NSFilenamesPboardType);
  if (!contents.url.empty()) types->addObject(NSURLPboardType);
  if (!contents.text.empty()) types->addObject(NSStringPboardType);
  board->declareTypes_owner(types, nil);
  if (!contents.files.empty()) {
    NSMutableArray* paths = NSMutableArray::array();
    for (const std::string& path : contents.files) paths->addObject(NSString::stringWithUTF8String(path.c_str()));
    board->setPropertyList_forType(paths, NSFilenamesPboardType);
  }
  if (!contents.url.empty()) board->setString_forType(NSString::stringWithUTF8String(contents.url.c_str()), NSURLPboardType);
  if (!contents.text.empty()) board->setString_forType(NSString::stringWithUTF8String(contents.text.c_str()), NSStringPboardType);
  return board;
}

NSDragOperation OperationsOf(Qt::DropActions actions) {
  NSDragOperation mask = NSDragOperationNone;
  if (actions & Qt::CopyAction) mask |= NSDragOperationCopy | NSDragOperationGeneric;
  if (actions & Qt::MoveAction) mask |= NSDragOperationMove;
  if (actions & Qt::LinkAction) mask |= NSDragOperationLink;
  return mask;
}

// Tells Qt, and so the dragging program, the operation a view chose: one action, or a refusal.
void Answer(QDropEvent* e, NSDragOperation operation) {
  Qt::DropAction action = Qt::IgnoreAction;
  if (operation & (NSDragOperationCopy | NSDragOperationGeneric)) action = Qt::CopyAction;
  else if (operation & NSDragOperationLink) action = Qt::LinkAction;
  else if (operation & NSDragOperationMove) action = Qt::MoveAction;
  e->setDropAction(action);
  e->setAccepted(action != Qt::IgnoreAction);
}

// The drag one of our views runs (QDrag::exec), while it runs: our own windows take the pasteboard and the
// source themselves, and the local mask.
struct OutgoingDrag {
  const DragRequest* request = nullptr;
  bool dropped = false;  // on one of our windows
  NSDragOperation operation = NSDragOperationNone;
};
OutgoingDrag* sOutgoing = nullptr;

// What other programs get of a pasteboard: its files and URL as URIs, its text (or else the URL) as text.
QMimeData* MimeDataOf(NSPasteboard* board) {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  if (auto* files = dynamic_cast<NSArray*>(board->propertyListForType(NSFilenamesPboardType)))
    for (id file : *files)
      if (auto* path = dynamic_cast<NSString*>(file)) urls << QUrl::fromLocalFile(QString::fromUtf8(path->UTF8String()));
  NSString* url = board->stringForType(NSURLPboardType);
  if (url) {
    const QUrl parsed(QString::fromUtf8(url->UTF8String()), QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty()) urls << parsed;
  }
  if (!urls.isEmpty()) mime->setUrls(urls);
  if (NSString* text = board->stringForType(NSStringPboardType)) mime->setText(QString::fromUtf8(text->UTF8String()));
  else if (url) mime->setText(QString::fromUtf8(url->UTF8String()));
  return mime;
}

// The image's bitmap as Qt shows it under the pointer; null for layouts other than R,G,B,A.
QPixmap PixmapOf(NSImage* image) {
  auto* rep = image ? dynamic_cast<NSBitmapImageRep*>(image->bestRepresentation()) : nullptr;
  if (!rep || rep->samplesPerPixel() != 4 || rep->bitsPerPixel() != 32 || (rep->bitmapFormat() & ~NSBitmapFormatAlphaNonpremultiplied))
    return {};
  const QImage pixels(rep->bitmapData(), int(rep->pixelsWide()), int(rep->pixelsHigh()), qsizetype(rep->bytesPerRow()),
                      rep->bitmapFormat() & NSBitmapFormatAlphaNonpremultiplied ? QImage::Format_RGBA8888
                                                                                 : QImage::Format_RGBA8888_Premultiplied);
  return QPixmap::fromImage(pixels.copy());
}

Qt::DropActions ActionsOf(NSDragOperation mask) {
  Qt::DropActions actions;
  if (mask & (NSDragOperationCopy | NSDragOperationGeneric)) actions |= Qt::CopyAction;
  if (mask & NSDragOperationMove) actions |= Qt::MoveAction;
  if (mask & NSDragOperationLink) actions |= Qt::LinkAction;
  return actions;
}

NSDragOperation OperationOf(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction: return NSDragOperationCopy;
    case Qt::MoveAction:
    case Qt::TargetMoveAction: return NSDragOperationMove;
    case Qt::LinkAction: return NSDragOperationLink;
    default: return NSDragOperationNone;
  }
}

class WindowWidget final : public QWidget {
public:
  explicit WindowWidget(NSInteger number) : mNumber(number) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
  }

  // The model's window closed: the widget goes now, or once the drag handler it is in has returned to Qt.
  void Dispose() {
    if (!mDelivering) return delete this;
    mClosed = true;
    hide();
  }

  // Runs a drag one of the window's views started (the button is down) until the drop or the give-up.
  NSDragOperation runDrag(const DragRequest& request) {
    Delivering delivering(this);
    OutgoingDrag outgoing;
    outgoing.request = &request;
    OutgoingDrag* outer = std::exchange(sOutgoing, &outgoing);
    auto* drag = new QDrag(this);  // Qt deletes it once the drag is over
    // A source that lets other programs do nothing gives them nothing to take.
    drag->setMimeData(request.otherMask ? MimeDataOf(request.pasteboard) : new QMimeData);
    const QPixmap pixmap = PixmapOf(request.image);
    if (!pixmap.isNull()) {
      drag->setPixmap(pixmap);
      drag->setHotSpot(QPoint(int(request.imageOffset.x), int(request.imageOffset.y)));
    }
    // Other programs hear the other mask's first action offered; our windows answer with the local mask.
    const Qt::DropActions offered = ActionsOf(request.otherMask);
    Qt::DropAction preferred = Qt::CopyAction;
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction, Qt::MoveAction})
      if (offered & action) {
        preferred = action;
        break;
      }
    const Qt::DropAction done = drag->exec(ActionsOf(request.localMask | request.otherMask), preferred);
    sOutgoing = outer;
    if (outgoing.dropped) return outgoing.operation;
    return OperationOf(done) & request.otherMask;
  }

  // Whether the desktop shows the window now: mapped and not minimised. Qt's offscreen platform shows nothing,
  // though it calls its windows exposed.
  bool Seen() {
    static const bool showsWindows =
        QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal";
    return showsWindows && isVisible() && windowHandle() && windowHandle()->isExposed();
  }

  // From now on the model hears when the desktop maps, unmaps or minimises the window (its expose events).
  void WatchExposure() {
    if (mWatchingExposure || !windowHandle()) return;
    mWatchingExposure = true;
    windowHandle()->installEventFilter(this);
  }

  // Geometry the model asked for: the desktop's echo of it is not reported back.
  void place(const QRect& geometry) {
    mApplying = true;
    setGeometry(geometry);
    mApplying = false;
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    NSWindow* window = WindowNumbered(mNumber);
    CGContextRef backing = window ? window->backingStore() : nullptr;
    if (!backing) {
      painter.fillRect(rect(), QColor(236, 236, 236));
      return;
    }
    // The backing store is B,G,R,A premultiplied: Qt's ARGB32_Premultiplied on this byte order.
    QImage image(static_cast<const uchar*>(CGBitmapContextGetData(backing)), int(CGBitmapContextGetWidth(backing)),
                 int(CGBitmapContextGetHeight(backing)), qsizetype(CGBitmapContextGetBytesPerRow(backing)),
                 QImage::Format_ARGB32_Premultiplied);
    const qreal scale = window->backingScaleFactor();
    image.setDevicePixelRatio(scale);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Only the part asked for: a GL view's frame repaints its own rectangle, not the whole window.
    const QRect part = event->rect();
    const QRectF source(part.x() * scale, part.y() * scale, part.width() * scale, part.height() * scale);
    painter.drawImage(QRectF(part), image, source);
  }

  void mousePressEvent(QMouseEvent* e) override { postMouse(e, Phase::Down); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { postMouse(e, Phase::Down); }
  void mouseReleaseEvent(QMouseEvent* e) override { postMouse(e, Phase::Up); }
  void mouseMoveEvent(QMouseEvent* e) override { postMouse(e, Phase::Move); }

  void wheelEvent(QWheelEvent* e) override {
    NSWindow* window = WindowNumbered(mNumber);
    if (!window) return;
    const QPoint degrees = e->angleDelta() / 8;
    const NSPoint location = locationInWindow(window, e->globalPosition());
    NSApp->postEvent_atStart(NSEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
                                 location, Modifiers(e->modifiers()), NSEvent::systemUptime(), mNumber,
                                 degrees.x() / 15.0, degrees.y() / 15.0),
                             NO);
  }

  // Drags from other programs. The views answer from inside Qt's handlers, so what the dragging program hears
  // (XdndStatus while it moves, XdndFinished after the drop) is the operation the view under the pointer chose.
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (!Ours(e)) mDragContents = ContentsOf(e->mimeData());  // read once: the data stays the same for the whole drag
    answerDrag(e);
  }
  void dragMoveEvent(QDragMoveEvent* e) override { answerDrag(e); }
  void dragLeaveEvent(QDragLeaveEvent*) override {
    Delivering delivering(this);
    NS::AutoreleasePool pool;
    mDrag.Exit();
    mDragContents = {};
  }
  void dropEvent(QDropEvent* e) override {
    Delivering delivering(this);
    NS::AutoreleasePool pool;
    NSWindow* window = WindowNumbered(mNumber);
    const DragContents contents = std::exchange(mDragContents, {});  // as read when the drag entered
    NSDragOperation done = NSDragOperationNone;
    if (window && Ours(e)) {
      // The drop of a drag of ours is the release of the button that started it: the current event, with the
      // keys held now (a view may look at them to choose between moving and copying).
      const NSPoint at = locationInWindow(window, mapToGlobal(e->position()));
      NSApp->setCurrentEvent(
          NSEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
              NSEventTypeLeftMouseUp, at, Modifiers(e->modifiers()), NSEvent::systemUptime(), mNumber, nil,
              ++mEventNumber, 1, 0.0f));
      const DragRequest& request = *sOutgoing->request;
      done = mDrag.Drop(window, at, request.pasteboard, request.source, request.localMask);
      sOutgoing->dropped = true;
      sOutgoing->operation = done;
    } else if (window && !contents.empty()) {
      done = mDrag.Drop(window, locationInWindow(window, mapToGlobal(e->position())),
                        DragPasteboardWith(contents, NSPasteboard::pasteboardWithName(NSDragPboard)), nil,
                        OperationsOf(e->possibleActions()));
    } else {
      mDrag.Exit();
    }
    Answer(e, done);
  }

  void keyPressEvent(QKeyEvent* e) override { postKey(e, NSEventTypeKeyDown); }
  void keyReleaseEvent(QKeyEvent* e) override { postKey(e, NSEventTypeKeyUp); }

  void moveEvent(QMoveEvent*) override { reportGeometry(); }
  void resizeEvent(QResizeEvent*) override { reportGeometry(); }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Expose || e->type() == QEvent::Hide) {
      const NSInteger number = mNumber;
      const bool seen = Seen();
      Later([number, seen] {
        if (NSWindow* window = WindowNumbered(number)) window->backendDidChangeOcclusion(seen);
      });
    }
    return QWidget::eventFilter(watched, e);
  }

  void closeEvent(QCloseEvent* e) override {
    e->ignore();  // the model decides
    const NSInteger number = mNumber;
    Later([number] {
      if (NSWindow* window = WindowNumbered(number)) window->backendAskedToClose();
    });
  }

  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
      const NSInteger number = mNumber;
      Later([number] {
        if (NSWindow* window = WindowNumbered(number)) window->backendDidBecomeKey();
      });
    }
    QWidget::changeEvent(e);
  }

private:
  enum class Phase { Down, Up, Move };

  // Marks a drag handler under way: a view answering it may close the window, and Qt's code that called the
  // handler still uses the widget.
  class Delivering {
  public:
    explicit Delivering(WindowWidget* widget) : mWidget(widget) { ++widget->mDelivering; }
    ~Delivering() {
      if (--mWidget->mDelivering == 0 && mWidget->mClosed) Later([widget = mWidget] { delete widget; });
    }
    Delivering(const Delivering&) = delete;
    Delivering& operator=(const Delivering&) = delete;

  private:
    WindowWidget* mWidget;
  };

  // A drag of ours (a view of this program started it, and it is under way).
  static bool Ours(const QDropEvent* e) { return sOutgoing && e->source(); }

  void answerDrag(QDragMoveEvent* e) {
    Delivering delivering(this);
    NS::AutoreleasePool pool;
    NSWindow* window = WindowNumbered(mNumber);
    NSDragOperation chosen = NSDragOperationNone;
    const NSPoint at = window ? locationInWindow(window, mapToGlobal(e->position())) : NSZeroPoint;
    if (window && Ours(e)) {
      const DragRequest& request = *sOutgoing->request;
      chosen = mDrag.Update(window, at, request.pasteboard, request.source, request.localMask);
    } else if (window && !mDragContents.empty()) {
      chosen = mDrag.Update(window, at, DragPasteboardWith(mDragContents, NSPasteboard::pasteboardWithName(NSDragPboard)),
                            nil, OperationsOf(e->possibleActions()));
    } else {
      mDrag.Exit();
    }
    Answer(e, chosen);
  }

  NSPoint locationInWindow(NSWindow* window, QPointF global) const {
    return window->convertScreenToBase(NSMakePoint(global.x(), FlipBase() - global.y()));
  }

  void postMouse(QMouseEvent* e, Phase phase) {
    NSWindow* window = WindowNumbered(mNumber);
    if (!window) return;
    const Qt::MouseButton button = phase == Phase::Move ? Qt::NoButton : e->button();
    NSEventType type;
    if (phase == Phase::Move) {
      const Qt::MouseButtons held = e->buttons();
      if (held & Qt::LeftButton) type = NSEventTypeLeftMouseDragged;
      else if (held & Qt::RightButton) type = NSEventTypeRightMouseDragged;
      else if (held) type = NSEventTypeOtherMouseDragged;
      else if (window->acceptsMouseMovedEvents()) type = NSEventTypeMouseMoved;
      else return;
    } else if (button == Qt::LeftButton) {
      type = phase == Phase::Down ? NSEventTypeLeftMouseDown : NSEventTypeLeftMouseUp;
    } else if (button == Qt::RightButton) {
      type = phase == Phase::Down ? NSEventTypeRightMouseDown : NSEventTypeRightMouseUp;
    } else {
      type = phase == Phase::Down ? NSEventTypeOtherMouseDown : NSEventTypeOtherMouseUp;
    }
    const QPointF global = e->globalPosition();
    if (phase == Phase::Down) {
      // Presses close together in time and place count up.
      const auto now = NSEvent::systemUptime();
      const bool again = button == mLastButton && now - mLastPressTime <= QApplication::doubleClickInterval() / 1000.0 &&
                         std::abs(global.x() - mLastPress.x()) <= 4 && std::abs(global.y() - mLastPress.y()) <= 4;
      mClickCount = again ? mClickCount + 1 : 1;
      mLastButton = button;
      mLastPressTime = now;
      mLastPress = global;
    }
    const NSInteger clicks = phase == Phase::Move ? 0 : mClickCount;
    NSApp->postEvent_atStart(
        NSEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, locationInWindow(window, global), Modifiers(e->modifiers()), NSEvent::systemUptime(), mNumber, nil,
            ++mEventNumber, clicks, phase == Phase::Up ? 0.0f : 1.0f),
        NO);
  }

  void postKey(QKeyEvent* e, NSEventType type) {
    NSWindow* window = WindowNumbered(mNumber);
    if (!window) return;
    const int key = e->key();
    const NSEventModifierFlags flags = Modifiers(e->modifiers());
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt) {
      NSApp->postEvent_atStart(
          NSEvent::keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
              NSEventTypeFlagsChanged, NSZeroPoint, flags, NSEvent::systemUptime(), mNumber, nil, ""_ns, ""_ns, NO, 0),
          NO);
      return;
    }
    std::u16string characters = e->text().toStdU16String();
    std::u16string unmodified = characters;
    unsigned short keyCode = 0xFFFF;
    bool special = false;
    for (const auto& s : kSpecialKeys)
      if (s.qt == key) {
        characters = unmodified = std::u16string(1, s.character);
        keyCode = s.keyCode;
        special = true;
        break;
      }
    if (!special) {
      if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Shortcuts give control characters as text; the key itself is the letter.
        const char16_t letter = char16_t((flags & NSEventModifierFlagShift ? 'A' : 'a') + (key - Qt::Key_A));
        unmodified = std::u16string(1, letter);
        if (flags & (NSEventModifierFlagCommand | NSEventModifierFlagControl)) characters = unmodified;
      }
      if (!unmodified.empty()) keyCode = KeyCodeFor(unmodified[0]);
    }
    if (characters.empty() && unmodified.empty()) return;  // nothing we can name
    NSApp->postEvent_atStart(
        NSEvent::keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            type, NSZeroPoint, flags, NSEvent::systemUptime(), mNumber, nil, StringOf(characters),
            StringOf(unmodified), e->isAutoRepeat(), keyCode),
        NO);
  }

  void reportGeometry() {
    if (mApplying) return;
    const NSInteger number = mNumber;
    const NSRect frame = FromQt(geometry());
    Later([number, frame] {
      NSWindow* window = WindowNumbered(number);
      if (!window || NSEqualRects(window->frame(), frame)) return;
      if (NSEqualSizes(window->frame().size, frame.size)) window->backendDidMove(frame.origin);
      else window->backendDidResize(frame);
    });
  }

  const NSInteger mNumber;
  bool mApplying = false;
  bool mWatchingExposure = false;
  DragSession mDrag;
  DragContents mDragContents;
  int mDelivering = 0;
  bool mClosed = false;
  NSInteger mEventNumber = 0;
  NSInteger mClickCount = 0;
  Qt::MouseButton mLastButton = Qt::NoButton;
  NSTimeInterval mLastPressTime = -1e9;
  QPointF mLastPress;
};

class QtDisplay final : public DisplayBackend {
public:
  std::vector<ScreenDescription> Screens() override {
    std::vector<ScreenDescription> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&](QScreen* s) {
      screens.push_back({FromQt(s->geometry()), FromQt(s->availableGeometry()), CGFloat(s->devicePixelRatio())});
    };
    if (primary) add(primary);
    for (QScreen* s : QGuiApplication::screens())
      if (s != primary) add(s);
    return screens;
  }

  NSPoint MouseLocation() override {
    const QPoint p = QCursor::pos();
    return NSMakePoint(p.x(), FlipBase() - p.y());
  }

  NSUInteger PressedMouseButtons() override {
    const Qt::MouseButtons b = QGuiApplication::mouseButtons();
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
  }

  void WindowOrderedIn(NSWindow* window) override {
    WindowWidget* widget = WidgetFor(window, true);
    Apply(window, widget);
    widget->place(ToQt(window->frame()));
    ShowWindowWidget(window, widget);
    UpdateWindowShape(window, widget);
    mStack.Raise(window, widget);
    widget->WatchExposure();
    window->backendDidChangeOcclusion(widget->Seen());
  }

  void WindowOrderedOut(NSWindow* window) override {
    if (WindowWidget* widget = WidgetFor(window, false)) widget->hide();
  }

  void WindowFrameChanged(NSWindow* window) override {
    WindowWidget* widget = WidgetFor(window, false);
    if (!widget) return;
    widget->place(ToQt(window->frame()));
    if (widget->isVisible()) ShowWindowWidget(window, widget);  // into or out of full screen
  }

  void WindowAttributesChanged(NSWindow* window) override {
    if (WindowWidget* widget = WidgetFor(window, false)) {
      const bool visible = widget->isVisible();
      Apply(window, widget);
      if (visible) {
        if (!widget->isVisible()) {
          ShowWindowWidget(window, widget);  // new window flags hide a widget
          mStack.Raise(window, widget);
        } else {
          mStack.Restack(window, widget);  // only when the level changed
        }
        UpdateWindowShape(window, widget);
      }
      ShapeLater(window);
    }
  }

  void WindowMadeKey(NSWindow* window) override {
    if (WindowWidget* widget = WidgetFor(window, false)) {
      mStack.Raise(window, widget);
      widget->activateWindow();
    }
  }

  void WindowDisplayed(NSWindow* window) override {
    if (WindowWidget* widget = WidgetFor(window, false)) {
      ShapeLater(window);
      widget->update();
    }
  }

  void WindowRectDisplayed(NSWindow* window, NSRect rect) override {
    WindowWidget* widget = WidgetFor(window, false);
    if (!widget) return;
    // Widget coordinates: y downward from the window's top.
    const CGFloat height = window->frame().size.height;
    const QRect part(int(std::floor(rect.origin.x)), int(std::floor(height - NSMaxY(rect))),
                     int(std::ceil(rect.size.width)) + 1, int(std::ceil(rect.size.height)) + 1);
    ShapeLater(window, part);
    widget->update(part);
  }

  void WindowWillClose(NSWindow* window) override {
    auto it = mWidgets.find(window->windowNumber());
    if (it == mWidgets.end()) return;
    WindowWidget* widget = it->second;
    mStack.Remove(widget);
    mWidgets.erase(it);
    widget->Dispose();
  }

  void MainMenuChanged() override {
    if (!mMenuBar) mMenuBar = MakeQtMenuBar();
    mMenuBar->MainMenuChanged();
  }

  BOOL PopUpMenu(NSMenu* menu, NSInteger positionedIndex, NSPoint screenLocation, CGFloat minimumWidth,
                 NSInteger serial) override {
    PopUpQtMenu(menu, positionedIndex, int(std::lround(screenLocation.x)), int(std::lround(FlipBase() - screenLocation.y)),
                int(std::ceil(minimumWidth)), serial);
    return YES;
  }

  std::optional<NSUInteger> RunDrag(const DragRequest& request) override {
    WindowWidget* widget = request.window ? WidgetFor(request.window, false) : nullptr;
    if (!widget || !request.pasteboard) return NSUInteger(NSDragOperationNone);
    return NSUInteger(widget->runDrag(request));
  }

  std::vector<std::string> RunOpenPanel(const OpenPanelRequest& request) override {
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(request.directory));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (request.canChooseDirectories) {
      dialog.setFileMode(QFileDialog::Directory);
    } else {
      dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
      if (!request.allowedFileTypes.empty()) {
        QStringList patterns;
        for (const auto& type : request.allowedFileTypes) patterns << "*." + QString::fromStdString(type);
        dialog.setNameFilter(patterns.join(' '));
      }
    }
    std::vector<std::string> chosen;
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdString());
    return chosen;
  }

private:
  WindowWidget* WidgetFor(NSWindow* window, bool make) {
    auto it = mWidgets.find(window->windowNumber());
    if (it != mWidgets.end()) return it->second;
    if (!make) return nullptr;
    auto* widget = new WindowWidget(window->windowNumber());
    mWidgets[window->windowNumber()] = widget;
    return widget;
  }

  static void Apply(NSWindow* window, WindowWidget* widget) { ApplyWindowAttributes(window, widget); }

  // The shape follows the drawn pixels once the display pass that drew them has ended; passes in a row
  // give one update. Drawn only in `part` (a GL view's frame, a pass over a dirty rectangle), only that part
  // is read again.
  void ShapeLater(NSWindow* window, std::optional<QRect> part = std::nullopt) {
    const NSInteger number = window->windowNumber();
    auto pending = mShapePending.find(number);
    if (window->isOpaque() && pending == mShapePending.end()) {
      if (WindowWidget* widget = WidgetFor(window, false)) UpdateWindowShape(window, widget);  // cheap when opaque
      return;
    }
    if (pending != mShapePending.end()) {
      // Already due: it reads the union of the parts, or the whole.
      if (pending->second && part) pending->second = pending->second->united(*part);
      else pending->second.reset();
      return;
    }
    mShapePending.emplace(number, part);
    Later([this, number] {
      auto due = mShapePending.find(number);
      if (due == mShapePending.end()) return;
      const std::optional<QRect> drawn = due->second;
      mShapePending.erase(due);
      NSWindow* window = WindowNumbered(number);
      WindowWidget* widget = window ? WidgetFor(window, false) : nullptr;
      if (!widget) return;
      if (drawn) UpdateWindowShapeInPart(window, widget, *drawn);
      else UpdateWindowShape(window, widget);
    });
  }

  std::map<NSInteger, WindowWidget*> mWidgets;
  std::map<NSInteger, std::optional<QRect>> mShapePending;  // a part, or the whole window
  QtWindowStack mStack;
  std::unique_ptr<QtMenuBar> mMenuBar;
};

// Qt keeps argc and argv for the application's life.
int sArgc = 0;
std::vector<char*> sArgv;

bool DisplayReachable() {
  if (std::getenv("QT_QPA_PLATFORM") || std::getenv("WAYLAND_DISPLAY")) return true;
  if (!std::getenv("DISPLAY")) return false;
  // Qt ends the process when it cannot open the display; ask the X server first.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool ok = connection && !xcb_connection_has_error(connection);
  if (connection) xcb_disconnect(connection);
  return ok;
}

}  // namespace

DisplayBackend* ConnectQtDisplay(int* argc, char** argv) {
  if (!_CFIsMainThread() || !DisplayReachable()) return nullptr;
  sArgc = argc ? *argc : 0;
  for (int i = 0; i < sArgc; ++i) sArgv.push_back(argv[i]);
  sArgv.push_back(nullptr);
  static QApplication* application = new QApplication(sArgc, sArgv.data());  // lives as long as the process
  application->setQuitOnLastWindowClosed(false);
  CF::SetRunLoopImplementation(CFRunLoopGetMain(), MakeQtRunLoopImplementation());
  static auto* display = new QtDisplay;
  return display;
}

}  // namespace AppKit
