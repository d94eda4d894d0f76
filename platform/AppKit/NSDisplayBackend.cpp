/*
 * Chooses which display backend the rest of AppKit talks to: the one ConnectDisplay stored in
 * sConnected or, while that is null, a headless object built on first use. The headless backend is
 * plain state behind one mutex; the free functions at the bottom write it, and the DisplayBackend
 * overrides read it back. Those functions go straight to the headless object, so once a display is
 * connected their settings no longer reach CurrentDisplayBackend's callers.
 */
#include "NSDisplayBackend.h"

#include <memory>
#include <mutex>

namespace AppKit {
namespace {

class HeadlessBackend final : public DisplayBackend {
public:
  std::vector<ScreenDescription> Screens() override {
    std::lock_guard lock(mLock);
    return mScreens;
  }
  NSPoint MouseLocation() override {
    std::lock_guard lock(mLock);
    return mMouse;
  }
  void SetScreens(std::vector<ScreenDescription> screens) {
    std::lock_guard lock(mLock);
    mScreens = std::move(screens);
  }
  void SetMouse(NSPoint location) {
    std::lock_guard lock(mLock);
    mMouse = location;
  }
  std::vector<std::string> RunOpenPanel(const OpenPanelRequest& request) override {
    std::lock_guard lock(mLock);
    mLastOpenPanel = request;
    // The script serves one panel: the answer is moved out and the member cleared, because a
    // moved-from vector has no guaranteed content. The next panel then gets an empty list, a
    // cancel.
    std::vector<std::string> answer = std::move(mOpenPanelAnswer);
    mOpenPanelAnswer.clear();
    return answer;
  }
  void ScriptOpenPanel(std::vector<std::string> chosen) {
    std::lock_guard lock(mLock);
    mOpenPanelAnswer = std::move(chosen);
  }
  std::optional<OpenPanelRequest> LastOpenPanel() {
    std::lock_guard lock(mLock);
    return mLastOpenPanel;
  }

private:
  std::mutex mLock;
  // With the origin at the bottom left, the 25 points come off the top: the visible frame runs
  // from y 0 to 1055.
  std::vector<ScreenDescription> mScreens{
      {NSMakeRect(0, 0, 1920, 1080), NSMakeRect(0, 0, 1920, 1080 - 25), 1.0}};
  NSPoint mMouse{};
  std::vector<std::string> mOpenPanelAnswer;
  std::optional<OpenPanelRequest> mLastOpenPanel;
};

HeadlessBackend& Headless() {
  static auto* backend = new HeadlessBackend;  // lives as long as the process
  return *backend;
}

DisplayBackend* sConnected = nullptr;

}  // namespace

DisplayBackend* CurrentDisplayBackend() { return sConnected ? sConnected : &Headless(); }

void SetHeadlessScreens(std::vector<ScreenDescription> screens) { Headless().SetScreens(std::move(screens)); }
void SetHeadlessMouseLocation(NSPoint screenLocation) { Headless().SetMouse(screenLocation); }
void ScriptHeadlessOpenPanel(std::vector<std::string> chosenPaths) { Headless().ScriptOpenPanel(std::move(chosenPaths)); }
std::optional<OpenPanelRequest> LastHeadlessOpenPanelRequest() { return Headless().LastOpenPanel(); }

// Defined with the Qt display; sets the backend that CurrentDisplayBackend answers.
DisplayBackend* ConnectQtDisplay(int* argc, char** argv);

BOOL ConnectDisplay(int* argc, char** argv) {
  // A second call leaves argc and argv alone. A failed connection keeps sConnected null, so a
  // later call tries again.
  if (sConnected) return YES;
  sConnected = ConnectQtDisplay(argc, argv);
  return sConnected != nullptr;
}

}  // namespace AppKit
