// The application's main nib on a display, as the program loads it, with the panels of its application
// menu opened through their menu items. Prints "ready" once loaded; each input line "plugins" or "language"
// brings that panel to the front (the other one goes away) and prints "shown"; ends when its input closes.
// The language panel lists one preset, the US-English texts, selected so that its table shows them.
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

NSWindow* Open(const char* title) {
  NSMenuItem* item = AppMenuItem(title);
  NSApp->sendAction_to_from(item->action(), item->target(), item);
  if (auto* controller = dynamic_cast<UILocalizationPanelController*>(item->target()))
    return dynamic_cast<NSWindow*>(controller->outletLocalizationPanel());
  return dynamic_cast<NSWindow*>(item->target());
}

NSWindow* sPlugIns = nullptr;
NSWindow* sLanguage = nullptr;

void InputReady(CFFileDescriptorRef f, CFOptionFlags, void*) {
  char buffer[64];
  const ssize_t n = read(CFFileDescriptorGetNativeDescriptor(f), buffer, sizeof buffer);
  if (n <= 0) {
    std::fflush(stdout);
    _exit(0);  // the nib's objects live as long as the program
  }
  const bool plugIns = std::string(buffer, size_t(n)).find("plugins") != std::string::npos;
  (plugIns ? sLanguage : sPlugIns)->orderOut(nil);
  Open(plugIns ? "Plug-ins..." : "Interface Language...");
  std::printf("shown\n");
  std::fflush(stdout);
  CFFileDescriptorEnableCallBacks(f, kCFFileDescriptorReadCallBack);
}

}  // namespace

int main(int argc, char** argv) {
  NS::AutoreleasePool pool;
  if (!import_LumivexNibClasses()) return 2;
  AppKit::ConnectDisplay(&argc, argv);
  NSApplication* app = NSApplication::sharedApplication();
  NSNib* nib = NSNib::alloc()->initWithNibNamed_bundle("MainMenu"_ns, nil);
  NSArray* objects = nil;
  if (!nib || !nib->instantiateWithOwner_topLevelObjects(app, &objects)) return 1;
  objects->retain();
  nib->release();

  sPlugIns = Open("Plug-ins...");
  sLanguage = Open("Interface Language...");
  auto* panel = dynamic_cast<UILocalizationPanel*>(sLanguage);
  if (!sPlugIns || !panel || !panel->outletLocalizationNibbler()) return 3;
  UILocalizationNibbler* nibbler = panel->outletLocalizationNibbler();
  UILocalizationBookmarksController* bookmarks = nibbler->bookmarksController();
  bookmarks->actionCreatePresetUsingUSEnglishDefaultsAsTemplate_(nil);
  auto* presets = dynamic_cast<NSTableView*>(bookmarks->outletTableView());
  presets->selectRowIndexes_byExtendingSelection(NSIndexSet::indexSetWithIndex(0), NO);
  presets->sendAction_to(presets->action(), presets->target());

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
