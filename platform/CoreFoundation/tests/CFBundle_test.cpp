/*
 * Checks bundles against real folders: a built test bundle, damaged or half-made ones in a
 * temporary folder, the running program's own folder and a separate probe program. Small helpers
 * turn paths into URLs and owned URLs back into text, so that results compare as plain strings.
 * Looking up an unchanged folder is expected to answer the same bundle object, so whether the test
 * bundle's executable is loaded is state that the tests share.
 */
#include <CoreFoundation/CoreFoundation.h>

#include <Testing/CFText.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Testing::Text;

// The path of a URL the caller owns, which is released.
std::string OwnedPath(CFURLRef url) {
  // Null gets a text of its own, so a table can expect "(null)" for a resource that must not be
  // found, while a failed conversion shows up as "(no path)". The URL is released only after its
  // path has been written to the local buffer.
  if (!url) return "(null)";
  char path[PATH_MAX];
  const bool ok = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path);
  CFRelease(url);
  return ok ? path : "(no path)";
}

// Resolves links and relative parts, because the bundle calls are expected to answer resolved
// paths. The path must exist: otherwise the result is "(missing)" and the comparison fails with a
// readable text.
std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? resolved : "(missing)";
}

// The final true marks the path as a folder. The caller owns the URL and has to release it.
CFURLRef FolderURL(const std::string& path) {
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                 CFIndex(path.size()), true);
}

// Asks for the bundle anew on each call and keeps no copy of its own, so comparing two results
// tests whether CFBundleCreate answers the same object.
CFBundleRef TestBundle() {
  CFURLRef url = FolderURL(LUMIVEX_TEST_BUNDLE);
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  return bundle;
}

TEST(CFBundle, ReadsTheBuiltBundle) {
  CFBundleRef bundle = TestBundle();
  ASSERT_NE(bundle, nullptr);
  const std::string root = Canonical(LUMIVEX_TEST_BUNDLE);
  EXPECT_EQ(CFGetTypeID(bundle), CFBundleGetTypeID());
  EXPECT_EQ(Text(CFBundleGetIdentifier(bundle)), "com.q-u-o-r-v-e-l.Lumivex.TestBundle");
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleNameKey))),
            "LumivexTest");
  // The number depends on the keys in the test bundle's information, so adding or removing one
  // there means changing it here.
  EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bundle)), 7);

  // Gathering the paths in a map lets one comparison cover them, and a failure prints both maps in
  // full. OwnedPath releases each copied URL on the way.
  const std::map<std::string, std::string> folders = {
      {"bundle", OwnedPath(CFBundleCopyBundleURL(bundle))},
      {"executable", OwnedPath(CFBundleCopyExecutableURL(bundle))},
      {"resources", OwnedPath(CFBundleCopyResourcesDirectoryURL(bundle))},
      {"frameworks", OwnedPath(CFBundleCopyPrivateFrameworksURL(bundle))},
      {"shared frameworks", OwnedPath(CFBundleCopySharedFrameworksURL(bundle))},
      {"plug-ins", OwnedPath(CFBundleCopyBuiltInPlugInsURL(bundle))},
      {"shared support", OwnedPath(CFBundleCopySharedSupportURL(bundle))},
      {"support files", OwnedPath(CFBundleCopySupportFilesDirectoryURL(bundle))},
  };
  const std::map<std::string, std::string> expected = {
      {"bundle", root},
      {"executable", root + "/Contents/MacOS/LumivexTest"},
      {"resources", root + "/Contents/Resources"},
      {"frameworks", root + "/Contents/Frameworks"},
      {"shared frameworks", root + "/Contents/SharedFrameworks"},
      {"plug-ins", root + "/Contents/PlugIns"},
      {"shared support", root + "/Contents/SharedSupport"},
      {"support files", root + "/Contents"},
  };
  EXPECT_EQ(folders, expected);

  // The same folder gives the same bundle, also when found by identifier.
  EXPECT_EQ(TestBundle(), bundle);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.q-u-o-r-v-e-l.Lumivex.TestBundle")), bundle);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.q-u-o-r-v-e-l.Lumivex.NoSuchBundle")), nullptr);
}

TEST(CFBundle, FindsResources) {
  CFBundleRef bundle = TestBundle();
  ASSERT_NE(bundle, nullptr);
  const std::string resources = Canonical(LUMIVEX_TEST_BUNDLE) + "/Contents/Resources";
  struct Case {
    CFStringRef name;
    CFStringRef type;
    CFStringRef subDir;
    std::string path;
  };
  // The extension may come in the name, as the type, or as a type with a leading dot.
  // Localized.txt is found in Base.lproj although no folder is named. The last case must not leave
  // the resources: seen from Base.lproj, ../../Info.plist would be Contents/Info.plist.
  const Case cases[] = {
      {CFSTR("Greeting"), CFSTR("txt"), nullptr, resources + "/Greeting.txt"},
      {CFSTR("Greeting.txt"), nullptr, nullptr, resources + "/Greeting.txt"},
      {CFSTR("Greeting"), CFSTR(".txt"), nullptr, resources + "/Greeting.txt"},
      {CFSTR("Localized"), CFSTR("txt"), nullptr, resources + "/Base.lproj/Localized.txt"},
      {CFSTR("Greeting"), CFSTR("pdf"), nullptr, "(null)"},
      {CFSTR("Greeting"), CFSTR("txt"), CFSTR("Sub"), "(null)"},
      {CFSTR("../../Info"), CFSTR("plist"), nullptr, "(null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.name) + "." + Text(c.type));
    EXPECT_EQ(OwnedPath(CFBundleCopyResourceURL(bundle, c.name, c.type, c.subDir)), c.path);
  }
}

TEST(CFBundle, LoadsLooksUpAndUnloads) {
  CFBundleRef bundle = TestBundle();
  ASSERT_NE(bundle, nullptr);
  CFBundleUnloadExecutable(bundle);  // whatever an earlier case left
  EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));

  ASSERT_TRUE(CFBundleLoadExecutable(bundle));
  EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle));
  EXPECT_TRUE(CFBundleLoadExecutable(bundle));  // a second load is no new load

  // The lookup answers an untyped pointer. The cast has to match the real signature of the
  // function, because nothing checks it.
  auto answer = reinterpret_cast<int (*)()>(CFBundleGetFunctionPointerForName(bundle, CFSTR("LumivexTestBundleAnswer")));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("NoSuchFunction")), nullptr);

  auto count = reinterpret_cast<int (*)()>(CFBundleGetFunctionPointerForName(bundle, CFSTR("LumivexTestBundleCountCalls")));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(count(), 2);
  // This points at the variable inside the loaded library, so it shows the 2 left by the two calls
  // above. It may be read only while the library stays loaded.
  auto* calls = static_cast<int*>(CFBundleGetDataPointerForName(bundle, CFSTR("LumivexTestBundleCallCount")));
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(*calls, 2);

  // Unloading really drops the library: its data starts afresh on the next load.
  CFBundleUnloadExecutable(bundle);
  EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
  // The function has to be looked up again, since the earlier pointer led into the library that
  // was just unloaded. A first result of 1, not 3, shows that the counter is new.
  count = reinterpret_cast<int (*)()>(CFBundleGetFunctionPointerForName(bundle, CFSTR("LumivexTestBundleCountCalls")));
  ASSERT_NE(count, nullptr);  // looked up, so loaded again
  EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle));
  EXPECT_EQ(count(), 1);
  CFBundleUnloadExecutable(bundle);
}

TEST(CFBundle, FoldersThatAreNoLoadableBundles) {
  Testing::TemporaryFolder temp("CFBundle_test");
  // No folder at all.
  CFURLRef missing = FolderURL((temp.path() / "Missing.bundle").string());
  EXPECT_EQ(CFBundleCreate(nullptr, missing), nullptr);
  CFRelease(missing);

  // A bundle whose Info.plist is garbage and whose executable is no library.
  const auto broken = temp.path() / "Broken.bundle";
  std::filesystem::create_directories(broken / "Contents/MacOS");
  // The key element is never closed, so the text is not well-formed XML. Each temporary stream
  // closes at the end of its statement, so both files are complete before the bundle is created.
  std::ofstream(broken / "Contents/Info.plist") << "<plist><dict><key>x</dict>";
  std::ofstream(broken / "Contents/MacOS/Broken") << "not a shared library";
  CFURLRef url = FolderURL(broken.string());
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  ASSERT_NE(bundle, nullptr);
  // Unreadable information costs the bundle its keys and its identifier, not its existence: the
  // dictionary is empty rather than null.
  EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bundle)), 0);
  EXPECT_EQ(CFBundleGetIdentifier(bundle), nullptr);
  // No executable name can come from the damaged Info.plist, so the expected file is the one named
  // after the folder without its extension.
  EXPECT_EQ(OwnedPath(CFBundleCopyExecutableURL(bundle)), Canonical(broken.string()) + "/Contents/MacOS/Broken");
  CFErrorRef error = nullptr;
  EXPECT_FALSE(CFBundleLoadExecutableAndReturnError(bundle, &error));
  ASSERT_NE(error, nullptr);
  // The file exists but cannot be loaded, which has a different code from the missing executable
  // tested below.
  EXPECT_EQ(CFErrorGetCode(error), kCFBundleExecutableNotLoadableError);
  CFRelease(error);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("anything")), nullptr);

  // A folder without any executable.
  const auto empty = temp.path() / "Empty.bundle";
  std::filesystem::create_directories(empty / "Contents");
  url = FolderURL(empty.string());
  bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  ASSERT_NE(bundle, nullptr);
  // With nothing but an empty Contents folder there is no file to name, so the URL is null and
  // loading reports "not found" instead of "not loadable".
  EXPECT_EQ(CFBundleCopyExecutableURL(bundle), nullptr);
  EXPECT_FALSE(CFBundleLoadExecutableAndReturnError(bundle, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(CFErrorGetCode(error), kCFBundleExecutableNotFoundError);
  CFRelease(error);
}

// A bundle looked up while an installer is still copying it, or before an update replaces it, is read again
// once its information changed: a plug-ins pane must not report the half-copied or the old version for good.
TEST(CFBundle, ABundleWhoseInformationChangedIsReadAgain) {
  Testing::TemporaryFolder temp("CFBundle_test");
  const auto folder = temp.path() / "Copied.component";
  // Goes through CFBundleCreate by path every time, as a new caller would, so each call gives the
  // bundle a chance to notice a changed folder.
  auto lookUp = [&] {
    CFURLRef url = FolderURL(folder.string());
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    return bundle;
  };
  auto version = [](CFBundleRef bundle) {
    const auto value = static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleVersion")));
    return value ? Text(value) : std::string("(none)");
  };
  // Opening the stream empties an existing file first, and the temporary closes at the end of the
  // statement, so the next lookup sees the whole new text.
  auto writeInfo = [&](const char* v) {
    std::ofstream(folder / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>"
        << v << "</string></dict></plist>";
  };

  std::filesystem::create_directories(folder);  // the installer has made the folder only
  CFBundleRef partial = lookUp();
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(version(partial), "(none)");
  EXPECT_EQ(lookUp(), partial) << "nothing changed: the same bundle";

  std::filesystem::create_directories(folder / "Contents");
  writeInfo("1.0");
  CFBundleRef copied = lookUp();
  EXPECT_EQ(version(copied), "1.0");
  EXPECT_EQ(version(partial), "(none)") << "a bundle already handed out stays as it was";

  // An update writes the file again (another size and time); a rename over it is another file.
  writeInfo("2.10");
  EXPECT_EQ(version(lookUp()), "2.10");
  // The new file is made inside the same temporary folder because a rename cannot cross file
  // systems. Its text and size equal those of the file it replaces, so the version read must stay
  // 2.10.
  const auto next = temp.path() / "Info.plist.new";
  std::filesystem::copy_file(folder / "Contents/Info.plist", next);
  std::filesystem::rename(next, folder / "Contents/Info.plist");
  EXPECT_EQ(version(lookUp()), "2.10");
}

TEST(CFBundle, MainBundleOfAPlainProgramIsItsFolder) {
  CFBundleRef main = CFBundleGetMainBundle();
  ASSERT_NE(main, nullptr);
  // On Linux this link leads to the running executable. Cutting at the last slash leaves its
  // folder.
  const std::string program = Canonical("/proc/self/exe");
  const std::string folder = program.substr(0, program.rfind('/'));
  EXPECT_EQ(OwnedPath(CFBundleCopyBundleURL(main)), folder);
  EXPECT_EQ(OwnedPath(CFBundleCopyExecutableURL(main)), program);
  EXPECT_EQ(OwnedPath(CFBundleCopyBuiltInPlugInsURL(main)), folder + "/PlugIns");
  // A plain program's resources are expected directly in its folder, while the plug-ins path still
  // gets a subfolder of its own.
  EXPECT_EQ(OwnedPath(CFBundleCopyResourcesDirectoryURL(main)), folder);
  EXPECT_TRUE(CFBundleIsExecutableLoaded(main));
  // Unloading must have no effect here, as the main bundle's executable is the program now
  // running.
  CFBundleUnloadExecutable(main);
  EXPECT_TRUE(CFBundleIsExecutableLoaded(main));
  // Creating a bundle of that folder answers the main bundle.
  CFURLRef url = FolderURL(folder);
  EXPECT_EQ(CFBundleCreate(nullptr, url), main);
  CFRelease(url);
}

TEST(CFBundle, MainBundleOfAnApplication) {
  // The main bundle belongs to the process, so an application's layout can only be seen from
  // another program. It runs with its output sent into this pipe.
  FILE* pipe = ::popen(LUMIVEX_MAIN_BUNDLE_PROBE, "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, std::string> seen;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Only the first equals sign divides the line, so a value may contain more of them: "loaded=1"
    // stores "1" under "loaded". Lines without one are passed over.
    const size_t equals = text.find('=');
    if (equals != std::string::npos) seen[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // pclose waits for the probe and gives its exit status, so anything but a normal exit with 0
  // ends the test before its output is judged.
  ASSERT_EQ(::pclose(pipe), 0);
  const std::string program = Canonical(LUMIVEX_MAIN_BUNDLE_PROBE);
  // Drops everything from the last /Contents/MacOS/ on: a program at X.app/Contents/MacOS/p gives
  // X.app.
  const std::string app = program.substr(0, program.rfind("/Contents/MacOS/"));
  const std::map<std::string, std::string> expected = {
      {"bundle", app},
      {"executable", program},
      {"plugins", app + "/Contents/PlugIns"},
      {"resources", app + "/Contents/Resources"},
      {"identifier", "com.q-u-o-r-v-e-l.Lumivex.MainBundleProbe"},
      {"loaded", "1"},
      {"found", "1"},
  };
  EXPECT_EQ(seen, expected);
}

}  // namespace
