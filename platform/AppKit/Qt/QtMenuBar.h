// The application's main menu on the desktop (inside of the Qt display; no Qt types here): a bar along the top
// of the primary screen, as the Mac shows it, whose menus are filled from the model each time they open.
#pragma once

#include <memory>

namespace AppKit {

class QtMenuBar {
public:
  virtual ~QtMenuBar() = default;
  // Shows NSApp's main menu again, once the current event has been handled.
  virtual void MainMenuChanged() = 0;
};

std::unique_ptr<QtMenuBar> MakeQtMenuBar();

}  // namespace AppKit
