// The localisation panel on a real display (or Xvfb), loaded from the application's nibs (the demo's bundle
// holds copies): its preset list holds "Deutsch", a language of 40 texts, selected, so its key-path table is
// longer than its place and scrolls.
//
// Standard output: "ready" once the panel shows, then "frame <part> <x> <y> <w> <h>" (window points from the top
// left) for "keys" (the key-path table's visible rows: its clip view) and "scroller" (that table's vertical
// scroller). Standard input takes "state", answered with "state <edited column>,<edited row> <top>" (-1,-1
// when no cell is edited; top: how far the rows are scrolled, in points), and "value <key path>", answered
// with "value <key path>=<text>" as the table holds it now. The program ends when its input closes.
#include <LumivexCocoaUI/UILocalizationEditor.h>

#include <Testing/DemoProgram.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

UILocalizationEditorArrayController* sEditor = nullptr;

NSTableView* Keys() { return sEditor ? sEditor->outletTableView() : nullptr; }

std::string Text(NSString* s) { return s ? s->UTF8String() : "nil"; }

void SayFrame(const char* name, NSView* view) {
  NSWindow* window = view ? view->window() : nullptr;
  if (!window) return;
  const NSRect r = view->convertRect_toView(view->bounds(), nil);
  const CGFloat height = window->contentView()->frame().size.height;
  Say(std::string("frame ") + name + " " + std::to_string(std::lround(r.origin.x)) + " " +
      std::to_string(std::lround(height - NSMaxY(r))) + " " + std::to_string(std::lround(r.size.width)) + " " +
      std::to_string(std::lround(r.size.height)));
}

void Perform(const std::string& line) {
  NSTableView* keys = Keys();
  if (!keys) return;
  if (line == "state") {
    NSScrollView* scroll = keys->enclosingScrollView();
    const long top = scroll ? std::lround(scroll->documentVisibleRect().origin.y) : 0;
    Say("state " + std::to_string(keys->editedColumn()) + "," + std::to_string(keys->editedRow()) + " " +
        std::to_string(top));
  } else if (line.rfind("value ", 0) == 0) {
    const std::string path = line.substr(6);
    NSString* text = dynamic_cast<NSString*>(sEditor->arrangedObjectsDictionary()->objectForKey(NSString::fromUTF8(path)));
    Say("value " + path + "=" + Text(text));
  }
}

// 40 texts: numbered items, and a few long ones that run past their column.
NSString* GermanLanguage() {
  NSMutableDictionary* texts = NSMutableDictionary::dictionary();
  for (int i = 0; i < 36; ++i) {
    char path[64], text[64];
    std::snprintf(path, sizeof path, "demo.item%02d.title", i);
    std::snprintf(text, sizeof text, "Eintrag %d", i);
    texts->setObject_forKey(NSString::fromUTF8(text), NSString::fromUTF8(path));
  }
  texts->setObject_forKey("Kamera A"_ns, "mainWindow.cameraA.label.stringValue"_ns);
  texts->setObject_forKey("Überblenden"_ns, "mainWindow.transition.crossfade.title"_ns);
  texts->setObject_forKey("Verbindungen anderer Programme zur Kamera erlauben"_ns, "mainWindow.allow.title"_ns);
  texts->setObject_forKey("Dokumente öffnen in"_ns, "mainWindow.openDocumentsInto.stringValue"_ns);
  return UILocalizationEditorArrayController::scriptFromDictionary(texts);
}

}  // namespace

int main(int argc, char** argv) {
  Testing::DemoProgram demo("LocalizationEditorDemo", &argc, argv);
  import_UILocalizationEditor();
  UILocalizationBookmarksControllerInitialize();
  auto* controller = static_cast<UILocalizationPanelController*>(UILocalizationPanelController::new_());
  controller->awakeFromNib();
  auto* panel = dynamic_cast<UILocalizationPanel*>(controller->outletLocalizationPanel());
  UILocalizationNibbler* nibbler = panel ? panel->outletLocalizationNibbler() : nullptr;
  UILocalizationBookmarksController* bookmarks = nibbler ? nibbler->bookmarksController() : nullptr;
  sEditor = nibbler ? dynamic_cast<UILocalizationEditorArrayController*>(nibbler->nibblerModel()) : nullptr;
  auto* list = bookmarks ? dynamic_cast<NSArrayController*>(bookmarks->outletArrayController()) : nullptr;
  if (!panel || !sEditor || !list || !Keys()) {
    std::fprintf(stderr, "LocalizationEditorDemo: the panel's nibs did not load\n");
    return 1;
  }
  bookmarks->addNewPresetForScript_scriptName(GermanLanguage(), "Deutsch"_ns);
  list->setSelectionIndexes(NSIndexSet::indexSetWithIndex(list->arrangedObjects()->count() - 1));
  panel->makeKeyAndOrderFront(nil);

  demo.readLinesUntilInputCloses(&Perform);
  NSTimer* announce = NSTimer::timerWithTimeInterval_repeats_block(0.2, NO, [](NSTimer*) {
    Say("ready");
    NSScrollView* scroll = Keys()->enclosingScrollView();
    SayFrame("keys", scroll ? static_cast<NSView*>(scroll->contentView()) : Keys());
    SayFrame("scroller", scroll ? scroll->verticalScroller() : nullptr);
  });
  NSRunLoop::mainRunLoop()->addTimer_forMode(announce, NSRunLoopCommonModes);
  demo.run();
  controller->release();
  return 0;
}
