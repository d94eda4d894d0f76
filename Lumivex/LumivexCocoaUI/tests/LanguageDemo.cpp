// A window whose texts are bound to the interface-language table, on a real display: its title and a button.
// Prints "ready" once shown in US English; each line on its input selects the next language ("Deutsch", then
// back to the defaults) and prints its name; ends when its standard input closes.
#include <LumivexCocoaUI/UILocalLanguageController.h>

#include <CoreFoundation/CFFileDescriptor.h>

#include <unistd.h>

#include <cstdio>

namespace {

int sStep = 0;

void InputReady(CFFileDescriptorRef f, CFOptionFlags, void*) {
  char buffer[64];
  if (read(CFFileDescriptorGetNativeDescriptor(f), buffer, sizeof buffer) <= 0) {
    NSApp->terminate(nil);
    return;
  }
  UILocalLanguageController* language = UILocalLanguageController::language();
  if (sStep++ % 2 == 0) {
    language->setSettingsDictionary(NSDictionary::dictionaryWithObjectsAndKeys(
        {{"Sprachdemo"_ns, "languageDemo.window.title"_ns}, {"LOS JETZT"_ns, "languageDemo.start.title"_ns}}));
    std::printf("Deutsch\n");
  } else {
    language->setSettingsDictionary(nil);
    std::printf("English (US)\n");
  }
  std::fflush(stdout);
  CFFileDescriptorEnableCallBacks(f, kCFFileDescriptorReadCallBack);
}

}  // namespace

int main(int argc, char** argv) {
  NS::AutoreleasePool pool;
  AppKit::ConnectDisplay(&argc, argv);
  NSApplication* app = NSApplication::sharedApplication();
  auto* window = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(40, 300, 360, 160), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  window->setTitle("Language Demo"_ns);
  auto* start = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(40, 50, 280, 60))->autorelease());
  start->setTitle("Start"_ns);
  start->setFont(NSFont::boldSystemFontOfSize(28));
  window->contentView()->addSubview(start);
  // As the nib binds them: the texts they have now become the US-English defaults.
  UILocalLanguageController* language = UILocalLanguageController::language();
  NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(window, "title"_ns, language,
                                                                        "languageDemo.window.title"_ns, nil);
  NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(start, "title"_ns, language,
                                                                        "languageDemo.start.title"_ns, nil);
  window->makeKeyAndOrderFront(nil);

  CFFileDescriptorRef input = CFFileDescriptorCreate(nullptr, STDIN_FILENO, false, &InputReady, nullptr);
  CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, input, 0);
  CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
  CFRelease(source);
  CFFileDescriptorEnableCallBacks(input, kCFFileDescriptorReadCallBack);
  NSTimer* announce = NSTimer::timerWithTimeInterval_repeats_block(0.2, NO, [](NSTimer*) {
    std::printf("ready\n");
    std::fflush(stdout);
  });
  NSRunLoop::mainRunLoop()->addTimer_forMode(announce, NSRunLoopCommonModes);
  app->run();
  NSObject_NSKeyValueBindingCreation::unbind(start, "title"_ns);
  NSObject_NSKeyValueBindingCreation::unbind(window, "title"_ns);
  CFFileDescriptorInvalidate(input);
  CFRelease(input);
  window->release();
  return 0;
}
