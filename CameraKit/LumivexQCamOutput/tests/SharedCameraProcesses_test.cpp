// The shared camera between real processes: a writer committing counter frames through the master
// output as fast as it can, and readers that load the component by name and read under the slot lock.
#include "OutputTestSupport.h"

#include <sys/stat.h>

#include <functional>

namespace {

using test::CameraSandbox;
using test::Count;
using test::Process;
namespace fs = test::fs;

// Bounds against a hung test only; the work takes a small part of them.
constexpr int kLongWait = 240;

// The readers find the 64-bit name in the system's QuickTime folder, as an installer leaves it; the
// writer links its own PlugIns copy into the user's folder, as the application does.
void InstallForReaders(const CameraSandbox& sandbox) {
  fs::create_symlink(LUMIVEX_VDIG64_BUNDLE, sandbox.folders.system / "QuickTime" / "Lumivex64.component");
}

TEST(SharedCameraProcesses, ReadersLockingTheSlotNeverSeeATornFrame) {
  CameraSandbox sandbox;
  InstallForReaders(sandbox);
  Process writer(sandbox, SHARED_CAMERA_WRITER, {});
  ASSERT_TRUE(writer.Started());
  Process first(sandbox, SHARED_CAMERA_READER, {"read", "200", std::to_string(kLongWait)});
  Process second(sandbox, SHARED_CAMERA_READER, {"read", "200", std::to_string(kLongWait)});

  for (Process* reader : {&first, &second}) {
    EXPECT_EQ(reader->Wait(kLongWait + 30), 0) << reader->Out() << reader->Err();
    const std::string counts = reader->Out();
    EXPECT_EQ(Count(counts, "torn"), 0) << counts;
    EXPECT_GE(Count(counts, "whole"), 200) << counts;
    EXPECT_GE(Count(counts, "distinct"), 200) << counts;
  }
  writer.Signal(SIGTERM);
  ASSERT_EQ(writer.Wait(kLongWait), 0) << writer.Err();
  EXPECT_GE(Count(writer.Out(), "committed"), 200) << writer.Out();
  EXPECT_TRUE(fs::is_symlink(sandbox.folders.user / "QuickTime" / "Lumivex.VDIG.component"));
}

TEST(SharedCameraProcesses, AReaderKilledHoldingASlotLockCostsFramesOnlyUntilTheWriterRecoversTheSlot) {
  CameraSandbox sandbox;
  InstallForReaders(sandbox);
  Process writer(sandbox, SHARED_CAMERA_WRITER, {});
  ASSERT_TRUE(writer.WaitForOutput("writing", kLongWait)) << writer.Err();
  {
    Process holder(sandbox, SHARED_CAMERA_READER, {"hold"});
    ASSERT_TRUE(holder.WaitForOutput("held", kLongWait)) << holder.Err();
    holder.Signal(SIGKILL);
    EXPECT_EQ(holder.Wait(kLongWait), 128 + SIGKILL);
  }
  // Half the frames are skipped while its slot stays taken; then the writer starts the locks afresh.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLongWait);
  while (test::Occurrences(writer.Err(), "the slot locks start afresh") == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string recovered = test::CountsNow(writer, kLongWait);
  ASSERT_NE(Count(recovered, "committed"), -1) << writer.Err();
  EXPECT_GE(Count(recovered, "skipped"), 1) << recovered;

  // From then on every frame is written, and readers that follow the locks read them whole.
  Process reader(sandbox, SHARED_CAMERA_READER, {"read", "100", std::to_string(kLongWait)});
  EXPECT_EQ(reader.Wait(kLongWait + 30), 0) << reader.Out() << reader.Err();
  EXPECT_EQ(Count(reader.Out(), "torn"), 0) << reader.Out();
  EXPECT_TRUE(test::WaitForCount(writer, "committed", Count(recovered, "committed") + 200, kLongWait));
  writer.Signal(SIGTERM);
  ASSERT_EQ(writer.Wait(kLongWait), 0) << writer.Err();
  EXPECT_EQ(Count(writer.Out(), "skipped"), Count(recovered, "skipped")) << writer.Out();
  EXPECT_EQ(Count(writer.Out(), "unpublished"), 0) << writer.Out();
  EXPECT_EQ(test::Occurrences(writer.Err(), "kept locked by another process"), 1u) << writer.Err();
  EXPECT_EQ(test::Occurrences(writer.Err(), "the slot locks start afresh"), 1u) << writer.Err();
  EXPECT_EQ(sandbox.stem.Value(0) + sandbox.stem.Value(1), 2) << "both slots free, neither above 1";
}

// A stamped camera file with no frame, as another writer would leave it.
std::vector<unsigned char> CameraFileBytes() {
  std::vector<unsigned char> bytes(SharedGWorldMemory::kFileSizeBytes, 0);
  std::memcpy(&bytes[SharedGWorldMemory::kSignatureOffset], SharedGWorldMemory::kSignature, 4);
  std::memcpy(&bytes[SharedGWorldMemory::kVersionOffset], SharedGWorldMemory::kVersion, 4);
  std::memcpy(&bytes[SharedGWorldMemory::kTrailerOffset], SharedGWorldMemory::kSignature, 4);
  return bytes;
}

ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(SharedCameraProcesses, TheWriterAndAReaderCarryOnWhenTheFileIsCutShortReplacedOrRemoved) {
  CameraSandbox sandbox;
  InstallForReaders(sandbox);
  Process writer(sandbox, SHARED_CAMERA_WRITER, {});
  ASSERT_TRUE(writer.WaitForOutput("writing", kLongWait)) << writer.Err();
  Process reader(sandbox, SHARED_CAMERA_READER, {"read", "1000000000", std::to_string(kLongWait)});
  ASSERT_TRUE(reader.WaitForOutput("reading", kLongWait)) << reader.Err();
  ASSERT_TRUE(test::WaitForCount(reader, "distinct", 20, kLongWait)) << reader.Err();
  const fs::path file = sandbox.CameraFile();

  const struct {
    const char* name;
    std::function<void()> apply;
    bool keepsItsReplacement;  // else the writer makes a new file
  } events[] = {
      {"cut to nothing", [&] { ASSERT_EQ(::truncate(file.c_str(), 0), 0); }, false},
      {"cut to its first page", [&] { ASSERT_EQ(::truncate(file.c_str(), 4096), 0); }, false},
      {"cut within its last page",
       [&] { ASSERT_EQ(::truncate(file.c_str(), off_t(SharedGWorldMemory::kFileSizeBytes - 1)), 0); }, false},
      {"replaced by another camera file",
       [&] {
         const fs::path other = file.string() + ".other";
         test::WriteBytes(other, CameraFileBytes());
         fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);
         fs::rename(other, file);
       },
       true},
      {"removed", [&] { fs::remove(file); }, false},
  };
  for (const auto& event : events) {
    SCOPED_TRACE(event.name);
    const ino_t old = InodeOf(file);
    const int holdOld = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);  // so that no new file gets its inode
    event.apply();
    const ino_t placed = InodeOf(file);
    // The writer carries on in a whole file at the name: the one put there, or a new one of its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLongWait);
    const auto carriesOn = [&] {
      const ino_t now = InodeOf(file);
      return now != 0 && (event.keepsItsReplacement ? now == placed : now != old) &&
             sandbox.PublishedSlot() != -1;
    };
    while (!carriesOn() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(holdOld);
    ASSERT_TRUE(carriesOn()) << writer.Err();
    // The writer writes nowhere else now, so new frames for the reader come from that file too.
    const long before = Count(test::CountsNow(reader, kLongWait), "distinct");
    ASSERT_GE(before, 0) << reader.Err();
    ASSERT_TRUE(test::WaitForCount(reader, "distinct", before + 50, kLongWait)) << writer.Err() << reader.Err();
  }

  reader.Signal(SIGTERM);
  EXPECT_EQ(reader.Wait(kLongWait), 0) << reader.Err();
  EXPECT_EQ(Count(reader.Out(), "torn"), 0) << reader.Out();
  writer.Signal(SIGTERM);
  EXPECT_EQ(writer.Wait(kLongWait), 0) << writer.Err();
  const std::string log = writer.Err();
  EXPECT_EQ(test::Occurrences(log, "was cut short under its mapping"), 2u) << log;
  EXPECT_EQ(test::Occurrences(log, "was cut short;"), 1u) << log;
  EXPECT_EQ(test::Occurrences(log, "no longer names the mapped file"), 2u) << log;
  EXPECT_EQ(test::Occurrences(log, "is too short for the shared camera"), 3u) << log;
}

}  // namespace
