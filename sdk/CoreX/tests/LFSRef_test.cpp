/*
 * Checks how LFSRef splits a path into a reference to an existing item (mFSRef) and a rest not yet
 * resolved (mLatentPath), and how its calls move between these forms. mState is 0 for an empty
 * reference, 1 when mFSRef is the item itself and 3 when it is a folder with a latent path.
 * Normalize and successful creation lead from 3 to 1; MakeRefWithLatentPath and FileDelete lead
 * back. The work is done on real files in temporary folders, and captured reports show which
 * failures are announced and which stay silent. Lasting changes to the process are left to a child
 * process.
 */
#include <Testing/FSRefPaths.h>
#include <Testing/ForkedChild.h>
#include <Testing/ReportCapture.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <CoreX/LFSRef.h>
#include <CoreX/LUnixPath.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Testing::PathOf;
using Testing::RefOf;
using Reports = std::vector<std::string>;

// The temporary stream closes at the end of the statement, so the one byte is in the file before
// the caller goes on. An existing file would be cut to that byte.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// A reference with no path gives a marker instead of an empty string, which makes a failed
// comparison readable.
std::string UnixPath(const LFSRef& ref) {
  std::string path;
  return ref.GetUnixPath(path) ? path : "<none>";
}

// Holds the paths below a folder, not their contents. The set sorts them, so two listings compare
// equal whatever order the directory is read in.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
  return names;
}

TEST(LFSRefPaths, ExistingAndNotYetExistingItems) {
  Testing::TemporaryFolder tmp;
  const std::string t = tmp.path().string();
  fs::create_directories(tmp.path() / "me/dir");
  Touch(tmp.path() / "me/file.txt");

  // folder is the path expected behind mFSRef and latent the part left over. Joined by a slash
  // they give unixPath.
  struct Case {
    std::string path;
    SInt32 state;
    std::string folder, latent, unixPath;
  };
  // In the first row me exists and new does not, so the split falls after me and
  // "new/sub/file.txt" stays latent. An existing last item is still kept as a name, unless a
  // trailing slash marks it as a folder.
  const Case cases[] = {
      {t + "/me/new/sub/file.txt", 3, t + "/me", "new/sub/file.txt", t + "/me/new/sub/file.txt"},
      {t + "/me/file.txt", 3, t + "/me", "file.txt", t + "/me/file.txt"},  // an existing file: folder + name
      {t + "/me/dir", 3, t + "/me", "dir", t + "/me/dir"},
      {t + "/me/dir/", 1, t + "/me/dir", "", t + "/me/dir"},  // a folder written with its slash
      {"/", 1, "/", "", "/"},
  };
  for (const auto& c : cases) {
    // One capture for each row: even a path with missing folders must be taken without a report.
    Testing::ReportCapture observed;
    LFSRef ref(c.path.c_str());
    EXPECT_EQ(ref.mState, c.state) << c.path;
    EXPECT_EQ(PathOf(ref.mFSRef), c.folder) << c.path;
    EXPECT_EQ(ref.mLatentPath, c.latent) << c.path;
    EXPECT_EQ(UnixPath(ref), c.unixPath) << c.path;
    EXPECT_EQ(observed.Conditions(), Reports{}) << c.path;
  }

  // A bare name lies in the working folder.
  const fs::path cwd = fs::current_path();
  // The working folder belongs to the whole process, so it is put back right after the
  // constructor. The path checked afterwards shows that the reference fixed its folder when it was
  // made.
  fs::current_path(tmp.path() / "me");
  LFSRef bare("file.txt");
  fs::current_path(cwd);
  EXPECT_EQ(bare.mState, 3);
  EXPECT_EQ(UnixPath(bare), t + "/me/file.txt");

  // Nothing of the path exists.
  Testing::ReportCapture observed;
  // Even the first folder of this relative path is missing, so there is nothing to anchor a latent
  // path to. The result is an empty reference, not a partial one.
  LFSRef none("no-such-folder-anywhere/x");
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(observed.Conditions(), (Reports{"bool_FSRef_MakeLatentFromPath(in_unix_path,mFSRef,mLatentPath)"}));
}

TEST(LFSRefPaths, NormalizeTurnsAnExistingLatentItemIntoItself) {
  Testing::TemporaryFolder tmp;
  Touch(tmp.path() / "file.txt");
  const std::string file = (tmp.path() / "file.txt").string();

  Testing::ReportCapture observed;
  LFSRef ref(file.c_str());
  EXPECT_TRUE(ref.IsFile());
  EXPECT_TRUE(ref.FileExists());
  EXPECT_EQ(ref.mState, 3);  // queries work on a normalized copy
  // Unlike the queries above, this changes the object itself: state 3 becomes 1, and mFSRef now
  // refers to the file instead of its folder.
  ASSERT_TRUE(ref.Normalize());
  EXPECT_EQ(ref.mState, 1);
  EXPECT_EQ(PathOf(ref.mFSRef), file);
  EXPECT_EQ(UnixPath(ref), file);
  std::string name;
  ASSERT_TRUE(ref.GetJustName(name));
  EXPECT_EQ(name, "file.txt");
  EXPECT_TRUE(ref.HasExtension(".TXT"));

  // The latent form of an existing item is its folder and name again.
  ASSERT_TRUE(ref.MakeRefWithLatentPath());
  EXPECT_EQ(ref.mState, 3);
  EXPECT_EQ(ref.mLatentPath, "file.txt");

  LFSRef missing((tmp.path() / "gone.txt").c_str());
  EXPECT_FALSE(missing.IsFile());
  EXPECT_FALSE(missing.FileExists());
  EXPECT_FALSE(missing.IsFolder());
  // Normalizing needs an existing item. On failure the reference keeps state 3, so it can still be
  // used to create the file.
  EXPECT_FALSE(missing.Normalize());
  EXPECT_EQ(missing.mState, 3);
  // Covers the whole test: asking about a missing item is an ordinary question and is not
  // reported.
  EXPECT_EQ(observed.Conditions(), Reports{});
}

TEST(LFSRefChanges, LatentFolderIsCreatedOnceAndThenFound) {
  Testing::TemporaryFolder tmp;
  const FSRef root = RefOf(tmp.path());
  Touch(tmp.path() / "taken");

  Testing::ReportCapture observed;
  LFSRef sub(&root, "sub");
  EXPECT_FALSE(sub.IsFolder());
  // Creation turns the latent name into the item, so the object goes to state 1 and can be used at
  // once.
  ASSERT_TRUE(sub.CreateFolder());
  EXPECT_TRUE(sub.IsState(LFSRef::State_Exists));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "sub"));
  FSRef normalized;
  ASSERT_TRUE(sub.GetNormalizedRef(normalized));
  EXPECT_EQ(PathOf(normalized), (tmp.path() / "sub").string());
  EXPECT_EQ(observed.Conditions(), Reports{});

  // A second reference made from the same folder and name finds the folder by itself, without the
  // object that created it.
  LFSRef again(&root, "sub");
  EXPECT_TRUE(again.IsFolder());
  ASSERT_TRUE(again.GetNormalizedRef(normalized));
  EXPECT_EQ(PathOf(normalized), (tmp.path() / "sub").string());

  LFSRef file(&root, "taken");
  EXPECT_FALSE(file.IsFolder());
  // The name is taken by a file, so creation fails and the reference stays latent.
  EXPECT_FALSE(file.CreateFolder());
  EXPECT_EQ(file.mState, 3);  // unchanged
  EXPECT_FALSE(sub.CreateFolder());  // already exists itself: nothing latent to create
  // The first report belongs to the taken name, the second to sub, which no longer has a latent
  // path.
  EXPECT_EQ(observed.Conditions(), (Reports{"err", "HasState(State_HasLatentPath)"}));
  // -48 is the File Manager's duplicate file name error. The report must carry the code and not
  // just the failed condition.
  EXPECT_NE(observed.messages()[0].text.find("OSErr:-48"), std::string::npos) << observed.messages()[0].text;
}

TEST(LFSRefChanges, CreateRenameAndDeleteThroughALatentPath) {
  Testing::TemporaryFolder tmp;
  const FSRef root = RefOf(tmp.path());
  Testing::ReportCapture observed;

  // A single object goes through create, rename, delete and create again, which works because each
  // call leaves it naming the right place.
  LFSRef ref(&root, std::string("a.txt"));
  ASSERT_TRUE(ref.CreateFile('TEXT', 'ttxt'));
  EXPECT_TRUE(ref.IsState(LFSRef::State_Exists));
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "a.txt"));
  OSType type = 0, creator = 0;
  ASSERT_TRUE(ref.GetFileTypeCreator(type, creator));
  EXPECT_EQ(type, OSType('TEXT'));
  EXPECT_EQ(creator, OSType('ttxt'));

  ASSERT_TRUE(ref.RenameFile("b.txt"));
  EXPECT_FALSE(fs::exists(tmp.path() / "a.txt"));
  // The rename replaced the reference inside the object, so the new path comes from the object
  // itself.
  EXPECT_EQ(UnixPath(ref), (tmp.path() / "b.txt").string());

  ASSERT_TRUE(ref.FileDelete());
  EXPECT_FALSE(fs::exists(tmp.path() / "b.txt"));
  // Deletion leads back to folder plus name. That is what lets the CreateFile below make b.txt
  // again from the same object.
  EXPECT_EQ(ref.mState, 3);  // still names the place
  EXPECT_EQ(ref.mLatentPath, "b.txt");
  ASSERT_TRUE(ref.CreateFile());
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "b.txt"));
  EXPECT_EQ(observed.Conditions(), Reports{});

  EXPECT_FALSE(ref.CreateFile('TEXT', 'ttxt'));  // there already
  LFSRef other(&root, std::string("c.txt"));
  ASSERT_TRUE(other.CreateFile());
  EXPECT_FALSE(ref.RenameFile("c.txt"));  // never over another file
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "b.txt"));
  // Three reports for two failures: the refused creation gives one, and the refused rename gives
  // one from the inner call and one from its caller.
  EXPECT_EQ(observed.Conditions(),
            (Reports{"!FileExists()", "err==noErr", "bool_FSRef_RenameUnicode(mFSRef, unicode_name, &newFileRef)"}));

  ASSERT_TRUE(ref.DeleteFile());
  // DeleteFile treats a missing file as a plain "no", so the number of reports stays at 3.
  EXPECT_FALSE(ref.DeleteFile());  // nothing left: false, no report
  EXPECT_EQ(observed.Conditions().size(), 3u);
}

TEST(LFSRefChanges, FileDeleteReportsAFailedDelete) {
  Testing::TemporaryFolder tmp;
  fs::create_directory(tmp.path() / "locked");
  Touch(tmp.path() / "locked/kept");
  // Group and others may pass through the outer folder. Without this the child, under another user
  // ID, could not reach the file at all and would fail for the wrong reason.
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // Deleting a file needs write permission on its folder, and this leaves nobody with it.
  fs::permissions(tmp.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                                             fs::perms::others_exec);
  const std::string kept = (tmp.path() / "locked/kept").string();

  // A process that may not change the folder (not its owner, or not root).
  const auto child = Testing::RunInChild([&] {
    // Root is not held back by permission bits, so the child gives up root first. That cannot be
    // undone, which is why it happens outside the test process.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
    LFSRef ref(kept.c_str());
    // The exit code carries the outcome: 0 for a refused delete with the place still named, 1 for
    // a deleted file, 2 for a refused delete with another state, 3 when root could not be given
    // up. _exit leaves without running the parent's cleanup, such as removing the temporary
    // folder.
    const bool deleted = ref.FileDelete();
    ::_exit(deleted ? 1 : ref.mState == 3 && ref.mLatentPath == "kept" ? 0 : 2);
  });
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_TRUE(fs::exists(kept));
  // Gives the write permission back so that the temporary folder can be removed.
  fs::permissions(tmp.path() / "locked", fs::perms::owner_all);
}

TEST(LFSRefChanges, PathLikeNamesReachNothingOutsideTheirFolder) {
  Testing::TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "parent/sub");
  Touch(tmp.path() / "outside");
  Touch(tmp.path() / "parent/sub/inner");
  const FSRef parent = RefOf(tmp.path() / "parent");
  LFSRef existing(&parent, std::string("file"));
  ASSERT_TRUE(existing.CreateFile());
  // Taken after the one intended file was created, so later differences come from the names tried
  // below.
  const auto before = Listing(tmp.path());

  // Each name contains a slash or is a dot entry. Some lead to existing items and some to new
  // ones, so reading, deleting and creating are all put to the test.
  const char* names[] = {"../outside", "sub/inner", "..", ".", "../new", "sub/new"};
  for (const char* name : names) {
    LFSRef ref(&parent, name);
    EXPECT_FALSE(ref.IsFile()) << name;  // "../outside" exists, but not as a name in the folder
    EXPECT_FALSE(ref.IsFolder()) << name;
    EXPECT_FALSE(ref.Delete()) << name;
    EXPECT_FALSE(ref.DeleteFile()) << name;
    EXPECT_FALSE(ref.CreateFile()) << name;
    EXPECT_FALSE(ref.CreateFolder()) << name;
    EXPECT_EQ(ref.fopen("w"), nullptr) << name;
    // Copies take the attempts, so that existing still names its file in the next round.
    LFSRef renamed(existing);
    EXPECT_FALSE(renamed.RenameFile(name)) << name;
    LFSRef replaced(existing);
    // Setting such a name is accepted because it changes the object alone. The refusal comes when
    // the name is used on disk.
    ASSERT_TRUE(replaced.ReplaceJustName(name)) << name;
    EXPECT_FALSE(replaced.CreateFile()) << name;
    EXPECT_EQ(replaced.fopen("w"), nullptr) << name;
  }
  // Neither an added nor a missing path is allowed, inside the parent folder or beside it.
  EXPECT_EQ(Listing(tmp.path()), before);
}

TEST(LFSRefConstruction, FailedConversionsNeverLeaveTheFolderNamed) {
  Testing::TemporaryFolder tmp;
  fs::create_directory(tmp.path() / "parent");
  const FSRef parent = RefOf(tmp.path() / "parent");

  Testing::ReportCapture observed;
  LHFSUnicodeName broken("abc");
  broken.length = 255;  // not terminated: cannot be read as text
  // Begins as a valid reference, so the check below shows that a failed Construct clears the old
  // value too.
  LFSRef ref(&parent, "previous");
  EXPECT_FALSE(ref.Construct(&parent, broken));
  EXPECT_TRUE(ref.IsEmpty());
  // If the failure had kept the parent folder with an empty latent path, the reference would name
  // that folder and this call would delete it.
  EXPECT_FALSE(ref.Delete());
  EXPECT_FALSE(ref.DeleteFolder());
  EXPECT_TRUE(fs::is_directory(tmp.path() / "parent"));
  broken.length = 3;
  // Both reports come from the failed conversion. The two delete calls on the empty reference add
  // none.
  EXPECT_EQ(observed.Conditions(), (Reports{"IsNullTerminated()", "fOk = unicode_subpath.GetUnixPath(mLatentPath)"}));

  // The same for a record whose name cannot be read.
  LFSRef_data_t data;
  // A good record is made first and then one length is damaged, so the unreadable name is the sole
  // reason for the failure.
  ASSERT_TRUE(LFSRef(&parent, "name").GetData(data));
  data.latent_path.length = 255;
  EXPECT_FALSE(ref.Construct(data));
  EXPECT_TRUE(ref.IsEmpty());
}

TEST(LFSRefConstruction, RecordRoundTripsAndComparison) {
  Testing::TemporaryFolder tmp;
  // The accented letters make the name pass through the conversion between UTF-8 and Unicode in
  // both directions.
  Touch(tmp.path() / "\u00e9t\u00e9.mov");
  const FSRef root = RefOf(tmp.path());

  // Covers an existing latent item, a missing one and a folder by itself. State, latent path and
  // the reference's bytes must all come back unchanged.
  for (const LFSRef& original : {LFSRef(&root, "\u00e9t\u00e9.mov"), LFSRef(&root, "missing"), LFSRef(&root)}) {
    LFSRef_data_t data;
    data = original;
    LFSRef back(data);
    EXPECT_EQ(back.mState, original.mState);
    EXPECT_EQ(back.mLatentPath, original.mLatentPath);
    EXPECT_EQ(std::memcmp(&back.mFSRef, &original.mFSRef, sizeof(FSRef)), 0);
  }
  LFSRef_data_t empty;
  empty.Empty();
  EXPECT_TRUE(empty.IsEmpty());
  // An empty record holds no reference to restore, so Construct returns false.
  EXPECT_FALSE(LFSRef().Construct(empty));

  // A latent and a normalized reference to one file are the same reference.
  const LFSRef latent(&root, "\u00e9t\u00e9.mov");
  LFSRef normalized(latent);
  ASSERT_TRUE(normalized.Normalize());
  EXPECT_TRUE(latent == normalized);
  EXPECT_FALSE(latent == LFSRef(&root));

  Testing::ReportCapture observed;
  const LFSRef missing(&root, "missing");
  // Comparison normalizes both sides, and a missing item cannot be normalized. So a reference to a
  // missing file is not equal even to itself, and a search using == would not find it.
  EXPECT_FALSE(missing == missing);
  EXPECT_EQ(observed.Conditions(), (Reports{"lhs_normal.Normalize() && rhs_normal.Normalize()"}));
}

TEST(LFSRefCatalog, TypeCreatorAndDates) {
  Testing::TemporaryFolder tmp;
  const FSRef root = RefOf(tmp.path());
  LFSRef ref(&root, "clip.mov");
  ASSERT_TRUE(ref.CreateFile('MooV', 'TVOD'));
  // Creation left the object in state 1. This takes it back to folder plus name before the calls
  // below.
  ASSERT_TRUE(ref.MakeRefWithLatentPath());  // the queries work from the latent form too

  // Keep the Finder flags and location when the codes change.
  FSCatalogInfo info{};
  // Same codes as the file has now, plus a flag and a location for the later check. The location
  // gives the vertical value first, so {5, 6} means h is 6.
  const FileInfo flagged{'MooV', 'TVOD', 0x4000, {5, 6}, 0};
  std::memcpy(info.finderInfo, &flagged, sizeof flagged);
  FSRef item;
  ASSERT_TRUE(ref.GetNormalizedRef(item));
  // Written with the File Manager directly, since SetFileTypeCreator has no argument for flags or
  // location.
  ASSERT_EQ(FSSetCatalogInfo(&item, kFSCatInfoFinderInfo, &info), noErr);

  const fs::path file = tmp.path() / "clip.mov";
  struct statx before, after;
  ASSERT_EQ(::statx(AT_FDCWD, file.c_str(), 0, STATX_CTIME | STATX_MTIME, &before), 0);
  // Any write to the file's metadata would move its change time, so an equal change time, down to
  // the nanosecond, shows that the call wrote nothing.
  ASSERT_TRUE(ref.SetFileTypeCreator('MooV', 'TVOD'));  // the same codes: nothing written
  ASSERT_EQ(::statx(AT_FDCWD, file.c_str(), 0, STATX_CTIME | STATX_MTIME, &after), 0);
  EXPECT_EQ(before.stx_ctime.tv_sec, after.stx_ctime.tv_sec);
  EXPECT_EQ(before.stx_ctime.tv_nsec, after.stx_ctime.tv_nsec);

  ASSERT_TRUE(ref.SetFileTypeCreator('MPG4', 'mp4v'));
  OSType type, creator;
  ASSERT_TRUE(ref.GetFileTypeCreator(type, creator));
  EXPECT_EQ(type, OSType('MPG4'));
  EXPECT_EQ(creator, OSType('mp4v'));
  FSCatalogInfo back{};
  ASSERT_EQ(FSGetCatalogInfo(&item, kFSCatInfoFinderInfo, &back, nullptr, nullptr, nullptr), noErr);
  FileInfo kept;
  std::memcpy(&kept, back.finderInfo, sizeof kept);
  // The codes share one record with flags and location. Setting them has to read the record first
  // and write it back whole, or these values would be lost.
  EXPECT_EQ(kept.finderFlags, 0x4000);
  EXPECT_EQ(kept.location.h, 6);

  UTCDateTime created{}, modified{};
  ASSERT_TRUE(ref.GetDateTimeCreated(created));
  ASSERT_TRUE(ref.GetDateTimeModified(modified));
  // The high and low parts join into one count of seconds since 1904, while statx counts from
  // 1970. The 24107 days between them, at 86400 seconds each, give 2082844800.
  EXPECT_EQ(UInt64(modified.highSeconds) << 32 | modified.lowSeconds, UInt64(after.stx_mtime.tv_sec) + 2082844800u);
  // Creation and last modification are separate moments, so they need only lie within 5 seconds of
  // each other.
  EXPECT_NEAR(double(UInt64(created.highSeconds) << 32 | created.lowSeconds),
              double(UInt64(after.stx_mtime.tv_sec) + 2082844800u), 5.0);

  Testing::ReportCapture observed;
  // An empty name adds nothing to the folder, so the reference names the folder itself, and calls
  // meant for files refuse it.
  LFSRef folder(&root, std::string());
  EXPECT_FALSE(folder.GetFileTypeCreator(type, creator));
  EXPECT_FALSE(folder.SetFileTypeCreator(type, creator));
  EXPECT_EQ(observed.Conditions(), (Reports{"FileExists()", "FileExists()"}));
}

TEST(LFSRefNames, EditsOfTheLatentName) {
  Testing::TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "dir");
  fs::create_directories(tmp.path() / "other");
  Touch(tmp.path() / "a.jpg");
  const FSRef root = RefOf(tmp.path());
  const std::string t = tmp.path().string();

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*edit)(LFSRef&);
    std::string latent;
  };
  // ReplaceExtension supplies the dot itself, while AddExtension appends its text as given.
  // ReplaceJustName replaces the whole latent path: "new/sub/file.txt" becomes "one.txt" directly
  // below the root.
  const Case cases[] = {
      {"a", [](LFSRef& r) { return r.AddExtension("txt"); }, "atxt"},  // verbatim, no dot added
      {"a", [](LFSRef& r) { return r.AddExtension(".txt"); }, "a.txt"},
      {"a.jpg", [](LFSRef& r) { return r.ReplaceExtension("txt"); }, "a.txt"},  // an existing file too
      {"a", [](LFSRef& r) { return r.ReplaceExtension("txt"); }, "a.txt"},
      {"new/sub/file.txt", [](LFSRef& r) { return r.ReplaceJustName("one.txt"); }, "one.txt"},
  };
  for (const auto& c : cases) {
    LFSRef ref(&root, c.name);
    ASSERT_TRUE(c.edit(ref)) << c.name;
    // The edits stay in the object: the state remains 3, and a.jpg on disk is not renamed.
    EXPECT_EQ(ref.mState, 3) << c.name;
    EXPECT_EQ(ref.mLatentPath, c.latent) << c.name;
    EXPECT_EQ(UnixPath(ref), t + "/" + c.latent) << c.name;
  }

  LFSRef moved(&root, "clip.mov");
  // The trailing slash makes the argument the folder itself. Without it, other would be a name
  // inside the temporary folder.
  ASSERT_TRUE(moved.ReplaceFolder(LFSRef((tmp.path() / "other/").c_str())));
  EXPECT_EQ(UnixPath(moved), t + "/other/clip.mov");
  LFSRef parent;
  ASSERT_TRUE(moved.GetParentFolder(parent));
  EXPECT_TRUE(parent.IsState(LFSRef::State_Exists));
  EXPECT_EQ(UnixPath(parent), t + "/other");

  Testing::ReportCapture observed;
  LFSRef folder(&root, "dir");
  // dir exists as a folder, so both extension edits are refused.
  EXPECT_FALSE(folder.ReplaceExtension("txt"));
  EXPECT_FALSE(folder.AddExtension(".txt"));
  EXPECT_FALSE(LFSRef(&root, "x").ReplaceJustName(""));
  LFSRef name(&root);
  // These are Pascal strings whose first byte is the length: 3 for "new", 5 for "a.mov". The
  // second literal is split because "\x05a" would be read as one hexadecimal escape.
  ASSERT_TRUE(name.AddJustName(reinterpret_cast<const unsigned char*>("\x03new"),
                               reinterpret_cast<const unsigned char*>("\x05" "a.mov")));
  EXPECT_EQ(name.mLatentPath, "new/a.mov");
  // The call needs an empty latent path, and the one before has just filled it.
  EXPECT_FALSE(name.AddJustName(reinterpret_cast<const unsigned char*>("\x01x")));
  EXPECT_EQ(observed.Conditions(), (Reports{"!IsFolder()", "!IsFolder()",
                                           "(in_justname!=0) && (std::strlen(in_justname)>0)",
                                           "mLatentPath.length()==0"}));
}

TEST(LFSRefPaths, TheWorkingFolderBothWays) {
  Testing::TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "here");
  fs::create_directories(tmp.path() / "there");
  Touch(tmp.path() / "file");
  const std::string t = tmp.path().string();
  // In a process of its own: the working folder and the loaded System framework are the process's.
  const auto child = Testing::RunInChild([&] {
    ::setenv("LUMIVEX_SYSTEM_LIBRARY", LUMIVEX_BUILT_SYSTEM_LIBRARY, 1);
    fs::current_path(t + "/here");
    LFSRef cwd;
    const bool made = cwd.Construct_cwd();
    std::printf("cwd=%d %s\n", made, UnixPath(cwd).c_str());
    // The slash gives a reference to the folder itself. The path printed next comes from the
    // process, not from the reference.
    const bool moved = LFSRef((t + "/there/").c_str()).chdir();
    std::printf("chdir=%d %s\n", moved, fs::current_path().c_str());
    // A file cannot become the working folder. The call returns false and the process stays in
    // there.
    const bool toFile = LFSRef((t + "/file").c_str()).chdir();
    std::printf("file=%d %s\n", toFile, fs::current_path().c_str());
  });
  // The child's printed lines are the result, so a child that stops early shows up as missing
  // output.
  EXPECT_EQ(child.out, "cwd=1 " + t + "/here\nchdir=1 " + t + "/there\nfile=0 " + t + "/there\n") << child.err;
}

TEST(LFSRefDump, ShowsStateLatentPathAndItem) {
  char buffer[4096];
  LFSRef().CoreDebugGetContents("title", buffer, false);
  // The empty reference is dumped in full, which fixes the exact layout, line breaks included.
  EXPECT_STREQ(buffer, "title\n LFSRef contents = { mState:State_Invalid '0'\nmLatentPath:\nmFSRef:(empty)\nmFSRef: \n}\n");

  Testing::TemporaryFolder tmp;
  const FSRef root = RefOf(tmp.path());
  // Without a title the text begins with the line break that would have followed it.
  LFSRef(&root, "x").CoreDebugGetContents(nullptr, buffer, true);
  const std::string text = buffer;
  // Searching backwards from position 0 can match at the start alone, so this tests the beginning
  // of the text and leaves the bytes after it open.
  EXPECT_EQ(text.rfind("\n LFSRef contents = { mState:State_ExistsWithLatentPath '3'\nmLatentPath:x\nmFSRef:" +
                           tmp.path().string() + "\nmFSRef:",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("66 52 53 46 "), std::string::npos) << text;  // the reference's bytes in hexadecimal
}

}  // namespace
