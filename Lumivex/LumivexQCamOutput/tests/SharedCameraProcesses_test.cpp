// The shared camera between real processes: a writer committing counter frames through the master
// output as fast as it can, and readers that load the component by name and read under the slot lock.
#include "OutputTestSupport.h"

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

TEST(SharedCameraProcesses, AReaderKilledHoldingASlotLockDoesNotStopTheWriter) {
  CameraSandbox sandbox;
  InstallForReaders(sandbox);
  Process writer(sandbox, SHARED_CAMERA_WRITER, {});
  ASSERT_TRUE(writer.Started());
  {
    Process holder(sandbox, SHARED_CAMERA_READER, {"hold"});
    ASSERT_TRUE(holder.WaitForOutput("held", kLongWait)) << holder.Err();
    holder.Signal(SIGKILL);
    EXPECT_EQ(holder.Wait(kLongWait), 128 + SIGKILL);
  }
  // Its slot stays taken for good; the writer keeps publishing through the other one.
  Process reader(sandbox, SHARED_CAMERA_READER, {"read", "100", std::to_string(kLongWait)});
  EXPECT_EQ(reader.Wait(kLongWait + 30), 0) << reader.Out() << reader.Err();
  EXPECT_EQ(Count(reader.Out(), "torn"), 0) << reader.Out();

  writer.Signal(SIGTERM);
  ASSERT_EQ(writer.Wait(kLongWait), 0) << writer.Err();
  EXPECT_GE(Count(writer.Out(), "committed"), 100) << writer.Out();
  EXPECT_GE(Count(writer.Out(), "skipped"), 1) << writer.Out();
  EXPECT_EQ(test::Occurrences(writer.Err(), "kept locked by another process"), 1u) << writer.Err();
  EXPECT_EQ(std::min(sandbox.stem.Value(0), sandbox.stem.Value(1)), 0) << "the dead reader's slot is still taken";
}

}  // namespace
