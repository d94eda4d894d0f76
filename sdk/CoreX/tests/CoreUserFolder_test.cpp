/*
 * Checks how standard folders are found, created and handed out as references, paths and URLs.
 * Roots points three environment variables at Library folders in a temporary folder, so it has to
 * exist before the first lookup of a test. CoreUserFolder and LFSRef tell of failures through
 * report lines, which ReportCapture collects, while the lookup functions of DirectoryLocations
 * answer null and, if given a pointer, fill in a CFError that the caller releases.
 */
#include <Testing/FSRefPaths.h>
#include <Testing/ReportCapture.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <CoreX/CoreUnixPath.h>
#include <CoreX/CoreUserFolder.h>
#include <CoreX/LFSRef.h>
#include <CoreX/NSFileManager_DirectoryLocations.h>
#include <CoreX/T_CFString.h>

#include <CarbonCore/Folders.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Testing::PathOf;
using Reports = std::vector<std::string>;

// The three domains' Library folders in a temporary folder, not yet made.
struct Roots {
  // Declared first because members are initialized in order of declaration and the paths are built
  // from it. The environment objects come last, as they take their values from those paths, and
  // are destroyed first.
  Testing::TemporaryFolder tmp;
  fs::path user = tmp.path() / "user/Library", local = tmp.path() / "local/Library",
           system = tmp.path() / "system/Library";
  Testing::ScopedEnvironment u{"LUMIVEX_USER_LIBRARY", user.c_str()}, l{"LUMIVEX_LOCAL_LIBRARY", local.c_str()},
      s{"LUMIVEX_SYSTEM_LIBRARY", system.c_str()};
};

// The string is borrowed, so the caller still has to release its own reference. A null string or a
// failed conversion gives "<null>", which matches none of the expected texts.
std::string Text(CFStringRef s) {
  std::string out;
  return s && TCFString(s, kCFTypeRefBorrowed).GetValue(out) ? out : "<null>";
}

TEST(CoreUserFolder, FindsEachDomainsFolderAndMakesItOnlyWhenAskedFor) {
  Roots roots;
  struct Case {
    OSType type;
    SInt16 domain;
    const char* sub;
    fs::path expected;
  };
  // A sub folder is one name below the standard folder, and null asks for the standard folder
  // itself. The cases share one Roots and build on each other: the first makes QuickTime, in which
  // the second makes Lumivex.
  const Case cases[] = {
      {kQuickTimeComponentsFolderType, kUserDomain, nullptr, roots.user / "QuickTime"},
      {kQuickTimeComponentsFolderType, kUserDomain, "Lumivex", roots.user / "QuickTime/Lumivex"},
      {kApplicationSupportFolderType, kUserDomain, "com.example.app", roots.user / "Application Support/com.example.app"},
      {kLogsFolderType, kUserDomain, nullptr, roots.user / "Logs"},
      {kPreferencesFolderType, kUserDomain, nullptr, roots.user / "Preferences"},
      {kQuickTimeComponentsFolderType, kLocalDomain, nullptr, roots.local / "QuickTime"},
      {kDomainLibraryFolderType, kSystemDomain, nullptr, roots.system},
      {kFrameworksFolderType, kSystemDomain, nullptr, roots.system / "Frameworks"},
  };
  Testing::ReportCapture observed;
  for (const auto& c : cases) {
    // Looking without creating finds nothing and makes nothing.
    LFSRef existing;
    // FindExistingFolder takes no sub folder, so this check is left to the cases that name the
    // standard folder itself.
    if (!c.sub && !fs::exists(c.expected)) {
      EXPECT_FALSE(existing.FindExistingFolder(c.type, c.domain)) << c.expected;
      EXPECT_FALSE(fs::exists(c.expected)) << c.expected;
    }

    // Constructing the object is what creates the folder, as the check on the next line shows
    // before a getter has been called.
    const CoreUserFolder folder(c.sub, c.type, c.domain);
    EXPECT_TRUE(fs::is_directory(c.expected)) << c.expected;
    FSRef ref;
    ASSERT_TRUE(folder.GetFileRef(ref)) << c.expected;
    EXPECT_EQ(PathOf(ref), c.expected.string());
    CoreUnixPath path;
    ASSERT_TRUE(folder.GetUnixPath(path)) << c.expected;
    EXPECT_EQ(std::string(path), c.expected.string());
    // The caller owns this URL and has to release it.
    CFURLRef url = folder.GetURLRef();
    ASSERT_NE(url, nullptr);
    EXPECT_TRUE(CFURLHasDirectoryPath(url));
    CFRelease(url);

    if (!c.sub) {
      // The object whose lookup failed above is used again and must now find the folder.
      ASSERT_TRUE(existing.FindExistingFolder(c.type, c.domain)) << c.expected;
    }
  }
  const auto reports = observed.Conditions();
  const size_t missing = size_t(std::count(reports.begin(), reports.end(), "err==noErr"));
  EXPECT_EQ(reports.size(), missing);  // only the lookups without creating reported
}

TEST(CoreUserFolder, ASubFolderThatIsNoFolderFails) {
  Roots roots;
  fs::create_directories(roots.user / "QuickTime");
  std::ofstream(roots.user / "QuickTime/taken") << "x";
  const auto before = roots.tmp.path();

  struct Case {
    const char* sub;
    Reports reports;
  };
  // None of these can become a folder directly below QuickTime: taken is a plain file, ../escape
  // leads out of it and a/b is two levels. The three fail with the same two conditions in the same
  // order.
  const Case cases[] = {
      {"taken", {"err", "nestedFolder.CreateFolder()"}},
      {"../escape", {"err", "nestedFolder.CreateFolder()"}},
      {"a/b", {"err", "nestedFolder.CreateFolder()"}},
  };
  for (const auto& c : cases) {
    Testing::ReportCapture observed;
    FSRef ref;
    EXPECT_FALSE(CoreUserFolder::FSRefOfFoundFolder(ref, kQuickTimeComponentsFolderType, kUserDomain, c.sub)) << c.sub;
    EXPECT_EQ(observed.Conditions(), c.reports) << c.sub;
  }
  // A refused name must leave nothing behind, neither beside QuickTime nor inside it.
  EXPECT_FALSE(fs::exists(roots.user / "escape"));
  EXPECT_FALSE(fs::exists(roots.user / "QuickTime/a"));

  // The object stays usable after a failure; each way out reports and answers nothing.
  Testing::ReportCapture observed;
  // A constructor has no result to return, so the failure shows in the getters, which answer null
  // or false.
  const CoreUserFolder folder("taken", kQuickTimeComponentsFolderType, kUserDomain);
  EXPECT_EQ(folder.GetURLRef(), nullptr);
  CoreUnixPath path;
  EXPECT_FALSE(folder.GetUnixPath(path));
  const Reports reports = observed.Conditions();
  // Just the last condition and the presence of one other are checked, so the number of nested
  // reports in between is left open.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "urlRef");
  EXPECT_NE(std::find(reports.begin(), reports.end(), "GetFileRef(foundFolderRef)"), reports.end());

  // A folder type the domain does not have.
  Testing::ReportCapture unknown;
  FSRef ref;
  // Here the lookup of the standard folder itself fails, so the single report quotes the
  // FSFindFolder call and no sub folder comes into play.
  EXPECT_FALSE(CoreUserFolder::FSRefOfFoundFolder(ref, 'none', kUserDomain, nullptr));
  EXPECT_EQ(unknown.Conditions(),
            (Reports{"FSFindFolder(inFindFolderDomain, inFindFolderLocation, kCreateFolder, &foundFolderRef)"}));
}

namespace DL = NSFileManager_DirectoryLocations;

TEST(DirectoryLocations, FindsOrCreatesAndExplainsWhatHasNoPath) {
  Roots roots;
  // The value 1 is no object but merely something other than null, so it must not be released or
  // read.
  CFErrorRef error = reinterpret_cast<CFErrorRef>(1);  // must be cleared on success
  CFStringRef path = DL::findOrCreateDirectory_inDomain_appendPathComponent_error(
      DL::NSApplicationSupportDirectory, DL::NSUserDomainMask, CFSTR("org.example.keys"), &error);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(Text(path), (roots.user / "Application Support/org.example.keys").string());
  EXPECT_TRUE(fs::is_directory(roots.user / "Application Support/org.example.keys"));
  CFRelease(path);
  // Without a component the result is the domain's folder itself, and a null error pointer is
  // accepted.
  path = DL::findOrCreateDirectory_inDomain_appendPathComponent_error(DL::NSLibraryDirectory, DL::NSLocalDomainMask,
                                                                      nullptr, nullptr);
  EXPECT_EQ(Text(path), roots.local.string());
  CFRelease(path);

  struct Case {
    DL::NSSearchPathDirectory directory;
    DL::NSSearchPathDomainMask domain;
  };
  // An unknown directory number and a known directory that the system domain does not offer end in
  // the same error, which carries both inputs back in its user info.
  for (const Case c : {Case{99, DL::NSUserDomainMask}, Case{DL::NSApplicationSupportDirectory, DL::NSSystemDomainMask}}) {
    error = nullptr;
    EXPECT_EQ(DL::findOrCreateDirectory_inDomain_appendPathComponent_error(c.directory, c.domain, nullptr, &error),
              nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(Text(CFErrorGetDomain(error)), "DirectoryLocationDomain");
    EXPECT_EQ(CFErrorGetCode(error), 0);
    // The dictionary comes from a Copy function and must be released, while the values read from
    // it are borrowed and needed just until then.
    CFDictionaryRef info = CFErrorCopyUserInfo(error);
    // Starting from -1 keeps a failed conversion from passing as a match.
    CFIndex directory = -1, domain = -1;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(info, CFSTR("NSSearchPathDirectory"))),
                     kCFNumberCFIndexType, &directory);
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(info, CFSTR("NSSearchPathDomainMask"))),
                     kCFNumberCFIndexType, &domain);
    EXPECT_EQ(directory, c.directory);
    EXPECT_EQ(domain, c.domain);
    EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(info, kCFErrorLocalizedDescriptionKey))),
              "No path found for directory in domain.");
    CFRelease(info);
    CFRelease(error);
  }

  // A component is one name below the folder.
  error = nullptr;
  // From user/Library/Application Support this component would lead up to user/escape, the path
  // that the last check looks for.
  EXPECT_EQ(DL::findOrCreateDirectory_inDomain_appendPathComponent_error(
                DL::NSApplicationSupportDirectory, DL::NSUserDomainMask, CFSTR("../../escape"), &error),
            nullptr);
  ASSERT_NE(error, nullptr);
  CFRelease(error);
  EXPECT_FALSE(fs::exists(roots.tmp.path() / "user/escape"));
}

TEST(DirectoryLocations, ApplicationSupportNeedsABundleIdentifier) {
  Roots roots;
  // This test program is no bundle: it has no identifier, and nothing goes into the shared folder.
  EXPECT_EQ(DL::applicationSupportDirectoryFileName(CFSTR("keys.plist")), nullptr);
  EXPECT_EQ(DL::applicationSupportDirectory(), nullptr);
  EXPECT_FALSE(fs::exists(roots.user / "Application Support/keys.plist"));
  EXPECT_EQ(DL::import_NSFileManager_DirectoryLocations(), 1);
}

TEST(DirectoryLocations, ApplicationSupportOfABundledProgramIsNamedAfterItsIdentifier) {
  Roots roots;
  // The probe inherits the environment that roots has set, so its folders end up below the
  // temporary one. It runs as a program of its own because the identifier belongs to the running
  // bundle, and this test has none.
  FILE* probe = ::popen(LUMIVEX_DIRECTORY_LOCATIONS_PROBE, "r");
  ASSERT_NE(probe, nullptr);
  std::string output;
  char line[4096];
  while (std::fgets(line, sizeof line, probe)) output += line;
  // pclose waits for the probe to end and gives its exit status; the output read so far is shown
  // if that is not zero.
  ASSERT_EQ(::pclose(probe), 0) << output;

  const fs::path folder = roots.user / "Application Support/org.lumivex.tests.DirectoryLocationsProbe";
  EXPECT_EQ(output, "file=" + (folder / "keys.plist").string() + "\nfolder=" + folder.string() + "\n");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(folder / "keys.plist"));  // the folders are made, never the file
}

}  // namespace
