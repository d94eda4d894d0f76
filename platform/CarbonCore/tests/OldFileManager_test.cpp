// File specs, forks, resource files and aliases on real files in a temporary folder.
#include <Testing/FSRefPaths.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <CarbonCore/AliasRecord.h>
#include <CarbonCore/Aliases.h>
#include <CarbonCore/CarbonCore.h>
#include <CarbonCore/ResourceMap.h>
#include <CarbonCore/Resources.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Testing::PathOf;
using Testing::RefOf;
using Testing::TemporaryFolder;

// A file that cannot be opened also reads as no text, so an empty result does not show that the
// file exists.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A length byte followed by the text, without a terminator: "first" becomes 5, f, i, r, s, t. The
// length must fit in one byte. Callers may pass data() of the temporary result, which lives until
// the call it is passed to has returned.
std::vector<UInt8> Pascal(const std::string& text) {
  std::vector<UInt8> p(text.size() + 1);
  p[0] = UInt8(text.size());
  std::memcpy(p.data() + 1, text.data(), text.size());
  return p;
}

std::string NameOf(const FSSpec& spec) { return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]); }

// The spec of `name` in `folder` (which must exist).
FSSpec SpecIn(const fs::path& folder, const std::string& name, OSErr expected = noErr) {
  // A folder's spec holds the id of its parent, while naming an item inside the folder takes the
  // folder's own id. The catalog call in the middle turns one into the other.
  FSSpec folderSpec{}, spec{};
  const FSRef folderRef = RefOf(folder);
  EXPECT_EQ(FSGetCatalogInfo(&folderRef, kFSCatInfoNone, nullptr, nullptr, &folderSpec, nullptr), noErr);
  CInfoPBRec pb{};
  Str255 folderName;
  // The extra byte is the length byte in front of the text.
  std::memcpy(folderName, folderSpec.name, folderSpec.name[0] + 1);
  pb.dirInfo.ioVRefNum = folderSpec.vRefNum;
  pb.dirInfo.ioDrDirID = folderSpec.parID;
  pb.dirInfo.ioNamePtr = folderName;
  EXPECT_EQ(PBGetCatInfoSync(&pb), noErr);
  const auto pname = Pascal(name);
  // ioDrDirID went in as the parent's id; the call has replaced it with the folder's own. With
  // fnfErr expected, the spec is still filled in and can be used to create the item.
  EXPECT_EQ(FSMakeFSSpec(folderSpec.vRefNum, pb.dirInfo.ioDrDirID, pname.data(), &spec), expected) << name;
  return spec;
}

TEST(FileSpecs, MakeCreateInspectRenameAndDeleteByVolumeFolderAndName) {
  TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "folder");
  FSSpec spec = SpecIn(tmp.path() / "folder", "file.txt", fnfErr);  // not there yet, but named
  EXPECT_EQ(NameOf(spec), "file.txt");
  EXPECT_EQ(FSpCreate(&spec, 'CRTR', 'TYPE', -1), noErr);
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "folder/file.txt"));
  EXPECT_EQ(FSpCreate(&spec, 'CRTR', 'TYPE', -1), dupFNErr);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdType, OSType('TYPE'));
  EXPECT_EQ(info.fdCreator, OSType('CRTR'));

  // The catalog: the file names its folder, the folder its own id and its parent.
  CInfoPBRec pb{};
  Str255 name;
  std::memcpy(name, spec.name, spec.name[0] + 1);
  pb.hFileInfo.ioVRefNum = spec.vRefNum;
  pb.hFileInfo.ioDirID = spec.parID;
  pb.hFileInfo.ioNamePtr = name;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask, 0);
  EXPECT_EQ(pb.hFileInfo.ioFlParID, SInt32(spec.parID));
  EXPECT_EQ(pb.hFileInfo.ioFlFndrInfo.fdType, OSType('TYPE'));
  Str255 folderName = {0};
  // Cleared so that nothing the file lookup returned is taken as input for the next one.
  pb = CInfoPBRec{};
  pb.hFileInfo.ioVRefNum = spec.vRefNum;
  pb.hFileInfo.ioDirID = spec.parID;
  // With an index of -1 the call describes the folder whose id is in ioDirID. The name is then an
  // output, which is why folderName starts empty and is compared afterwards.
  pb.hFileInfo.ioFDirIndex = -1;
  pb.hFileInfo.ioNamePtr = folderName;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_NE(pb.dirInfo.ioFlAttrib & kioFlAttribDirMask, 0);
  EXPECT_EQ(pb.dirInfo.ioDrDirID, SInt32(spec.parID));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(folderName + 1), folderName[0]), "folder");
  struct stat status;
  ASSERT_EQ(::stat(tmp.path().c_str(), &status), 0);
  // Folder ids are inode numbers cut to 32 bits, and the parent of "folder" is the temporary
  // folder itself.
  EXPECT_EQ(UInt32(pb.dirInfo.ioDrParID), UInt32(status.st_ino));

  // Renaming never replaces another item; the spec then no longer names a file.
  std::ofstream(tmp.path() / "folder/other.txt") << "keep";
  EXPECT_EQ(FSpRename(&spec, Pascal("other.txt").data()), dupFNErr);
  EXPECT_EQ(ReadAll(tmp.path() / "folder/other.txt"), "keep");
  EXPECT_EQ(FSpRename(&spec, Pascal("renamed.txt").data()), noErr);
  // The spec still holds the old name, so a new one has to be made to reach the file.
  EXPECT_EQ(FSpGetFInfo(&spec, &info), fnfErr);
  FSSpec renamed = SpecIn(tmp.path() / "folder", "renamed.txt");
  EXPECT_EQ(FSpGetFInfo(&renamed, &info), noErr);
  EXPECT_EQ(info.fdType, OSType('TYPE'));  // the Finder info moved with the file
  EXPECT_EQ(FSpDelete(&renamed), noErr);
  EXPECT_FALSE(fs::exists(tmp.path() / "folder/renamed.txt"));
  EXPECT_EQ(FlushVol(nullptr, spec.vRefNum), noErr);
}

TEST(FileSpecs, NamesAreOneItemOfAtMost63Bytes) {
  TemporaryFolder tmp;
  const FSSpec folder = SpecIn(tmp.path(), "");
  CInfoPBRec pb{};
  pb.dirInfo.ioVRefNum = folder.vRefNum;
  pb.dirInfo.ioDrDirID = folder.parID;
  Str255 folderName;
  std::memcpy(folderName, folder.name, folder.name[0] + 1);
  pb.dirInfo.ioNamePtr = folderName;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  // Read after the call, which has put the folder's own id where its parent's id was passed in.
  const SInt32 dirID = pb.dirInfo.ioDrDirID;
  // 64 bytes is one more than a name may have. The name with a zero inside is given its length of
  // 3, since it would otherwise end at the zero and be valid.
  for (const std::string& bad : {std::string("."), std::string(".."), std::string("a/b"), std::string("../x"),
                                 std::string(64, 'n'), std::string("a\0b", 3)}) {
    FSSpec spec;
    EXPECT_EQ(FSMakeFSSpec(folder.vRefNum, dirID, Pascal(bad).data(), &spec), bdNamErr) << bad;
  }
  FSSpec spec;
  // 63 bytes is still a valid name: fnfErr says only that no such item exists.
  EXPECT_EQ(FSMakeFSSpec(folder.vRefNum, dirID, Pascal(std::string(63, 'n')).data(), &spec), fnfErr);
  // An unknown folder and an unknown volume have codes of their own, so a caller can tell them
  // from a missing item.
  EXPECT_EQ(FSMakeFSSpec(folder.vRefNum, 0x7FFFFFF0, Pascal("x").data(), &spec), dirNFErr);
  EXPECT_EQ(FSMakeFSSpec(-999, fsRtDirID, Pascal("x").data(), &spec), nsvErr);
}

TEST(FileSpecs, TheStartupVolumeIsRootedAtTheRootFolder) {
  FSRef root;
  HFSUniStr255 volumeName;
  FSVolumeRefNum actual = 0;
  ASSERT_EQ(FSGetVolumeInfo(-100, 0, &actual, kFSVolInfoNone, nullptr, &volumeName, &root), noErr);
  EXPECT_EQ(actual, -100);
  EXPECT_EQ(PathOf(root), "/");
  FSSpec spec;
  const FSRef slash = RefOf("/");
  ASSERT_EQ(FSGetCatalogInfo(&slash, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
  EXPECT_EQ(SInt16(spec.vRefNum), -100);
  // No folder lies above the root, so its spec has the special parent id fsRtParID and the
  // volume's name as its item name.
  EXPECT_EQ(SInt32(spec.parID), fsRtParID);
  EXPECT_EQ(NameOf(spec), "Startup");
  FSRef again;
  // The way back: that spec must lead to the root again.
  ASSERT_EQ(FSpMakeFSRef(&spec, &again), noErr);
  EXPECT_EQ(PathOf(again), "/");
}

TEST(Forks, DataAndResourceForksAreSeparateAndDeletedOnTheirOwn) {
  TemporaryFolder tmp;
  std::ofstream(tmp.path() / "file") << "data";
  const FSRef file = RefOf(tmp.path() / "file");
  HFSUniStr255 resource;
  FSGetResourceForkName(&resource);

  FSIORefNum fork;
  // The file was made with a data fork only. Opening the resource fork for writing works all the
  // same, and the fork then exists, as the FSCreateFork below confirms.
  ASSERT_EQ(FSOpenFork(&file, resource.length, resource.unicode, fsRdWrPerm, &fork), noErr);
  ByteCount actual = 0;
  EXPECT_EQ(FSWriteFork(fork, fsFromStart, 0, 5, "rsrc!", &actual), noErr);
  EXPECT_EQ(actual, 5u);
  char buffer[16] = {};
  // Five bytes were written and reading starts at offset 2, so 3 of the 16 bytes asked for arrive.
  // eofErr comes together with this data, so callers must look at the count too.
  EXPECT_EQ(FSReadFork(fork, fsFromStart, 2, sizeof buffer, buffer, &actual), eofErr);  // the end: what there was
  EXPECT_EQ(std::string(buffer, actual), "rc!");
  SInt64 position = -1;
  EXPECT_EQ(FSGetForkPosition(fork, &position), noErr);
  // The read began at 2 and got 3 bytes, which leaves the position at 5, the end of the fork.
  EXPECT_EQ(position, 5);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  EXPECT_EQ(FSCloseFork(fork), rfNumErr);
  EXPECT_EQ(ReadAll(tmp.path() / "file"), "data");  // the data fork is untouched
  EXPECT_EQ(FSCreateFork(&file, resource.length, resource.unicode), errFSForkExists);

  // A name of length 0 means the data fork, and its pointer may then be null.
  ASSERT_EQ(FSOpenFork(&file, 0, nullptr, fsRdWrPerm, &fork), noErr);
  // The offset counts from the end of the fork, so 0 appends.
  EXPECT_EQ(FSWriteFork(fork, fsFromLEOF, 0, 4, "+end", &actual), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  EXPECT_EQ(ReadAll(tmp.path() / "file"), "data+end");

  // Deleting the data fork must leave the file in place, because its resource fork is deleted
  // next.
  EXPECT_EQ(FSDeleteFork(&file, 0, nullptr), noErr);
  EXPECT_EQ(ReadAll(tmp.path() / "file"), "");
  EXPECT_EQ(FSDeleteFork(&file, resource.length, resource.unicode), noErr);
  EXPECT_EQ(FSDeleteFork(&file, resource.length, resource.unicode), errFSForkNotFound);
  const UniChar other[] = {'x'};
  EXPECT_EQ(FSOpenFork(&file, 1, other, fsRdPerm, &fork), errFSForkNotFound);
  EXPECT_EQ(FSCreateFork(&file, 0, nullptr), noErr);  // a file always has its data fork
}

TEST(Forks, CallsOnAForkThatIsNotOpenOrOnAFolderFail) {
  TemporaryFolder tmp;
  std::ofstream(tmp.path() / "file") << "data";
  const FSRef file = RefOf(tmp.path() / "file");
  // A number that was valid once and has been closed, so the calls below must notice that it is no
  // longer open.
  FSIORefNum closed;
  ASSERT_EQ(FSOpenFork(&file, 0, nullptr, fsRdPerm, &closed), noErr);
  ASSERT_EQ(FSCloseFork(closed), noErr);
  char buffer[4] = {};
  // Starts at 99, so the 0 found after the failed read was written by the call.
  ByteCount actual = 99;
  SInt64 value = 0;
  EXPECT_EQ(FSReadFork(closed, fsFromStart, 0, sizeof buffer, buffer, &actual), rfNumErr);
  EXPECT_EQ(actual, 0u);
  EXPECT_EQ(FSWriteFork(closed, fsFromStart, 0, 1, "x", &actual), rfNumErr);
  EXPECT_EQ(FSGetForkPosition(closed, &value), rfNumErr);
  EXPECT_EQ(FSSetForkPosition(closed, fsFromStart, 0), rfNumErr);
  EXPECT_EQ(FSGetForkSize(closed, &value), rfNumErr);

  FSIORefNum readOnly;
  ASSERT_EQ(FSOpenFork(&file, 0, nullptr, fsRdPerm, &readOnly), noErr);
  EXPECT_EQ(FSWriteFork(readOnly, fsFromStart, 0, 1, "x", &actual), wrPermErr);
  // One byte before the start of the fork is no position.
  EXPECT_EQ(FSSetForkPosition(readOnly, fsFromStart, -1), posErr);
  EXPECT_EQ(FSGetForkSize(readOnly, nullptr), paramErr);
  EXPECT_EQ(FSGetForkSize(readOnly, &value), noErr);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(FSCloseFork(readOnly), noErr);

  const FSRef folder = RefOf(tmp.path());
  const UniChar other[] = {'x'};
  EXPECT_EQ(FSCreateFork(&folder, 0, nullptr), notAFileErr);
  EXPECT_EQ(FSDeleteFork(&folder, 0, nullptr), notAFileErr);
  // Creating or deleting a fork under an unknown name reports a bad name, while opening one
  // reports that the fork was not found.
  EXPECT_EQ(FSCreateFork(&file, 1, other), errFSBadForkName);
  EXPECT_EQ(FSDeleteFork(&file, 1, other), errFSBadForkName);
  // None of the refused calls above may have touched the data.
  EXPECT_EQ(ReadAll(tmp.path() / "file"), "data");
}

TEST(ResourceFiles, CallsOnAHandleThatIsNoResourceOrOnAReadOnlyFileFail) {
  TemporaryFolder tmp;
  const FSSpec spec = SpecIn(tmp.path(), "res", fnfErr);
  FSpCreateResFile(&spec, 'CRTR', 'rsrc', -1);
  ASSERT_EQ(ResError(), noErr);
  const ResFileRefNum writable = FSpOpenResFile(&spec, fsRdWrPerm);
  ASSERT_NE(writable, -1);
  // Once added, the handle belongs to the resource file and goes away when that file is closed, so
  // it is not disposed of here.
  Handle data = NewHandle(1);
  AddResource(data, 'TEST', 128, nullptr);
  ASSERT_EQ(ResError(), noErr);
  CloseResFile(writable);

  const ResFileRefNum refNum = FSpOpenResFile(&spec, fsRdPerm);
  ASSERT_NE(refNum, -1);
  Handle resource = Get1Resource('TEST', 128);
  ASSERT_NE(resource, nullptr);
  // A valid handle that belongs to no resource file.
  Handle loose = NewHandle(1);
  struct Case {
    const char* call;
    Handle handle;
    void (*run)(Handle);
    OSErr expected;
  };
  // The lambdas capture nothing and so fit the function pointer. DetachResource on the real
  // resource is left out because it would succeed and take the handle from the file; it follows
  // after the loop.
  const Case cases[] = {
      {"GetResInfo", loose, [](Handle h) { GetResInfo(h, nullptr, nullptr, nullptr); }, resNotFound},
      {"SetResInfo", loose, [](Handle h) { SetResInfo(h, 1, nullptr); }, resNotFound},
      {"ChangedResource", loose, ChangedResource, resNotFound},
      {"RemoveResource", loose, RemoveResource, resNotFound},
      {"DetachResource", loose, DetachResource, resNotFound},
      {"GetResInfo", resource, [](Handle h) { GetResInfo(h, nullptr, nullptr, nullptr); }, noErr},
      {"SetResInfo", resource, [](Handle h) { SetResInfo(h, 1, nullptr); }, resAttrErr},
      {"ChangedResource", resource, ChangedResource, resAttrErr},
      {"RemoveResource", resource, RemoveResource, rmvResFailed},
  };
  for (const Case& c : cases) {
    c.run(c.handle);
    // ResError tells of the latest resource call only, so it is read before the next one.
    EXPECT_EQ(ResError(), c.expected) << c.call << (c.handle == loose ? " on a loose handle" : " read-only");
  }
  ResID id = 0;
  GetResInfo(resource, &id, nullptr, nullptr);
  EXPECT_EQ(id, 128);  // nothing above changed it
  // Detaching works on a read-only file: it changes who owns the handle, not what is stored.
  DetachResource(resource);
  EXPECT_EQ(ResError(), noErr);
  GetResInfo(resource, &id, nullptr, nullptr);
  EXPECT_EQ(ResError(), resNotFound);  // the caller's now
  // Closing the file no longer frees this handle, so it is disposed of here.
  DisposeHandle(resource);
  DisposeHandle(loose);
  CloseResFile(refNum);
}

TEST(ResourceFiles, ResourcesAreWrittenOnCloseAndReadBack) {
  TemporaryFolder tmp;
  const FSSpec spec = SpecIn(tmp.path(), "res", fnfErr);
  // Opening does not create the file; it returns -1, and ResError holds the reason.
  EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), -1);
  EXPECT_EQ(ResError(), fnfErr);
  FSpCreateResFile(&spec, 'CRTR', 'rsrc', -1);
  ASSERT_EQ(ResError(), noErr);
  FSpCreateResFile(&spec, 'CRTR', 'rsrc', -1);
  EXPECT_EQ(ResError(), dupFNErr);

  const ResFileRefNum refNum = FSpOpenResFile(&spec, fsRdWrPerm);
  ASSERT_NE(refNum, -1);
  // Opening a file makes it the current one. AddResource takes no file argument and adds to that
  // one.
  EXPECT_EQ(CurResFile(), refNum);
  Handle one = NewHandle(3);
  std::memcpy(*one, "abc", 3);
  AddResource(one, 'TEST', 128, Pascal("first").data());
  EXPECT_EQ(ResError(), noErr);
  Handle two = NewHandle(1);
  AddResource(two, 'TEST', 128, nullptr);
  EXPECT_EQ(ResError(), addResFailed);  // the id is taken
  // The failed add left the handle with the caller, so the same one can be added under a free id.
  AddResource(two, 'TEST', 129, nullptr);
  EXPECT_EQ(ResError(), noErr);
  // Writes both resources to the file and ends the life of `one` and `two`, which must not be used
  // afterwards.
  CloseResFile(refNum);
  EXPECT_EQ(ResError(), noErr);

  const ResFileRefNum again = FSpOpenResFile(&spec, fsRdWrPerm);
  ASSERT_NE(again, -1);
  Handle h = Get1Resource('TEST', 128);
  ASSERT_NE(h, nullptr);
  // Resource data has no terminator, so its length comes from the handle.
  EXPECT_EQ(std::string(*h, GetHandleSize(h)), "abc");
  Str255 name;
  ResID id;
  ResType type;
  GetResInfo(h, &id, &type, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "first");
  EXPECT_EQ(Get1Resource('TEST', 130), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  Handle removed = Get1Resource('TEST', 129);
  RemoveResource(removed);
  EXPECT_EQ(ResError(), noErr);
  DisposeHandle(removed);  // the caller's once removed
  // The removal reaches the file with this close; the third opening checks it.
  CloseResFile(again);

  const ResFileRefNum third = FSpOpenResFile(&spec, fsRdPerm);
  ASSERT_NE(third, -1);
  EXPECT_NE(Get1Resource('TEST', 128), nullptr);
  EXPECT_EQ(Get1Resource('TEST', 129), nullptr);
  Handle readOnly = NewHandle(1);
  AddResource(readOnly, 'TEST', 200, nullptr);
  EXPECT_EQ(ResError(), addResFailed);
  // The add was refused, so the handle is still the caller's to dispose of.
  DisposeHandle(readOnly);
  CloseResFile(third);
  // The number was valid until the line before, so this checks that closing retires it.
  UseResFile(third);
  EXPECT_EQ(ResError(), resFNotFound);
}

TEST(ResourceFiles, AForkThatIsNoResourceMapIsRefused) {
  TemporaryFolder tmp;
  std::ofstream(tmp.path() / "plain") << "x";
  const FSSpec spec = SpecIn(tmp.path(), "plain");
  EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), -1);
  EXPECT_EQ(ResError(), eofErr);  // no resource fork at all

  resource_map::Fork fork;
  fork.resources.push_back({'alis', 1, true, "n", 0, {1, 2, 3}});
  std::vector<UInt8> good;
  // The undamaged bytes are the base of every case below, and at the end they must still parse, so
  // the refusals are due to the damage.
  ASSERT_EQ(resource_map::Write(fork, good), noErr);
  struct Damage {
    const char* what;
    size_t at;
    UInt8 value;
  };
  // Each case spoils one byte. Offsets 4 and 8 are the high bytes of the map's position and the
  // data's length. The data starts at 256 and takes 7 bytes, 4 for a length and 3 of content, so
  // the map starts at 263 and its type list offset is at 263 + 24 = 287.
  const Damage damages[] = {
      {"map past the fork", 4, 0x7F},
      {"data length past the fork", 8, 0x7F},
      {"type list past the map", 256 + 7 + 24, 0xFF},  // the map follows 7 bytes of data
  };
  for (const Damage& d : damages) {
    std::vector<UInt8> bad = good;
    bad[d.at] = d.value;
    // Replaces the whole fork, so the damage of one case does not carry over to the next.
    ASSERT_EQ(::setxattr((tmp.path() / "plain").c_str(), "user.lumivex.ResourceFork", bad.data(), bad.size(), 0), 0);
    EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), -1) << d.what;
    EXPECT_EQ(ResError(), mapReadErr) << d.what;
  }
  // Prefixes of 1, 8, 15 and more bytes, all shorter than the full fork, must be refused.
  for (size_t cut = 1; cut < good.size(); cut += 7) {
    resource_map::Fork out;
    EXPECT_NE(resource_map::Parse(good.data(), cut, out), noErr) << cut;
  }
  resource_map::Fork out;
  ASSERT_EQ(resource_map::Parse(good.data(), good.size(), out), noErr);
  ASSERT_EQ(out.resources.size(), 1u);
  EXPECT_EQ(out.resources[0].name, "n");
  EXPECT_EQ(out.resources[0].data, (std::vector<UInt8>{1, 2, 3}));
}

TEST(Aliases, AnAliasFindsItsItemAfterRenamesAndMovesOfItsFolders) {
  TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "a/b");
  std::ofstream(tmp.path() / "a/b/target.txt") << "t";
  FSRef target = RefOf(tmp.path() / "a/b/target.txt");
  AliasHandle alias = nullptr;
  ASSERT_EQ(FSNewAliasMinimal(&target, &alias), noErr);
  EXPECT_EQ(GetAliasSize(alias), GetHandleSize(reinterpret_cast<Handle>(alias)));

  struct Step {
    const char* from;
    const char* to;
    const char* expected;
  };
  // The order matters: each step starts from the names the earlier ones left.
  const Step steps[] = {
      {"a/b/target.txt", "a/b/renamed.txt", "a/b/renamed.txt"},  // the item itself
      {"a/b", "a/c", "a/c/renamed.txt"},                          // its folder
      {"a", "z", "z/c/renamed.txt"},                              // a folder further up
  };
  for (const Step& s : steps) {
    // Renamed behind the library's back, so the alias has to find the item by itself.
    fs::rename(tmp.path() / s.from, tmp.path() / s.to);
    FSRef found;
    Boolean changed = false;
    // Resolving also rewrites the record in the handle. That is why the second call reports no
    // change, and why each step starts from an up-to-date alias.
    ASSERT_EQ(FSResolveAlias(nullptr, alias, &found, &changed), noErr) << s.to;
    EXPECT_TRUE(changed);
    EXPECT_EQ(PathOf(found), (tmp.path() / s.expected).string());
    ASSERT_EQ(FSResolveAlias(nullptr, alias, &found, &changed), noErr);
    EXPECT_FALSE(changed);  // the record was brought up to date
  }
  fs::remove(tmp.path() / "z/c/renamed.txt");
  FSRef found;
  // The flag for a change is optional and may be null.
  EXPECT_EQ(FSResolveAlias(nullptr, alias, &found, nullptr), fnfErr);
  DisposeHandle(reinterpret_cast<Handle>(alias));
}

TEST(Aliases, ARelativeAliasFollowsACopiedTree) {
  TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "tree/docs");
  std::ofstream(tmp.path() / "tree/docs/target.txt") << "t";
  // The relative way starts at this file, so it leads to docs/target.txt beside it.
  std::ofstream(tmp.path() / "tree/alias-file") << "a";
  const FSRef target = RefOf(tmp.path() / "tree/docs/target.txt");
  const FSRef fromFile = RefOf(tmp.path() / "tree/alias-file");
  AliasHandle alias = nullptr;
  ASSERT_EQ(FSNewAlias(&fromFile, &target, &alias), noErr);
  fs::copy(tmp.path() / "tree", tmp.path() / "copy", fs::copy_options::recursive);
  // With the original gone, neither the full path nor the identity of the old item leads anywhere.
  fs::remove_all(tmp.path() / "tree");
  const FSRef copiedFrom = RefOf(tmp.path() / "copy/alias-file");
  FSRef found;
  EXPECT_EQ(FSResolveAlias(nullptr, alias, &found, nullptr), fnfErr);  // new items: only the way from the file leads there
  Boolean changed = false;
  // Starting from the copied file, the same relative way ends at copy/docs/target.txt. The record
  // described the old place, so a change is reported.
  ASSERT_EQ(FSResolveAlias(&copiedFrom, alias, &found, &changed), noErr);
  EXPECT_EQ(PathOf(found), (tmp.path() / "copy/docs/target.txt").string());
  EXPECT_TRUE(changed);

  // The same by file spec.
  FSSpec targetSpec, fromSpec, resolved;
  // `found` is the copied target by now, so the specs describe items that exist.
  ASSERT_EQ(FSGetCatalogInfo(&found, kFSCatInfoNone, nullptr, nullptr, &targetSpec, nullptr), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&copiedFrom, kFSCatInfoNone, nullptr, nullptr, &fromSpec, nullptr), noErr);
  AliasHandle specAlias = nullptr;
  ASSERT_EQ(NewAlias(&fromSpec, &targetSpec, &specAlias), noErr);
  ASSERT_EQ(ResolveAlias(&fromSpec, specAlias, &resolved, &changed), noErr);
  EXPECT_EQ(NameOf(resolved), "target.txt");
  EXPECT_EQ(SInt32(resolved.parID), SInt32(targetSpec.parID));
  DisposeHandle(reinterpret_cast<Handle>(alias));
  DisposeHandle(reinterpret_cast<Handle>(specAlias));
}

TEST(Aliases, StoredRecordsThatLeaveTheirFoldersAreRefused) {
  alias_record::Record record;
  // A step is a name and an id, from the top folder down to the item itself.
  record.steps = {{"tmp", 1}, {"file", 2}};
  std::vector<UInt8> bytes;
  ASSERT_EQ(alias_record::Write(record, bytes), noErr);
  alias_record::Record parsed;
  ASSERT_EQ(alias_record::Parse(bytes.data(), bytes.size(), parsed), noErr);
  EXPECT_EQ(parsed.steps.size(), 2u);
  // The last step's name, then the relative way's length, end the record: write a bad name there.
  for (const char* bad : {"..", "a/b", "."}) {
    alias_record::Record r = record;
    r.steps[1].name = bad;
    std::vector<UInt8> out;
    // Writing refuses these names as well, so the bytes for the parser have to be put together by
    // hand.
    EXPECT_EQ(alias_record::Write(r, out), paramErr) << bad;
    // Written by hand: the same layout with the bad name.
    std::vector<UInt8> hand(bytes.begin(), bytes.end() - 2 - 2 - 4);
    // Lengths are two bytes, high byte first, and these names are short enough for a high byte of
    // 0.
    hand.push_back(0);
    hand.push_back(UInt8(std::strlen(bad)));
    hand.insert(hand.end(), bad, bad + std::strlen(bad));
    hand.push_back(0);
    hand.push_back(0);
    // Bytes 4 and 5 hold the size of the whole record. It must be right here, or the record could
    // be refused for its size and the name would go untested.
    hand[4] = UInt8(hand.size() >> 8);
    hand[5] = UInt8(hand.size());
    EXPECT_EQ(alias_record::Parse(hand.data(), hand.size(), parsed), paramErr) << bad;
  }
  // No shortened record is accepted, from 0 bytes up to one byte less than the whole.
  for (size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_EQ(alias_record::Parse(bytes.data(), cut, parsed), paramErr);
  // Three bytes are too few for a record, so resolving must fail on the handle's size before using
  // what it holds.
  Handle h = NewHandle(3);
  FSRef found;
  EXPECT_EQ(FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(h), &found, nullptr), paramErr);
  DisposeHandle(h);
}

TEST(TextEncodings, AnEncodingRevertsToItsScript) {
  // Ukrainian shows that an encoding need not have a script to itself: it reverts to Cyrillic. ISO
  // Latin 1 is not a Mac encoding and has no script to revert to.
  const struct {
    TextEncoding encoding;
    OSStatus status;
    ScriptCode script;
  } cases[] = {
      {kTextEncodingMacRoman, noErr, smRoman},
      {kTextEncodingMacJapanese, noErr, smJapanese},
      {kTextEncodingMacUkrainian, noErr, smCyrillic},
      {kTextEncodingMacUnicode, noErr, smUnicodeScript},
      {kTextEncodingISOLatin1, kTextUnsupportedEncodingErr, 0},
  };
  for (const auto& c : cases) {
    // Starts at -1 because smRoman is 0: a script left at zero would match without having been
    // written.
    ScriptCode script = -1;
    LangCode language = 0;
    EXPECT_EQ(RevertTextEncodingToScriptInfo(c.encoding, &script, &language, nullptr), c.status) << c.encoding;
    // After a failure the script is not compared, so the 0 in that case is only a filler.
    if (c.status == noErr) {
      EXPECT_EQ(script, c.script) << c.encoding;
    }
  }
}

}  // namespace
