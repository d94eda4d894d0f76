/*
 * Drives the Unicode file calls on real files in a temporary folder and compares their result
 * codes with what is then on disk. RefOf turns a path into the FSRef a test starts from, and
 * PathOf turns an FSRef back into a path. In between, small wrappers pass names as UTF-16 units
 * with a count. Effects are also checked through std::filesystem, stat and extended attributes, so
 * a call that reports success without doing its work is noticed.
 */
#include <Testing/FSRefPaths.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <CarbonCore/CarbonCore.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using Testing::PathOf;
using Testing::RefOf;
using Testing::TemporaryFolder;

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// Full paths of everything below the folder. A set makes two listings comparable whatever order
// the directory is read in; file contents are not compared.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
  return names;
}

// Calls taking a name, with the name as UTF-16.
OSErr MakeRef(const FSRef& parent, const std::u16string& name, FSRef* out) {
  // The count is in UTF-16 units and no terminator is relied on, so a name with a zero inside
  // reaches the call whole.
  return FSMakeFSRefUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()), 0, out);
}
OSErr CreateFile(const FSRef& parent, const std::u16string& name, FSRef* out = nullptr,
                 FSCatalogInfoBitmap which = kFSCatInfoNone, const FSCatalogInfo* info = nullptr) {
  return FSCreateFileUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()), which, info, out,
                             nullptr);
}
OSErr CreateFolder(const FSRef& parent, const std::u16string& name, FSRef* out = nullptr) {
  return FSCreateDirectoryUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()), kFSCatInfoNone,
                                  nullptr, out, nullptr, nullptr);
}
// `out` may be the same variable as `ref`; a test below renames that way.
OSErr Rename(const FSRef& ref, const std::u16string& name, FSRef* out) {
  return FSRenameUnicode(&ref, name.size(), reinterpret_cast<const UniChar*>(name.data()), kTextEncodingMacUnicode,
                         out);
}

TEST(FileManagerNames, ANameIsOneItemInsideItsFolderOrIsRefused) {
  TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "parent/sub");
  Touch(tmp.path() / "parent/sub/victim");
  Touch(tmp.path() / "outside");
  const FSRef parent = RefOf(tmp.path() / "parent");
  FSRef file;
  ASSERT_EQ(CreateFile(parent, u"file", &file), noErr);
  // Taken after `file` is made, so a difference at the end can come only from the calls that
  // should have been refused.
  const auto before = Listing(tmp.path());

  // The name with a zero inside needs its length of 3 given, or it would end at the zero and
  // become the valid name "a". The last name has only 128 units and passes the unit limit, so it
  // tests the byte limit alone: 128 times 2 bytes is 256.
  const std::u16string refused[] = {
      u"", u".", u"..", u"../outside", u"sub/victim", u"/", u"a/", std::u16string(u"a\0b", 3),
      std::u16string(1, char16_t(0xD800)),  // a lone surrogate is no text
      std::u16string(256, u'n'),            // past the 255 units a name holds
      std::u16string(128, u'\u00e9'),       // 256 bytes of UTF-8: past the file system's limit
  };
  for (const auto& name : refused) {
    // Cut down unit by unit for the failure message only; this is no real conversion.
    const std::string shown(name.begin(), name.end());
    FSRef out;
    // "sub/victim" does exist, so a lookup that joined the name to the folder's path would find it
    // instead of failing.
    EXPECT_EQ(MakeRef(parent, name, &out), bdNamErr) << shown;
    EXPECT_EQ(CreateFile(parent, name), bdNamErr) << shown;
    EXPECT_EQ(CreateFolder(parent, name), bdNamErr) << shown;
    EXPECT_EQ(Rename(file, name, &out), bdNamErr) << shown;
  }
  EXPECT_EQ(Listing(tmp.path()), before);  // nothing made, moved or removed anywhere
  // A null name with a count of 3 is a bad argument, not a bad name, and gets a different code.
  EXPECT_EQ(FSMakeFSRefUnicode(&parent, 3, nullptr, 0, &file), paramErr);
}

TEST(FileManagerItems, CreateFindRenameAndDelete) {
  TemporaryFolder tmp;
  const FSRef root = RefOf(tmp.path());
  FSRef file, folder, found;

  // The name has letters outside ASCII, so it shows that UTF-16 names reach the disk as UTF-8 and
  // are found again.
  EXPECT_EQ(MakeRef(root, u"\u00c9t\u00e9.txt", &found), fnfErr);
  ASSERT_EQ(CreateFile(root, u"\u00c9t\u00e9.txt", &file), noErr);
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "\u00c9t\u00e9.txt"));
  // A taken name is refused for a file and for a folder alike, whatever kind of item holds it.
  EXPECT_EQ(CreateFile(root, u"\u00c9t\u00e9.txt"), dupFNErr);
  EXPECT_EQ(CreateFolder(root, u"\u00c9t\u00e9.txt"), dupFNErr);
  ASSERT_EQ(MakeRef(root, u"\u00c9t\u00e9.txt", &found), noErr);
  EXPECT_EQ(PathOf(found), (tmp.path() / "\u00c9t\u00e9.txt").string());

  UInt32 dirID = 0;
  ASSERT_EQ(FSCreateDirectoryUnicode(&root, 3, reinterpret_cast<const UniChar*>(u"dir"), kFSCatInfoNone, nullptr,
                                     &folder, nullptr, &dirID),
            noErr);
  struct stat dirStatus;
  ASSERT_EQ(::stat((tmp.path() / "dir").c_str(), &dirStatus), 0);
  // The folder's id is its inode number cut to 32 bits.
  EXPECT_EQ(dirID, UInt32(dirStatus.st_ino));
  EXPECT_EQ(MakeRef(file, u"below", &found), errFSNotAFolder);
  EXPECT_EQ(CreateFile(file, u"below"), errFSNotAFolder);

  // Renaming keeps the item in its folder and never replaces another one.
  FSRef renamed;
  EXPECT_EQ(Rename(file, u"dir", &renamed), dupFNErr);
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "\u00c9t\u00e9.txt"));
  ASSERT_EQ(Rename(file, u"summer.txt", &renamed), noErr);
  EXPECT_EQ(PathOf(renamed), (tmp.path() / "summer.txt").string());
  // The old FSRef does not follow the rename. From here on only `renamed` leads to the file.
  EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);
  ASSERT_EQ(Rename(renamed, u"summer.txt", &renamed), noErr);  // its own name: nothing to do
  EXPECT_EQ(PathOf(renamed), (tmp.path() / "summer.txt").string());

  // A folder goes only when empty.
  ASSERT_EQ(CreateFile(folder, u"inner", &found), noErr);
  EXPECT_EQ(FSDeleteObject(&folder), fBsyErr);
  EXPECT_EQ(FSDeleteObject(&found), noErr);
  // The FSRef outlives its item, and using it again reports a missing file.
  EXPECT_EQ(FSDeleteObject(&found), fnfErr);
  EXPECT_EQ(FSDeleteObject(&folder), noErr);
  EXPECT_EQ(FSDeleteObject(&renamed), noErr);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(FileManagerItems, ANameThatIsALinkNamesTheLinkItself) {
  TemporaryFolder tmp;
  Touch(tmp.path() / "target");
  fs::create_directory(tmp.path() / "dir");
  fs::create_symlink(tmp.path() / "target", tmp.path() / "link");
  fs::create_directory_symlink(tmp.path() / "dir", tmp.path() / "dirlink");
  const FSRef root = RefOf(tmp.path());

  FSRef link, dirlink;
  ASSERT_EQ(MakeRef(root, u"link", &link), noErr);
  ASSERT_EQ(MakeRef(root, u"dirlink", &dirlink), noErr);
  EXPECT_EQ(PathOf(link), (tmp.path() / "link").string());
  FSCatalogInfo info{};
  ASSERT_EQ(FSGetCatalogInfo(&dirlink, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), noErr);
  // The link points to a folder, but the flag describes the link, which is none. For the same
  // reason it cannot serve as a parent below.
  EXPECT_FALSE(info.nodeFlags & kFSNodeIsDirectoryMask);
  EXPECT_EQ(MakeRef(dirlink, u"x", &link), errFSNotAFolder);

  // Looked up again because the failed call above was given `link` as its output.
  ASSERT_EQ(MakeRef(root, u"link", &link), noErr);
  ASSERT_EQ(FSDeleteObject(&link), noErr);
  // symlink_status looks at the link without following it, so this checks the link and the next
  // line its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.path() / "link")));
  EXPECT_TRUE(fs::exists(tmp.path() / "target"));
}

TEST(FileManagerCatalogInfo, FinderInfoRoundTripsForFilesAndFolders) {
  TemporaryFolder tmp;
  const FSRef root = RefOf(tmp.path());
  FSRef file, folder;
  ASSERT_EQ(CreateFile(root, u"movie", &file), noErr);
  ASSERT_EQ(CreateFolder(root, u"folder", &folder), noErr);

  FSCatalogInfo info;
  // Filled with a pattern first, so the zeros found below must have been written by the call.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), noErr);
  const UInt8 zero[16] = {};
  EXPECT_EQ(std::memcmp(info.finderInfo, zero, 16), 0);  // none set yet

  FileInfo fileInfo{'MooV', 'TVOD', 0x0100, {-3, 7}, 0x1234};
  // finderInfo is 16 raw bytes, read as a FileInfo for a file and as a FolderInfo for a folder, so
  // both are copied in and out.
  std::memcpy(info.finderInfo, &fileInfo, sizeof fileInfo);
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &info), noErr);
  FolderInfo folderInfo{{1, 2, 300, 400}, 0x4000, {10, 20}, 0};
  std::memcpy(info.finderInfo, &folderInfo, sizeof folderInfo);
  ASSERT_EQ(FSSetCatalogInfo(&folder, kFSCatInfoFinderInfo, &info), noErr);

  FSCatalogInfo back{};
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoFinderInfo, &back, nullptr, nullptr, nullptr), noErr);
  FileInfo fileBack;
  std::memcpy(&fileBack, back.finderInfo, sizeof fileBack);
  EXPECT_EQ(fileBack.fileType, OSType('MooV'));
  EXPECT_EQ(fileBack.fileCreator, OSType('TVOD'));
  EXPECT_EQ(fileBack.finderFlags, 0x0100);
  EXPECT_EQ(fileBack.location.v, -3);
  EXPECT_EQ(fileBack.location.h, 7);
  EXPECT_EQ(fileBack.reservedField, 0x1234);
  ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoFinderInfo, &back, nullptr, nullptr, nullptr), noErr);
  EXPECT_EQ(std::memcmp(back.finderInfo, &folderInfo, 16), 0);

  // Kept with the file in a fixed byte order, so other processes and hosts read the same codes.
  UInt8 stored[16];
  ASSERT_EQ(::getxattr((tmp.path() / "movie").c_str(), "user.lumivex.FinderInfo", stored, sizeof stored), 16);
  // Numbers are stored high byte first: flags 0x0100 as 01 00, the vertical -3 as ff fd, the
  // horizontal 7 as 00 07, then 12 34. The length is given because the text contains zeros.
  EXPECT_EQ(std::memcmp(stored, "MooVTVOD\x01\x00\xff\xfd\x00\x07\x12\x34", 16), 0);

  // Created with its Finder info in one step.
  FSRef text;
  FileInfo textInfo{'TEXT', 'ttxt', 0, {0, 0}, 0};
  std::memcpy(info.finderInfo, &textInfo, sizeof textInfo);
  ASSERT_EQ(CreateFile(root, u"notes", &text, kFSCatInfoFinderInfo, &info), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&text, kFSCatInfoFinderInfo, &back, nullptr, nullptr, nullptr), noErr);
  EXPECT_EQ(std::memcmp(back.finderInfo, &textInfo, 16), 0);
}

// Joins the high and low parts into whole seconds; the fraction is left out and compared
// separately.
UInt64 Seconds(const UTCDateTime& d) { return (UInt64(d.highSeconds) << 32) | d.lowSeconds; }

TEST(FileManagerCatalogInfo, DatesSinceNineteenOFourAndTheTextEncoding) {
  static_assert(sizeof(UTCDateTime) == 8);
  TemporaryFolder tmp;
  const FSRef root = RefOf(tmp.path());
  // 2082844800 is the number of seconds from the start of 1904 to the start of 1970: 24107 days of
  // 86400 seconds.
  const UInt64 now = UInt64(std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count()) + 2082844800u;
  FSRef file;
  ASSERT_EQ(CreateFile(root, u"dated", &file), noErr);

  FSCatalogInfo info{};
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoCreateDate | kFSCatInfoContentMod | kFSCatInfoTextEncoding, &info,
                             nullptr, nullptr, nullptr),
            noErr);
  // The margin of 2 seconds covers the time between reading the clock and creating the file.
  EXPECT_NEAR(double(Seconds(info.createDate)), double(now), 2.0);
  EXPECT_NEAR(double(Seconds(info.contentModDate)), double(now), 2.0);
  EXPECT_EQ(info.textEncodingHint, TextEncoding(kTextEncodingMacUnicode));

  // A modification date is set and read back to the fraction, the creation date stays.
  FSCatalogInfo set{};
  // The fraction counts 65536ths of a second, so 0x8000 is one half and shows up in stat as
  // 500000000 nanoseconds.
  set.contentModDate = {0, 3000000000u, 0x8000};  // 1999-01-24 05:20:00.5 UTC
  // Asking to set the creation date is no error, but the value is ignored, as the comparison with
  // the earlier date shows.
  set.createDate = {0, 1, 0};
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoContentMod | kFSCatInfoCreateDate, &set), noErr);
  FSCatalogInfo back{};
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoContentMod | kFSCatInfoCreateDate, &back, nullptr, nullptr, nullptr),
            noErr);
  EXPECT_EQ(Seconds(back.contentModDate), 3000000000u);
  EXPECT_EQ(back.contentModDate.fraction, 0x8000);
  EXPECT_EQ(Seconds(back.createDate), Seconds(info.createDate));
  struct stat onDisk;
  ASSERT_EQ(::stat((tmp.path() / "dated").c_str(), &onDisk), 0);
  // Moved to the 1970 epoch, the date is 917155200.
  EXPECT_EQ(onDisk.st_mtim.tv_sec, 3000000000LL - 2082844800LL);
  EXPECT_EQ(onDisk.st_mtim.tv_nsec, 500000000L);
}

TEST(FileManagerForks, DataForkNameIsEmptyResourceForkNameIsFixed) {
  HFSUniStr255 name;
  // Filled with ones, so the zero length and the terminator must come from the call.
  std::memset(&name, 0xFF, sizeof name);
  ASSERT_EQ(FSGetDataForkName(&name), noErr);
  EXPECT_EQ(name.length, 0);
  EXPECT_EQ(name.unicode[0], 0);
  ASSERT_EQ(FSGetResourceForkName(&name), noErr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.unicode), name.length), u"RESOURCE_FORK");
  EXPECT_EQ(name.unicode[name.length], 0);
  EXPECT_EQ(FSGetDataForkName(nullptr), paramErr);
}

}  // namespace
