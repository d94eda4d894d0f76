// The application's main nib loaded in this process as the program loads it, without a display: the MIDI
// map wired to the mixer, played by a virtual MIDI source (with no sequencer, virtual sources exist only
// in-process); the language panel choosing a language for the main window's texts; the plug-ins panel listing
// what the bundle carries and where it is installed.
#include "LumivexNibClasses.h"

#include <AppKit/AppKit.h>
#include <CameraUI/QCamReflecterView.h>
#include <LumivexCocoaUI/LumiReflecterView.h>
#include <LumivexQCamOutput/QCamOutputBase.h>
#include <QCamReflecter/QCamReflecter.h>
#include <CocoaX/CocoaFoundation/UPersistentObjectsController.h>
#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>
#include <LumivexCocoaUI/UILocalizationEditor.h>
#include <LumivexMIDI/LumivexMIDIController.h>
#include <LumivexMixer/AppController.h>
#include <LumivexMixer/MixController.h>
#include <LumivexMixer/XFadeController.h>
#include <Testing/ModalAlerts.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/UserLibrary.h>
#include <UCoreMIDI/UFMIDIInputController.h>
#include <VaziRuredHelper/LumivexPlugInsNibbler.h>
#include <VaziRuredHelper/VaziRuredBundlePayloadController.h>

#include <gtest/gtest.h>

#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A null value and an object that is not a string both give "", so a wrong object fails a text
// comparison instead of crashing the test.
std::string Text(id value) {
  auto* s = dynamic_cast<NSString*>(value);
  return s ? s->utf8() : "";
}

// Runs the main run loop until `done` or the limit.
bool RunUntil(const std::function<bool()>& done, double seconds = 3.0) {
  // The predicate is tested before the first turn of the loop, so a condition that already holds
  // returns without running it. A predicate that stays false turns this into a fixed wait:
  // RunUntil with 0.1 runs the loop for about 0.1 s and returns false.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
  // Tested once more after the limit, so a condition that came true in the last 10 ms turn still
  // counts.
  return done();
}

// The main nib instantiated with the application as owner, in a sandbox of its own.
struct HeadlessApplication {
  // The body runs after the members below are initialised, so the environment already points into
  // the sandbox when the nib's objects wake. A failure here leaves `controller` null, which the
  // tests assert against before they use anything else.
  HeadlessApplication() {
    import_LumivexNibClasses();
    NS::AutoreleasePool pool;
    app = NSApplication::sharedApplication();
    NSNib* nib = NSNib::alloc()->initWithNibNamed_bundle("MainMenu"_ns, nil);
    if (!nib) return;
    NSArray* made = nil;
    // The array is retained because the local pool drains when the constructor returns. If
    // instantiation fails, `objects` stays null, and Find and the destructor both allow for that.
    if (nib->instantiateWithOwner_topLevelObjects(app, &made) && made) objects = made->retain();
    nib->release();
    // Borrowed from the application's delegate, not retained. It is null if the delegate the nib
    // set is of another class.
    controller = dynamic_cast<AppController*>(app->delegate());
  }
  ~HeadlessApplication() {
    // The shared application outlives this struct and serves the next test too, so the delegate is
    // cleared before the nib's objects are released.
    app->setDelegate(nil);
    if (objects) objects->release();
    // Named semaphores persist until they are unlinked, and the tests in one process share the
    // stem. Both names, STEM_0 and STEM_1, are removed so that the next test starts without them;
    // the result is ignored, as a name may not exist.
    for (int n = 0; n < 2; ++n) sem_unlink((stem + "_" + std::to_string(n)).c_str());
  }
  // Returns the first match in the nib's top-level objects, in array order; views nested inside a
  // window are not searched. Null when nothing matches or the nib failed to load.
  template <class T>
  T* Find() const {
    for (NSUInteger i = 0; objects && i < objects->count(); ++i)
      if (auto* t = dynamic_cast<T*>(objects->objectAtIndex(i))) return t;
    return nullptr;
  }
  // The item of the application menu with that title.
  NSMenuItem* AppMenuItem(const char* title) const {
    NSMenu* menu = app->mainMenu()->itemWithTitle("Lumivex"_ns)->submenu();
    return menu->itemWithTitle(NSString::fromUTF8(title));
  }
  // Found by its position, first in the content view, and not by its text, so it depends on the
  // order of the views in the nib.
  NSTextField* MainWindowLabel() const {
    return dynamic_cast<NSTextField*>(controller->camWindow()->contentView()->subviews()->objectAtIndex(0));
  }
  // The label of the main window (or of a view inside it) that shows the text.
  static NSTextField* LabelWithText(NSView* view, const std::string& text) {
    // Depth first: the view itself, then its subviews in order. The text must match exactly, and
    // the first match wins.
    auto* field = dynamic_cast<NSTextField*>(view);
    if (field && field->stringValue()->utf8() == text) return field;
    for (NSUInteger i = 0; i < view->subviews()->count(); ++i)
      if (NSTextField* found = LabelWithText(static_cast<NSView*>(view->subviews()->objectAtIndex(i)), text)) return found;
    return nullptr;
  }
  // The search goes by the text shown now, so a test that changes the language has to fetch its
  // label beforehand and keep the pointer.
  NSTextField* MainWindowLabelWithText(const std::string& text) const {
    return LabelWithText(controller->camWindow()->contentView(), text);
  }

  // Order matters from here on: the folders and `stem` must exist before the environment entries
  // that take their paths and name. Destruction runs in reverse, so the entries go before the
  // folders they point to.
  Testing::TemporaryFolder sandbox{"lumivex-headless"};
  Testing::UserLibrary user{"lumivex-headless-user"};
  // The process id keeps two test programs running at once from sharing semaphores.
  std::string stem = "LumivexHeadless_" + std::to_string(getpid());
  Testing::ScopedEnvironment camera{"LUMIVEX_SHARED_CAMERA_FOLDER", sandbox.path().c_str()};
  Testing::ScopedEnvironment semaphores{"LUMIVEX_SHARED_CAMERA_SEMAPHORES", stem.c_str()};
  // Only the path is set here and in the next line; neither folder is created, so the plug-ins
  // start out as not installed.
  Testing::ScopedEnvironment local{"LUMIVEX_LOCAL_LIBRARY", (sandbox.path() / "local").c_str()};
  Testing::ScopedEnvironment system{"LUMIVEX_SYSTEM_LIBRARY", (sandbox.path() / "system").c_str()};
  NSApplication* app = nullptr;
  NSArray* objects = nullptr;
  AppController* controller = nullptr;
};

TEST(HeadlessApplication, AVirtualMIDISourceDrivesTheMixerThroughTheNibsMIDIMap) {
  HeadlessApplication headless;
  ASSERT_NE(headless.controller, nullptr);
  auto* map = headless.Find<LumivexMIDIController>();
  auto* channelIn = headless.Find<UFMIDIChannelInController>();
  ASSERT_TRUE(map && channelIn);
  auto* mixer = dynamic_cast<MixController*>(headless.controller->mixController_AB());
  auto* fader = dynamic_cast<XFadeController*>(headless.controller->fadeController());
  EXPECT_EQ(map->outletMixController(), mixer);
  EXPECT_EQ(map->outletXFadeController(), fader);
  EXPECT_EQ(map->outletMIDIChannelInController(), channelIn);
  EXPECT_EQ(map->outletPersistenceController(), UPersistentObjectsController::sharedPersistentObjectsController());
  // The map is cast to its delegate interface so that both sides are compared as the same type.
  EXPECT_EQ(channelIn->delegate(), static_cast<UFMIDIChannelInControllerDelegate*>(map));
  EXPECT_TRUE(UPersistentObjectsController::sharedPersistentObjectsController()->objects()->containsObject(map));
  ASSERT_NE(channelIn->midiInputPort(), nil) << "the channel controller made no input port";

  // A keyboard appears after the nib woke: the channel controller connects it when CoreMIDI announces it.
  NS::AutoreleasePool pool;
  // Adopt takes over the reference that alloc returned. `keyboard` and `source` are declared after
  // the pool, so they are released before it drains.
  auto keyboard = NS::Ref<UFMIDIClient>::Adopt(UFMIDIClient::alloc()->initWithClientName("test keyboard"_ns));
  NS::Ref<UFMIDIEndpoint> source = UFMIDIEndpoint::sourceEndpointWithClient_outputSourceName(keyboard, "keys"_ns);
  ASSERT_TRUE(source);
  // Wraps the bytes in a list of one packet with time stamp 0, which CoreMIDI takes as "now", and
  // passes it on as if the source had sent it. The three-byte messages below fit easily in the
  // 256-byte buffer.
  const auto play = [&](std::vector<Byte> bytes) {
    Byte buffer[256];
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
    MIDIPacketListAdd(list, sizeof buffer, MIDIPacketListInit(list), 0, bytes.size(), bytes.data());
    EXPECT_TRUE(source->receivedMIDIPacketList(list));
  };
  const auto position = [&] { return NSSlider_NormalValue::normalValue(fader->mixFadeSlider()); };
  // Time for the announcement of the new source to reach the channel controller; a note played
  // before it is connected would be lost.
  RunUntil([] { return false; }, 0.1);

  // 0x90 is note-on for the first channel; 100 is the velocity.
  play({0x90, 64, 100});  // note 64: the wipe
  EXPECT_TRUE(RunUntil([&] { return mixer->transition() == kMixTransitionWipe; }));
  // 0xB0 is a control change on the first channel. 127 is the highest value of a 7-bit controller,
  // so the slider must arrive at exactly 1.0, and the 0 sent later at exactly 0.0.
  play({0xB0, 1, 127});  // controller 1: the fader
  EXPECT_TRUE(RunUntil([&] { return position() == 1.0; })) << position();
  // This sleep does not turn the run loop; it only sets the two fader messages apart in time.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  play({0xB0, 1, 0});
  EXPECT_TRUE(RunUntil([&] { return position() == 0.0; })) << position();
  // The fader stands at 0.0 after the previous step, so reaching 1.0 can only come from this note.
  play({0x90, 41, 90});  // note 41: cut to the right
  EXPECT_TRUE(RunUntil([&] { return position() == 1.0; })) << position();
}

TEST(HeadlessApplication, TheLanguagePanelChoosesTheMainWindowsTexts) {
  HeadlessApplication headless;
  ASSERT_NE(headless.controller, nullptr);
  NSTextField* label = headless.MainWindowLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(Text(label->stringValue()), "Camera A");
  // The cross-fade button's name, under it (the button shows a picture).
  NSTextField* crossFade = headless.MainWindowLabelWithText("Cross-fade");
  ASSERT_NE(crossFade, nullptr);

  // The menu item opens the panel the controller loaded from the bundle.
  NSMenuItem* item = headless.AppMenuItem("Interface Language...");
  ASSERT_NE(item, nullptr);
  auto* panelController = dynamic_cast<UILocalizationPanelController*>(item->target());
  ASSERT_NE(panelController, nullptr);
  EXPECT_EQ(item->action(), "localizationPanel:"_sel);
  auto* panel = dynamic_cast<UILocalizationPanel*>(panelController->outletLocalizationPanel());
  ASSERT_NE(panel, nullptr);
  // Sends the item's action as a click on it would. The call is synchronous, so the panel's
  // visibility can be checked at once.
  NSApp->sendAction_to_from(item->action(), item->target(), item);
  EXPECT_TRUE(panel->isVisible());

  UILocalizationNibbler* nibbler = panel->outletLocalizationNibbler();
  ASSERT_NE(nibbler, nullptr);
  UILocalizationBookmarksController* bookmarks = nibbler->bookmarksController();
  ASSERT_NE(bookmarks, nullptr);
  // Presets are applied to this target, the shared language object, which is how a choice in the
  // panel reaches texts in another window.
  EXPECT_EQ(bookmarks->outletTarget(), static_cast<id>(UILocalLanguageController::language()));
  auto* list = dynamic_cast<NSArrayController*>(bookmarks->outletArrayController());
  auto* presetTable = dynamic_cast<NSTableView*>(bookmarks->outletTableView());
  auto* editor = dynamic_cast<UILocalizationEditorArrayController*>(nibbler->nibblerModel());
  ASSERT_TRUE(list && presetTable && editor && editor->outletTableView());

  // A language is a preset; the user picks it in the panel's list, its texts show in the editor's table,
  // and "Use" applies it to the main window.
  NSMutableDictionary* german = NSMutableDictionary::dictionary();
  german->setObject_forKey("Kamera A"_ns, "mainWindow.cameraA.label.stringValue"_ns);
  german->setObject_forKey("Überblenden"_ns, "mainWindow.transition.crossfade.stringValue"_ns);
  bookmarks->addNewPresetForScript_scriptName(UILocalizationEditorArrayController::scriptFromDictionary(german),
                                              "Deutsch"_ns);
  // The new preset is expected at the end of the list: with three presets its row is 2. An empty
  // list would give -1, which the next check stops before it is used as an index.
  const NSInteger row = NSInteger(list->arrangedObjects()->count()) - 1;
  ASSERT_GE(row, 0);
  EXPECT_EQ(Text(presetTable->objectValueForColumn_row(
                static_cast<NSTableColumn*>(presetTable->tableColumns()->objectAtIndex(0)), row)),
            "Deutsch");
  // Selecting a row from code does not send the table's action, so the test sends it itself to
  // stand in for the user's click.
  presetTable->selectRowIndexes_byExtendingSelection(NSIndexSet::indexSetWithIndex(NSUInteger(row)), NO);
  presetTable->sendAction_to(presetTable->action(), presetTable->target());
  EXPECT_EQ(editor->outletTableView()->numberOfRows(), 2);
  // Taken by position in the nib's view; the title check below catches a change in the order of
  // the buttons.
  auto* use = dynamic_cast<NSButton*>(nibbler->nibblerView()->subviews()->objectAtIndex(5));
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(Text(use->title()), "Use");
  use->performClick(nil);
  // The same label objects as before must show the new texts: the language is changed in place,
  // without loading the window again.
  EXPECT_EQ(Text(label->stringValue()), "Kamera A");
  EXPECT_EQ(Text(crossFade->stringValue()), "Überblenden");

  // "US English" brings the nib's texts back.
  auto* reset = dynamic_cast<NSButton*>(nibbler->nibblerView()->subviews()->objectAtIndex(6));
  ASSERT_NE(reset, nullptr);
  reset->performClick(nil);
  EXPECT_EQ(Text(label->stringValue()), "Camera A");
  EXPECT_EQ(Text(crossFade->stringValue()), "Cross-fade");
  panel->orderOut(nil);
}

TEST(HeadlessApplication, ThePlugInsPanelListsThePayloadsAndWhereTheyAreInstalled) {
  HeadlessApplication headless;
  ASSERT_NE(headless.controller, nullptr);
  NSMenuItem* item = headless.AppMenuItem("Plug-ins...");
  ASSERT_NE(item, nullptr);
  // Here the menu item's target is the panel itself, not a controller as with the language panel.
  auto* panel = dynamic_cast<NSPanel*>(item->target());
  ASSERT_NE(panel, nullptr);
  NSApp->sendAction_to_from(item->action(), item->target(), item);
  EXPECT_TRUE(panel->isVisible());
  auto* pane = dynamic_cast<LumivexPlugInsNibbler*>(panel->contentView()->subviews()->objectAtIndex(0));
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(pane->nibblerView(), nil) << "the pane's nib was not loaded";

  std::map<std::string, VaziRuredBundlePayloadController*> payloads;
  // Keyed by file name, so two payloads with the same name would collapse into one and fail the
  // count below. Top-level objects of other classes are skipped.
  for (id object : *pane->topLevelObjects())
    if (auto* payload = dynamic_cast<VaziRuredBundlePayloadController*>(object)) payloads[Text(payload->FileName())] = payload;
  // The name in the summary need not follow the file name: Lumivex64.component reports
  // "Lumivex.VDIG 2.0.8".
  const std::map<std::string, std::string> expected = {
      {"Lumivex.VDIG.component", "Lumivex.VDIG 2.0.8"}, {"Lumivex64.component", "Lumivex.VDIG 2.0.8"},
      {"Panecatch.VDIG.component", "Panecatch.VDIG 2.0.8"}, {"CILumivexInput.plugin", "CILumivexInput 2.0.8"},
      {"Lumivex.CMIO", "Lumivex 2.0.8"}};
  ASSERT_EQ(payloads.size(), expected.size());
  for (const auto& [name, summary] : expected) {
    // Must stop the test here: reading payloads[name] for a missing name would insert a null
    // pointer, which the next line would use.
    ASSERT_TRUE(payloads.count(name)) << name;
    EXPECT_EQ(Text(payloads[name]->payloadSourceSummary()), summary) << name;
    EXPECT_EQ(Text(payloads[name]->payloadSystemSummary()), "NOT INSTALLED") << name;
  }
  // Each row shows its payload's summaries through its bindings.
  auto* firstSource = dynamic_cast<NSTextField*>(pane->nibblerView()->subviews()->objectAtIndex(2));
  ASSERT_NE(firstSource, nullptr);
  EXPECT_EQ(Text(firstSource->stringValue()), "Lumivex.VDIG 2.0.8");

  // A copy of the device plug-in in the local CoreMediaIO folder: the pane sees it up to date at its next
  // refresh.
  VaziRuredBundlePayloadController* device = payloads["Lumivex.CMIO"];
  const fs::path installed = Text(device->payloadInstalledLocation());
  ASSERT_FALSE(installed.empty());
  // The recursive copy creates the bundle's own folder but not the folders above it.
  fs::create_directories(installed.parent_path());
  // canonical resolves links to the real bundle and throws if the source does not exist.
  fs::copy(fs::canonical(Text(device->vaziRuredToolController()->bundlePayloadSourcePath(device->bundlePayload()))),
           installed, fs::copy_options::recursive);
  EXPECT_TRUE(RunUntil([&] { return Text(device->payloadSystemSummary()) == "Lumivex 2.0.8 (IS UP TO DATE)"; }))
      << Text(device->payloadSystemSummary());
  EXPECT_TRUE(device->payloadInstalledAndUpToDate());
  // The payload and the label are awaited separately, because the label gets the new summary
  // through its binding.
  auto* deviceSystem = dynamic_cast<NSTextField*>(pane->nibblerView()->subviews()->objectAtIndex(23));
  ASSERT_NE(deviceSystem, nullptr);
  EXPECT_TRUE(RunUntil([&] { return Text(deviceSystem->stringValue()) == "Lumivex 2.0.8 (IS UP TO DATE)"; }))
      << Text(deviceSystem->stringValue());
  // Refreshing is ended for each payload before the panel is hidden and the nib's owner goes away.
  for (id object : *pane->topLevelObjects())
    if (auto* payload = dynamic_cast<VaziRuredBundlePayloadController*>(object)) payload->endRefreshing();
  panel->orderOut(nil);
}

// Where the user acts in the window: documents that cannot be opened, dropped on camera A or chosen in its
// Open panel, leave the camera showing what it showed and are explained in an alert; a command text dropped
// on a camera runs as one.
TEST(HeadlessApplication, DocumentsTheWindowCannotOpenChangeNothingAndAreExplainedInAnAlert) {
  Testing::TemporaryFolder files{"lumivex-documents"};
  // Set before the application is built, so that it looks for video devices in a folder that is
  // still empty; the test files are written only after the nib has loaded.
  Testing::ScopedEnvironment noCameras{"LUMIVEX_VIDEO_DEVICE_DIR", files.path().c_str()};
  HeadlessApplication headless;
  ASSERT_NE(headless.controller, nullptr);
  auto* viewA = dynamic_cast<QCamReflecterView*>(headless.controller->reflectCamViewA());
  auto* viewB = dynamic_cast<LumiReflecterView*>(headless.controller->reflectCamViewB());
  ASSERT_TRUE(viewA && viewB);
  QCamOutputBuffer output;
  Q_2vuy_format format;
  output.GetOutputFormat(format);
  // The view is given the address of `output`, a local that is destroyed before `headless`, so the
  // grab has to be ended before the test returns.
  viewA->cameraGrabBegin_frameRate_activeCamera(&output, 30, YES);
  const fs::path root = files.path();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is opened below. The page is 640 x 480 and filled with pure red.
  std::ofstream(root / "red.pdf")
      << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 640 480] /Contents 4 0 R >> endobj\n"
         "4 0 obj << /Length 26 >> stream\n1 0 0 rg 0 0 640 480 re f\nendstream endobj\n"
         "trailer << /Root 1 0 R >>\n%%EOF\n";
  ASSERT_TRUE(viewA->openFile_(NSString::fromUTF8((root / "red.pdf").string())));
  QCamReflecter& source = *viewA->camReflecter();
  const Q_2vuy_data& still = source.mStillBuffer;
  // A copy to compare with later, while `still` refers to the live buffer. In '2vuy' the bytes run
  // Cb, Y, Cr, Y, so red[2] is the first Cr; for neutral grey it would be near 128.
  const std::vector<uint8_t> red(still._PixelData, still._PixelData + still._PixelDataSize);
  ASSERT_GT(red[2], 200) << "Cr of a red picture";
  // Two of the text files below would retitle camera B if they were run, so an unchanged title
  // shows that they were not.
  const std::string titleB = Text(viewB->title());

  fs::create_directory(root / "folder.png");
  // Opening a FIFO to read normally blocks until a writer appears, and none does here, so the kind
  // of file has to be found out without such an open.
  mkfifo((root / "fifo.mov").c_str(), 0600);
  mkfifo((root / "fifo.txt").c_str(), 0600);
  // Reading /dev/zero does not come to an end. The link has a picture's extension, so the expected
  // reason depends on what it points to, not on its name.
  fs::create_symlink("/dev/zero", root / "zero.pdf");
  fs::create_symlink(root / "gone.png", root / "dangling.png");
  std::ofstream(root / "typo.mov") << "not a movie";
  std::ofstream(root / "notes.TXT") << "camera.B.title.text=Upper;";
  // The byte E9 is an accented letter in Latin-1, but followed by "t" or ";" it is not valid
  // UTF-8.
  std::ofstream(root / "latin1.txt") << "camera.B.title.text=\xE9t\xE9;";
  // The reasons are compared as the beginning of the alert's text, so an entry may stop early, as
  // the one for notes.TXT does. That entry also shows that the upper-case extension is treated as
  // a picture, not as a command text.
  const std::pair<const char*, const char*> cases[] = {
      {"missing.png", "The file does not exist."},
      {"dangling.png", "The file does not exist."},
      {"folder.png", "The file is a folder."},
      {"fifo.mov", "The file is not a regular file."},
      {"fifo.txt", "The file is not a regular file."},
      {"zero.pdf", "The file is not a regular file."},
      {"typo.mov", "The file is not a movie Lumivex can play."},
      {"notes.TXT", "The file is not a picture Lumivex can read"},
      {"latin1.txt", "The file is not a command text in UTF-8."},
  };
  NSWindow* window = headless.controller->camWindow();
  // Converting to the nil view gives window coordinates, which the drop needs to find camera A
  // under its centre.
  const NSRect frame = viewA->convertRect_toView(viewA->bounds(), nil);
  const NSPoint center = NSMakePoint(NSMidX(frame), NSMidY(frame));
  // Declaring the types again clears what the previous drop left on the board. The URL is built
  // without escaping, which holds for the plain names used here.
  auto drop = [&](const fs::path& file) {
    NSPasteboard* board = NSPasteboard::pasteboardWithName(NSDragPboard);
    board->declareTypes_owner(NSArray::arrayWithObjects({NSURLPboardType}), nil);
    board->setString_forType(NSString::fromUTF8("file://" + file.string()), NSURLPboardType);
    return AppKit::DeliverDrop(window, center, board, nil, NSDragOperationCopy);
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    const std::string message = "\"" + std::string(name) + "\" could not be opened.\n" + reason;
    Testing::ModalAlerts alerts;
    EXPECT_EQ(drop(root / name), NSDragOperationNone);
    // The alert may come after the drop has returned, so it is awaited, whereas the one from
    // fileOpenA must already be there when that call returns.
    ASSERT_TRUE(RunUntil([&] { return alerts.shown.size() == 1; }));
    EXPECT_EQ(alerts.shown[0].find(message), 0u) << alerts.shown[0];
    // The test is case-sensitive: fifo.txt and latin1.txt are only dropped, while notes.TXT also
    // goes through the Open panel.
    if (!std::string(name).ends_with(".txt")) {
      // The panel's answer has to be in place before fileOpenA asks for it.
      AppKit::ScriptHeadlessOpenPanel({(root / name).string()});
      headless.controller->fileOpenA(nil);
      ASSERT_EQ(alerts.shown.size(), 2u);
      EXPECT_EQ(alerts.shown[1].find(message), 0u) << alerts.shown[1];
    }
    // After each refusal the kind of source, the picture's bytes and camera B's title are compared
    // with the values from before the loop.
    EXPECT_EQ(source.GetSource(), kReflecterSourceImage);
    EXPECT_TRUE(std::equal(red.begin(), red.end(), source.mStillBuffer._PixelData)) << "the picture changed";
    EXPECT_EQ(Text(viewB->title()), titleB);
  }

  // A command text dropped on camera A is run: it titles camera B.
  std::ofstream(root / "title.txt") << "camera.B.title.text=Dropped;";
  Testing::ModalAlerts alerts;
  EXPECT_EQ(drop(root / "title.txt"), NSDragOperationCopy);
  // Checked without running the loop, so the command must have run during the drop itself.
  EXPECT_EQ(Text(viewB->title()), "Dropped");
  EXPECT_EQ(source.GetSource(), kReflecterSourceImage);
  // A late alert gets 0.1 s to appear, since a check made at once could pass too early.
  RunUntil([] { return false; }, 0.1);
  EXPECT_TRUE(alerts.shown.empty());
  viewA->cameraGrabEnd();
}

// The program's bundle as the build lays it out: the nibs, the plug-ins the pane offers, the install helper.
TEST(HeadlessApplication, TheBundleCarriesNibsPlugInsAndTheInstallHelper) {
  // The first parent_path drops the program's file name and the second its folder, which leaves
  // Contents; the next line checks that.
  const fs::path contents = fs::path(LUMIVEX_APP).parent_path().parent_path();
  ASSERT_EQ(contents.filename(), "Contents");
  for (const char* nib : {"MainMenu.nib", "MoreObjects.nib", "UILocalizationPanel.nib", "UILocalizationNibbler.nib",
                          "LumivexPlugInsNibbler.nib"})
    EXPECT_TRUE(fs::is_regular_file(contents / "Resources" / nib)) << nib;
  const fs::path helper = contents / "Helpers" / "LumivexInstallHelper";
  EXPECT_TRUE(fs::is_regular_file(helper));
  // Being a regular file says nothing of permissions, so the right to execute is checked
  // separately.
  EXPECT_EQ(access(helper.c_str(), X_OK), 0);
  for (const char* plugIn : {"Lumivex.VDIG.component", "Lumivex64.component", "Panecatch.VDIG.component",
                             "CILumivexInput.plugin", "Lumivex.CMIO"}) {
    const fs::path bundle = contents / "PlugIns" / plugIn;
    // This also passes when nothing exists at the path; a missing bundle is caught below, where
    // its Info.plist cannot be read and `info` is nil.
    EXPECT_FALSE(fs::is_symlink(bundle)) << plugIn << ": installing copies a bundle, not a link";
    NSData* data = NSData::dataWithContentsOfFile(NSString::fromUTF8((bundle / "Contents/Info.plist").string()));
    auto* info = data ? dynamic_cast<NSDictionary*>(NSPropertyListSerialization::propertyListFromData_mutabilityOption_format_errorDescription(
                            data, 0, nullptr, nullptr))
                      : nil;
    ASSERT_NE(info, nil) << plugIn;
    EXPECT_EQ(Text(info->objectForKey("CFBundleVersion"_ns)), "2.0.8") << plugIn;
  }
}

}  // namespace
