// What the application says when its shared camera did not open at launch. Without it other programs
// get no picture, and nothing would tell the user why: once, in the log and (with a display) in an alert.
#include "AppController.h"

#include "AppController_Messages.h"

#include <AppKit/NSAlert.h>
#include <Foundation/NSTimer.h>
#include <CarbonCore/Folders.h>
#include <LumivexQCamOutput/LumivexSharedCamera.h>
#include <ZORadaruzid/T_shmem_cam_device/shared_gworld_memory.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace AppControllerMessages;

namespace {

constexpr const char* kComponentFileName = "Lumivex.VDIG.component";

// Why no file can be made in `folder`, in words for the user; "" when one can. The nearest folder that
// exists decides: missing folders below it are made when `madeWhenMissing`.
std::string FolderProblem(const std::string& folder, bool madeWhenMissing) {
  std::filesystem::path nearest = folder;
  struct stat info {};
  while (::stat(nearest.c_str(), &info) != 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      return nearest.string() + " cannot be examined (" + std::strerror(errno) + ")";
    if (nearest == nearest.parent_path()) return folder + " cannot be found";
    nearest = nearest.parent_path();
  }
  if (!S_ISDIR(info.st_mode)) return nearest.string() + " is not a folder";
  if (nearest != folder && !madeWhenMissing) return folder + " does not exist";
  if (::access(nearest.c_str(), W_OK | X_OK) != 0)
    return nearest.string() + " cannot be written (" + std::strerror(errno) + ")";
  return "";
}

// Without a display (on Qt's offscreen platform) nobody could answer an alert.
bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0)) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

void AppController::reportClosedSharedCamera() {
  std::string why;
  if (!LumivexSharedCamera().IsInstalledAndLoaded()) {
    // The component never ran, so nothing has said why yet: the link into the user's folder failed.
    const std::string folder = FolderManagerPath(kUserDomain, kQuickTimeComponentsFolderType);
    const std::string problem = folder.empty() ? "the user's Library folder is unknown" : FolderProblem(folder, true);
    why = problem.empty() ? std::string(kComponentFileName) + " could not be loaded from the QuickTime folders"
                          : std::string(kComponentFileName) + " cannot be linked into\n" + folder + ":\n" + problem;
    std::string line = why;
    std::replace(line.begin(), line.end(), '\n', ' ');
    AppLog("Lumivex: the shared camera is closed: %@; other programs get no picture from Lumivex\n"_ns,
           NSString::stringWithUTF8String(line.c_str()));
  } else {
    // The component has said why in the log; the alert names the folder when that is what failed.
    const std::string problem = FolderProblem(SharedGWorldMemory::StandardFolder(), false);
    why = problem.empty() ? "its file could not be opened; the log says why" : "its file cannot be made:\n" + problem;
  }
  if (!HasDisplay()) return;
  // Over the main window once launching is over, without a modal loop: the mixer runs on while it waits.
  NSAlert* alert = NSAlert::new_();
  alert->setMessageText("Other programs get no picture from Lumivex."_ns);
  alert->setInformativeText(NSString::stringWithUTF8String(("The shared camera is closed:\n" + why).c_str()));
  NSWindow* window = _camWindow;
  NSTimer::scheduledTimerWithTimeInterval_repeats_block(0, NO, [alert, window](NSTimer*) {
    alert->beginSheetModalForWindow_completionHandler(window, nullptr);
    alert->release();  // the shown alert holds itself until its button is pressed
  });
}
