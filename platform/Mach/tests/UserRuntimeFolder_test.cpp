// The one check of the names that hold a user's own things, and the private folder every process of the
// user turns to when what stands at a runtime folder's name is not a private folder of its own.
#include <Mach/UserRuntimeFolder.h>

#include <Testing/ForkedChild.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using MachRuntime::NameState;

// The expected texts "belongs to user 65534" below spell this number out, so they must change
// together with it.
constexpr uid_t kNobody = 65534;

// mkdir cuts its mode by the umask, so the exact bits are set by chmod: 0777 asked of mkdir under
// umask 022 would give 0755. A failed ASSERT returns from this helper only; the calling test goes
// on.
void MakeFolder(const fs::path& path, mode_t mode) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// O_EXCL makes a name that is already taken a failure instead of reusing what stands there, and
// fchmod sets the mode free of the umask.
void MakeFile(const fs::path& path, mode_t mode) {
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(fchmod(fd, mode), 0);
  close(fd);
}

// Another user's: only root can give a thing away.
void GiveAway(const fs::path& path) { ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path; }

// Each row plants one thing at a fresh path and gives the kind and the forbidden mode bits to ask
// for, with the state and the reason CheckName must answer. Names that are ours or missing have an
// empty reason.
TEST(NameCheck, OnlyThisUsersOwnThingOfTheKindAskedForThatOthersCannotReachIsOurs) {
  using MachRuntime::kNoAccessByOthers;
  using MachRuntime::kNoWritingByOthers;
  Testing::TemporaryFolder scratch("lumivex-names");
  // The link case points here. The target would pass the check itself, so a refusal can only come
  // from the link not being followed.
  const fs::path privateFolder = scratch.path() / "target";
  MakeFolder(privateFolder, 0700);
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
    mode_t type, forbidden;
    NameState state;
    const char* why;
    bool asRoot;  // gives the thing to another user
  } cases[] = {
      {"ours and private", [](const fs::path& p) { MakeFolder(p, 0700); }, S_IFDIR, kNoAccessByOthers, NameState::kOurs,
       "", false},
      {"ours but 0777", [](const fs::path& p) { MakeFolder(p, 0777); }, S_IFDIR, kNoAccessByOthers, NameState::kUnsafe,
       "can be written by other users (mode 0777)", false},
      {"ours but readable by others", [](const fs::path& p) { MakeFolder(p, 0755); }, S_IFDIR, kNoAccessByOthers,
       NameState::kUnsafe, "can be read by other users (mode 0755)", false},
      {"ours, readable by others, where only writing counts", [](const fs::path& p) { MakeFile(p, 0644); }, S_IFREG,
       kNoWritingByOthers, NameState::kOurs, "", false},
      {"another user's",
       [](const fs::path& p) {
         MakeFolder(p, 0700);
         GiveAway(p);
       },
       S_IFDIR, kNoAccessByOthers, NameState::kUnsafe, "belongs to user 65534", true},
      {"a symbolic link to a private folder of ours",
       [&](const fs::path& p) { fs::create_directory_symlink(privateFolder, p); }, S_IFDIR, kNoAccessByOthers,
       NameState::kUnsafe, "is a symbolic link", false},
      {"a file where a folder belongs", [](const fs::path& p) { MakeFile(p, 0600); }, S_IFDIR, kNoAccessByOthers,
       NameState::kUnsafe, "is not a folder", false},
      {"a folder where a file belongs", [](const fs::path& p) { MakeFolder(p, 0700); }, S_IFREG, kNoWritingByOthers,
       NameState::kUnsafe, "is not a plain file", false},
      {"missing", [](const fs::path&) {}, S_IFDIR, kNoAccessByOthers, NameState::kMissing, "", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    if (c.asRoot && geteuid() != 0) {
      std::printf("skipped (needs root to give a folder to another user): %s\n", c.name);
      continue;
    }
    // The number advances only for cases that run, so a skipped one leaves no gap. The first
    // case's folder is always "0", which the last check of this test relies on.
    const fs::path path = scratch.path() / std::to_string(n++);
    c.plant(path);
    const MachRuntime::NameCheck byPath = MachRuntime::CheckName(AT_FDCWD, path.c_str(), c.type, c.forbidden);
    EXPECT_EQ(byPath.state, c.state) << c.name;
    EXPECT_EQ(byPath.why, c.why) << c.name;
    // Inside an opened folder, as the runtime folders are checked.
    const int dir = open(scratch.path().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    // The same name is now resolved relative to a directory descriptor, and the answer must not
    // depend on which way it was reached.
    EXPECT_EQ(MachRuntime::CheckName(dir, path.filename().c_str(), c.type, c.forbidden).state, c.state) << c.name;
    close(dir);
  }
  // Below something that is no folder nothing can stand.
  EXPECT_EQ(MachRuntime::CheckName(AT_FDCWD, (scratch.path() / "0/../nothing/x").c_str(), S_IFREG,
                                   kNoWritingByOthers)
                .state,
            NameState::kMissing);
}

// A runtime folder others may write in, as /dev/shm is, named by XDG_RUNTIME_DIR; the folders are opened
// by fresh processes, each answering the path it got and what it said.
class StandIn : public testing::Test {
protected:
  // What one child process left behind: path is its standard output, report its standard error.
  struct Opened {
    std::string path, report;
    int exitCode;
  };

  void SetUp() override { MakeFolder(mRun, 01777); }

  // Runs OpenUserFolder `times` times within one child, so that a message repeated at later uses
  // would show up in the report. The path is printed for the first use only, which keeps the
  // output a single path. A refused folder ends the child with exit code 1.
  Opened Open(int times = 1) const {
    const Testing::ChildOutput child = Testing::RunInChild([&] {
      for (int i = 0; i < times; ++i) {
        std::string path;
        const int dir = MachRuntime::OpenUserFolder("LUMIVEX_TEST_FOLDER", "lumivex-test", "Test", "no test", path);
        if (dir < 0) _exit(1);
        close(dir);
        if (i == 0) std::printf("%s", path.c_str());
      }
    });
    return {child.out, child.err, child.exitCode};
  }

  fs::path Standard() const { return mRun / "lumivex-test"; }
  // Lists by name alone, whatever the entry's kind, owner or mode. The trailing dot in the prefix
  // keeps the standard folder itself out of the list.
  std::vector<std::string> StandIns() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mRun))
      if (entry.path().filename().string().rfind("lumivex-test.", 0) == 0) names.push_back(entry.path().string());
    return names;
  }
  // lstat looks at the name itself, so a link to a private folder fails here. The mask 07777 takes
  // in the set-id and sticky bits too, so nothing beyond 0700 may be set.
  static void ExpectPrivateFolderOfOurs(const std::string& path) {
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << path;
    EXPECT_EQ(info.st_mode & 07777, 0700u) << path;
    EXPECT_EQ(info.st_uid, geteuid()) << path;
  }

  // The order of these members matters: mRun is built from mScratch, and mRuntime takes its value
  // from mRun. The folder at mRun itself is made later, in SetUp.
  Testing::TemporaryFolder mScratch{"lumivex-standin"};
  fs::path mRun = mScratch.path() / "run";
  Testing::ScopedEnvironment mRuntime{"XDG_RUNTIME_DIR", mRun.c_str()};
  Testing::ScopedEnvironment mNamed{"LUMIVEX_TEST_FOLDER", nullptr};
};

// Two separate processes must get the same path and report nothing. The second finds the folder
// the first one made and accepts it.
TEST_F(StandIn, AFreeNameGivesAPrivateFolderOfOursAtIt) {
  const Opened first = Open(), second = Open();
  EXPECT_EQ(first.path, Standard().string());
  EXPECT_EQ(second.path, first.path);
  EXPECT_EQ(first.report + second.report, "");
  ExpectPrivateFolderOfOurs(first.path);
  EXPECT_TRUE(StandIns().empty());
}

TEST_F(StandIn, EveryProcessTurnsToOnePrivateFolderBesideANameThatIsNotOurs) {
  const fs::path target = mScratch.path() / "target";
  MakeFolder(target, 0700);
  const struct {
    const char* name;
    std::function<void()> plant;
    const char* why;
    bool asRoot;
  } cases[] = {
      {"ours but 0777", [&] { MakeFolder(Standard(), 0777); }, "can be written by other users (mode 0777)", false},
      {"a link to a private folder of ours", [&] { fs::create_directory_symlink(target, Standard()); },
       "is a symbolic link", false},
      {"a file", [&] { MakeFile(Standard(), 0600); }, "is not a folder", false},
      {"another user's",
       [&] {
         // This folder is both writable by others and another user's. The expected reason names
         // the owner, so ownership has to be judged before the mode.
         MakeFolder(Standard(), 0777);
         GiveAway(Standard());
       },
       "belongs to user 65534", true},
  };
  for (const auto& c : cases) {
    if (c.asRoot && geteuid() != 0) {
      std::printf("skipped (needs root to give a folder to another user): %s\n", c.name);
      continue;
    }
    c.plant();
    const Opened first = Open(3);  // a process asks at every use; it says so once
    ASSERT_EQ(first.exitCode, 0) << c.name << ": " << first.report;
    ASSERT_EQ(StandIns().size(), 1u) << c.name;
    EXPECT_EQ(first.path, StandIns()[0]) << c.name;
    // The whole report is compared, so a second message from the three uses would fail here as
    // well.
    EXPECT_EQ(first.report, "Test: " + Standard().string() + " " + c.why + "; using " + first.path + " instead\n")
        << c.name;
    ExpectPrivateFolderOfOurs(first.path);
    EXPECT_EQ(Open().path, first.path) << c.name << ": another process finds the same folder";
    EXPECT_TRUE(fs::exists(fs::symlink_status(Standard()))) << c.name << ": what stood there stays";
    EXPECT_TRUE(fs::is_empty(target)) << c.name << ": nothing went through the link";
    fs::remove_all(Standard());
    fs::remove(first.path);
  }
}

// By name, AAAAAA is open to others, BBBBBB is a link, CCCCCC is a file and DDDDDD, planted only
// as root, is another user's. EEEEEE is the first that qualifies, and FFFFFF, just as good, must
// lose to it.
TEST_F(StandIn, OnlyPrivateFoldersOfOursStandInAndTheFirstByNameIsTaken) {
  MakeFolder(Standard(), 0777);
  const fs::path target = mScratch.path() / "target";
  MakeFolder(target, 0700);
  MakeFolder(mRun / "lumivex-test.AAAAAA", 0777);
  fs::create_directory_symlink(target, mRun / "lumivex-test.BBBBBB");
  MakeFile(mRun / "lumivex-test.CCCCCC", 0600);
  MakeFolder(mRun / "lumivex-test.EEEEEE", 0700);
  MakeFolder(mRun / "lumivex-test.FFFFFF", 0700);
  MakeFolder(mRun / "lumivex-test.other", 0700);  // not a stand-in's name
  if (geteuid() == 0) {
    MakeFolder(mRun / "lumivex-test.DDDDDD", 0700);
    GiveAway(mRun / "lumivex-test.DDDDDD");
  }
  EXPECT_EQ(Open().path, (mRun / "lumivex-test.EEEEEE").string());
  EXPECT_EQ(StandIns().size(), geteuid() == 0 ? 7u : 6u) << "none was made";
}

TEST_F(StandIn, ProcessesThatNeedAStandInAtOnceAgreeOnOne) {
  MakeFolder(Standard(), 0777);
  constexpr int kProcesses = 8;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<std::pair<pid_t, int>> children;
  for (int i = 0; i < kProcesses; ++i) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      // The child must drop its own copy of the writing end, or its read below would never see the
      // end of the pipe.
      close(go[1]);
      close(out[0]);
      char byte;
      // Nothing is ever written to this pipe, so read blocks until the last writing end is closed
      // and then returns 0.
      if (read(go[0], &byte, 1) != 0) _exit(2);  // all start when the pipe closes
      std::string path;
      const int dir = MachRuntime::OpenUserFolder(nullptr, "lumivex-test", "Test", "no test", path);
      if (dir < 0 || write(out[1], path.data(), path.size()) != ssize_t(path.size())) _exit(1);
      _exit(0);
    }
    // With the parent's copy closed, the child holds the only writing end, so the loop that
    // collects the path ends when the child exits. Later children do not inherit it either.
    close(out[1]);
    children.emplace_back(pid, out[0]);
  }
  close(go[0]);
  // This closes the last writing end and starts the children. It comes after the fork loop so that
  // all of them exist by then.
  close(go[1]);
  std::set<std::string> paths;
  for (const auto& [pid, out] : children) {
    std::string path;
    char buffer[512];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) path.append(buffer, size_t(n));
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    paths.insert(path);
  }
  EXPECT_EQ(paths.size(), 1u);
  EXPECT_EQ(StandIns().size(), 1u);
}

TEST_F(StandIn, AFolderTheVariableNamesIsUsedOnlyWhenNobodyElseMayWriteInIt) {
  const fs::path named = mScratch.path() / "named";
  MakeFolder(named, 0755);
  Testing::ScopedEnvironment set("LUMIVEX_TEST_FOLDER", named.c_str());
  EXPECT_EQ(Open().path, named.string()) << "the user's choice, readable by others";
  ASSERT_EQ(chmod(named.c_str(), 0777), 0);
  const Opened refused = Open();
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.report, "Test: " + named.string() + " can be written by other users (mode 0777); no test\n");
  EXPECT_FALSE(fs::exists(Standard())) << "no folder stands in for a named one";
}

}  // namespace
