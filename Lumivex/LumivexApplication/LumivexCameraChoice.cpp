/*
 * Lets environment variables pick at launch what the two camera panels show: first a camera by its
 * menu title, then a document. Each step does nothing when its variable is unset or empty, and
 * otherwise reports the outcome on standard error. A camera name that the menu does not list
 * changes no selection.
 */
#include "LumivexCameraChoice.h"

#include <AppKit/AppKit.h>
#include <CameraUI/NSUICamMenuController.h>
#include <CameraUI/QCamPlayController.h>
#include <CameraUI/QCamReflecterView.h>
#include <LumivexMixer/AppController.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace LumivexCameraChoice {

namespace {

// The camera menu of a panel's play controller, or nil.
NSUICamMenuController* CameraMenuOf(id view) {
  // The cast gives null for a null view or one of another class, and each later step passes that
  // null on.
  auto* panel = dynamic_cast<QCamReflecterView*>(view);
  QCamPlayController* controller = panel ? panel->_camController : nullptr;
  return controller ? controller->_cameraMenuController : nullptr;
}

void Choose(char side, id view) {
  const std::string variable = VariableOf(side);
  const char* wanted = std::getenv(variable.c_str());
  if (!wanted || !*wanted) return;
  NSUICamMenuController* menuController = CameraMenuOf(view);
  NSMenuItem* anchor = menuController ? menuController->cameraMenuSeparator() : nullptr;
  NSMenu* menu = anchor ? anchor->menu() : nullptr;
  if (!menu) {
    std::fprintf(stderr, "Lumivex: %s is set, but camera %c has no camera menu\n", variable.c_str(), side);
    return;
  }
  std::string listed;
  // Cameras are looked for only below the separator: if it is item 2 of 5, items 3 and 4 are
  // examined.
  for (NSInteger i = menu->indexOfItem(anchor) + 1; i < menu->numberOfItems(); ++i) {
    NSMenuItem* item = menu->itemAtIndex(i);
    NSString* title = item->title();
    if (item->isSeparatorItem() || !item->isEnabled() || !title) continue;
    // The title must match exactly, case included; of two equal titles the first enabled one wins.
    if (title->utf8() == wanted) {
      // An item already on is not selected again, but the choice is still logged.
      if (item->state() != NSControlStateValueOn) menuController->cameraSelectionChanged(item);
      std::fprintf(stderr, "Lumivex: camera %c uses %s\n", side, wanted);
      return;
    }
    // Gathers the usable titles for the message after the loop, quoted and separated by commas, as
    // in "A", "B".
    listed += (listed.empty() ? "\"" : ", \"") + title->utf8() + "\"";
  }
  std::fprintf(stderr, "Lumivex: %s names \"%s\", which camera %c's menu does not list (it lists %s)\n",
               variable.c_str(), wanted, side, listed.empty() ? "nothing" : listed.c_str());
}

void OpenDocument(char side, id view) {
  const std::string variable = DocumentVariableOf(side);
  const char* named = std::getenv(variable.c_str());
  if (!named || !*named) return;
  auto* panel = dynamic_cast<QCamReflecterView*>(view);
  if (!panel) {
    std::fprintf(stderr, "Lumivex: %s is set, but there is no camera %c\n", variable.c_str(), side);
    return;
  }
  std::error_code error;
  // A relative name is resolved against the working directory, so the messages show the full path;
  // if that fails the name is used as given.
  std::filesystem::path path = std::filesystem::absolute(named, error);
  if (error) path = named;
  // Why a file cannot be opened is logged by the panel ("Lumivex: cannot open FILE: ...").
  if (panel->openFile_(NSString::fromUTF8(path.string())))
    std::fprintf(stderr, "Lumivex: camera %c shows %s\n", side, path.c_str());
  else
    std::fprintf(stderr, "Lumivex: %s names %s, which camera %c cannot show; it keeps its camera\n",
                 variable.c_str(), path.c_str(), side);
}

}  // namespace

// The side is appended as it stands, so 'A' gives LUMIVEX_CAMERA_A.
std::string VariableOf(char side) { return std::string("LUMIVEX_CAMERA_") + side; }
std::string DocumentVariableOf(char side) { return std::string("LUMIVEX_DOCUMENT_") + side; }

void ChooseLaunchCameras() {
  auto* controller = NSApp ? dynamic_cast<AppController*>(NSApp->delegate()) : nullptr;
  if (!controller) return;
  NS::AutoreleasePool pool;
  // Cameras go first, so a document named for the same panel is opened after its camera is chosen.
  Choose('A', controller->reflectCamViewA());
  Choose('B', controller->reflectCamViewB());
  OpenDocument('A', controller->reflectCamViewA());
  OpenDocument('B', controller->reflectCamViewB());
}

}  // namespace LumivexCameraChoice
