#include <Foundation/Foundation.h>

#include <Testing/ChildTest.h>
#include <Testing/ReadFile.h>
#include <Testing/RunLoopPump.h>
#include <Testing/UserLibrary.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Testing::UserLibrary;

// Runs one test of this program in a new process with the given user library and mode.
int RunChild(const char* test, const fs::path& library, const char* mode) {
  return Testing::RunTestInChild(std::string("UserDefaultsChild.") + test,
                                 {"LUMIVEX_USER_LIBRARY=" + library.string(), std::string("LUMIVEX_DEFAULTS_MODE=") + mode});
}

TEST(UserDefaults, ValuesAndRegisteredDefaults) {
  UserLibrary library;
  NS::AutoreleasePool pool;
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  defaults->registerDefaults(NSDictionary::dictionaryWithObjectsAndKeys(
      {{NSNumber::numberWithBool(YES), "loadVintrel"_ns}, {NSNumber::numberWithBool(NO), "loadPanecatchVDIG"_ns}}));
  EXPECT_TRUE(defaults->boolForKey("loadVintrel"_ns));
  EXPECT_FALSE(defaults->boolForKey("loadPanecatchVDIG"_ns));
  defaults->setBool_forKey(NO, "loadVintrel"_ns);
  EXPECT_FALSE(defaults->boolForKey("loadVintrel"_ns)) << "a set value hides the registered one";
  defaults->removeObjectForKey("loadVintrel"_ns);
  EXPECT_TRUE(defaults->boolForKey("loadVintrel"_ns));

  defaults->setInteger_forKey(4, "transition"_ns);
  defaults->setDouble_forKey(0.5, "fader"_ns);
  defaults->setObject_forKey("Camera A"_ns, "title"_ns);
  struct Case {
    const char* key;
    NSInteger integer;
    double number;
    const char* text;
  };
  const Case cases[] = {{"transition", 4, 4.0, "4"}, {"fader", 0, 0.5, "0.5"}, {"title", 0, 0.0, "Camera A"},
                        {"missing", 0, 0.0, nullptr}};
  for (const auto& c : cases) {
    NSString* key = NSString::stringWithUTF8String(c.key);
    EXPECT_EQ(defaults->integerForKey(key), c.integer) << c.key;
    EXPECT_EQ(defaults->doubleForKey(key), c.number) << c.key;
    NSString* text = defaults->stringForKey(key);
    EXPECT_EQ(text ? text->utf8() : std::string("nil"), c.text ? c.text : "nil") << c.key;
  }

  // Stored values are copies: changing the caller's object afterwards changes nothing.
  NSMutableArray* list = NSMutableArray::arrayWithObjects({"a"_ns});
  defaults->setObject_forKey(list, "list"_ns);
  list->addObject("b"_ns);
  EXPECT_EQ(defaults->arrayForKey("list"_ns)->count(), 1u);

  auto raised = [&](id value) {
    try {
      defaults->setObject_forKey(value, "bad"_ns);
    } catch (const NS::Exception& e) {
      return e.exception()->name()->utf8();
    }
    return std::string("nothing");
  };
  EXPECT_EQ(raised(NSObject::new_()->autorelease()), "NSInvalidArgumentException");
  EXPECT_EQ(raised(NSArray::arrayWithObject(NSObject::new_()->autorelease())), "NSInvalidArgumentException");
  EXPECT_EQ(defaults->objectForKey("bad"_ns), nil);
}

TEST(UserDefaults, WrittenAsAnXMLPropertyListInThePreferencesFolder) {
  UserLibrary library;
  NS::AutoreleasePool pool;
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject_forKey("rgba(1.0,1.0,1.0,0.8)"_ns, "titleColor"_ns);
  ASSERT_TRUE(defaults->synchronize());
  const fs::path file = library.preferences() / (NSUserDefaults::applicationDomainName()->utf8() + ".plist");
  EXPECT_EQ(defaults->persistentDomainPath()->utf8(), file.string());
  const std::string xml = Testing::ReadFile(file);
  EXPECT_NE(xml.find("<key>titleColor</key>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<string>rgba(1.0,1.0,1.0,0.8)</string>"), std::string::npos) << xml;
  // Written whole and renamed: nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(library.preferences()), fs::directory_iterator()), 1);

  // A damaged file is read as no settings, and the next write replaces it.
  NSUserDefaults::resetStandardUserDefaults();
  std::ofstream(file) << "<plist><dict><key>half";
  defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->objectForKey("titleColor"_ns), nil);
  defaults->setInteger_forKey(1, "fresh"_ns);
  ASSERT_TRUE(defaults->synchronize());
  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("fresh"_ns), 1);
}

// The file's inode: a write renames a new file into place.
ino_t Inode(const fs::path& file) {
  struct stat info;
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Without synchronize, changes reach the file on the main run loop about a second after the first of them,
// in one write; a value set again that the key already holds writes nothing.
TEST(UserDefaults, ChangesAreWrittenSoonAndTogetherOnTheMainRunLoop) {
  UserLibrary library;
  NS::AutoreleasePool pool;
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  const fs::path file = library.preferences() / (NSUserDefaults::applicationDomainName()->utf8() + ".plist");
  defaults->setObject_forKey("Host"_ns, "title"_ns);
  defaults->setInteger_forKey(1, "transition"_ns);
  EXPECT_FALSE(fs::exists(file)) << "written at once";
  ASSERT_TRUE(Testing::PumpUntil([&] { return fs::exists(file); }, 30));
  const std::string xml = Testing::ReadFile(file);
  EXPECT_NE(xml.find("<string>Host</string>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<integer>1</integer>"), std::string::npos) << xml;

  const ino_t written = Inode(file);
  defaults->setObject_forKey("Host"_ns, "title"_ns);
  defaults->setInteger_forKey(1, "transition"_ns);
  EXPECT_FALSE(Testing::PumpUntil([&] { return Inode(file) != written; }, 2.5)) << "the same values written again";
  defaults->setBool_forKey(YES, "transition"_ns);  // as much as 1, but of another kind: a change
  EXPECT_TRUE(Testing::PumpUntil([&] { return Inode(file) != written; }, 30));
  EXPECT_NE(Testing::ReadFile(file).find("<key>transition</key>\n\t<true/>"), std::string::npos) << Testing::ReadFile(file);
}

TEST(UserDefaults, SurviveARestartOfTheProcess) {
  UserLibrary library;
  // The first process writes and synchronizes; the second only sets and exits; the third reads both.
  EXPECT_EQ(RunChild("DISABLED_Writer", library.path(), "synchronize"), 0);
  EXPECT_EQ(RunChild("DISABLED_Writer", library.path(), "exit"), 0);
  EXPECT_EQ(RunChild("DISABLED_Reader", library.path(), "read"), 0);
  // And this process, started before them, sees them once it reads the file again.
  NS::AutoreleasePool pool;
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->integerForKey("synchronizedValue"_ns), 42);
  NSString* kept = defaults->stringForKey("valueWrittenAtExit"_ns);
  ASSERT_NE(kept, nil);
  EXPECT_EQ(kept->utf8(), "kept");
}

// The child processes of the test above.
TEST(UserDefaultsChild, DISABLED_Writer) {
  NS::AutoreleasePool pool;
  const std::string mode = std::getenv("LUMIVEX_DEFAULTS_MODE") ? std::getenv("LUMIVEX_DEFAULTS_MODE") : "";
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  if (mode == "synchronize") {
    defaults->setInteger_forKey(42, "synchronizedValue"_ns);
    defaults->setObject_forKey(NSDictionary::dictionaryWithObject_forKey(NSData::dataWithBytes_length("\1\2", 2), "blob"_ns),
                               "nested"_ns);
    ASSERT_TRUE(defaults->synchronize());
  } else {
    EXPECT_EQ(defaults->integerForKey("synchronizedValue"_ns), 42) << "the first child's value is there";
    defaults->setObject_forKey("kept"_ns, "valueWrittenAtExit"_ns);  // no synchronize: written at exit
  }
}

TEST(UserDefaultsChild, DISABLED_Reader) {
  NS::AutoreleasePool pool;
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->integerForKey("synchronizedValue"_ns), 42);
  NSString* kept = defaults->stringForKey("valueWrittenAtExit"_ns);
  ASSERT_NE(kept, nil);
  EXPECT_EQ(kept->utf8(), "kept");
  auto* blob = dynamic_cast<NSData*>(defaults->dictionaryForKey("nested"_ns)->objectForKey("blob"_ns));
  ASSERT_NE(blob, nullptr);
  EXPECT_TRUE(blob->isEqualToData(NSData::dataWithBytes_length("\1\2", 2)));
}

}  // namespace
