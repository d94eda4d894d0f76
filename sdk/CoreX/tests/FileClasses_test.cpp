// File specs, forks and C streams, aliases, file names and their cross-links, on real files in a
// temporary folder.
#include <Testing/FSRefPaths.h>
#include <Testing/ReportCapture.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <CoreX/LAlias.h>
#include <CoreX/LFSRef.h>
#include <CoreX/LFSSpec.h>
#include <CoreX/LFileFork.h>
#include <CoreX/LHFSUnicodeName.h>
#include <CoreX/MAC_fopen.h>
#include <CoreX/XFileName.h>

#include <CarbonCore/Resources.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Testing::RefOf;
using Reports = std::vector<std::string>;

// A file that cannot be opened reads as an empty string too, so a comparison with "" does not show
// by itself that the file exists.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The spec of an item (existing or not) at `path`.
LFSSpec SpecOf(const fs::path& path) {
  // A failed conversion is recorded with the path, but the test goes on with the spec as it
  // stands.
  LFSSpec spec;
  EXPECT_TRUE(LFSRef(path.c_str()).GetFileSpec(spec)) << path;
  return spec;
}

std::string UnixPath(const LFSSpec& spec) {
  std::string path;
  return spec.GetUnixPath(path) ? path : "<none>";
}

std::string ResourceFork(const fs::path& path) {
  LFileFork fork;
  // The cast gives the address operator an lvalue to work on. A temporary behind it lives to the
  // end of the whole condition, so the pointer is valid throughout Open.
  if (!fork.Open(&static_cast<const FSRef&>(RefOf(path)), &LHFSUnicodeName::sResourceFork, fsRdPerm)) return "<none>";
  char buffer[256];
  ByteCount actual = 0;
  // A single read of at most 256 bytes. The forks written here are shorter, so the length comes
  // from actual: 13 for "the resources".
  fork.Read(buffer, sizeof buffer, fsFromStart, 0, &actual);
  return std::string(buffer, actual);
}

// One file is followed from creation to deletion, and each step needs the state left by the one
// before it.
TEST(FileClasses, CreateWriteBothForksRenameResolveTheAliasAndDelete) {
  Testing::TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "docs");
  // The folder has to exist before this conversion, while the file itself may still be missing.
  LFSSpec spec = SpecOf(tmp.path() / "docs/report.txt");
  EXPECT_FALSE(spec.Exists());
  ASSERT_TRUE(spec.CreateFile('TEXT', 'LMVX'));
  EXPECT_TRUE(spec.IsFileTypeCreator('TEXT', 'LMVX'));

  FSRef file;
  ASSERT_TRUE(spec.GetFileRef(file));
  {
    // Both fork objects end with this block, before the file is read back by other means.
    LFileFork data, resource;
    ASSERT_TRUE(data.OpenData(spec, fsRdWrPerm));
    // The counts leave out the terminating null: 8 bytes for the data fork, 13 for the resource
    // fork.
    ASSERT_TRUE(data.Write("the data", 8, fsFromStart, 0, nullptr));
    ASSERT_TRUE(resource.Create(&file, &LHFSUnicodeName::sResourceFork));
    ASSERT_TRUE(resource.Write("the resources", 13, fsFromStart, 0, nullptr));
  }
  EXPECT_EQ(ReadAll(tmp.path() / "docs/report.txt"), "the data");
  EXPECT_EQ(ResourceFork(tmp.path() / "docs/report.txt"), "the resources");

  // Taken while the file is still called report.txt, so that resolving it later has to cope with
  // the rename.
  AliasHandle alias = spec.AsNewAliasHandle(nullptr);
  ASSERT_NE(alias, nullptr);
  ASSERT_TRUE(spec.RenameFile("final.txt"));
  EXPECT_TRUE(spec.Exists());  // the spec follows the file
  EXPECT_EQ(UnixPath(spec), (tmp.path() / "docs/final.txt").string());

  // LAliasSpec and, below, LAliasRef wrap the same handle, and the test disposes of it at the end.
  // If either wrapper disposed of it as well, the handle would be freed twice.
  LAliasSpec bySpec(alias);
  FSSpec found;
  ASSERT_TRUE(bySpec.GetFileSpec(found));
  EXPECT_EQ(UnixPath(LFSSpec(&found)), (tmp.path() / "docs/final.txt").string());
  LAliasRef byRef(alias);
  std::string path;
  ASSERT_TRUE(byRef.GetUnixPath(path));
  EXPECT_EQ(path, (tmp.path() / "docs/final.txt").string());
  EXPECT_EQ(ResourceFork(tmp.path() / "docs/final.txt"), "the resources");  // both forks moved with the file

  // Works on the renamed file because RenameFile updated the spec. From here on the alias has no
  // target.
  EXPECT_TRUE(spec.FileDelete());
  EXPECT_FALSE(fs::exists(tmp.path() / "docs/final.txt"));
  // Capturing starts this late so that the list holds nothing but what the failed resolution
  // reports.
  Testing::ReportCapture observed;
  EXPECT_FALSE(LAliasRef(alias).GetFileRef(file));
  // One failure is reported at two levels, the resolving call first and then the check that
  // depended on it. The texts are compared character by character, spacing included, so rewording
  // a checked condition changes what is expected here.
  EXPECT_EQ(observed.Conditions(), (Reports{"result = ::FSResolveAlias(NULL,mhAlias,&mRef,&wasChanged)", "IsResolved()"}));
  DisposeHandle(reinterpret_cast<Handle>(alias));
}

TEST(FileSpecPaths, POSIXAndHFSFormsOfTheFolderChain) {
  Testing::TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "a");
  std::ofstream(tmp.path() / "a/item.jpg") << "x";
  const LFSSpec spec = SpecOf(tmp.path() / "a/item.jpg");
  // The start-up volume's items have their own paths, not a /Volumes/ link of it.
  EXPECT_EQ(UnixPath(spec), (tmp.path() / "a/item.jpg").string());
  CoreCString hfs;
  ASSERT_TRUE(spec.GetFullPath(hfs));
  // Builds the colon-separated form from the POSIX path. For /tmp/x/a/item.jpg the loop gives
  // "Startup:tmp:x:a:item.jpg:", and pop_back drops the last colon, which would not belong after a
  // file.
  std::string expected = "Startup:";
  for (const auto& part : fs::relative(tmp.path() / "a/item.jpg", "/")) expected += part.string() + ":";
  expected.pop_back();
  EXPECT_EQ(std::string(hfs.c_str()), expected);
  // A spec can be compared with a full HFS path as well as with another spec; the cast on the next
  // line selects the FSSpec comparison.
  EXPECT_TRUE(spec == expected.c_str());
  EXPECT_TRUE(spec == static_cast<const FSSpec&>(SpecOf(tmp.path() / "a/item.jpg")));

  LFSSpec parent;
  ASSERT_TRUE(spec.GetParentFolder(parent));
  EXPECT_EQ(UnixPath(parent), (tmp.path() / "a").string());
  long folderID = 0;
  EXPECT_TRUE(parent.GetFolderID(folderID));
  // The folder's own ID must be the parent ID stored in the spec of an item inside it. Both sides
  // are brought to 32 bits because long may be wider.
  EXPECT_EQ(SInt32(folderID), SInt32(spec.parID));

  // An item directly below "/" makes the root folder its parent, which is where the walk upwards
  // ends.
  LFSSpec root = SpecOf("/etc");
  Testing::ReportCapture observed;
  EXPECT_FALSE(root.GetParentFolder(parent));  // in a volume's root folder: no parent, no report
  EXPECT_EQ(observed.Conditions(), Reports{});
  ScriptCode script = -1;
  EXPECT_TRUE(spec.GetScriptCode(script));
}

TEST(FileSpecNames, SettersCutExtensionsAndRenames) {
  Testing::TemporaryFolder tmp;
  // name is a Pascal string with its length in byte 0. The 70 characters are cut to the 63 that
  // fit.
  LFSSpec spec(std::string(70, 'n').c_str());
  EXPECT_EQ(spec.name[0], 63);

  // The first row shows which part gives way: 30 + 5 characters would be 35, so the base name is
  // cut to 26 and the whole extension is kept, 31 in all. The second row, 5 + 5, fits uncut.
  const struct {
    std::string name, extension, expected;
  } additions[] = {
      {std::string(30, 'a'), ".jpeg", std::string(26, 'a') + ".jpeg"},
      {"photo", ".jpeg", "photo.jpeg"},
  };
  for (const auto& c : additions) {
    spec.SetJustName(c.name.c_str());
    spec.AddExtension(c.extension.c_str());
    CoreCString name;
    spec.GetJustName(name);
    EXPECT_EQ(std::string(name.c_str()), c.expected);
  }
  spec.SetJustName("photo.JPEG");
  // The comparison ignores case here, and again for ".PNG" after the replacement.
  EXPECT_TRUE(spec.HasExtension(".jpeg"));
  EXPECT_FALSE(spec.HasExtension("photo.JPEG"));  // as long as the name
  spec.ReplaceExtension(".png");
  EXPECT_TRUE(spec.HasExtension(".PNG"));

  std::ofstream(tmp.path() / "one") << "1";
  std::ofstream(tmp.path() / "two") << "2";
  LFSSpec one = SpecOf(tmp.path() / "one");
  Testing::ReportCapture observed;
  EXPECT_FALSE(one.RenameFile("two"));  // taken: reported, and the spec still names the file
  // Read before the second rename attempt, so this covers the "name already taken" failure alone.
  EXPECT_EQ(observed.Conditions(), Reports{"err==noErr"});
  EXPECT_TRUE(one.Exists());
  EXPECT_EQ(ReadAll(tmp.path() / "two"), "2");
  // 64 bytes is one more than a spec's name can hold. The rename is refused and the file keeps its
  // old name.
  EXPECT_FALSE(one.RenameFile(std::string(64, 'x').c_str()));  // a name the spec could not hold
  EXPECT_TRUE(fs::exists(tmp.path() / "one"));
}

TEST(FileSpecResourceForks, CreateWithAResourceForkLeavesAnExistingOneAlone) {
  Testing::TemporaryFolder tmp;
  LFSSpec spec = SpecOf(tmp.path() / "res");
  ASSERT_TRUE(spec.CreateFileWithResFork('rsrc', 'LMVX'));
  // Opening a resource file also makes it the current one, which is where AddResource puts the new
  // resource.
  const SInt16 refNum = FSpOpenResFile(&spec, fsRdWrPerm);
  ASSERT_NE(refNum, -1);
  Handle h = NewHandle(2);
  std::memcpy(*h, "hi", 2);
  // From here the handle belongs to the resource file, so the test does not dispose of it. Closing
  // the file writes the resource out.
  AddResource(h, 'TEST', 1, nullptr);
  CloseResFile(refNum);
  // Asking again for a file that already has its fork succeeds, and the resource added above must
  // survive the call.
  EXPECT_TRUE(spec.CreateFileWithResFork('rsrc', 'LMVX'));
  const SInt16 again = FSpOpenResFile(&spec, fsRdPerm);
  ASSERT_NE(again, -1);
  // Get1Resource looks in the current resource file alone, so a resource from another open file
  // could not satisfy this check.
  EXPECT_NE(Get1Resource('TEST', 1), nullptr);
  CloseResFile(again);
}

TEST(FileSpecFinderInfo, TypeAndCreatorAreSetOneAtATime) {
  Testing::TemporaryFolder tmp;
  LFSSpec spec = SpecOf(tmp.path() / "doc");
  ASSERT_TRUE(spec.CreateFileWithResFork('TEXT', 'LMVX'));
  // Reads both codes back with the File Manager call rather than through LFSSpec, so a setter is
  // not checked by its own class. Returning the pair shows that changing one code leaves the other
  // as it was.
  const auto finderInfo = [&] {
    FInfo info{};
    EXPECT_EQ(FSpGetFInfo(&spec, &info), noErr);
    return std::make_pair(info.fdType, info.fdCreator);
  };
  EXPECT_TRUE(spec.SetFileType('PDF '));
  // A multi-character literal has type int. The casts make both pairs hold OSType.
  EXPECT_EQ(finderInfo(), std::make_pair(OSType('PDF '), OSType('LMVX')));
  EXPECT_TRUE(spec.SetCreator('CRTR'));
  EXPECT_EQ(finderInfo(), std::make_pair(OSType('PDF '), OSType('CRTR')));

  LFSSpec missing = SpecOf(tmp.path() / "missing");
  Testing::ReportCapture observed;
  EXPECT_FALSE(missing.SetFileType('PDF '));
  EXPECT_FALSE(missing.SetCreator('CRTR'));
  // One report from each setter, and neither call creates the missing file.
  EXPECT_EQ(observed.Conditions(), (Reports{"err==noErr", "err==noErr"}));
  EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

TEST(FileForks, ReadAtTheEndAndClosingTwice) {
  Testing::TemporaryFolder tmp;
  std::ofstream(tmp.path() / "f") << "12345";
  const LFSRef ref((tmp.path() / "f").c_str());
  LFileFork fork;
  EXPECT_TRUE(fork.Close());  // nothing open: nothing to do
  ASSERT_TRUE(fork.OpenData(ref, fsRdPerm));
  char buffer[10];
  ByteCount actual = 0;
  // Ten bytes are asked for at offset 3 of a 5-byte file. Meeting the end still counts as success,
  // and actual is 2 for "45".
  EXPECT_TRUE(fork.Read(buffer, sizeof buffer, fsFromStart, 3, &actual));
  EXPECT_EQ(std::string(buffer, actual), "45");
  EXPECT_TRUE(fork.Close());
  EXPECT_FALSE(fork.IsOpen());
  EXPECT_TRUE(fork.Close());
}

// MAC_fopen can hand back two open things, a stream and a resource file, and the caller closes
// each of them. When no resource file is open, resFile is -1.
TEST(CStreams, ResourceFilesAreOpenedCreatedOrRefusedByMode) {
  Testing::TemporaryFolder tmp;
  std::ofstream(tmp.path() / "plain") << "p";
  // Starting at 0 makes the -1 below proof that the call stored it.
  short resFile = 0;
  // MAC_fopen takes the creator before the type, the reverse of IsFileTypeCreator: 'LMVX', 'BINA'
  // here is checked as 'BINA', 'LMVX' further down.
  EXPECT_EQ(MAC_fopen(SpecOf(tmp.path() / "plain"), "rb", 'LMVX', 'BINA', &resFile), nullptr);  // no fork: none made
  EXPECT_EQ(resFile, -1);

  // A write mode on a missing file creates it with a resource fork, so both results are valid and
  // both are closed below.
  FILE* made = MAC_fopen(SpecOf(tmp.path() / "new"), "wb", 'LMVX', 'BINA', &resFile);
  ASSERT_NE(made, nullptr);
  ASSERT_NE(resFile, -1);
  std::fputs("written", made);
  std::fclose(made);
  CloseResFile(resFile);
  EXPECT_EQ(ReadAll(tmp.path() / "new"), "written");
  EXPECT_TRUE(SpecOf(tmp.path() / "new").IsFileTypeCreator('BINA', 'LMVX'));

  // The resource file opens but the stream does not: nothing is left open.
  resFile = 0;
  // A stream mode has to begin with r, w or a, so "xr" makes the stream fail after the resource
  // file was opened.
  EXPECT_EQ(MAC_fopen(SpecOf(tmp.path() / "new"), "xr", 'LMVX', 'BINA', &resFile), nullptr);
  EXPECT_EQ(resFile, -1);
  // With the earlier resource file closed as well, no current one may remain. Were the failed call
  // to leave its file open, this would not be 0.
  EXPECT_EQ(CurResFile(), 0);

  // The reference road opens no resource file, and says nothing about it.
  Testing::ReportCapture observed;
  // An LFSRef argument selects the other overload. The file does not exist yet, and it still gets
  // its type from the arguments.
  FILE* stream = MAC_fopen(LFSRef((tmp.path() / "latent").c_str()), "w", 'LMVX', 'TEXT', &resFile);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_EQ(resFile, -1);
  EXPECT_EQ(observed.Conditions(), Reports{});
  OSType type, creator;
  ASSERT_TRUE(LFSRef((tmp.path() / "latent").c_str()).GetFileTypeCreator(type, creator));
  EXPECT_EQ(type, OSType('TEXT'));

  FILE* byName = XFileName((tmp.path() / "byname").c_str()).fopen("w");
  ASSERT_NE(byName, nullptr);
  std::fclose(byName);
  // Opening by name takes no codes, and the new file gets 'BINA' for both type and creator.
  EXPECT_TRUE(SpecOf(tmp.path() / "byname").IsFileTypeCreator('BINA', 'BINA'));
}

// XFileName::fopen goes through an FSSpec, whose name holds at most 63 bytes: a longer name is refused rather
// than cut to another file's.
TEST(CStreams, NamesOverASpecsLimitAreRefused) {
  Testing::TemporaryFolder tmp;
  // 63 is the last length that fits, 64 the first that does not, and 100 lies well beyond.
  struct Case {
    size_t length;
    bool opens;
  } cases[] = {{63, true}, {64, false}, {100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const fs::path path = tmp.path() / std::string(c.length, 'n');
    // A new capture for each length, so the count of one report is not mixed with that of an
    // earlier round.
    Testing::ReportCapture observed;
    FILE* stream = XFileName(path.c_str()).fopen("w");
    EXPECT_EQ(stream != nullptr, c.opens);
    if (stream) {
      std::fputs("written", stream);
      std::fclose(stream);
      EXPECT_EQ(ReadAll(path), "written");
    } else {
      EXPECT_EQ(observed.Count(), 1u);
      EXPECT_TRUE(observed.Quoted("name.size()<=63"));
    }
  }
  // Only the 63-byte file was written: nothing under a cut name.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(Aliases, HandlesAreSharedNeverOwned) {
  Testing::TemporaryFolder tmp;
  std::ofstream(tmp.path() / "t") << "t";
  const FSRef target = RefOf(tmp.path() / "t");
  LAliasRef empty;
  Testing::ReportCapture observed;
  // Without an alias the call returns an error code and reports nothing; the empty list checked
  // further down covers this call too.
  EXPECT_EQ(empty.ResolveWasChanged(nullptr), paramErr);
  EXPECT_EQ(empty.GetAliasHandle(), nullptr);

  LAliasRef made(target);
  FSRef out;
  ASSERT_TRUE(made.GetFileRef(out));  // resolved from the start
  EXPECT_EQ(std::memcmp(&out, &target, sizeof out), 0);
  {
    // The copy ends with this block while made goes on using the same handle. If the copy disposed
    // of it, the Resolve below would work on a freed handle.
    LAliasRef copy(made);
    EXPECT_EQ(copy.GetAliasHandle(), made.GetAliasHandle());
  }
  EXPECT_EQ(made.Resolve(), noErr);  // the copy left the handle alone
  EXPECT_EQ(observed.Conditions(), Reports{});

  // As 'alis' resources of the current resource file.
  LFSSpec resSpec = SpecOf(tmp.path() / "aliases.rsrc");
  ASSERT_TRUE(resSpec.CreateFileWithResFork('rsrc', 'LMVX'));
  const SInt16 refNum = FSpOpenResFile(&resSpec, fsRdWrPerm);
  ASSERT_NE(refNum, -1);
  // The cast to short selects the constructor that takes a resource ID. No 'alis' resource 5
  // exists yet, so the handle is null.
  EXPECT_FALSE(LAliasRef(short(5)).GetAliasHandle());
  ASSERT_TRUE(made.AddResource(5, nullptr));
  CloseResFile(refNum);
  // Opened for writing again because the stored alias is removed at the end. Reopening also proves
  // that the alias was read from the file.
  const SInt16 reopened = FSpOpenResFile(&resSpec, fsRdWrPerm);
  LAliasRef stored(short(5));
  ASSERT_NE(stored.GetAliasHandle(), nullptr);
  std::string path;
  ASSERT_TRUE(stored.GetUnixPath(path));
  EXPECT_EQ(path, (tmp.path() / "t").string());
  EXPECT_TRUE(LAliasBase::RemoveResource(5));
  // The first call took the resource away, so the second finds nothing and returns false.
  EXPECT_FALSE(LAliasBase::RemoveResource(5));
  CloseResFile(reopened);
}

TEST(FileNames, NameOfAndComparisons) {
  Testing::TemporaryFolder tmp;
  std::ofstream(tmp.path() / "a") << "a";
  std::ofstream(tmp.path() / "b") << "b";
  const XFileName a((tmp.path() / "a").c_str()), b((tmp.path() / "b").c_str());
  EXPECT_EQ(std::string(a.NameOf()), (tmp.path() / "a").string());
  EXPECT_EQ(std::string(b.NameOf()), (tmp.path() / "b").string());
  EXPECT_EQ(std::string(XFileName().NameOf()), "");  // no path: empty, never the last one asked

  // UTIME_OMIT leaves the access time alone, and both files get the same modification time. With
  // equal times neither file is newer or older.
  const struct timespec same[2] = {{0, UTIME_OMIT}, {1000000, 0}};
  ::utimensat(AT_FDCWD, (tmp.path() / "a").c_str(), same, 0);
  ::utimensat(AT_FDCWD, (tmp.path() / "b").c_str(), same, 0);
  Testing::ReportCapture observed;
  EXPECT_FALSE(a.IsNewerThan(b));
  EXPECT_FALSE(a.IsOlderThan(b));
  EXPECT_EQ(observed.Conditions(), Reports{});
  // One second more for b is enough to give the two files an order.
  const struct timespec later[2] = {{0, UTIME_OMIT}, {1000001, 0}};
  ::utimensat(AT_FDCWD, (tmp.path() / "b").c_str(), later, 0);
  EXPECT_TRUE(b.IsNewerThan(a));
  EXPECT_TRUE(a.IsOlderThan(b));

  // Each of the first three rows raises one field to 1 against an all-zero date, so that field
  // alone must decide. In the last row the dates are equal and neither comparison may hold.
  const struct {
    UInt16 high;
    UInt32 low;
    UInt16 fraction;
    bool less;
  } dates[] = {{0, 0, 1, true}, {0, 1, 0, true}, {1, 0, 0, true}, {0, 0, 0, false}};
  for (const auto& d : dates) {
    LUTCDateTime zero{}, other{};
    other.highSeconds = d.high;
    other.lowSeconds = d.low;
    other.fraction = d.fraction;
    EXPECT_EQ(zero < other, d.less);
    EXPECT_EQ(other > zero, d.less);
  }

  const XFileName missing((tmp.path() / "missing").c_str());
  // A file that is missing has no date to compare and counts as not newer.
  EXPECT_FALSE(missing.IsNewerThan(a));
  LFSRef latent;
  // The missing file still has a place: the reference keeps its name as a latent path.
  EXPECT_TRUE(missing.GetSystemRepresentation(latent));
  EXPECT_TRUE(latent.HasState(LFSRef::State_HasLatentPath));

  XFileName relative;
  // A folder with a relative name must lead to an existing item, unlike a full path, which may
  // name a missing file. The same object can be constructed again after the failure.
  EXPECT_FALSE(relative.Construct(&static_cast<const FSRef&>(RefOf(tmp.path())), "nothing-here"));
  EXPECT_TRUE(relative.Construct(&static_cast<const FSRef&>(RefOf(tmp.path())), "a"));
  EXPECT_TRUE(a.DeleteFile());
  EXPECT_FALSE(a.FileExists());
  EXPECT_EQ(std::string(a.NameOf()), (tmp.path() / "a").string());  // a path can still be formed
}

TEST(FileReferenceCrossLinks, RecreateFileEmptiesBothForksOrFails) {
  Testing::TemporaryFolder tmp;
  std::ofstream(tmp.path() / "old") << "old contents";
  {
    // Gives the file a resource fork with one byte in it, so that there is something to empty in
    // both forks.
    LFileFork fork;
    const FSRef ref = RefOf(tmp.path() / "old");
    ASSERT_TRUE(fork.Create(&ref, &LHFSUnicodeName::sResourceFork));
    fork.Write("r", 1, fsFromStart, 0, nullptr);
  }
  LFSRef old((tmp.path() / "old").c_str());
  ASSERT_TRUE(old.RecreateFile('TEXT', 'LMVX'));
  EXPECT_EQ(ReadAll(tmp.path() / "old"), "");
  EXPECT_EQ(ResourceFork(tmp.path() / "old"), "");
  OSType type, creator;
  ASSERT_TRUE(old.GetFileTypeCreator(type, creator));
  EXPECT_EQ(type, OSType('TEXT'));

  LFSRef fresh((tmp.path() / "fresh").c_str());
  // With no file to replace, the call simply creates one.
  EXPECT_TRUE(fresh.RecreateFile('TEXT', 'LMVX'));
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "fresh"));

  // A file that cannot be emptied is a failure, not a re-created file.
  std::ofstream(tmp.path() / "locked") << "keep";
  // The immutable flag stops root as well, which permission bits would not. Setting it needs a
  // privilege and a file system that supports it, hence the skip. A read-only descriptor is enough
  // for the ioctl.
  const int fd = ::open((tmp.path() / "locked").c_str(), O_RDONLY);
  int flags = FS_IMMUTABLE_FL;
  const bool locked = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  if (!locked) GTEST_SKIP() << "cannot make a file immutable here";
  EXPECT_FALSE(LFSRef((tmp.path() / "locked").c_str()).RecreateFile('TEXT', 'LMVX'));
  EXPECT_EQ(ReadAll(tmp.path() / "locked"), "keep");
  // The flag has to be cleared before the test ends, because an immutable file cannot be deleted
  // and would keep the temporary folder from being removed.
  const int fd2 = ::open((tmp.path() / "locked").c_str(), O_RDONLY);
  flags = 0;
  ::ioctl(fd2, FS_IOC_SETFLAGS, &flags);
  ::close(fd2);
}

TEST(FileReferenceCrossLinks, AliasesFromReferencesAndSpecs) {
  Testing::TemporaryFolder tmp;
  std::ofstream(tmp.path() / "t") << "t";
  const LFSRef ref((tmp.path() / "t").c_str());
  AliasHandle alias = ref.AsNewAliasHandle(nullptr);
  ASSERT_NE(alias, nullptr);
  // Renamed without the alias being told, so resolving has to find the file under its new name and
  // say that something changed.
  fs::rename(tmp.path() / "t", tmp.path() / "u");
  LFSRef resolved;
  Boolean changed = false;
  ASSERT_TRUE(resolved.ResolveAlias(alias, &changed, nullptr));
  EXPECT_TRUE(changed);
  std::string path;
  ASSERT_TRUE(resolved.GetUnixPath(path));
  EXPECT_EQ(path, (tmp.path() / "u").string());
  DisposeHandle(reinterpret_cast<Handle>(alias));

  Testing::ReportCapture observed;
  EXPECT_EQ(SpecOf(tmp.path() / "missing").AsNewAliasHandle(nullptr), nullptr);
  // The precondition is checked before any alias is made, so a missing file gives one report and a
  // null handle.
  EXPECT_EQ(observed.Conditions(), Reports{"!IsEmpty() && Exists()"});
  const LFSSpec fromName{XFileName((tmp.path() / "u").c_str())};
  EXPECT_TRUE(fromName.Exists());
  EXPECT_EQ(LFSRef(XFileName((tmp.path() / "u").c_str())), LFSRef((tmp.path() / "u").c_str()));
}

}  // namespace
