// The application's main menu on the desktop (inside of the Qt display; no Qt types here): a bar along the top
// of the primary screen, as the Mac shows it, whose menus are filled from the model each time they open.
#pragma once

#include <Foundation/Foundation.h>

#include <memory>

class NSMenu;

namespace AppKit {

class QtMenuBar {
public:
  virtual ~QtMenuBar() = default;
  // Shows NSApp's main menu again, once the current event has been handled.
  virtual void MainMenuChanged() = 0;
};

std::unique_ptr<QtMenuBar> MakeQtMenuBar();

// Pops the menu up on the desktop (the item at positionedIndex at the point, in the desktop's coordinates:
// y downward) and returns; when it closes, posts the model's closed event (NSMenu.h) with the serial.
void PopUpQtMenu(NSMenu* menu, NSInteger positionedIndex, int x, int y, int minimumWidth, NSInteger serial);

}  // namespace AppKit
