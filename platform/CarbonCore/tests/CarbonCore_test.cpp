/*
 * Tests the library through its public calls: file references, folder lookup, the system version
 * and the status texts. The file tests work on real items in temporary folders, and the lookup
 * tests point environment variables at such folders. Where many inputs share one check, a table of
 * cases drives a loop, and most checks print the case that failed. ASSERT is used where later
 * lines need the result, EXPECT where the test can go on.
 */
#include <Testing/FSRefPaths.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <CarbonCore/CarbonCore.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using Testing::PathOf;
using Testing::ScopedEnvironment;
using Testing::TemporaryFolder;

// Points into the string's own buffer. A temporary string is fine within the same call, because it
// lives until the full expression ends.
const UInt8* Bytes(const std::string& s) { return reinterpret_cast<const UInt8*>(s.c_str()); }

// Writes one byte; the stream closes at the end of the statement, so the item exists for the next
// line.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(FSRef, MadeFromPathsAndBackToTheCanonicalPath) {
  TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "dir");
  Touch(tmp.path() / "dir/file");
  fs::create_symlink(tmp.path() / "dir", tmp.path() / "link");

  struct Case {
    std::string path;
    OSStatus status;
    std::string canonical;
    bool isDirectory;
  };
  // The results are compared with paths built from this one, so the temporary folder's own path
  // has to be canonical already.
  const std::string t = tmp.path().string();
  // Links, dots and a trailing slash must vanish from the result: "/link/./file" comes back as
  // "/dir/file". A missing last item gives fnfErr, while a file in the place of a folder along the
  // way gives dirNFErr.
  const Case cases[] = {
      {t + "/dir", noErr, t + "/dir", true},
      {t + "/dir/file", noErr, t + "/dir/file", false},
      {t + "/link/./file", noErr, t + "/dir/file", false},
      {t + "/dir/../dir/", noErr, t + "/dir", true},
      {t + "/missing", fnfErr, "", false},
      {t + "/dir/file/below", dirNFErr, "", false},
      {"", fnfErr, "", false},
  };
  for (const auto& c : cases) {
    FSRef ref;
    // Starts as the opposite of the expected value, so a call that does not set it fails the
    // check.
    Boolean isDirectory = !c.isDirectory;
    EXPECT_EQ(FSPathMakeRef(Bytes(c.path), &ref, &isDirectory), c.status) << c.path;
    // For a refused path the status is the whole result; the reference is not looked at.
    if (c.status != noErr) continue;
    EXPECT_EQ(PathOf(ref), c.canonical);
    EXPECT_EQ(bool(isDirectory), c.isDirectory) << c.path;
  }
  FSRef ref;
  // The path and the reference are required; the directory flag may be null, as the tests below
  // use it.
  EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), paramErr);
  EXPECT_EQ(FSPathMakeRef(Bytes(t), nullptr, nullptr), paramErr);
}

TEST(FSRef, StaysValidOnlyWhileItsItemIsThere) {
  TemporaryFolder tmp;
  const std::string file = (tmp.path() / "file").string();
  Touch(file);
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(Bytes(file), &ref, nullptr), noErr);
  // With no information asked for and null outputs, the call is a plain check that the item is
  // still there.
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), noErr);

  // Another item at the same path is not the referenced item (made first, so its inode differs).
  Touch(tmp.path() / "other");
  fs::rename(tmp.path() / "other", file);
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);
  // Nothing is left at the path now, and the answer must be the same as for a replaced item.
  fs::remove(file);
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);
  UInt8 path[64];
  EXPECT_EQ(FSRefMakePath(&ref, path, sizeof path), fnfErr);

  // A reference that was never filled in is told apart from a stale one: errFSBadFSRef, not
  // fnfErr.
  FSRef zeroed{};
  EXPECT_EQ(FSGetCatalogInfo(&zeroed, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), errFSBadFSRef);
  EXPECT_EQ(FSGetCatalogInfo(nullptr, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), paramErr);
}

TEST(FSRef, CatalogInfoGivesFlagsNameAndParent) {
  TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "Été");
  Touch(tmp.path() / "Été/f.txt");
  FSRef folder, file;
  ASSERT_EQ(FSPathMakeRef(Bytes((tmp.path() / "Été").string()), &folder, nullptr), noErr);
  ASSERT_EQ(FSPathMakeRef(Bytes((tmp.path() / "Été/f.txt").string()), &file, nullptr), noErr);

  FSCatalogInfo info{};
  HFSUniStr255 name{};
  FSRef parent;
  ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoNodeFlags, &info, &name, nullptr, &parent), noErr);
  EXPECT_TRUE(info.nodeFlags & kFSNodeIsDirectoryMask);
  ASSERT_EQ(name.length, 3);  // UTF-16 units, not UTF-8 bytes
  // U+00C9 is the composed letter. A decomposed name would start with 0x45 and have 5 units
  // instead of 3.
  EXPECT_EQ(name.unicode[0], 0xC9);
  EXPECT_EQ(PathOf(parent), tmp.path().string());

  // The same variables are used again, so this also shows that the calls overwrite old results:
  // the length goes from 3 to 5 and the directory bit is cleared.
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNodeFlags, &info, &name, nullptr, &parent), noErr);
  EXPECT_FALSE(info.nodeFlags & kFSNodeIsDirectoryMask);
  EXPECT_EQ(name.length, 5);
  EXPECT_EQ(PathOf(parent), (tmp.path() / "Été").string());

  FSRef root;
  ASSERT_EQ(FSPathMakeRef(Bytes("/"), &root, nullptr), noErr);
  // The root has no parent, yet asking for it succeeds; what comes back is a reference that the
  // next call refuses as invalid.
  ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNone, nullptr, nullptr, nullptr, &parent), noErr);
  EXPECT_EQ(FSGetCatalogInfo(&parent, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), errFSBadFSRef);

  FSSpec spec{};
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
  // The name is a Pascal string: byte 0 holds the length, here 5, and the text starts at byte 1
  // without a closing NUL.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]), "f.txt");
}

TEST(FSRef, MakePathNeedsRoomForTheWholePathAndItsNul) {
  TemporaryFolder tmp;
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(Bytes(tmp.path().string()), &ref, nullptr), noErr);
  const std::string expected = tmp.path().string();
  // One byte longer than the path and filled with 'x', so a write past the size given below would
  // show in the last byte.
  std::string buffer(expected.size() + 1, 'x');
  auto* out = reinterpret_cast<UInt8*>(buffer.data());
  // The size leaves out the NUL, so it is one short: a path of 20 characters needs 21 bytes.
  EXPECT_EQ(FSRefMakePath(&ref, out, UInt32(expected.size())), pathTooLongErr);
  EXPECT_EQ(buffer.back(), 'x');  // nothing written past the given size
  EXPECT_EQ(FSRefMakePath(&ref, out, UInt32(expected.size() + 1)), noErr);
  EXPECT_STREQ(buffer.c_str(), expected.c_str());
  EXPECT_EQ(FSRefMakePath(&ref, nullptr, 10), paramErr);
}

TEST(FolderManager, FindsFoldersBelowEachDomainsMovableRoot) {
  // Each domain gets a root of its own, so a folder found in the wrong domain shows up as a wrong
  // path.
  TemporaryFolder user, local, system;
  ScopedEnvironment u("LUMIVEX_USER_LIBRARY", user.path().c_str());
  ScopedEnvironment l("LUMIVEX_LOCAL_LIBRARY", local.path().c_str());
  ScopedEnvironment s("LUMIVEX_SYSTEM_LIBRARY", system.path().c_str());
  // These three are looked up in the user domain alone, so the other roots do not need them.
  for (const char* sub : {"Logs", "Preferences", "Application Support"}) fs::create_directory(user.path() / sub);
  for (const auto& root : {user.path(), local.path(), system.path()})
    for (const char* sub : {"Frameworks", "QuickTime", "CoreMediaIO/Plug-Ins/DAL", "Graphics/Image Units",
                            "Graphics/Quartz Composer Plug-Ins"})
      fs::create_directories(root / sub);

  struct Case {
    FSVolumeRefNum domain;
    OSType type;
    fs::path expected;
  };
  // The domain library type stands for the root itself; the other types name a folder below it,
  // some of them several levels down.
  const Case cases[] = {
      {kUserDomain, kLogsFolderType, user.path() / "Logs"},
      {kUserDomain, kPreferencesFolderType, user.path() / "Preferences"},
      {kUserDomain, kApplicationSupportFolderType, user.path() / "Application Support"},
      {kUserDomain, kDomainLibraryFolderType, user.path()},
      {kLocalDomain, kDomainLibraryFolderType, local.path()},
      {kSystemDomain, kDomainLibraryFolderType, system.path()},
      {kUserDomain, kFrameworksFolderType, user.path() / "Frameworks"},
      {kLocalDomain, kFrameworksFolderType, local.path() / "Frameworks"},
      {kSystemDomain, kFrameworksFolderType, system.path() / "Frameworks"},
      {kUserDomain, kQuickTimeComponentsFolderType, user.path() / "QuickTime"},
      {kLocalDomain, kQuickTimeComponentsFolderType, local.path() / "QuickTime"},
      {kSystemDomain, kQuickTimeComponentsFolderType, system.path() / "QuickTime"},
      {kUserDomain, kCoreMediaIOPlugInsFolderType, user.path() / "CoreMediaIO/Plug-Ins/DAL"},
      {kLocalDomain, kCoreMediaIOPlugInsFolderType, local.path() / "CoreMediaIO/Plug-Ins/DAL"},
      {kSystemDomain, kCoreMediaIOPlugInsFolderType, system.path() / "CoreMediaIO/Plug-Ins/DAL"},
      {kUserDomain, kImageUnitsFolderType, user.path() / "Graphics/Image Units"},
      {kLocalDomain, kImageUnitsFolderType, local.path() / "Graphics/Image Units"},
      {kSystemDomain, kImageUnitsFolderType, system.path() / "Graphics/Image Units"},
      {kUserDomain, kQuartzComposerPlugInsFolderType, user.path() / "Graphics/Quartz Composer Plug-Ins"},
      {kLocalDomain, kQuartzComposerPlugInsFolderType, local.path() / "Graphics/Quartz Composer Plug-Ins"},
      {kSystemDomain, kQuartzComposerPlugInsFolderType, system.path() / "Graphics/Quartz Composer Plug-Ins"},
  };
  for (const auto& c : cases) {
    FSRef ref;
    // Nothing may be created here, so success proves that the lookup found a folder made above.
    ASSERT_EQ(FSFindFolder(c.domain, c.type, kDontCreateFolder, &ref), noErr) << c.expected;
    EXPECT_EQ(PathOf(ref), c.expected.string());
  }
  FSRef ref;
  // Permission to create does not help when there is no path to create: an unknown type and the
  // network domain both give fnfErr.
  EXPECT_EQ(FSFindFolder(kUserDomain, 'none', kCreateFolder, &ref), fnfErr);
  EXPECT_EQ(FSFindFolder(kNetworkDomain, kDomainLibraryFolderType, kCreateFolder, &ref), fnfErr);
  EXPECT_EQ(FSFindFolder(kUserDomain, kLogsFolderType, kDontCreateFolder, nullptr), paramErr);
}

TEST(FolderManager, CreatesOnlyWhenAsked) {
  TemporaryFolder tmp;
  // The root itself is missing at first, so the test covers its creation as well as that of the
  // folder in it.
  const fs::path root = tmp.path() / "Library";
  ScopedEnvironment u("LUMIVEX_USER_LIBRARY", root.c_str());
  FSRef ref;
  EXPECT_EQ(FSFindFolder(kUserDomain, kLogsFolderType, kDontCreateFolder, &ref), fnfErr);
  // The failed lookup must leave the disk as it was, without even the root.
  EXPECT_FALSE(fs::exists(root));
  ASSERT_EQ(FSFindFolder(kUserDomain, kLogsFolderType, kCreateFolder, &ref), noErr);
  EXPECT_TRUE(fs::is_directory(root / "Logs"));
  EXPECT_EQ(PathOf(ref), (root / "Logs").string());
  // A folder several levels down is made with the folders above it.
  ASSERT_EQ(FSFindFolder(kUserDomain, kCoreMediaIOPlugInsFolderType, kCreateFolder, &ref), noErr);
  EXPECT_EQ(PathOf(ref), (root / "CoreMediaIO/Plug-Ins/DAL").string());

  Touch(root / "Preferences");  // a file where the folder should be
  // An item of the wrong kind gives dirNFErr, unlike a missing one, which gave fnfErr above.
  // Asking for creation does not change the answer.
  EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref), dirNFErr);
  EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &ref), dirNFErr);
}

TEST(FolderManager, UserRootDefaultsToTheXdgDataHome) {
  TemporaryFolder tmp;
  ScopedEnvironment data("XDG_DATA_HOME", tmp.path().c_str());
  // Made beforehand because the lookups below do not create anything.
  fs::create_directories(tmp.path() / "Lumivex/Library/Logs");
  FSRef ref;
  const char* ignored[] = {nullptr, "", "relative/Library"};  // unset, empty, relative: the default
  for (const char* value : ignored) {
    // Scoped to the loop body, so one ignored value is gone before the next is tried.
    ScopedEnvironment u("LUMIVEX_USER_LIBRARY", value);
    ASSERT_EQ(FSFindFolder(kUserDomain, kLogsFolderType, kDontCreateFolder, &ref), noErr);
    EXPECT_EQ(PathOf(ref), (tmp.path() / "Lumivex/Library/Logs").string());
  }
  ScopedEnvironment home("HOME", tmp.path().c_str());
  // Without the data home, the default is .local/share below HOME. The folder used before still
  // exists in the same temporary folder, so a lookup that went there would return the wrong path
  // and fail.
  ScopedEnvironment noData("XDG_DATA_HOME", nullptr);
  fs::create_directories(tmp.path() / ".local/share/Lumivex/Library/Logs");
  ASSERT_EQ(FSFindFolder(kUserDomain, kLogsFolderType, kDontCreateFolder, &ref), noErr);
  EXPECT_EQ(PathOf(ref), (tmp.path() / ".local/share/Lumivex/Library/Logs").string());
}

TEST(Gestalt, SystemVersionIsTheEmulatedOneOrTheOverride) {
  struct Case {
    const char* variable;  // null: unset
    OSErr err;
    SInt32 version;
  };
  // The decimal parts become hex digits: "10.9.0" gives 0x1090, and "10.7" gives 0x1070 because a
  // missing last part counts as 0. A value already in hex is taken as it is. Unparsable text,
  // trailing characters and a major version of 11 are refused, not replaced by the default.
  const Case cases[] = {
      {nullptr, noErr, kEmulatedSystemVersion},
      {"", noErr, kEmulatedSystemVersion},
      {"0x1085", noErr, 0x1085},
      {"10.9.0", noErr, 0x1090},
      {"10.7", noErr, 0x1070},
      {"10.x", gestaltUndefSelectorErr, -1},
      {"11.0.1", gestaltUndefSelectorErr, -1},
      {"0x1085junk", gestaltUndefSelectorErr, -1},
  };
  for (const auto& c : cases) {
    ScopedEnvironment version("LUMIVEX_SYSTEM_VERSION", c.variable);
    // -1 is no version, so finding it afterwards proves that a failed call left the response
    // alone.
    SInt32 response = -1;
    EXPECT_EQ(Gestalt(gestaltSystemVersion, &response), c.err) << (c.variable ? c.variable : "(unset)");
    EXPECT_EQ(response, c.version) << (c.variable ? c.variable : "(unset)");
  }
  SInt32 response = -1;
  EXPECT_EQ(Gestalt('what', &response), gestaltUndefSelectorErr);
  EXPECT_EQ(response, -1);
  EXPECT_EQ(Gestalt(gestaltSystemVersion, nullptr), paramErr);
}

TEST(StatusTexts, NameAndCommentOfEachCode) {
  struct Case {
    OSStatus status;
    const char* name;
    const char* comment;
  };
  // The last case is a code without an entry. Both texts must then be empty strings and not null,
  // since EXPECT_STREQ treats the two as different.
  const Case cases[] = {
      {-43, "fnfErr", "File not found"},
      {-50, "paramErr", "Error in parameter list"},
      {-39, "eofErr", "End of file"},
      {-120, "dirNFErr", "Directory not found"},
      {-8785, "kTECOutputBufferFullStatus", "Output buffer full"},
      {0, "noErr", "No error"},
      {12345, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(GetMacOSStatusErrorString(c.status), c.name) << c.status;
    EXPECT_STREQ(GetMacOSStatusCommentString(c.status), c.comment) << c.status;
  }
}

}  // namespace
