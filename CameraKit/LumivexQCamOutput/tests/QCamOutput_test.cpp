/*
 * Checks frame outputs through the steps a mixer takes: ask for the format, get a write buffer,
 * lock it, commit it, unlock it. The shared camera tests do this in a fresh process, where the
 * sandbox's environment is exported before the component is first touched, and the parent then
 * expects exit status 0. Slots turns buffer addresses into slot numbers, which are compared with
 * the marker in the camera file and with the semaphore values. The private outputs need no
 * component and run in the test process itself.
 */
#include "OutputTestSupport.h"

#include <Testing/ReportCapture.h>

#include <LumivexQCamOutput/QCamOutController.h>
#include <LumivexQCamOutput/QCamOutputCam.h>

#include <semaphore.h>

#include <memory>

namespace {

using test::CameraSandbox;
using test::InFreshProcess;
namespace fs = test::fs;

// The two slots as the component hands them out.
struct Slots {
  // A slot the component does not hand out stays null here.
  UInt8* address[2] = {nullptr, nullptr};
  Slots() {
    for (int n = 0; n < 2; ++n) {
      tagSHARED_CAMERA_BUFFER record{};
      // The record carries its own size, which has to be filled in before the call.
      record.sizeofSHARED_CAMERA_BUFFER = sizeof record;
      if (LumivexSharedCamera().GetWriteableFrameBuffer_N(n, &record))
        address[n] = reinterpret_cast<UInt8*>(record.frameBufferPtr);
    }
  }
  // Compares start addresses, so a pointer two bytes into a slot gives -1, just as a buffer
  // elsewhere does.
  int Of(const Q_2vuy_buffer& buffer) const {
    return buffer.PixelData() == address[0] ? 0 : buffer.PixelData() == address[1] ? 1 : -1;
  }
};

TEST(MasterOutput, ConstructionLinksTheComponentAndAllowsEveryConnection) {
  CameraSandbox sandbox;
  // Worked out in the parent, since the sandbox's folders are the same for the child.
  const fs::path link = sandbox.folders.user / "QuickTime" / "Lumivex.VDIG.component";
  const int status = InFreshProcess([&] {
    sandbox.Export();
    QCamOutFinal master;
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::canonical(link), fs::canonical(LUMIVEX_PLUGINS_COPY));
    EXPECT_TRUE(master.IsOutputAvailable());

    // The file is made, nothing published yet, every connection allowed.
    const auto bytes = test::ReadBytes(sandbox.CameraFile());
    ASSERT_EQ(bytes.size(), SharedGWorldMemory::kFileSizeBytes);
    EXPECT_EQ(sandbox.PublishedSlot(), -1);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(bytes[SharedGWorldMemory::kAllowConnectionsOffset + i], 0);

    Q_2vuy_format format;
    ASSERT_TRUE(master.GetOutputFormat(format));
    EXPECT_EQ(format._Width, 640);
    EXPECT_EQ(format._Height, 480);
    // Two bytes a pixel: 640 * 2 = 1280 a row, and 1280 * 480 = 614400 for the whole buffer below.
    EXPECT_EQ(format._RowBytes, 1280u);
    EXPECT_EQ(format._PixelFormat, Q_2vuy_format::kPixelFormat_2vuy);
    Q_2vuy_buffer read;
    ASSERT_TRUE(master.GetReadBuffer(read));
    // Before the first commit the read buffer is slot 0 although the file's marker names no slot.
    EXPECT_EQ(Slots().Of(read), 0);
    EXPECT_EQ(read._PixelDataSize, 614400u);
    EXPECT_TRUE(read.HoldsItsRows());
    EXPECT_TRUE(master.IsSharedCameraOutput());
    EXPECT_FALSE(master.CanTextureBufferInPlace());
    EXPECT_FALSE(master.IsMixedBuffer());
    EXPECT_TRUE(master.SetMixedBuffer(true));
    EXPECT_TRUE(master.IsMixedBuffer());

    // At quit the link this installation made goes again.
    EXPECT_TRUE(LumivexSharedCamera().InstallLocalLibraryQuickTime(LUMIVEX_Uninstall));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  });
  EXPECT_EQ(status, 0);
}

// Each row of the table is one output and three commits. The master's read buffer is the slot it
// writes next: it publishes 0 and then names 1. The plain shared output names the slot it has just
// published: 1, then 1. With fast buffering the master stays on slot 0 for writing and reading.
TEST(MasterOutput, CommitsPublishTheSlotsInTurn) {
  const struct {
    const char* name;
    bool master;
    bool fast;
    int published[3];  // slot published by commits 1, 2, 3
    int reading[3];    // slot GetReadBuffer names after each
  } cases[] = {
      {"master", true, false, {0, 1, 0}, {1, 0, 1}},
      {"master, fast buffering", true, true, {0, 0, 0}, {0, 0, 0}},
      {"shared camera output", false, false, {1, 0, 1}, {1, 0, 1}},
  };
  for (const auto& c : cases) {
    CameraSandbox sandbox;
    const int status = InFreshProcess([&] {
      sandbox.Export();
      // A static setting, made before the output is constructed; it ends with the child, so the
      // next case starts clear of it.
      QCamOutFinal::sFastBufferingMode = c.fast;
      std::unique_ptr<QCamOutputCam> output(c.master ? new QCamOutFinal : new QCamOutputCam);
      Q_2vuy_format format;
      ASSERT_TRUE(output->GetOutputFormat(format));
      const Slots slots;
      for (int i = 0; i < 3; ++i) {
        Q_2vuy_buffer write, read;
        ASSERT_TRUE(output->GetWriteBuffer(write));
        ASSERT_TRUE(output->GetReadBuffer(read));
        // The write buffer must be the slot that the commit below makes public.
        EXPECT_EQ(slots.Of(write), c.published[i]) << c.name << " " << i;
        ASSERT_TRUE(output->SetReadBuffer(write, false));
        EXPECT_EQ(sandbox.PublishedSlot(), c.published[i]) << c.name << " " << i;
        ASSERT_TRUE(output->GetReadBuffer(read));
        EXPECT_EQ(slots.Of(read), c.reading[i]) << c.name << " " << i;
      }
      // Publishing without turning keeps the slots where they are.
      Q_2vuy_buffer before, after;
      ASSERT_TRUE(output->GetReadBuffer(before));
      // Readers are pointed at the slot already being read, so the marker must name it and the
      // read buffer must not move.
      ASSERT_TRUE(output->SetCurrentReadBuffer(before));
      EXPECT_EQ(sandbox.PublishedSlot(), slots.Of(before));
      ASSERT_TRUE(output->GetReadBuffer(after));
      EXPECT_EQ(after.PixelData(), before.PixelData());
    });
    EXPECT_EQ(status, 0) << c.name;
  }
}

// A semaphore value of 1 means the slot is free, 0 that it is held. The output has to remember
// which slots it took itself, because a stray post would raise a free slot to 2 and let two
// holders in at once.
TEST(MasterOutput, ReleasesOnlyTheLockItTook) {
  CameraSandbox sandbox;
  const int status = InFreshProcess([&] {
    sandbox.Export();
    QCamOutFinal master;
    Q_2vuy_format format;
    ASSERT_TRUE(master.GetOutputFormat(format));
    Q_2vuy_buffer write, other, elsewhere;
    ASSERT_TRUE(master.GetWriteBuffer(write));
    const Slots slots;
    other = write;
    // 1 - slot is the other one of the two.
    other._PixelData = slots.address[1 - slots.Of(write)];
    elsewhere = write;
    // One pixel further in: still inside the slot, but the address matches neither slot, so
    // locking and unlocking must refuse it.
    elsewhere._PixelData += 2;
    const int slot = slots.Of(write);

    EXPECT_FALSE(master.UnLockFrameBuffer(write)) << "nothing taken yet";
    EXPECT_EQ(sandbox.stem.Value(slot), 1);
    ASSERT_TRUE(master.LockFrameBuffer(write));
    EXPECT_EQ(sandbox.stem.Value(slot), 0);
    // The second lock has to fail at once, because waiting for a semaphore this process holds
    // itself would not end.
    EXPECT_FALSE(master.LockFrameBuffer(write)) << "already held here";
    EXPECT_FALSE(master.TryLockFrameBuffer(write));
    EXPECT_FALSE(master.UnLockFrameBuffer(other)) << "the other slot was never taken";
    EXPECT_EQ(sandbox.stem.Value(1 - slot), 1);
    EXPECT_FALSE(master.LockFrameBuffer(elsewhere));
    EXPECT_FALSE(master.UnLockFrameBuffer(elsewhere));
    // The commit turns the slots while the lock is held; the unlock after it must still release
    // the slot named by the buffer, not the one whose turn it is now.
    ASSERT_TRUE(master.SetReadBuffer(write, false));
    EXPECT_TRUE(master.UnLockFrameBuffer(write));
    EXPECT_EQ(sandbox.stem.Value(slot), 1);
    EXPECT_FALSE(master.UnLockFrameBuffer(write)) << "released once";
    EXPECT_EQ(sandbox.stem.Value(slot), 1);
    EXPECT_TRUE(master.TryLockFrameBuffer(write));
    EXPECT_TRUE(master.UnLockFrameBuffer(write));
  });
  EXPECT_EQ(status, 0);
}

TEST(MasterOutput, ASlotKeptLockedElsewhereIsSkippedAndReportedOnce) {
  CameraSandbox sandbox;
  const int status = InFreshProcess([&] {
    sandbox.Export();
    Testing::ReportCapture observed;
    QCamOutFinal master;
    Q_2vuy_format format;
    ASSERT_TRUE(master.GetOutputFormat(format));
    const Slots slots;
    // Slot 0 is held by someone else, for good.
    sem_t* held = ::sem_open(sandbox.stem.Name(0).c_str(), 0);
    ASSERT_NE(held, SEM_FAILED);
    ASSERT_EQ(::sem_wait(held), 0);

    // The mixer's steps for one frame; -1 when the frame was skipped, else the slot published.
    const auto mixOneFrame = [&]() -> int {
      Q_2vuy_buffer write;
      if (!master.GetWriteBuffer(write) || !master.LockFrameBuffer(write)) return -1;
      const bool committed = master.SetReadBuffer(write, false);
      master.UnLockFrameBuffer(write);
      // -2 tells a refused commit apart from a frame skipped for its lock.
      return committed ? sandbox.PublishedSlot() : -2;
    };
    // A skipped frame still passes the turn on: frame 1 fails on slot 0, frame 2 publishes slot 1,
    // frame 3 meets slot 0 again. Were the turn kept, the camera would stop for good.
    const int expected[] = {-1, 1, -1, 1, -1, 1};
    for (const int slot : expected) EXPECT_EQ(mixOneFrame(), slot);
    // Three frames were skipped above, yet one report is expected.
    EXPECT_EQ(observed.Containing("kept locked by another process"), 1u);

    // Once it is free again, both slots take turns.
    ASSERT_EQ(::sem_post(held), 0);
    ::sem_close(held);
    // Six frames have brought the turn back to slot 0, so that one comes first.
    for (const int slot : {0, 1, 0, 1}) EXPECT_EQ(mixOneFrame(), slot);
    EXPECT_EQ(sandbox.stem.Value(0), 1);
    EXPECT_EQ(sandbox.stem.Value(1), 1);
  });
  EXPECT_EQ(status, 0);
}

TEST(MasterOutput, WithoutTheComponentEveryOperationFails) {
  CameraSandbox sandbox;
  const int status = InFreshProcess([&] {
    sandbox.Export();
    // A bundle name that matches no component, so loading fails while the rest of the setup is the
    // usual one.
    shared_vdig_bundle missing(CFSTR("Missing.component"), "Missing");
    QCamOutFinal master(missing);
    Q_2vuy_format format;
    Q_2vuy_buffer buffer;
    EXPECT_FALSE(master.IsOutputAvailable());
    EXPECT_FALSE(master.GetOutputFormat(format));
    EXPECT_FALSE(master.GetReadBuffer(buffer));
    EXPECT_FALSE(master.GetWriteBuffer(buffer));
    // Real pixels, so that the refusals below come from the missing component and not from an
    // empty buffer.
    UInt8 pixels[16] = {};
    buffer._PixelData = pixels;
    EXPECT_FALSE(master.SetReadBuffer(buffer, false));
    EXPECT_FALSE(master.SetCurrentReadBuffer(buffer));
    EXPECT_FALSE(master.TryLockFrameBuffer(buffer));
    EXPECT_FALSE(master.LockFrameBuffer(buffer));
    EXPECT_FALSE(master.UnLockFrameBuffer(buffer));
  });
  EXPECT_EQ(status, 0);
  // Looked at after the child has ended: the failed calls must not have left a file either.
  EXPECT_TRUE(sandbox.CameraFile().empty()) << "no camera file";
}

TEST(PrivateOutputs, ABufferIsMadeBlackOnFirstUseAndNeedsNoLock) {
  QCamOutputBuffer output;
  Q_2vuy_buffer read, write;
  EXPECT_FALSE(output.GetReadBuffer(read)) << "no buffer before the format is asked for";
  EXPECT_FALSE(output.GetWriteBuffer(write));
  Q_2vuy_format format;
  ASSERT_TRUE(output.GetOutputFormat(format));
  EXPECT_EQ(format._Width, 640);
  EXPECT_EQ(format._Height, 480);
  ASSERT_TRUE(output.GetReadBuffer(read));
  ASSERT_TRUE(output.GetWriteBuffer(write));
  EXPECT_EQ(read.PixelData(), write.PixelData());
  ASSERT_TRUE(read.HoldsItsRows());
  const UInt8 black[4] = {128, 0, 128, 0};  // Cb Y0 Cr Y1
  // The last four bytes of the picture: row 479, at 1280 - 4 = 1276. With the first four they show
  // that the fill reaches both ends.
  const UInt8* last = read.Row(479) + 1276;
  EXPECT_EQ(std::memcmp(read.PixelData(), black, 4), 0);
  EXPECT_EQ(std::memcmp(last, black, 4), 0);
  ASSERT_TRUE(output.GetOutputFormat(format));
  ASSERT_TRUE(output.GetReadBuffer(read));
  EXPECT_EQ(read.PixelData(), write.PixelData()) << "made once";
  EXPECT_TRUE(output.SetReadBuffer(write, true));
  // Locked twice with no unlock between, and both succeed: there is no real lock behind these
  // calls.
  EXPECT_TRUE(output.LockFrameBuffer(write));
  EXPECT_TRUE(output.TryLockFrameBuffer(write));
  EXPECT_TRUE(output.UnLockFrameBuffer(write));
  EXPECT_TRUE(output.CanTextureBufferInPlace());
  EXPECT_FALSE(output.IsSharedCameraOutput());
  EXPECT_FALSE(output.IsMixedBuffer());
  EXPECT_TRUE(output.IsOutputAvailable());
}

TEST(PrivateOutputs, ACameraCommitTellsTheMixerOnlyWhenAsked) {
  // Records the camera numbers it is told, in order, so a double call would show as well as a
  // missing one.
  struct Mixer : QCamOutController::Mixer {
    std::vector<int> updated;
    void mixCameraUpdated(int camera) override { updated.push_back(camera); }
  };
  const struct {
    int camera;
    bool notify;
    std::vector<int> updated;
  } cases[] = {{0, true, {0}}, {1, true, {1}}, {0, false, {}}, {1, false, {}}};
  for (const auto& c : cases) {
    Mixer mixer;
    QCamOutController output(&mixer, c.camera);
    Q_2vuy_format format;
    Q_2vuy_buffer write;
    // The format is asked for first, as the buffer may not exist before that.
    ASSERT_TRUE(output.GetOutputFormat(format));
    ASSERT_TRUE(output.GetWriteBuffer(write));
    EXPECT_TRUE(output.SetReadBuffer(write, c.notify));
    EXPECT_EQ(mixer.updated, c.updated) << c.camera << " " << c.notify;
  }
  QCamOutController alone(nullptr, 0);
  Q_2vuy_buffer none;
  EXPECT_TRUE(alone.SetReadBuffer(none, true)) << "no mixer to tell";
}

}  // namespace
