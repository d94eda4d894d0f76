/*
 * Checks how objects keep their key-path values: in the user defaults as keyed archives, in
 * property-list files of default values, and through the controller that restores registered
 * objects at launch and saves them at termination. The small classes here are made known to the
 * runtime by name, and their values are stored under the class name, so two objects of one class
 * share a single entry and the last save wins. Tests that write user defaults create a
 * Testing::UserLibrary first. Tests that need a process or a bundle of their own run a DISABLED_
 * test in a child and judge it by its exit code.
 */
#include <AppKit/NSApplication.h>
#include <AppKit/NSDisplayBackend.h>
#include <CocoaX/CocoaFoundation/NSDictionary_PropertyListArchiving.h>
#include <CocoaX/CocoaFoundation/NSObject_PersistentKeyPaths.h>
#include <CocoaX/CocoaFoundation/NSObject_UPersistentObject.h>
#include <CocoaX/CocoaFoundation/NSUIPersistentPrefs.h>
#include <CocoaX/CocoaFoundation/UPersistentObjectsController.h>
#include <CoreX/NSFileManager_DirectoryLocations.h>

#include <Testing/ChildTest.h>
#include <Testing/ReportCapture.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/UserLibrary.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A persistent object of the kind the MIDI controller is: three key paths, restored and saved by name.
class TestMIDIMap : public NSObject {
  NS_DECLARE_CLASS(TestMIDIMap, NSObject)

public:
  ~TestMIDIMap() override {
    // Gives back the reference taken in setDevice; the pointer stays null in an object that was
    // never given a device.
    if (mDevice) mDevice->release();
  }
  int channel() const { return mChannel; }
  void setChannel(int channel) { mChannel = channel; }
  NSString* device() const { return mDevice; }
  void setDevice(NSString* device) {
    // The new string is retained before the old one is released. In the other order, setting the
    // string already held could free it while it is being stored.
    if (device) device->retain();
    if (mDevice) mDevice->release();
    mDevice = device;
  }
  double fader() const { return mFader; }
  void setFader(double fader) { mFader = fader; }
  // These names are looked up by key, so they must match the property names registered for the
  // class below.
  static NSSet* persistentObjectKeyPaths() { return NSSet::setWithObjects({"channel"_ns, "device"_ns, "fader"_ns}); }
  // Counts the restores, then restores as every object does.
  NSDictionary* countedLoad() {
    ++loads;
    // Goes straight to the shared implementation. This method is itself registered as
    // persistentObjectLoadData, so sending that message here would come back and recurse without
    // end.
    return NSObject_UPersistentObject::persistentObjectLoadData(this);
  }
  // Goes up when the restore is sent as a message, as the controller does. Tests that call
  // NSObject_UPersistentObject::persistentObjectLoadData directly bypass the counter.
  int loads = 0;

private:
  int mChannel = 0;
  NSString* mDevice = nullptr;
  double mFader = 0;
};

// Restored from whatever lies under its own key.
class TestCorruptMap : public TestMIDIMap {
  // Key paths, properties and the counted load are inherited. What differs is the class name, and
  // with it the defaults key, so unreadable data can be stored for this class without touching the
  // entry of TestMIDIMap.
  NS_DECLARE_CLASS(TestCorruptMap, TestMIDIMap)
};

// Its restore and save always raise.
class TestBrokenObject : public NSObject {
  NS_DECLARE_CLASS(TestBrokenObject, NSObject)

public:
  // One key path is enough for the controller to accept the object, so the raising methods below
  // are really reached at launch and termination.
  static NSSet* persistentObjectKeyPaths() { return NSSet::setWithObject("description"_ns); }
  NSDictionary* failingLoad() { NS::Raise(NSInternalInconsistencyException, "restore failed"); }
  NSDictionary* failingSave() { NS::Raise(NSInternalInconsistencyException, "save failed"); }
};

// No key paths: not a persistent object.
class TestPlainObject : public NSObject {
  NS_DECLARE_CLASS(TestPlainObject, NSObject)
};

}  // namespace

// The strings are what the runtime looks up; the C++ names play no part. That is how countedLoad
// takes the place of the inherited persistentObjectLoadData.
NS_DEFINE_CLASS(TestMIDIMap, c) {
  c.property("channel", &TestMIDIMap::channel, &TestMIDIMap::setChannel);
  c.property("device", &TestMIDIMap::device, &TestMIDIMap::setDevice);
  c.property("fader", &TestMIDIMap::fader, &TestMIDIMap::setFader);
  c.classMethod("persistentObjectKeyPaths", &TestMIDIMap::persistentObjectKeyPaths);
  c.method("persistentObjectLoadData", &TestMIDIMap::countedLoad);
}

// Empty because nothing is overridden: lookups fall through to TestMIDIMap, which is why loads
// also counts for this class.
NS_DEFINE_CLASS(TestCorruptMap, c) {}

NS_DEFINE_CLASS(TestBrokenObject, c) {
  c.classMethod("persistentObjectKeyPaths", &TestBrokenObject::persistentObjectKeyPaths);
  c.method("persistentObjectLoadData", &TestBrokenObject::failingLoad);
  c.method("persistentObjectSaveData", &TestBrokenObject::failingSave);
}

NS_DEFINE_CLASS(TestPlainObject, c) {}

namespace {

namespace fs = std::filesystem;

template <class T>
NS::Ref<T> Make() {
  // new_() returns a reference the caller owns. Adopt takes it over without another retain, so the
  // object goes when the last Ref does.
  return NS::Ref<T>::Adopt(T::new_());
}

NS::Ref<TestMIDIMap> Map(int channel, const char* device, double fader) {
  auto map = Make<TestMIDIMap>();
  map->setChannel(channel);
  // The string is autoreleased, so callers need a pool in place; setDevice retains it, so the map
  // may outlive that pool.
  map->setDevice(NSString::stringWithUTF8String(device));
  map->setFader(fader);
  return map;
}

TEST(PersistentKeyPaths, SavedUnderTheClassNameAsAKeyedArchive) {
  // Declared before the pool and therefore destroyed after it: objects released when the pool
  // drains still find this library in place.
  Testing::UserLibrary library("lumivex-persistent");
  NS::AutoreleasePool pool;
  auto map = Map(5, "Keys", 0.25);
  NSDictionary* saved = NSObject_UPersistentObject::persistentObjectSaveData(map);
  EXPECT_EQ(saved->count(), 3u);
  // The cast gives null for a missing entry as well as for one of another type, and the assertion
  // then stops the test before the bytes are read.
  auto* data = dynamic_cast<NSData*>(NSUserDefaults::standardUserDefaults()->objectForKey("TestMIDIMap"_ns));
  ASSERT_NE(data, nullptr);
  // The length is passed explicitly because the bytes of an NSData need not end in a zero.
  const std::string xml(static_cast<const char*>(data->bytes()), data->length());
  // The search works because the archive is an XML property list: the root object's key and the
  // archiver's name stand in it as plain text.
  EXPECT_NE(xml.find("<key>UPersistentObjectsController</key>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<string>NSKeyedArchiver</string>"), std::string::npos);

  auto restored = Make<TestMIDIMap>();
  // A new map starts with channel 0, no device and fader 0, all different from the saved values,
  // so the matches below must come from the stored archive.
  NSObject_UPersistentObject::persistentObjectLoadData(restored);
  EXPECT_EQ(restored->channel(), 5);
  EXPECT_EQ(restored->device()->utf8(), "Keys");
  // 0.25 is a power of two and exact in binary, so comparing for equality is sound.
  EXPECT_EQ(restored->fader(), 0.25);

  // An object with nothing to keep writes nothing, so the earlier values stay.
  auto empty = Make<TestMIDIMap>();
  empty->setDevice(nil);
  // A key path whose value is nil gets no entry, so the result is an empty dictionary and not nil.
  NSDictionary* values = NSObject_PersistentKeyPaths::persistentDictionaryWithValuesForKeyPaths(empty, NSArray::arrayWithObject("device"_ns));
  EXPECT_EQ(values->count(), 0u);
  EXPECT_FALSE(NSObject_PersistentKeyPaths::savePersistentObjectData_forPersistentDataKey(values, "TestMIDIMap"_ns));
  EXPECT_EQ(NSObject_PersistentKeyPaths::loadPersistentObjectDataForKey("TestMIDIMap"_ns)->count(), 3u);
  // An unknown key also gives an empty dictionary, so the count can be read without a nil check.
  EXPECT_EQ(NSObject_PersistentKeyPaths::loadPersistentObjectDataForKey("Nothing"_ns)->count(), 0u);
}

TEST(PersistentKeyPaths, RestoreFollowsRenamesAndSkipsWhatItCannotSet) {
  NS::AutoreleasePool pool;
  NSDictionary* stored = NSDictionary::dictionaryWithObjectsAndKeys({
      {NSNumber::numberWithInt(7), "channel"_ns},
      {"Pads"_ns, "deviceName"_ns},          // an old name of "device"
      {NSNumber::numberWithInt(1), "retired"_ns},  // a key path the class no longer has
      {"not a number"_ns, "fader"_ns},       // refused by the setter: logged and skipped
  });
  NSArray* paths = NSArray::arrayWithObjects({"channel"_ns, "device"_ns, "fader"_ns});
  struct Case {
    const char* name;
    NSDictionary* renames;
    NSInteger set;
    const char* device;
  };
  // Without renames only "channel" is set: "device" finds no entry of its own name and "fader"
  // holds a string, which makes 1. The renames run from old name to new, so "deviceName" supplies
  // "device" and makes 2. "retired" is not among the paths and never counts.
  const Case cases[] = {
      {"no renames", nil, 1, "nil"},
      {"renamed key", NSDictionary::dictionaryWithObject_forKey("device"_ns, "deviceName"_ns), 2, "Pads"},
  };
  for (const auto& c : cases) {
    auto map = Make<TestMIDIMap>();
    EXPECT_EQ(NSObject_PersistentKeyPaths::setPersistentDictionary_withValuesForKeyPaths_withUpdatedKeyPaths(
                  map, stored, paths, c.renames),
              c.set)
        << c.name;
    EXPECT_EQ(map->channel(), 7) << c.name;
    EXPECT_EQ(map->device() ? map->device()->utf8() : std::string("nil"), c.device) << c.name;
    // Still the initial value: the refused string neither changed the fader nor stopped the other
    // paths from being set.
    EXPECT_EQ(map->fader(), 0.0) << c.name;
  }
}

TEST(PersistentKeyPaths, PropertyListArchivesOfDictionaries) {
  NS::AutoreleasePool pool;
  // A dictionary within a dictionary, so the round trip has to keep the nesting as well as the
  // strings.
  NSDictionary* designs = NSDictionary::dictionaryWithObject_forKey(
      NSDictionary::dictionaryWithObject_forKey("rgba(1.0,0.0,0.0,1.0)"_ns, "titleColor"_ns), "Red"_ns);
  NSData* data = NSDictionary_PropertyListArchiving::propertyListData(designs);
  EXPECT_TRUE(designs->isEqual(NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData(data)));
  EXPECT_EQ(NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(data, "other"_ns), nil);
  // The key spelled out here is the one propertyListData uses when given none. The result belongs
  // to the caller, with a retain count of 1, hence the explicit release below.
  NSDictionary* owned = NSDictionary_PropertyListArchiving::createDictionaryFromPropertyListData_withKey(
      data, "NSDictionary_PropertyListArchivingDefaultKey"_ns);
  ASSERT_NE(owned, nil);
  EXPECT_EQ(owned->retainCount(), 1u);
  owned->release();
  NSData* archivedString = NSDictionary_PropertyListArchiving::propertyListData(nil);
  EXPECT_EQ(NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData(archivedString), nil);
}

TEST(PersistentKeyPaths, DefaultValuesFromTheMainBundle) {
  NS::AutoreleasePool pool;
  // This program is a flat bundle: its resources are the files beside it.
  const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
  // The process id keeps runs that share this folder from overwriting each other's files. The key
  // is also the file name: process 1234 looks up TestDefaults1234 and finds
  // TestDefaults1234.plist.
  const std::string key = "TestDefaults" + std::to_string(::getpid());
  NSDictionary* defaults = NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInt(3), "channel"_ns);
  ASSERT_TRUE(NSDictionary_PropertyListArchiving::propertyListData(defaults)->writeToFile_atomically(
      NSString::fromUTF8((folder / (key + ".plist")).string()), YES));
  const std::string broken = key + "Broken";
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before the lookups read it.
  std::ofstream(folder / (broken + ".plist")) << "not an archive";
  struct Case {
    std::string key;
    NSUInteger count;
  };
  // A file that is no archive and a file that does not exist both give an empty dictionary, the
  // same answer as for a nil key.
  const Case cases[] = {{key, 1}, {broken, 0}, {"NoSuchResource", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(NSObject_PersistentKeyPaths::persistentObjectDefaultValuesForPersistentDataKey(NSString::fromUTF8(c.key))->count(),
              c.count)
        << c.key;
  EXPECT_TRUE(defaults->isEqual(NSObject_PersistentKeyPaths::persistentObjectDefaultValuesForPersistentDataKey(NSString::fromUTF8(key))));
  EXPECT_EQ(NSObject_PersistentKeyPaths::persistentObjectDefaultValuesForPersistentDataKey(nil)->count(), 0u);
  // The checks since the files were written are EXPECTs, which do not leave the test, so a failed
  // one cannot keep these removals from running.
  fs::remove(folder / (key + ".plist"));
  fs::remove(folder / (broken + ".plist"));
}

TEST(PersistentPrefs, TypedLoadsAndSaves) {
  Testing::UserLibrary library("lumivex-persistent");
  NS::AutoreleasePool pool;
  NSUserDefaultSaveObject("Camera A"_ns, "cameraTitleA");
  NSUserDefaultSaveObject(NSNumber::numberWithInt(3), "transition");
  NSNumber* fallback = NSNumber::numberWithInt(-1);
  struct Case {
    const char* key;
    bool wantNumber;
    std::string expected;
  };
  // The type of the fallback decides which kind is accepted. "transition" holds the number 3:
  // asked for with a number it gives "3", asked for with a string it gives "default", just as a
  // missing key would.
  const Case cases[] = {
      {"cameraTitleA", false, "Camera A"}, {"cameraTitleA", true, "-1"},  // a string is not a number
      {"transition", true, "3"},           {"transition", false, "default"},
      {"missing", true, "-1"},
  };
  for (const auto& c : cases) {
    std::string got = c.wantNumber ? NSUserDefaultLoadKind(c.key, fallback)->description()->utf8()
                                   : NSUserDefaultLoadKind(c.key, "default"_ns)->utf8();
    EXPECT_EQ(got, c.expected) << c.key;
  }
  // The Ref holds the string itself, so replacing the entry in the defaults afterwards cannot
  // change or free it.
  NS::Ref<NSString> held = NSUserDefaultLoadKind("cameraTitleA", "default"_ns);
  NSUserDefaults::standardUserDefaults()->setObject_forKey("Camera B"_ns, "cameraTitleA"_ns);
  EXPECT_EQ(held->utf8(), "Camera A") << "the caller's reference keeps its value";

  // From here each of the three calls with a missing argument reports one line, in call order,
  // which the indexes below rely on. The load still returns the very fallback object it was given.
  Testing::ReportCapture verify;
  EXPECT_EQ(NSUserDefaultLoadKind(nullptr, fallback).get(), fallback);
  NSUserDefaultSaveObject(nil, "transition");
  NSUserDefaultSaveObject("x"_ns, nullptr);
  auto lines = verify.VerifyLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("VERIFY FAILED:  code : inValueName in sdk/CocoaX/CocoaFoundation/NSUIPersistentPrefs.cpp"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("VERIFY FAILED: inObject in "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" code : inValueName"), std::string::npos);
  // The refused save of nil neither removed nor replaced the 3 stored at the start.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("transition"_ns), 3);
}

int RunChild(const char* test, const std::vector<std::string>& environment = {}, const std::string& program = {}) {
  // Callers expect 0, the exit code of a passing run. GoogleTest skips names that start with
  // DISABLED_ in an ordinary run, so child tests do not also run in the parent.
  return Testing::RunTestInChild(std::string("PersistentObjectsChild.") + test, environment, program);
}

// Runs a child test in a copy of this program made a flat bundle with an identifier, so that it has an
// Application Support folder of its own, under a user library in `root`.
int RunChildInBundle(const char* test, const fs::path& root) {
  const fs::path bundle = root / "Probe";
  fs::create_directories(bundle);
  // A real copy is needed: /proc/self/exe resolves links, so a linked program would find the
  // original's folder instead of this bundle. copy_file fails if the target exists, so `root` must
  // be a fresh folder.
  fs::copy_file(fs::read_symlink("/proc/self/exe"), bundle / "CocoaX_test");
  std::ofstream(bundle / "Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
         "<string>com.lumivex.test.persistent</string></dict></plist>";
  // The variable places the child's user library under `root`, where the parent can look for the
  // files once the child has ended.
  return RunChild(test, {"LUMIVEX_USER_LIBRARY=" + (root / "Library").string()}, (bundle / "CocoaX_test").string());
}

// Default values go to the application's own Application Support folder, which needs a bundle identifier:
// this program has none, so a copy of it runs as a flat bundle with one.
TEST(PersistentKeyPaths, DefaultValuesSavedInTheApplicationSupportFolder) {
  NS::AutoreleasePool pool;
  NSDictionary* values = NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInt(2), "channel"_ns);
  EXPECT_FALSE(NSObject_PersistentKeyPaths::persistentObjectSaveDefaultValues_forPersistentDataKey(values, "TestMIDIMap"_ns))
      << "no identifier, no folder of its own";

  Testing::TemporaryFolder folder("lumivex-bundle");
  const fs::path root = folder.path();
  EXPECT_EQ(RunChildInBundle("DISABLED_SaveDefaultValues", root), 0);
  // The path is made of the library given to the child, the identifier from its Info.plist and the
  // data key as file name.
  const fs::path written = root / "Library" / "Application Support" / "com.lumivex.test.persistent" / "TestMIDIMap.plist";
  EXPECT_TRUE(fs::exists(written)) << written;
}

TEST(PersistentObjectsChild, DISABLED_SaveDefaultValues) {
  NS::AutoreleasePool pool;
  NSDictionary* values = NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInt(2), "channel"_ns);
  // Holds only inside the bundle; in the plain program the same call returns false, as the parent
  // test checks.
  ASSERT_TRUE(NSObject_PersistentKeyPaths::persistentObjectSaveDefaultValues_forPersistentDataKey(values, "TestMIDIMap"_ns));
  // Refusing nil leaves the file just saved in place: the parent looks for it after this call.
  EXPECT_FALSE(NSObject_PersistentKeyPaths::persistentObjectSaveDefaultValues_forPersistentDataKey(nil, "TestMIDIMap"_ns));
}

// Importing asks for one ".plist" file starting in the Application Support folder and reads the chosen file
// as a default-values archive; whatever cannot be read as one, or a cancel, gives nothing.
TEST(PersistentKeyPaths, ImportValuesFromAChosenFile) {
  Testing::TemporaryFolder folder("lumivex-import");
  EXPECT_EQ(RunChildInBundle("DISABLED_ImportValues", folder.path()), 0);
}

TEST(PersistentObjectsChild, DISABLED_ImportValues) {
  NS::AutoreleasePool pool;
  CFURLRef supportURL = NSFileManager_DirectoryLocations::applicationSupportDirectory();
  ASSERT_NE(supportURL, nullptr);
  UInt8 buffer[4096];
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(supportURL, true, buffer, sizeof buffer));
  // The caller owns the URL. It can go now because the path has been copied into the buffer.
  CFRelease(supportURL);
  const fs::path support = reinterpret_cast<const char*>(buffer);
  // Returns the full path of the file it wrote, in the form the open panel is scripted with.
  auto write = [&](const char* name, NSData* data) {
    EXPECT_TRUE(data->writeToFile_atomically(NSString::fromUTF8((support / name).string()), YES));
    return (support / name).string();
  };
  NSDictionary* values = NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInt(4), "channel"_ns);
  const std::string good = write("Exported.plist", NSDictionary_PropertyListArchiving::propertyListData(values));
  // A valid archive whose dictionary lies under "other", while the import reads the default key.
  const std::string otherKey = write("OtherKey.plist", NSDictionary_PropertyListArchiving::propertyListData(values, "other"_ns));
  NSMutableData* stringArchive = NSMutableData::data();
  {
    auto archiver = NS::Ref<NSKeyedArchiver>::Adopt(NSKeyedArchiver::alloc()->initForWritingWithMutableData(stringArchive));
    // Uses the default key, so the type of the stored object is all that is wrong with this file.
    archiver->encodeObject_forKey("a string"_ns, "NSDictionary_PropertyListArchivingDefaultKey"_ns);
    // The archive is complete only after this call, so it must come before the data is written
    // out.
    archiver->finishEncoding();
  }
  const std::string notDictionary = write("String.plist", stringArchive);
  const std::string garbage = write("Garbage.plist", NSData::dataWithBytes_length("not an archive", 14));

  struct Case {
    const char* name;
    std::vector<std::string> chosen;
    NSDictionary* expected;
  };
  // An empty list of chosen files stands for a cancelled panel. The last case names a file that
  // was never written.
  const Case cases[] = {
      {"confirmed", {good}, values},
      {"cancelled", {}, nil},
      {"no dictionary under the default key", {otherKey}, nil},
      {"not a dictionary", {notDictionary}, nil},
      {"not an archive", {garbage}, nil},
      {"gone", {(support / "Missing.plist").string()}, nil},
  };
  for (const auto& c : cases) {
    // The answer has to be set before the import, since the panel is asked and answered within
    // that call.
    AppKit::ScriptHeadlessOpenPanel(c.chosen);
    NSDictionary* imported = NSObject_PersistentKeyPaths::persistentObjectImportValuesForPersistentDataKey("TestMIDIMap"_ns);
    if (c.expected) {
      ASSERT_NE(imported, nil) << c.name;
      EXPECT_TRUE(c.expected->isEqual(imported)) << c.name;
    } else {
      EXPECT_EQ(imported, nil) << c.name;
    }
    // The panel's settings are checked in every case, a cancelled one included, because the
    // request is recorded whatever the answer.
    auto request = AppKit::LastHeadlessOpenPanelRequest();
    ASSERT_TRUE(request) << c.name;
    EXPECT_FALSE(request->allowsMultipleSelection);
    EXPECT_FALSE(request->canChooseDirectories);
    EXPECT_EQ(request->allowedFileTypes, std::vector<std::string>{"plist"});
    EXPECT_EQ(fs::path(request->directory), support);
  }
}

// The launch and termination of an application, in a process of its own (the controller is one per process).
TEST(PersistentObjects, RestoredAtLaunchSavedAtTermination) { EXPECT_EQ(RunChild("DISABLED_Lifecycle"), 0); }

// The steps build on one another: all TestMIDIMap objects share one defaults entry, so each
// channel read back is the one the latest save left there. Moving a step changes the numbers
// expected after it.
TEST(PersistentObjectsChild, DISABLED_Lifecycle) {
  Testing::UserLibrary library("lumivex-persistent");
  NS::AutoreleasePool pool;
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  NSObject_UPersistentObject::persistentObjectSaveData(Map(5, "Keys", 0.5));  // from an earlier run
  // Stored as NSData, like a real entry, so the failure comes from decoding the bytes and not from
  // the type of the object.
  defaults->setObject_forKey(NSData::dataWithBytes_length("not an archive", 14), "TestCorruptMap"_ns);

  UPersistentObjectsController* controller = UPersistentObjectsController::sharedPersistentObjectsController();
  EXPECT_EQ(NSClassFromString("UPersistentObjectsController"_ns)->alloc()->init(), controller) << "a nib's one is the same";

  // Registered before launch: waits. Twice is once; an object without key paths is not taken.
  auto early = Make<TestMIDIMap>();
  auto broken = Make<TestBrokenObject>();
  auto corrupt = Make<TestCorruptMap>();
  // Six calls leave three objects: corrupt, early and broken. The second registration of early,
  // the plain object and nil add nothing.
  UPersistentObjectsController::registerPersistentObject(corrupt);
  UPersistentObjectsController::registerPersistentObject(early);
  UPersistentObjectsController::registerPersistentObject(broken);
  UPersistentObjectsController::registerPersistentObject(early);
  UPersistentObjectsController::registerPersistentObject(Make<TestPlainObject>());
  UPersistentObjectsController::registerPersistentObject(nil);
  EXPECT_EQ(controller->objects()->count(), 3u);
  EXPECT_EQ(early->loads, 0);

  // Launch restores each registered object once; unreadable stored data and a failing object cost the
  // others nothing, in whatever order the set holds them.
  center->postNotificationName_object(NSApplicationWillFinishLaunchingNotification, nil);
  EXPECT_TRUE(controller->wasLaunched());
  // The restore was attempted, found nothing readable and left the channel at its initial 0.
  EXPECT_EQ(corrupt->loads, 1);
  EXPECT_EQ(corrupt->channel(), 0);
  EXPECT_EQ(early->loads, 1);
  EXPECT_EQ(early->channel(), 5);
  EXPECT_EQ(early->device()->utf8(), "Keys");

  // Registered after launch: restored on a later pass of the main queue when asked, else not at all.
  auto asked = Make<TestMIDIMap>();
  auto notAsked = Make<TestMIDIMap>();
  UPersistentObjectsController::registerPersistentObject_restoreIfAlreadyLaunched(asked, YES);
  UPersistentObjectsController::registerPersistentObject_restoreIfAlreadyLaunched(notAsked, NO);
  EXPECT_EQ(asked->loads, 0) << "never inside the registering call";
  // Zero seconds means a pass that does not wait; restores already queued for the main queue run
  // in it.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_EQ(asked->loads, 1);
  EXPECT_EQ(asked->channel(), 5);
  EXPECT_EQ(notAsked->loads, 0);
  EXPECT_EQ(early->loads, 1) << "the launch restore happened once";

  // Termination saves every registered object, the broken one notwithstanding.
  early->setChannel(9);
  // All three maps get the same channel because they write the same entry in an order the set
  // decides; whichever is saved last, 9 is stored.
  asked->setChannel(9);
  notAsked->setChannel(9);
  center->postNotificationName_object(NSApplicationWillTerminateNotification, nil);
  // Never registered, so this map serves to read back the stored entry without the controller ever
  // saving it.
  auto check = Make<TestMIDIMap>();
  NSObject_UPersistentObject::persistentObjectLoadData(check);
  EXPECT_EQ(check->channel(), 9);

  // Unregistering saves at once; an object never registered changes nothing.
  early->setChannel(11);
  // Only this map is saved here. The two others still hold 9 and stay registered, so the 11 read
  // back shows that their values were not written again.
  UPersistentObjectsController::unregisterPersistentObject(early);
  NSObject_UPersistentObject::persistentObjectLoadData(check);
  EXPECT_EQ(check->channel(), 11);
  EXPECT_FALSE(controller->objects()->containsObject(early));
  // Channel 42 would show up in the stored entry if unregistering saved an object that was never
  // registered.
  auto stranger = Map(42, "Stranger", 1);
  UPersistentObjectsController::unregisterPersistentObject(stranger);
  NSObject_UPersistentObject::persistentObjectLoadData(check);
  EXPECT_EQ(check->channel(), 11);
  // Three from before launch plus asked and notAsked make five; early has left, so four remain.
  EXPECT_EQ(controller->objects()->count(), 4u);

  // The settings outlive the process: the defaults file holds them.
  NSUserDefaults::resetStandardUserDefaults();
  // The reset drops the shared defaults object, so the 11 must now be read from the file. Code
  // added after this point should fetch the standard defaults anew and not use `defaults`.
  auto afterRestart = Make<TestMIDIMap>();
  NSObject_UPersistentObject::persistentObjectLoadData(afterRestart);
  EXPECT_EQ(afterRestart->channel(), 11);
}

}  // namespace
