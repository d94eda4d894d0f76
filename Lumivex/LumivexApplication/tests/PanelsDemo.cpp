// The application's main nib on a display, as the program loads it, with one panel of its application menu
// opened through its menu item: "plugins" (the plug-ins pane), "preferences", or "language" (the language
// panel, with one preset, the US-English texts, selected so that its table shows them); or "levels", the
// "Camera Levels" panel. Prints "ready" once shown; ends
// when its input closes.
#include "LumivexNibClasses.h"

#include <AppKit/AppKit.h>
#include <CoreFoundation/CFFileDescriptor.h>
#include <LumivexCocoaUI/UILocalizationEditor.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

NSMenuItem* AppMenuItem(const char* title) {
  NSMenu* menu = NSApp->mainMenu()->itemWithTitle("Lumivex"_ns)->submenu();
  return menu->itemWithTitle(NSString::fromUTF8(title));
}

void InputReady(CFFileDescriptorRef f, CFOptionFlags, void*) {
  char buffer[64];
  if (read(CFFileDescriptorGetNativeDescriptor(f), buffer, sizeof buffer) <= 0) {
    std::fflush(stdout);
    _exit(0);  // the nib's objects live as long as the program
  }
  CFFileDescriptorEnableCallBacks(f, kCFFileDescriptorReadCallBack);
}

}  // namespace

int main(int argc, char** argv) {
  NS::AutoreleasePool pool;
  if (!import_LumivexNibClasses()) return 2;
  const std::string which = argc > 1 ? argv[1] : "";
  AppKit::ConnectDisplay(&argc, argv);
  NSApplication* app = NSApplication::sharedApplication();
  NSNib* nib = NSNib::alloc()->initWithNibNamed_bundle("MainMenu"_ns, nil);
  NSArray* objects = nil;
  if (!nib || !nib->instantiateWithOwner_topLevelObjects(app, &objects)) return 1;
  objects->retain();
  nib->release();
  // Only the panel is shown: the application controller does not start mixing.
  app->setDelegate(nil);
  // Without a window manager (Xvfb) a panel over another window is not painted: the panel is shown alone.
  for (id window : *app->windows()) static_cast<NSWindow*>(window)->orderOut(nil);

  if (which == "levels") {  // the monitor's "Levels" button opens it
    for (id window : *app->windows())
      if (static_cast<NSWindow*>(window)->title()->utf8() == "Camera Levels") static_cast<NSWindow*>(window)->makeKeyAndOrderFront(nil);
  }
  NSMenuItem* item = which == "levels"        ? nullptr
                     : which == "plugins"     ? AppMenuItem("Plug-ins...")
                     : which == "preferences" ? AppMenuItem("Preferences...")
                                              : AppMenuItem("Interface Language...");
  if (!item && which != "levels") return 3;
  if (which == "language") {
    auto* controller = dynamic_cast<UILocalizationPanelController*>(item->target());
    auto* panel = controller ? dynamic_cast<UILocalizationPanel*>(controller->outletLocalizationPanel()) : nullptr;
    if (!panel || !panel->outletLocalizationNibbler()) return 4;
    UILocalizationBookmarksController* bookmarks = panel->outletLocalizationNibbler()->bookmarksController();
    bookmarks->actionCreatePresetUsingUSEnglishDefaultsAsTemplate_(nil);
    auto* presets = dynamic_cast<NSTableView*>(bookmarks->outletTableView());
    presets->selectRowIndexes_byExtendingSelection(NSIndexSet::indexSetWithIndex(0), NO);
    presets->sendAction_to(presets->action(), presets->target());
  }
  if (item) app->sendAction_to_from(item->action(), item->target(), item);

  CFFileDescriptorRef input = CFFileDescriptorCreate(nullptr, STDIN_FILENO, false, &InputReady, nullptr);
  CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, input, 0);
  CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
  CFRelease(source);
  CFFileDescriptorEnableCallBacks(input, kCFFileDescriptorReadCallBack);
  NSTimer* announce = NSTimer::timerWithTimeInterval_repeats_block(0.3, NO, [](NSTimer*) {
    std::printf("ready\n");
    std::fflush(stdout);
  });
  NSRunLoop::mainRunLoop()->addTimer_forMode(announce, NSRunLoopCommonModes);
  app->run();
  return 0;
}
