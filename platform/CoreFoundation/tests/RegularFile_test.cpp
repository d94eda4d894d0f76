#include <CoreFoundation/RegularFile.h>

#include <Testing/ForkedChild.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using CF::FileProblem;

// What users and other programs may name as a document: each is read with a limit of 1 KiB, and none of
// them may make the reader wait or take more memory than the limit.
TEST(RegularFile, OnlyRegularFilesWithinTheLimitAreRead) {
  Testing::TemporaryFolder folder("regular-file");
  const fs::path root = folder.path();
  std::ofstream(root / "small.txt") << "camera.A.title.text=Host;";
  std::ofstream(root / "empty.txt");
  fs::create_directory(root / "folder.png");
  ASSERT_EQ(mkfifo((root / "fifo.pdf").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", root / "zero.pdf");
  fs::create_symlink(root / "gone.mov", root / "dangling.mov");
  {
    // A sparse file of 64 GiB takes no room on the disk.
    const int fd = open((root / "sparse.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(64) << 30), 0);
    close(fd);
  }
  std::ofstream(root / "limit.txt") << std::string(1024, 'x');
  std::ofstream(root / "over.txt") << std::string(1025, 'x');

  struct Case {
    fs::path path;
    FileProblem problem;
    size_t bytes;
  };
  const Case cases[] = {
      {root / "small.txt", FileProblem::None, 25},
      {root / "empty.txt", FileProblem::None, 0},
      {root / "limit.txt", FileProblem::None, 1024},
      {root / "over.txt", FileProblem::TooLarge, 0},
      {root / "missing.txt", FileProblem::Missing, 0},
      {root / "dangling.mov", FileProblem::Missing, 0},
      {root / "small.txt/inside", FileProblem::Missing, 0},
      {root / "folder.png", FileProblem::Folder, 0},
      {root / "fifo.pdf", FileProblem::NotRegularFile, 0},
      {root / "zero.pdf", FileProblem::NotRegularFile, 0},
      {root / "sparse.txt", FileProblem::TooLarge, 0},
      // A file of /proc tells a size of 0 and goes on for gigabytes.
      {"/proc/self/pagemap", FileProblem::NotRegularFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(CF::ReadRegularFile(c.path.c_str(), 1024, bytes), c.problem);
    EXPECT_EQ(bytes.size(), c.bytes);
    FileProblem problem = FileProblem::None;
    size_t size = 0;
    const int fd = CF::OpenRegularFile(c.path.c_str(), 1024, &problem, &size);
    // The files of /proc pass as regular until they are read.
    if (c.problem == FileProblem::None || c.path == "/proc/self/pagemap") {
      EXPECT_GE(fd, 0);
      if (fd >= 0) EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads wait again once it is open";
      if (fd >= 0) close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(problem, c.problem);
    }
  }

  // The first bytes of a file larger than the limit, as a reader looking for a signature takes them.
  std::vector<uint8_t> prefix;
  EXPECT_EQ(CF::ReadRegularFile((root / "sparse.txt").c_str(), 16, prefix, true), FileProblem::None);
  EXPECT_EQ(prefix, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(CF::ReadRegularFile((root / "fifo.pdf").c_str(), 16, prefix, true), FileProblem::NotRegularFile);
}

TEST(RegularFile, AFileTheUserMayNotReadIsNotPermitted) {
  Testing::TemporaryFolder folder("regular-file");
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path file = folder.path() / "secret.png";
  std::ofstream(file) << "picture";
  fs::permissions(file, fs::perms::none);
  fs::create_directory(folder.path() / "closed");
  std::ofstream(folder.path() / "closed/inside.png") << "picture";
  fs::permissions(folder.path() / "closed", fs::perms::none);
  // Root reads every file: the reader is another user, in a child.
  const Testing::ChildOutput child = Testing::RunInChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    std::vector<uint8_t> bytes;
    if (CF::ReadRegularFile(file.c_str(), 1024, bytes) != FileProblem::NotPermitted) _exit(3);
    if (CF::ReadRegularFile((folder.path() / "closed/inside.png").c_str(), 1024, bytes) != FileProblem::NotPermitted)
      _exit(4);
  });
  EXPECT_EQ(child.exitCode, 0) << child.err;
}

TEST(RegularFile, ProblemsAndSizesReadAsText) {
  EXPECT_EQ(CF::FileProblemText(FileProblem::TooLarge, 64 * 1024), "is larger than 64 KiB");
  EXPECT_EQ(CF::FileProblemText(FileProblem::Folder, 0), "is a folder");
  EXPECT_EQ(CF::ByteCountText(256u << 20), "256 MiB");
  EXPECT_EQ(CF::ByteCountText(1536u << 20), "1.5 GiB");
  EXPECT_EQ(CF::ByteCountText(1000), "1000 bytes");
}

}  // namespace
