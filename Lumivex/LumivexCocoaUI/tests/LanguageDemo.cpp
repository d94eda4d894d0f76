// A window whose texts are bound to the interface-language table, on a real display: its title and a button.
// Prints "ready" once shown in US English; each line on its input selects the next language ("Deutsch", then
// back to the defaults) and prints its name; ends when its standard input closes.
#include <LumivexCocoaUI/UILocalLanguageController.h>

#include <Testing/DemoProgram.h>

#include <cstdio>

namespace {

int sStep = 0;

// Each line on the input selects the next language.
void NextLanguage() {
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
}

}  // namespace

int main(int argc, char** argv) {
  Testing::DemoProgram demo("LanguageDemo", &argc, argv);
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

  demo.endWhenInputCloses(&NextLanguage);
  demo.sayReadyAfter(0.2);
  demo.run();
  NSObject_NSKeyValueBindingCreation::unbind(start, "title"_ns);
  NSObject_NSKeyValueBindingCreation::unbind(window, "title"_ns);
  window->release();
  return 0;
}
