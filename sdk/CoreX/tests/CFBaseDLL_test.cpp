/*
 * Checks how bundle folders are found, how frameworks and plug-in components are loaded and let
 * go, and how a component's link is installed and removed. Environment variables point the Library
 * roots at temporary folders or at the built frameworks. Behaviour that depends on state kept for
 * a whole process, such as the cached system version, runs in a child process that prints its
 * results, and the parent compares the text. The fixture near the end gives its tests a new set of
 * folders each time.
 */
#include <Testing/ForkedChild.h>
#include <Testing/ReportCapture.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <CoreX/CFBaseDLL.h>
#include <CoreX/CoreMachDebugLog.h>
#include <CoreX/CorePlugInBundle.h>
#include <CoreX/CoreSystem.h>
#include <CarbonCore/Folders.h>
#include <CarbonCore/Gestalt.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <optional>

namespace {

using Testing::ReportCapture;
using Testing::RunInChild;
using Testing::TemporaryFolder;
namespace fs = std::filesystem;

// The path of a URL the caller owns, which is released; "(null)" for none.
std::string OwnedPath(CFURLRef url) {
  // An empty string from this function thus means that there was a URL but no path could be had
  // from it, which differs from no URL at all.
  if (!url) return "(null)";
  std::string path;
  CFBaseDLL::PathFromURL(url, path);
  CFRelease(url);
  return path;
}

// The link /proc/self/exe is resolved to the real executable, so the folder holds even when the
// program is started through a link or from another directory.
std::string ProgramFolder() { return fs::canonical("/proc/self/exe").parent_path().string(); }

// Three Library roots in a temporary folder, each with its Frameworks and QuickTime folders.
struct Domains {
  // Declared first because the three roots are built from it. It is also destroyed last, after the
  // environment variables have their old values back.
  TemporaryFolder tmp;
  fs::path user = tmp.path() / "User", local = tmp.path() / "Local", system = tmp.path() / "System";
  // These start empty so that the constructor can make the folders before the variables point at
  // them.
  std::optional<Testing::ScopedEnvironment> u, l, s;
  Domains() {
    for (const auto& root : {user, local, system})
      for (const char* sub : {"Frameworks", "QuickTime"}) fs::create_directories(root / sub);
    u.emplace("LUMIVEX_USER_LIBRARY", user.c_str());
    l.emplace("LUMIVEX_LOCAL_LIBRARY", local.c_str());
    s.emplace("LUMIVEX_SYSTEM_LIBRARY", system.c_str());
  }
};

TEST(CFBaseDLL, URLsOfEachLocation) {
  Domains domains;
  const std::string program = ProgramFolder();
  struct Case {
    // A plain int, so that the table can also hold 11 and -1, values for which no folder is
    // expected; the loop casts it to Location.
    int location;
    std::string path;
  };
  const Case cases[] = {
      {CFBaseDLL::kLocationMainBundleFolder, program + "/X.bundle"},
      {CFBaseDLL::kLocationSystemFrameworks, domains.system.string() + "/Frameworks/X.bundle"},
      {CFBaseDLL::kLocationLocalFrameworks, domains.local.string() + "/Frameworks/X.bundle"},
      {CFBaseDLL::kLocationPrivateFrameworks, program + "/Frameworks/X.bundle"},
      {CFBaseDLL::kLocationSharedFrameworks, program + "/SharedFrameworks/X.bundle"},
      {CFBaseDLL::kLocationBundleResources, program + "/X.bundle"},  // a flat bundle's resources are itself
      {CFBaseDLL::kLocationBuiltInPlugIns, program + "/PlugIns/X.bundle"},
      {CFBaseDLL::kLocationSupportFiles, program + "/SharedSupport/X.bundle"},
      {CFBaseDLL::kLocationLocalQuickTime, domains.local.string() + "/QuickTime/X.bundle"},
      {CFBaseDLL::kLocationSystemQuickTime, domains.system.string() + "/QuickTime/X.bundle"},
      {CFBaseDLL::kLocationUserQuickTime, domains.user.string() + "/QuickTime/X.bundle"},
      {11, "(null)"},
      {-1, "(null)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OwnedPath(CFBaseDLL::URLOfNameInLocation(CFSTR("X.bundle"), CFBaseDLL::Location(c.location))), c.path)
        << c.location;
  EXPECT_EQ(CFBaseDLL::URLOfNameInLocation(nullptr, CFBaseDLL::kLocationUserQuickTime), nullptr);

  // The sub folder was never created, yet a path is expected: only the folder that is looked up
  // has to exist, not what is appended to it.
  EXPECT_EQ(OwnedPath(CFBaseDLL::URLOfNameInFindFolder(CFSTR("Y"), kQuickTimeComponentsFolderType, kUserDomain,
                                                       CFSTR("Sub Folder"))),
            domains.user.string() + "/QuickTime/Sub Folder/Y");

  // A missing folder gives no URL and is not created.
  fs::remove(domains.user / "QuickTime");
  EXPECT_EQ(CFBaseDLL::URLOfNameInLocation(CFSTR("X.bundle"), CFBaseDLL::kLocationUserQuickTime), nullptr);
  EXPECT_FALSE(fs::exists(domains.user / "QuickTime"));
}

TEST(CFBaseDLL, PathFromURLLeavesTheOutputAloneOnFailure) {
  // No such item exists on disk, so the conversion has to work from the URL's text alone.
  const std::string longPath = "/" + std::string(1500, 'a') + "/b";  // longer than the old 1,024 bytes
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(longPath.data()),
                                                         CFIndex(longPath.size()), false);
  std::string out = "before";
  EXPECT_EQ(std::string(CFBaseDLL::PathFromURL(url, out)), longPath);
  CFRelease(url);
  CFURLRef web = CFURLCreateWithString(nullptr, CFSTR("http://example.org/a"), nullptr);
  // A marker different from the first path, so that a leftover from the earlier call cannot pass
  // for an untouched output.
  out = "kept";
  // A web URL has no file path; the text returned must be what out held before the call, and the
  // same goes for a null URL.
  EXPECT_STREQ(CFBaseDLL::PathFromURL(web, out), "kept");
  EXPECT_STREQ(CFBaseDLL::PathFromURL(nullptr, out), "kept");
  CFRelease(web);
}

TEST(CFBaseDLL, SystemFrameworksLoadOnceAndShareTheirExecutable) {
  Testing::ScopedEnvironment system("LUMIVEX_SYSTEM_LIBRARY", LUMIVEX_BUILT_SYSTEM_LIBRARY);
  using StatusText = const char* (*)(OSStatus);

  CFFrameworkDLL first(CFSTR("CoreServices.framework"));
  EXPECT_FALSE(first.IsLoaded());
  // Before loading, even a name the framework does have gives null; the same lookup succeeds
  // further down.
  EXPECT_EQ(first.GetFunctionPointerForName(CFSTR("GetMacOSStatusErrorString")), nullptr);
  ASSERT_TRUE(first.LoadSystemFramework());
  // Kept for comparison: a second load must give the same bundle, and after Unload the test asks
  // this bundle about its executable.
  CFBundleRef bundle = first.GetBundle();
  EXPECT_TRUE(first.LoadSystemFramework());  // loaded: nothing new
  EXPECT_EQ(first.GetBundle(), bundle);
  // The pointer leads into the framework's executable, so it may be called only while that stays
  // loaded.
  auto name = reinterpret_cast<StatusText>(first.GetFunctionPointerForName(CFSTR("GetMacOSStatusErrorString")));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name(-43), "fnfErr");
  EXPECT_EQ(first.GetFunctionPointerForName(CFSTR("NoSuchFunction")), nullptr);

  {
    // A second object on the same framework, gone before the first: the executable stays loaded.
    CFFrameworkDLL second(CFSTR("CoreServices.framework"));
    EXPECT_TRUE(second.LoadSystemFramework());
    EXPECT_EQ(second.GetBundle(), bundle);
    // Asking by name while two objects hold the framework must not disturb either of them.
    EXPECT_TRUE(CoreSystem::SystemFrameworkHasFunction(CFSTR("CoreServices.framework"),
                                                       CFSTR("GetMacOSStatusCommentString")));
  }
  EXPECT_TRUE(first.IsLoaded());
  // Calling through the old pointer is the real check: it works only if the end of the second
  // object left the code in memory.
  EXPECT_STREQ(name(-50), "paramErr");

  EXPECT_TRUE(first.Unload());  // the last user lets go: the executable is unloaded
  EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
  // Nothing is loaded any more, so a second Unload has nothing to let go and answers false.
  EXPECT_FALSE(first.Unload());

  // A new name replaces the stored one; no name or a missing framework loads nothing.
  EXPECT_TRUE(first.LoadSystemFramework(CFSTR("System.framework")));
  // The object was made for CoreServices; loading under another name has to change what GetName
  // returns as well.
  EXPECT_TRUE(CFEqual(first.GetName(), CFSTR("System.framework")));
  CFFrameworkDLL unnamed(nullptr);
  EXPECT_FALSE(unnamed.LoadSystemFramework());
  CFFrameworkDLL missing(CFSTR("Missing.framework"));
  EXPECT_FALSE(missing.LoadSystemFramework());
  EXPECT_FALSE(missing.Unload());
  // A missing framework and a missing function give the same answer, false.
  EXPECT_FALSE(CoreSystem::SystemFrameworkHasFunction(CFSTR("Missing.framework"), CFSTR("getcwd")));
  EXPECT_FALSE(CoreSystem::SystemFrameworkHasFunction(CFSTR("System.framework"), CFSTR("NoSuchFunction")));
}

TEST(CFBaseDLL, SystemFrameworkFunctionsByName) {
  // Each case in a fresh process: the framework object, once loaded, stays loaded.
  const auto built = RunInChild([] {
    ::setenv("LUMIVEX_SYSTEM_LIBRARY", LUMIVEX_BUILT_SYSTEM_LIBRARY, 1);
    char buffer[PATH_MAX];
    const char* cwd = SystemFramework::getcwd(buffer, sizeof buffer);
    std::printf("getcwd=%d\n", cwd && fs::path(cwd) == fs::current_path());
    // This changes the working directory of the child alone, so the tests that follow in the
    // parent are not affected.
    std::printf("chdir=%d\n", SystemFramework::chdir("/"));
    std::printf("moved=%d\n", fs::current_path() == "/");
    // A range of length zero changes no protection, so the call shows that the function was found
    // and called without touching memory.
    std::printf("mprotect=%d\n", SystemFramework::mprotect(nullptr, 0, 0));
    // Reports are collected from here on and printed after the results, which lets the parent cut
    // the output at the first "VERIFY".
    ReportCapture observed;
    std::printf("chdir(null)=%d\n", SystemFramework::chdir(nullptr));
    for (const auto& m : observed.messages()) std::printf("%s", m.text.c_str());
  });
  EXPECT_EQ(built.out.substr(0, built.out.find("VERIFY")),
            "getcwd=1\nchdir=0\nmoved=1\nmprotect=0\nchdir(null)=-1\n");
  // The expected text stops at the colon before the line number, so moving code in that source
  // does not break the test.
  EXPECT_NE(built.out.find("VERIFY FAILED:  code : in_utf8_path_string in sdk/CoreX/CFBaseDLL.cpp:"), std::string::npos)
      << built.out;
  EXPECT_NE(built.out.find(" (chdir)\n"), std::string::npos);

  const auto missing = RunInChild([] {
    TemporaryFolder empty;
    ::setenv("LUMIVEX_SYSTEM_LIBRARY", empty.path().c_str(), 1);
    // With an empty Library root the functions cannot be found, and each wrapper must return its
    // own failure value: null from getcwd and -1 from the other two. The expected "(nil)" is how
    // glibc prints a null pointer.
    char buffer[PATH_MAX];
    std::printf("getcwd=%p chdir=%d mprotect=%d\n", static_cast<void*>(SystemFramework::getcwd(buffer, sizeof buffer)),
                SystemFramework::chdir("/"), SystemFramework::mprotect(nullptr, 0, 0));
  });
  EXPECT_EQ(missing.out, "getcwd=(nil) chdir=-1 mprotect=-1\n");
}

// The status's name and comment come from the CoreServices framework when the system domain has it.
TEST(CFBaseDLL, VerifyOSErrShowsTheStatusTexts) {
  struct Case {
    const char* systemLibrary;  // null: an empty folder
    std::string texts;
  };
  const Case cases[] = {
      {LUMIVEX_BUILT_SYSTEM_LIBRARY, "(fnfErr/File not found)"},
      {nullptr, "(/)"},
  };
  for (const auto& c : cases) {
    const auto child = RunInChild([&] {
      // Made in both cases but used only when the table gives no library, where it hides the
      // framework that supplies the texts.
      TemporaryFolder empty;
      ::setenv("LUMIVEX_SYSTEM_LIBRARY", c.systemLibrary ? c.systemLibrary : empty.path().c_str(), 1);
      ReportCapture observed;
      VERIFY_OSERR(fnfErr);
      // Both cases expect "(/)" for this code: with the framework present the lookup finds no
      // texts, and without it there is no lookup to make.
      VERIFY_OSERR(12345);  // a code without texts
      for (const auto& m : observed.messages()) std::printf("%s", m.text.c_str());
    });
    const std::string head = "VERIFY_OSERR FAILED: OSErr:-43 " + c.texts + "  code : fnfErr in sdk/CoreX/tests/";
    // rfind with position 0 can match only at the start, so this checks that the output begins
    // with head.
    EXPECT_EQ(child.out.rfind(head, 0), 0u) << child.out;
    EXPECT_NE(child.out.find("VERIFY_OSERR FAILED: OSErr:12345 (/)  code : 12345 in "), std::string::npos) << child.out;
  }
}

// Code that runs while the process ends (handlers registered before a framework was first used run
// after everything made later is destroyed) can still call into the framework: it is never unloaded.
TEST(CFBaseDLL, FrameworksStayLoadedUntilTheProcessHasEnded) {
  const auto child = RunInChild([] {
    ::setenv("LUMIVEX_SYSTEM_LIBRARY", LUMIVEX_BUILT_SYSTEM_LIBRARY, 1);
    // std::atexit takes a plain function, so its lambda can capture nothing; static variables
    // carry the bundle and the pointer to it.
    static CFBundleRef sBundle = nullptr;
    static const char* (*sErrorString)(OSStatus) = nullptr;
    std::atexit([] {
      const bool loaded = CFBundleIsExecutableLoaded(sBundle);
      // The function is called only when its executable is still loaded; otherwise the handler
      // prints an empty text and the comparison fails without a crash.
      std::printf("at exit: loaded=%d %s\n", loaded, loaded && sErrorString ? sErrorString(-43) : "");
      std::fflush(stdout);
    });
    CFFrameworkDLL& framework = CoreServicesFramework::Shared();
    framework.LoadSystemFramework();
    sBundle = framework.GetBundle();
    sErrorString = reinterpret_cast<const char* (*)(OSStatus)>(
        framework.GetFunctionPointerForName(CFSTR("GetMacOSStatusErrorString")));
    // std::exit ends the child here and runs the registered handlers, which is the moment under
    // test.
    std::exit(0);
  });
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.out, "at exit: loaded=1 fnfErr\n");
}

TEST(CoreSystem, VersionComparisonsOnTheEmulatedSystem) {
  const auto child = RunInChild([] {
    ::setenv("LUMIVEX_SYSTEM_VERSION", "10.8.5", 1);
    // The version is written with one hexadecimal digit for each of the last two parts, so 10.8.5
    // reads 0x1085. It is earlier than 0x1090 and at least 0x1085, but neither at least 0x1090 nor
    // earlier than itself, hence 1 1 0 0.
    std::printf("%x %d %d %d %d\n", unsigned(CoreSystem::GetVersion()), CoreSystem::IsEarlierThanRevision(0x1090),
                CoreSystem::IsAtLeast(0x1085), CoreSystem::IsAtLeast(0x1090), CoreSystem::IsEarlierThanRevision(0x1085));
    ::setenv("LUMIVEX_SYSTEM_VERSION", "10.9.0", 1);
    // The first answer stays for the life of the process, so the changed variable has no effect.
    // This is why the failing case below needs a child of its own.
    std::printf("cached %x\n", unsigned(CoreSystem::GetVersion()));
  });
  EXPECT_EQ(child.out, "1085 1 1 0 0\ncached 1085\n");

  const auto failing = RunInChild([] {
    ::setenv("LUMIVEX_SYSTEM_VERSION", "not a version", 1);
    ReportCapture observed;
    // A failed query gives 0 and must not be cached, or the next call could not give the emulated
    // default.
    std::printf("%x\n", unsigned(CoreSystem::GetVersion()));
    ::unsetenv("LUMIVEX_SYSTEM_VERSION");  // asked again, now answered
    std::printf("%x\n", unsigned(CoreSystem::GetVersion()));
    for (const auto& m : observed.messages()) std::printf("%s", m.text.c_str());
  });
  char expected[64];
  // The default version comes from a constant, so the expected text is put together at run time.
  std::snprintf(expected, sizeof expected, "0\n%x\nVERIFY_OSERR FAILED: OSErr:-5551 ", unsigned(kEmulatedSystemVersion));
  EXPECT_EQ(failing.out.rfind(expected, 0), 0u) << failing.out;
  EXPECT_NE(failing.out.find(" code : Gestalt(gestaltSystemVersion, &cachedGestaltVersion) in sdk/CoreX/CoreSystem.cpp:"),
            std::string::npos)
      << failing.out;
}

// The test component lies in PlugIns/LumivexTest.component beside this program (its main bundle's
// PlugIns folder); it is installed as a link in the user's QuickTime folder of a temporary Library.
class CorePlugInBundleTest : public ::testing::Test {
protected:
  // Comes before target, whose path is built from domains.user.
  Domains domains;
  // This is the built component itself, not a temporary copy, so a test may link to it but must
  // not delete or change it.
  const fs::path plugIn = fs::path(ProgramFolder()) / "PlugIns/LumivexTest.component";
  const fs::path target = domains.user / "QuickTime/LumivexTest.component";
};

TEST_F(CorePlugInBundleTest, InstallsLoadsAndRemovesItsLink) {
  ASSERT_TRUE(fs::is_directory(plugIn)) << "the build lays out the test component";
  CorePlugInBundle component(CFSTR("LumivexTest.component"), "LumivexTest");

  ASSERT_TRUE(component.InstallLocation(true, CFBaseDLL::kLocationUserQuickTime));
  ASSERT_TRUE(fs::is_symlink(target));
  // The link has to hold the full path of the PlugIns copy; a later removal recognises its own
  // link by where it leads.
  EXPECT_EQ(fs::read_symlink(target), plugIn);

  // Loaded through the link, its function found by name.
  CFURLRef url = CFBaseDLL::URLOfNameInLocation(CFSTR("LumivexTest.component"), CFBaseDLL::kLocationUserQuickTime);
  ASSERT_TRUE(component.LoadFromURL(url));
  // The test owns the URL and releases it once the component is loaded; the calls that follow need
  // only the component.
  CFRelease(url);
  auto version = reinterpret_cast<int (*)()>(component.GetFunctionPointerForName(CFSTR("LumivexTestComponentVersion")));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 3);

  // Installing again finds the link and does nothing.
  EXPECT_FALSE(component.InstallLocation(true, CFBaseDLL::kLocationUserQuickTime));

  // Removing unloads first, then unlinks the link and leaves the PlugIns copy.
  CFBundleRef bundle = component.GetBundle();
  // The bundle was fetched just before, because after removal the component no longer has it
  // loaded, and the executable's state is still to be checked.
  EXPECT_TRUE(component.InstallLocation(false, CFBaseDLL::kLocationUserQuickTime));
  EXPECT_FALSE(component.IsLoaded());
  EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
  // symlink_status looks at the link itself. A plain exists would follow it and also answer false
  // for a link left behind whose copy has gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_TRUE(fs::is_directory(plugIn));
  // With the link gone there is nothing to remove, and that counts as false, not as success.
  EXPECT_FALSE(component.InstallLocation(false, CFBaseDLL::kLocationUserQuickTime));
}

TEST_F(CorePlugInBundleTest, LeavesWhatItDidNotMake) {
  TemporaryFolder elsewhere;
  struct Case {
    const char* name;
    std::function<void()> prepare;  // what sits at the target
    // The results expected from an install followed by a removal. For the PlugIns link they are
    // false and true: installing finds it in place, and removing takes it away. For a real bundle
    // or a foreign link both are false.
    bool install, remove;
    // Whether something is still at the target after both calls; true means that neither call
    // touched it.
    bool targetStays;
  };
  const Case cases[] = {
      {"a real bundle", [&] { fs::create_directories(target / "Contents"); }, false, false, true},
      {"a link to another copy", [&] { fs::create_directory_symlink(elsewhere.path(), target); }, false, false, true},
      // Nothing is lost by replacing a link that leads nowhere, and it would block the install for good.
      {"a link whose copy has gone", [&] { fs::create_directory_symlink(elsewhere.path() / "gone", target); }, true,
       true, false},
      {"a link that leads to itself", [&] { fs::create_symlink(target, target); }, false, false, true},
      {"a link to the PlugIns copy", [&] { fs::create_directory_symlink(plugIn, target); }, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    EXPECT_EQ(CorePlugInBundle::InstallBaseFileNameLocation("LumivexTest", CFSTR("LumivexTest.component"), true,
                                                            CFBaseDLL::kLocationUserQuickTime),
              c.install);
    // The removal follows the install on the same target, so for the dangling link it takes away
    // the link that the install has just put there.
    EXPECT_EQ(CorePlugInBundle::InstallBaseFileNameLocation("LumivexTest", CFSTR("LumivexTest.component"), false,
                                                            CFBaseDLL::kLocationUserQuickTime),
              c.remove);
    EXPECT_EQ(fs::exists(fs::symlink_status(target)), c.targetStays);
    // Clears the place for the next case. remove_all deletes a link without following it, so the
    // PlugIns copy and the other folder survive.
    fs::remove_all(target);
  }
}

TEST_F(CorePlugInBundleTest, InstallNeedsTheCopyAndTheFolder) {
  // No PlugIns copy of that name, no file name, no base name.
  EXPECT_FALSE(CorePlugInBundle::InstallBaseFileNameLocation("NoSuchComponent", CFSTR("NoSuchComponent.component"),
                                                             true, CFBaseDLL::kLocationUserQuickTime));
  EXPECT_FALSE(CorePlugInBundle::InstallBaseFileNameLocation("LumivexTest", nullptr, true,
                                                             CFBaseDLL::kLocationUserQuickTime));
  EXPECT_FALSE(CorePlugInBundle::InstallBaseFileNameLocation(nullptr, CFSTR("LumivexTest.component"), true,
                                                             CFBaseDLL::kLocationUserQuickTime));
  // One check covers the three refusals above: none of them may have left a link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));

  // Nothing to install makes no folder.
  fs::remove_all(domains.user);
  EXPECT_FALSE(CorePlugInBundle::InstallBaseFileNameLocation("NoSuchComponent", CFSTR("NoSuchComponent.component"),
                                                             true, CFBaseDLL::kLocationUserQuickTime));
  EXPECT_FALSE(fs::exists(domains.user));

  // A copy the user or the system already has: nothing to install.
  struct InstalledElsewhere : CorePlugInBundle {
    InstalledElsewhere() : CorePlugInBundle(CFSTR("LumivexTest.component"), "LumivexTest") {}
    // Stands in for a system that already has the component, without having to install one there.
    bool AlreadyInstalledSomewhere() const override { return true; }
  };
  // The folder was removed above; it is made again so that its absence cannot be the reason why no
  // link appears.
  fs::create_directories(domains.user / "QuickTime");
  // True here means that the component is available, not that a link was made; the next line shows
  // that none was.
  EXPECT_TRUE(InstalledElsewhere().InstallLocation(true, CFBaseDLL::kLocationUserQuickTime));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

TEST_F(CorePlugInBundleTest, OnAFreshAccountTheFolderIsMadeAndTheComponentLoads) {
  fs::remove_all(domains.user);  // a Library root that does not exist yet
  CorePlugInBundle component(CFSTR("LumivexTest.component"), "LumivexTest");
  // Loading must fail first, which proves that the later success comes from the installed link and
  // not from a copy found elsewhere.
  EXPECT_FALSE(component.LoadQuickTimeComponentBundle(CFSTR("LumivexTest.component")));

  ASSERT_TRUE(component.InstallLocation(true, CFBaseDLL::kLocationUserQuickTime));
  // Installing creates the missing folders on the way to the target, unlike a mere lookup.
  EXPECT_TRUE(fs::is_directory(domains.user / "QuickTime"));
  EXPECT_EQ(fs::read_symlink(target), plugIn);
  // Without an argument the component's own name is used, and the bundle is reached through the
  // new link.
  ASSERT_TRUE(component.LoadQuickTimeComponentBundle());
  EXPECT_NE(component.GetFunctionPointerForName(CFSTR("LumivexTestComponentVersion")), nullptr);

  // Removing leaves the folder; looking a name up still never makes one.
  EXPECT_TRUE(component.InstallLocation(false, CFBaseDLL::kLocationUserQuickTime));
  EXPECT_TRUE(fs::is_directory(domains.user / "QuickTime"));
  fs::remove_all(domains.user);
  CFURLRef url = CFBaseDLL::URLOfNameInLocation(CFSTR("LumivexTest.component"), CFBaseDLL::kLocationUserQuickTime);
  EXPECT_EQ(url, nullptr);
  // Runs only when the expectation above has failed, so that even then the URL is released.
  if (url) CFRelease(url);
  EXPECT_FALSE(fs::exists(domains.user));
}

TEST(CorePlugInBundle, PlugInsURLOfABaseName) {
  CFStringRef extension = CFSTR("component");
  // The dot in the base name is kept and the extension is added after it, not put in place of the
  // last part.
  EXPECT_EQ(OwnedPath(CorePlugInBundle::CreateURLForBundlePlugInsWithFileNameExtension("Lumivex.VDIG", extension)),
            ProgramFolder() + "/PlugIns/Lumivex.VDIG.component");
  CFURLRef url = CorePlugInBundle::CreateURLForBundlePlugInsWithFileNameExtension("A", extension);
  // A bundle is a folder, so its URL must be marked as a directory.
  EXPECT_TRUE(CFURLHasDirectoryPath(url));
  CFRelease(url);
  EXPECT_EQ(CorePlugInBundle::CreateURLForBundlePlugInsWithFileNameExtension(nullptr, extension), nullptr);
}

}  // namespace
