// The seam between the AppKit model and a display. The model (views, windows, events, the application's
// queue and run loop) works the same with or without one. Without a display connection (unit tests,
// headless programs) the headless backend stands in: its screens are a setting, its windows are only the
// model's, and events come from whoever posts them. ConnectDisplay (NSApplicationMain calls it) puts a Qt
// display behind the model: real windows showing what the views draw, mouse and key input posted into the
// application's queue, and the main run loop driven by Qt's event loop. Nothing outside this folder knows
// which backend runs.
#pragma once

#include <Foundation/Foundation.h>

#include <optional>
#include <string>
#include <vector>

class NSImage;
class NSMenu;
class NSPasteboard;
class NSWindow;

namespace AppKit {

// What an open panel asks the user for.
struct OpenPanelRequest {
  bool allowsMultipleSelection = false;
  bool canChooseDirectories = false;
  std::vector<std::string> allowedFileTypes;  // extensions without the dot; empty: any file
  std::string directory;                      // a file-system path to start in; empty: the display's choice
};

// A drag a view of the window started while the mouse button is down (operations as NSDragOperation bits).
struct DragRequest {
  NSWindow* window = nullptr;
  NSPasteboard* pasteboard = nullptr;
  id source = nullptr;             // the NSDraggingSource
  NSUInteger localMask = 0;        // what our own windows may do with it
  NSUInteger otherMask = 0;        // what other programs may do with it
  NSImage* image = nullptr;        // shown under the pointer, may be nil
  NSPoint imageOffset{};           // the pointer's place in the image, from its top left
};

struct ScreenDescription {
  NSRect frame;         // screen coordinates: the primary screen's bottom left is the origin
  NSRect visibleFrame;  // without the desktop's panels
  CGFloat backingScaleFactor;
};

class DisplayBackend {
public:
  virtual ~DisplayBackend() = default;
  // The primary screen first.
  virtual std::vector<ScreenDescription> Screens() = 0;
  virtual NSPoint MouseLocation() = 0;
  virtual NSUInteger PressedMouseButtons() { return 0; }

  // The model tells the display what changed; the display answers with events and with the calls of
  // NSWindow's backend section.
  virtual void WindowOrderedIn(NSWindow* window) {}
  virtual void WindowOrderedOut(NSWindow* window) {}
  virtual void WindowFrameChanged(NSWindow* window) {}
  virtual void WindowAttributesChanged(NSWindow* window) {}  // title, level, style, opacity
  virtual void WindowMadeKey(NSWindow* window) {}
  virtual void WindowDisplayed(NSWindow* window) {}  // the backing store holds new pixels
  // New pixels in that part of the backing store only (base coordinates of the window).
  virtual void WindowRectDisplayed(NSWindow* window, NSRect rect) { WindowDisplayed(window); }
  virtual void WindowWillClose(NSWindow* window) {}  // also when the window goes away
  // NSApp's main menu was set, or an item of its bar was added, removed or renamed.
  virtual void MainMenuChanged() {}
  // Shows the menu popped up (the item at positionedIndex with its top left at the screen location, at least
  // minimumWidth wide) and answers YES; when it closes, the display posts an application-defined event of
  // subtype kPopUpMenuClosedSubtype (NSMenu.h) with data1 the chosen item's index (-1: none) and data2 the
  // serial. NO: the display has no menus of its own (headless); the caller tracks the mouse itself.
  virtual BOOL PopUpMenu(NSMenu* menu, NSInteger positionedIndex, NSPoint screenLocation, CGFloat minimumWidth,
                         NSInteger serial) {
    return NO;
  }

  // Runs the drag until the user drops it or gives up: the operation the destination performed (0 for none).
  // nullopt: the display has no drags of its own (headless); the caller follows the queued mouse events.
  virtual std::optional<NSUInteger> RunDrag(const DragRequest& request) { return std::nullopt; }

  // Lets the user choose (modally): the chosen file-system paths, none when the user cancels.
  virtual std::vector<std::string> RunOpenPanel(const OpenPanelRequest& request) = 0;
};

// Never null: the Qt display once connected, else the headless one.
DisplayBackend* CurrentDisplayBackend();

// Connects to the desktop through Qt (before the application object runs; on the main thread). Answers NO,
// leaving the headless backend in place, when no display can be opened. Qt may take its own arguments out
// of argv.
BOOL ConnectDisplay(int* argc, char** argv);

// Headless only: the screens NSScreen reports (by default one 1920 x 1080 screen at scale 1), and where the
// mouse is (also set by every mouse event that is posted).
void SetHeadlessScreens(std::vector<ScreenDescription> screens);
void SetHeadlessMouseLocation(NSPoint screenLocation);

// Headless only, for tests: the next open panel answers these paths (an empty list is a cancel), then the
// scripted answer is used up; a panel with none scripted is cancelled. The last request an open panel made
// (none before the first).
void ScriptHeadlessOpenPanel(std::vector<std::string> chosenPaths);
std::optional<OpenPanelRequest> LastHeadlessOpenPanelRequest();

}  // namespace AppKit
