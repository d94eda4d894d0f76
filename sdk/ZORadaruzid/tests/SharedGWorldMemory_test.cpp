/*
 * Drives a memory-mapped camera file with two frame slots, a marker word naming the current slot,
 * an allow word that answers connection counts, and two named semaphores that lock the slots. A
 * view made with IsOpenWriteView creates the file when it is absent, while OpenReadView and
 * OpenReadWriteView fail until one exists. A frame travels by taking an address from
 * GetWriteBuffer_N, filling it and publishing it with SetCurrentWriteBuffer, after which another
 * view finds it through GetCurrentReadBuffer. Results are checked from outside the class, by raw
 * file bytes, raw semaphore values and second processes. The later tests damage, replace or occupy
 * the names and follow how writer and readers meet again.
 */
#include "SharedCameraTestSupport.h"

#include <ZORadaruzid/T_shmem_cam_device/shared_gworld_memory.h>

#include <Testing/ReportCapture.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using test::fs::path;
using test::InFreshProcess;
using test::ReadBytes;
using test::SemaphoreStem;
using test::TemporaryFolder;
using test::WriteBytes;
using Bytes = std::vector<unsigned char>;

constexpr size_t kSize = SharedGWorldMemory::kFileSizeBytes;
// Written as literals, so a changed layout fails here instead of moving the expectation with it.
// Slot 0 ends at 1024 + 614400 = 615424, which leaves 1024 bytes before slot 1.
constexpr size_t kSlot0 = 1024, kSlot1 = 616448, kSlotBytes = 614400;
constexpr size_t kMarker = 1231360, kAllow = 1231364, kTrailer = 1231368;

// Copies exactly four bytes with no terminator, so a source made of zero characters works as well
// as a printable one.
void Put(Bytes& bytes, size_t offset, const char* four) { std::memcpy(&bytes[offset], four, 4); }
// Stores the lowest byte first whatever the host's order: 0x22222211 becomes 11 22 22 22 in the
// file.
void PutWord(Bytes& bytes, size_t offset, uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = (word >> (8 * i)) & 0xFF;  // little-endian
}

// A new file as the layout describes it: zero but for signature, version and trailer.
Bytes StampedFile() {
  Bytes bytes(kSize, 0);
  Put(bytes, 0, "WTZQ");
  Put(bytes, 4, "00.2");
  Put(bytes, kTrailer, "WTZQ");
  return bytes;
}

class SharedCameraFile : public ::testing::Test {
protected:
  // Constructing a view touches neither file nor semaphores; the open call made on it afterwards
  // decides whether it acts as writer or reader. Views from one fixture share both names, so they
  // meet on the same file and locks.
  std::unique_ptr<SharedGWorldMemory> Make() const {
    return std::make_unique<SharedGWorldMemory>(mFile.c_str(), mStem.stem().c_str());
  }
  // The first differing offset, or -1: a readable message for whole-file comparisons.
  static long FirstDifference(const Bytes& a, const Bytes& b) {
    // Unequal sizes give the shorter length, the first offset that one side lacks, even if earlier
    // bytes differ too: sizes 8 and 10 give 8.
    if (a.size() != b.size()) return long(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return long(i);
    return -1;
  }

  TemporaryFolder mFolder;
  SemaphoreStem mStem;
  // Must stay declared after mFolder, because members are initialised in declaration order and
  // this one reads the folder's path.
  path mFile = mFolder.path() / "camera.tmp";
};

// The expected bytes are edited in step with the stores made through the view, then the whole file
// is compared. A store at a wrong offset therefore shows up even where no field is expected.
TEST_F(SharedCameraFile, TheWriterCreatesTheLayoutByteByByte) {
  auto writer = Make();
  ASSERT_TRUE(writer->IsOpenWriteView());
  Bytes expected = StampedFile();
  EXPECT_EQ(FirstDifference(ReadBytes(mFile), expected), -1);

  struct stat info {};
  // lstat does not follow links, so a symbolic link left at the name would fail the regular-file
  // check below.
  ASSERT_EQ(::lstat(mFile.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the camera file is this user's alone";
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(test::fs::directory_iterator(mFolder.path())->path(), mFile) << "no temporary name is left behind";
  EXPECT_TRUE(mStem.Exists(0) && mStem.Exists(1));
  // 1 means the slot is free and 0 means it is taken.
  EXPECT_EQ(mStem.Value(0), 1);
  EXPECT_EQ(mStem.Value(1), 1);

  // A fresh file: no frame yet, every connection allowed.
  EXPECT_EQ(writer->GetCurrentReadBuffer(), nullptr);
  EXPECT_TRUE(writer->AllowCameraConnection(1000));

  // Every write through the view lands at its documented offset, and nowhere else.
  char* slot0 = writer->GetWriteBuffer_N(0);
  char* slot1 = writer->GetWriteBuffer_N(1);
  ASSERT_NE(slot0, nullptr);
  ASSERT_NE(slot1, nullptr);
  // The distance between the slots is 616448 - 1024 = 615424, more than the 614400 bytes of one
  // slot, so they cannot overlap.
  EXPECT_EQ(slot1 - slot0, ptrdiff_t(kSlot1 - kSlot0));
  // The first and last byte of both slots get distinct values, which pins down the start and the
  // length of the slots in one comparison.
  slot0[0] = char(0xA0);
  slot0[kSlotBytes - 1] = char(0xA1);
  slot1[0] = char(0xB0);
  slot1[kSlotBytes - 1] = char(0xB1);
  ASSERT_TRUE(writer->SetCurrentWriteBuffer(slot1));
  ASSERT_TRUE(writer->SetAllowCameraConnections(0xFFFFFFFF));
  expected[kSlot0] = 0xA0;
  expected[kSlot0 + kSlotBytes - 1] = 0xA1;
  expected[kSlot1] = 0xB0;
  expected[kSlot1 + kSlotBytes - 1] = 0xB1;
  PutWord(expected, kMarker, 0x22222222);
  PutWord(expected, kAllow, 0xFFFFFFFF);
  EXPECT_EQ(FirstDifference(ReadBytes(mFile), expected), -1);

  // Moving the marker back to slot 0 must leave the frame bytes of both slots alone, so their
  // expected values are carried over unchanged.
  ASSERT_TRUE(writer->SetCurrentWriteBuffer(slot0));
  ASSERT_TRUE(writer->SetAllowCameraConnections(5));
  PutWord(expected, kMarker, 0x11111111);
  PutWord(expected, kAllow, 5);
  EXPECT_EQ(FirstDifference(ReadBytes(mFile), expected), -1);

  // A later writer maps the file unchanged, marker and allow word included.
  writer.reset();
  // Stamping the file again here would zero the marker and the allow word, losing the current
  // frame and the limit of 5.
  auto later = Make();
  ASSERT_TRUE(later->IsOpenWriteView());
  EXPECT_EQ(FirstDifference(ReadBytes(mFile), expected), -1);
  // Both pointers come from the new view, since addresses belong to one mapping. The 0x11111111
  // stored by the first writer is what selects slot 0.
  EXPECT_EQ(later->GetCurrentReadBuffer(), later->GetWriteBuffer_N(0));
}

// The marker is changed behind the view's back, so GetCurrentReadBuffer has to read the shared
// word afresh on each call. The near misses rule out a test of one byte: 0x00000011 and 0x22222211
// both end in 0x11 and still name no slot.
TEST_F(SharedCameraFile, TheMarkerNamesASlotOnlyByItsTwoValues) {
  auto writer = Make();
  ASSERT_TRUE(writer->IsOpenWriteView());
  const struct {
    uint32_t marker;
    int slot;  // -1: no frame
  } cases[] = {
      {0, -1},          {0x11111111, 0}, {0x22222222, 1},          {0x33333333, -1},
      {0x11111112, -1}, {0x00000011, -1}, {0x22222211, -1}, {0xFFFFFFFF, -1},
  };
  // Opened without O_TRUNC, so the mapped file keeps its length and its inode and the mapping
  // stays valid.
  const int fd = ::open(mFile.c_str(), O_WRONLY);
  ASSERT_NE(fd, -1);
  for (const auto& c : cases) {
    Bytes word(4);
    PutWord(word, 0, c.marker);
    // A shared mapping and the file's descriptors see the same pages, so this store is visible to
    // the view at once.
    ASSERT_EQ(::pwrite(fd, word.data(), 4, off_t(kMarker)), 4);
    EXPECT_EQ(writer->GetCurrentReadBuffer(), c.slot < 0 ? nullptr : writer->GetWriteBuffer_N(c.slot))
        << std::hex << c.marker;
  }
  ::close(fd);
}

TEST_F(SharedCameraFile, SlotsAreAddressedByNumberAndByExactStart) {
  auto writer = Make();
  ASSERT_TRUE(writer->IsOpenWriteView());
  // The start of the mapping is worked back from slot 0, which lies 1024 bytes in; the test
  // addresses below are counted from it.
  char* base = writer->GetWriteBuffer_N(0) - kSlot0;

  // The extreme values would overflow an offset computed from the number before its range was
  // checked.
  for (const int n : {-1, 2, 3, INT_MAX, INT_MIN}) EXPECT_EQ(writer->GetWriteBuffer_N(n), nullptr) << n;
  EXPECT_EQ(writer->GetWriteBuffer_N(0), base + kSlot0);
  EXPECT_EQ(writer->GetWriteBuffer_N(1), base + kSlot1);

  // The marker is set from a slot start or null; every other address is refused and changes nothing.
  const struct {
    const char* name;
    const char* address;
    bool accepted;
    // Meaningful for accepted rows; a refused row is compared with the value set before the call.
    uint32_t marker;
  } cases[] = {
      {"slot 0", base + kSlot0, true, 0x11111111},
      {"slot 1", base + kSlot1, true, 0x22222222},
      {"null", nullptr, true, 0},
      {"file start", base, false, 0},
      {"inside slot 0", base + kSlot0 + 2, false, 0},
      {"one before slot 0", base + kSlot0 - 1, false, 0},
      {"one before slot 1", base + kSlot1 - 1, false, 0},
      {"one after slot 1", base + kSlot1 + 1, false, 0},
      {"the marker", base + kMarker, false, 0},
      {"outside the file", base + kSize + kSlot0, false, 0},
  };
  for (const auto& c : cases) {
    // Starting from slot 1 tells a refusal from an accepted null: the first leaves 0x22222222 in
    // place, the second stores 0.
    ASSERT_TRUE(writer->SetCurrentWriteBuffer(base + kSlot1));
    EXPECT_EQ(writer->SetCurrentWriteBuffer(c.address), c.accepted) << c.name;
    uint32_t marker = 0;
    std::memcpy(&marker, base + kMarker, 4);
    EXPECT_EQ(marker, c.accepted ? c.marker : 0x22222222u) << c.name;
  }
}

// Zero allows any count, 0xFFFFFFFF allows none, and another word is a limit that includes itself:
// with 3, a count of 3 passes and 4 does not. The comparison is unsigned. As a signed number
// 0x80000000 would be negative and would turn away the count of 7 that has to pass.
TEST_F(SharedCameraFile, TheAllowWordAnswersReadersByTheirCount) {
  auto writer = Make();
  ASSERT_TRUE(writer->IsOpenWriteView());
  const struct {
    uint32_t word;
    uint32_t count;
    bool allowed;
  } cases[] = {
      {0xFFFFFFFF, 0, false}, {0xFFFFFFFF, 1, false}, {0xFFFFFFFF, 0xFFFFFFFF, false},
      {0, 0, true},           {0, 1, true},           {0, 0xFFFFFFFF, true},
      {3, 1, true},           {3, 3, true},           {3, 4, false},
      {0x80000000, 7, true},  {0xFFFFFFFE, 0xFFFFFFFF, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(writer->SetAllowCameraConnections(c.word));
    EXPECT_EQ(writer->AllowCameraConnection(c.count), c.allowed) << std::hex << c.word << " " << c.count;
  }
}

// A slot start is taken through the whole cycle of early release, take, second take, bounded wait
// and release. Another address must fail in all four calls without moving either semaphore.
TEST_F(SharedCameraFile, LocksTakeOnlyTheExactSlotStarts) {
  auto writer = Make();
  ASSERT_TRUE(writer->IsOpenWriteView());
  char* base = writer->GetWriteBuffer_N(0) - kSlot0;

  const struct {
    const char* name;
    const char* address;
    // Also the number of the semaphore whose value is checked.
    int slot;  // -1: not a slot start
  } cases[] = {
      {"slot 0", base + kSlot0, 0},         {"slot 1", base + kSlot1, 1},
      {"null", nullptr, -1},                {"file start", base, -1},
      {"slot 0 + 1", base + kSlot0 + 1, -1}, {"slot 1 - 1", base + kSlot1 - 1, -1},
      {"slot 1 + 1280", base + kSlot1 + 1280, -1},
  };
  for (const auto& c : cases) {
    if (c.slot < 0) {
      EXPECT_EQ(writer->SemaphoreForBuffer(c.address), nullptr) << c.name;
      EXPECT_FALSE(writer->TryLockFrameBufferPtr(c.address)) << c.name;
      EXPECT_FALSE(writer->LockFrameBufferPtr(c.address)) << c.name;
      EXPECT_FALSE(writer->UnLockFrameBufferPtr(c.address)) << c.name;
      EXPECT_EQ(mStem.Value(0), 1) << c.name << ": no semaphore was touched";
      EXPECT_EQ(mStem.Value(1), 1) << c.name << ": no semaphore was touched";
      continue;
    }
    // Maps 0 to 1 and 1 to 0.
    const int other = 1 - c.slot;
    // Letting this through would raise the semaphore to 2, and two holders could then be in the
    // slot together.
    EXPECT_FALSE(writer->UnLockFrameBufferPtr(c.address)) << c.name << ": not taken here";
    EXPECT_EQ(mStem.Value(c.slot), 1) << c.name << ": and not raised above free";
    EXPECT_TRUE(writer->TryLockFrameBufferPtr(c.address)) << c.name;
    EXPECT_EQ(mStem.Value(c.slot), 0) << c.name;
    EXPECT_EQ(mStem.Value(other), 1) << c.name << ": the other slot stays free";
    EXPECT_FALSE(writer->TryLockFrameBufferPtr(c.address)) << c.name << ": taken";
    // The slot is held by this same thread, so nobody could release it during the call; an
    // unbounded wait would hang the test here.
    EXPECT_FALSE(writer->LockFrameBufferPtr(c.address)) << c.name << ": a taken slot is waited for with a bound";
    EXPECT_TRUE(writer->UnLockFrameBufferPtr(c.address)) << c.name;
    EXPECT_EQ(mStem.Value(c.slot), 1) << c.name;
    // Shows that the failed waits used nothing up: after one release the slot can be taken again,
    // and the last release leaves it free for the next row.
    EXPECT_TRUE(writer->LockFrameBufferPtr(c.address)) << c.name;
    EXPECT_TRUE(writer->UnLockFrameBufferPtr(c.address)) << c.name;
  }
}

// The file has the right size and trailer but a wrong signature or version. Opening it succeeds,
// and the calls that would read or change its contents then refuse.
TEST_F(SharedCameraFile, AForeignSignatureIsNeverUsedNorRepaired) {
  const struct {
    const char* name;
    const char* signature;
    const char* version;
  } cases[] = {
      {"signature in the other byte order", "QZTW", "00.2"},
      {"another version", "WTZQ", "00.3"},
      {"zero signature", "\0\0\0\0", "00.2"},
      {"zero version", "WTZQ", "\0\0\0\0"},
  };
  for (const auto& c : cases) {
    Bytes foreign = StampedFile();
    Put(foreign, 0, c.signature);
    Put(foreign, 4, c.version);
    // Marker and allow word hold usable values: accepted, they would yield slot 0 and admit a
    // count of 1. The refusals below can therefore come only from the signature or version.
    PutWord(foreign, kMarker, 0x11111111);
    PutWord(foreign, kAllow, 3);
    WriteBytes(mFile, foreign);

    Testing::ReportCapture reports;
    auto writer = Make();
    auto reader = Make();
    EXPECT_TRUE(writer->IsOpenWriteView()) << c.name << ": it opens";
    EXPECT_TRUE(reader->OpenReadView()) << c.name;
    for (SharedGWorldMemory* view : {writer.get(), reader.get()}) {
      EXPECT_EQ(view->GetCurrentReadBuffer(), nullptr) << c.name;
      EXPECT_EQ(view->GetWriteBuffer_N(0), nullptr) << c.name;
      // Null is accepted on a proper file, where it clears the marker, so this refusal is about
      // the file and not the argument.
      EXPECT_FALSE(view->SetCurrentWriteBuffer(nullptr)) << c.name;
      EXPECT_FALSE(view->SetAllowCameraConnections(0)) << c.name;
      EXPECT_FALSE(view->AllowCameraConnection(1)) << c.name;
    }
    // Five refused calls on a view still give one report for that view, hence two in total.
    EXPECT_EQ(reports.Containing(mFile.string() + " is not a shared camera file"), 2u)
        << c.name << ": once by each view, by name";
    writer.reset();
    reader.reset();
    // Compared after both views are gone, so a store made while closing would be noticed as well.
    EXPECT_EQ(ReadBytes(mFile), foreign) << c.name << ": the file is left as it was";
    test::fs::remove(mFile);
  }
}

TEST_F(SharedCameraFile, OnlyThisUsersRegularFileIsOpened) {
  const path target = mFolder.path() / "elsewhere";
  const struct {
    const char* name;
    // Returning false skips the row, which is how a setup needing more rights than the test has is
    // passed over.
    std::function<bool()> plant;  // false: cannot be set up here
  } cases[] = {
      {"a link to a stamped file",
       [&] {
         WriteBytes(target, StampedFile());
         test::fs::create_symlink(target, mFile);
         return true;
       }},
      {"a link to nothing", [&] { test::fs::create_symlink(target, mFile); return true; }},
      {"a folder", [&] { return test::fs::create_directory(mFile); }},
      {"a pipe", [&] { return ::mkfifo(mFile.c_str(), 0600) == 0; }},
      {"another user's file",
       [&] {
         WriteBytes(mFile, StampedFile());
         const passwd* nobody = ::getpwnam("nobody");
         // The order matters: the null test guards the two uses of the entry after it. Giving a
         // file away needs privileges, so an ordinary user ends at chown and the row is skipped.
         return nobody && ::chown(mFile.c_str(), nobody->pw_uid, nobody->pw_gid) == 0 && nobody->pw_uid != ::geteuid();
       }},
  };
  for (const auto& c : cases) {
    if (!c.plant()) {
      std::printf("skipped here: %s\n", c.name);
    } else {
      // Recorded before the opens because exists follows links: for the link to nothing it is
      // false, and it must still be false afterwards.
      const bool targetExisted = test::fs::exists(target);
      const Bytes before = targetExisted ? ReadBytes(target) : Bytes();
      // A new object for each call, so one refusal cannot influence the next. Opening a pipe can
      // block until its other end is opened, so coming back from these calls is part of what is
      // tested.
      EXPECT_FALSE(Make()->IsOpenWriteView()) << c.name;
      EXPECT_FALSE(Make()->OpenReadWriteView()) << c.name;
      EXPECT_FALSE(Make()->OpenReadView()) << c.name;
      EXPECT_EQ(test::fs::exists(target), targetExisted) << c.name << ": nothing is created through a link";
      if (targetExisted) {
        EXPECT_EQ(ReadBytes(target), before) << c.name;
      }
      // symlink_status looks at the link itself; plain exists would call a link to nothing absent.
      EXPECT_TRUE(test::fs::exists(test::fs::symlink_status(mFile))) << c.name << ": what was planted stays";
    }
    std::error_code ignored;
    // remove_all also copes with the folder row, and the error_code forms do not throw when there
    // is nothing to remove.
    test::fs::remove_all(mFile, ignored);
    test::fs::remove(target, ignored);
  }
}

TEST_F(SharedCameraFile, AShortFileIsReplacedByTheWriterAndNeverMappedPastItsEnd) {
  // The sizes are an empty file, one that ends after signature and version, one that ends just
  // before the marker at 1231360, and one that lacks a single byte.
  for (const size_t size : {size_t(0), size_t(8), size_t(kMarker), kSize - 1}) {
    Bytes start(size, 0);
    // The two stamps fill bytes 0 to 7, so a smaller buffer would be written past its end.
    if (size >= 8) {
      Put(start, 0, "WTZQ");
      Put(start, 4, "00.2");
    }
    WriteBytes(mFile, start);

    // Readers refuse it (a mapping past the end would fault on the marker).
    EXPECT_FALSE(Make()->OpenReadWriteView()) << size;
    EXPECT_FALSE(Make()->OpenReadView()) << size;

    Testing::ReportCapture reports;
    auto writer = Make();
    ASSERT_TRUE(writer->IsOpenWriteView()) << size;
    // Nothing of the short file is kept: where it held valid stamps, the result is still a
    // full-size file with a zero marker.
    EXPECT_EQ(ReadBytes(mFile), StampedFile()) << size << ": a new stamped file";
    EXPECT_EQ(reports.Containing(mFile.string() + " is too short for the shared camera (" + std::to_string(size) +
                                 " bytes); it is replaced"),
              1u)
        << size;
    // Publishing and a reader's open both succeed, so the replacement is usable and is the file
    // found at the name.
    EXPECT_TRUE(writer->SetCurrentWriteBuffer(writer->GetWriteBuffer_N(1))) << size;
    EXPECT_TRUE(Make()->OpenReadView()) << size;
    // Closed before the name is removed, so the next size starts with neither view nor file.
    writer.reset();
    test::fs::remove(mFile);
  }
}

TEST_F(SharedCameraFile, ReadersNeverCreateTheFileAndFindItOnceAWriterHas) {
  auto reader = Make();
  auto readOnly = Make();
  EXPECT_FALSE(reader->OpenReadWriteView());
  EXPECT_FALSE(readOnly->OpenReadView());
  EXPECT_FALSE(test::fs::exists(mFile));
  EXPECT_FALSE(mStem.Exists(0) || mStem.Exists(1)) << "no semaphore either";

  auto writer = Make();
  ASSERT_TRUE(writer->IsOpenWriteView());
  // These are the same two objects that failed above: a failed open is not remembered as final.
  ASSERT_TRUE(reader->OpenReadWriteView()) << "the failed reader tries again";
  ASSERT_TRUE(readOnly->OpenReadView());

  // Each view maps the same file at its own address.
  ASSERT_TRUE(writer->SetCurrentWriteBuffer(writer->GetWriteBuffer_N(1)));
  // The marker is set before the frame is filled, which is harmless here because no view looks
  // until after this line.
  std::memcpy(writer->GetWriteBuffer_N(1), "frame", 5);
  for (SharedGWorldMemory* view : {reader.get(), readOnly.get()}) {
    char* frame = view->GetCurrentReadBuffer();
    ASSERT_NE(frame, nullptr);
    // The two mappings of one file have different addresses, so a pointer from one view means
    // nothing to another. What they share is the slot number held in the marker.
    EXPECT_NE(frame, writer->GetWriteBuffer_N(1));
    EXPECT_EQ(std::memcmp(frame, "frame", 5), 0);
    EXPECT_TRUE(view->AllowCameraConnection(1));
  }
  // Writing needs a read-write mapping.
  EXPECT_EQ(readOnly->GetWriteBuffer_N(0), nullptr);
  EXPECT_FALSE(readOnly->SetCurrentWriteBuffer(nullptr));
  EXPECT_FALSE(readOnly->SetAllowCameraConnections(0));
  EXPECT_NE(reader->GetWriteBuffer_N(0), nullptr);
  // Both kinds of view share the slot locks.
  EXPECT_TRUE(readOnly->TryLockFrameBufferPtr(readOnly->GetCurrentReadBuffer()));
  // The writer passes its own address for slot 1, which differs from the reader's; both lead to
  // the same semaphore.
  EXPECT_FALSE(writer->TryLockFrameBufferPtr(writer->GetWriteBuffer_N(1)));
  EXPECT_TRUE(readOnly->UnLockFrameBufferPtr(readOnly->GetCurrentReadBuffer()));
}

// A named semaphore is not released when its holder dies, so slot 0 stays at 0 for good. The
// bounded wait is what keeps the writer going.
TEST_F(SharedCameraFile, ASlotHeldByAProcessThatDiedDoesNotHangTheOthers) {
  auto writer = Make();
  ASSERT_TRUE(writer->IsOpenWriteView());
  int ready[2];
  // The child reports through this pipe once it has tried to lock, so the parent cannot kill it
  // too early.
  ASSERT_EQ(::pipe(ready), 0);
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t holder = ::fork();
  if (holder == 0) {
    // The child opens a view of its own, so the lock belongs to a second process and is not shared
    // through the inherited writer.
    SharedGWorldMemory reader(mFile.c_str(), mStem.stem().c_str());
    const bool locked = reader.OpenReadWriteView() && reader.LockFrameBufferPtr(reader.GetWriteBuffer_N(0));
    // A failure is reported too, so the parent fails on the answer instead of waiting in read.
    const char answer = locked ? 'L' : 'F';
    (void)!::write(ready[1], &answer, 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'L');
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  EXPECT_FALSE(writer->TryLockFrameBufferPtr(writer->GetWriteBuffer_N(0)));
  EXPECT_FALSE(writer->LockFrameBufferPtr(writer->GetWriteBuffer_N(0))) << "gives up instead of waiting for ever";
  // The stuck slot does not block the other one, so a frame can still go into slot 1.
  EXPECT_TRUE(writer->LockFrameBufferPtr(writer->GetWriteBuffer_N(1)));
  EXPECT_TRUE(writer->UnLockFrameBufferPtr(writer->GetWriteBuffer_N(1)));
  ::close(ready[0]);
  ::close(ready[1]);
}

// Keeps a file's inode from being handed to the next file made while the test looks.
class HeldOpen {
public:
  // The inode is read from the descriptor and not from the name, so it describes the held file
  // whatever happens to the name. It stays 0 when the file cannot be opened.
  explicit HeldOpen(const path& file) : mFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (::fstat(mFd, &info) == 0) mInode = info.st_ino;
  }
  ~HeldOpen() { ::close(mFd); }
  ino_t inode() const { return mInode; }

private:
  int mFd;
  ino_t mInode = 0;
};

// Gives 0 when nothing is at the name.
ino_t InodeOf(const path& file) {
  struct stat info {};
  return ::lstat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// With 4096-byte pages the marker at 1231360 lies in the page starting at 1228800, beyond all
// three sizes. The largest, 616448 + 100 = 616548, still covers the first bytes of slot 1; the
// other two cut the slot off entirely.
TEST_F(SharedCameraFile, AFileCutShortUnderTheViewsIsMadeAgainByTheWriterAndFoundAgainByReaders) {
  // Every size leaves the marker's page past the end, so the next touch of it faults.
  for (const size_t size : {size_t(0), size_t(4096), kSlot1 + 100}) {
    SCOPED_TRACE(size);
    Testing::ReportCapture reports;
    auto writer = Make();
    auto reader = Make();
    ASSERT_TRUE(writer->IsOpenWriteView());
    char* slot1 = writer->GetWriteBuffer_N(1);
    std::memcpy(slot1, "frame", 5);
    ASSERT_TRUE(writer->SetCurrentWriteBuffer(slot1));
    ASSERT_TRUE(reader->OpenReadWriteView());
    char* readerSlot1 = reader->GetCurrentReadBuffer();
    ASSERT_NE(readerSlot1, nullptr);
    // Keeps the old inode in use, so a different number later proves a different file.
    const HeldOpen old(mFile);
    ASSERT_TRUE(writer->LockFrameBufferPtr(slot1));  // in the middle of the next frame

    // truncate shortens the very file that is mapped. The mappings stay, but touching a page
    // wholly past the new end raises SIGBUS.
    ASSERT_EQ(::truncate(mFile.c_str(), off_t(size)), 0);
    EXPECT_EQ(reader->GetCurrentReadBuffer(), nullptr) << "the marker reads zero, and nothing crashes";
    EXPECT_FALSE(reader->OpenReadWriteView()) << "a reader refuses the short file";
    // At sizes 0 and 4096 this store already lies past the end. At 616548 it still lands in the
    // file, and it is the marker that lies beyond it.
    std::memcpy(slot1, "lost!", 5);
    EXPECT_FALSE(writer->SetCurrentWriteBuffer(slot1)) << "a store that went nowhere";

    // Opening again is what replaces the file, so a writer has to ask before it starts a frame and
    // not just once at the beginning.
    ASSERT_TRUE(writer->IsOpenWriteView()) << "the writer makes a new file";
    EXPECT_NE(InodeOf(mFile), old.inode());
    EXPECT_EQ(FirstDifference(ReadBytes(mFile), StampedFile()), -1);
    // A caller that kept a slot address can go on using it after the file has been replaced.
    EXPECT_EQ(writer->GetWriteBuffer_N(1), slot1) << "at the same addresses";
    EXPECT_FALSE(writer->SetCurrentWriteBuffer(slot1)) << "a frame begun in the old file is not published";
    EXPECT_FALSE(writer->UnLockFrameBufferPtr(slot1)) << "released, but disowned";
    EXPECT_EQ(mStem.Value(1), 1) << "released where it was taken: the new semaphore stays free, not above";
    // Taking the lock anew begins a frame that belongs to the new file: the publish refused above
    // is accepted from here on.
    ASSERT_TRUE(writer->LockFrameBufferPtr(slot1));
    std::memcpy(slot1, "again", 5);
    ASSERT_TRUE(writer->SetCurrentWriteBuffer(slot1));
    ASSERT_TRUE(writer->UnLockFrameBufferPtr(slot1));
    // The vector from ReadBytes lives until the end of the full expression, so the pointer into it
    // is valid throughout memcmp.
    EXPECT_EQ(std::memcmp(&ReadBytes(mFile)[kSlot1], "again", 5), 0);

    // Refused while the name held the short file, the same reader succeeds now that the writer has
    // put a full one there.
    ASSERT_TRUE(reader->OpenReadWriteView()) << "the reader finds the new file";
    ASSERT_EQ(reader->GetCurrentReadBuffer(), readerSlot1);
    EXPECT_EQ(std::memcmp(readerSlot1, "again", 5), 0);

    EXPECT_EQ(reports.Containing(mFile.string() + " was cut short under its mapping; it is opened again"), 2u);
    EXPECT_EQ(reports.Containing(mFile.string() + " is too short for the shared camera"), 1u);
    writer.reset();
    reader.reset();
    test::fs::remove(mFile);
  }
}

// None of these changes faults: the old mapping stays readable, so a view has to compare its file
// with the name from time to time. The check is made during an open call, once its interval has
// passed.
TEST_F(SharedCameraFile, ANameThatNoLongerNamesTheMappedFileIsOpenedAgainWithinASecond) {
  const path other = mFolder.path() / "other";
  const struct {
    const char* name;
    std::function<void()> apply;
    bool keepsItsReplacement;  // else the writer makes a new file
    const char* report;        // what the writer finds; the reader then finds the writer's file
    size_t reports;            // of that text, by both views
  } cases[] = {
      {"replaced by another camera file",
       [&] {
         // Written elsewhere and renamed into place, so the name gets another inode. Writing to
         // the name directly would change the mapped file itself.
         WriteBytes(other, StampedFile());
         test::fs::rename(other, mFile);
       },
       true, "no longer names the mapped file", 2},
      {"removed", [&] { test::fs::remove(mFile); }, false, "no longer names the mapped file", 2},
      {"cut short within its last page (no fault tells)",
       [&] { ASSERT_EQ(::truncate(mFile.c_str(), off_t(kSize - 1)), 0); }, false, "was cut short; it is opened again",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::ReportCapture reports;
    auto writer = Make();
    auto reader = Make();
    ASSERT_TRUE(writer->IsOpenWriteView());
    ASSERT_TRUE(reader->OpenReadView());
    char* slot0 = writer->GetWriteBuffer_N(0);
    ASSERT_TRUE(writer->SetCurrentWriteBuffer(slot0));
    char* readerSlot0 = reader->GetCurrentReadBuffer();
    ASSERT_NE(readerSlot0, nullptr);
    const HeldOpen old(mFile);

    c.apply();
    // For the replaced row this is the planted file's inode, for the cut row still the old one,
    // and for the removed row 0.
    const ino_t placed = InodeOf(mFile);
    // Waits a little longer than the check interval, so the next open call looks at the name
    // again.
    std::this_thread::sleep_for(std::chrono::milliseconds(SharedGWorldMemory::kFileCheckMilliseconds + 100));

    ASSERT_TRUE(writer->IsOpenWriteView());
    if (c.keepsItsReplacement) {
      // A complete stamped file found at the name is taken into use and not replaced by another.
      EXPECT_EQ(InodeOf(mFile), placed);
    }
    EXPECT_NE(InodeOf(mFile), old.inode());
    // Uses the address obtained before the change; it is valid because the new file is mapped in
    // the same place.
    std::memcpy(slot0, "fresh", 5);
    ASSERT_TRUE(writer->SetCurrentWriteBuffer(slot0));
    const Bytes named = ReadBytes(mFile);
    // Must hold before the vector is indexed at slot 0, since a short file would be read out of
    // range.
    ASSERT_EQ(named.size(), kSize) << "the writer writes the file at the name";
    EXPECT_EQ(std::memcmp(&named[kSlot0], "fresh", 5), 0);

    // This open makes the reader look at the name again; until then it would go on showing the old
    // file.
    ASSERT_TRUE(reader->OpenReadView());
    ASSERT_EQ(reader->GetCurrentReadBuffer(), readerSlot0) << "the reader reads it at the same address";
    EXPECT_EQ(std::memcmp(readerSlot0, "fresh", 5), 0);
    // In the cut row the writer finds a short file, and the reader then finds a name pointing
    // elsewhere, so the row's text appears once. In the other rows both views use the same words.
    // The shared ending is counted twice in all three.
    EXPECT_EQ(reports.Containing(mFile.string() + " " + c.report), c.reports);
    EXPECT_EQ(reports.Containing("; it is opened again"), 2u) << "once by each view";
    writer.reset();
    reader.reset();
    test::fs::remove(mFile);
  }
}

TEST_F(SharedCameraFile, AWriterThatMakesTheFileStartsTheSlotLocksAfresh) {
  // Both slots left taken by processes long gone.
  for (int n = 0; n < 2; ++n) {
    // An initial value of 0 makes the semaphore start out taken, with no process needed to hold
    // it.
    sem_t* left = ::sem_open(mStem.Name(n).c_str(), O_CREAT, 0666, 0);
    ASSERT_NE(left, SEM_FAILED);
    ::sem_close(left);
    ASSERT_EQ(mStem.Value(n), 0);
  }
  auto writer = Make();
  ASSERT_TRUE(writer->IsOpenWriteView());
  // The writer had to make the file, so nobody can be using its slots, and both locks start at 1.
  EXPECT_EQ(mStem.Value(0), 1);
  EXPECT_EQ(mStem.Value(1), 1);

  // A writer that finds the file keeps the locks as they are: another writer may hold one.
  ASSERT_TRUE(writer->TryLockFrameBufferPtr(writer->GetWriteBuffer_N(0)));
  // Resetting the locks here would put slot 0 back to 1, and this writer could fill it while the
  // first one still holds it.
  auto later = Make();
  ASSERT_TRUE(later->IsOpenWriteView());
  EXPECT_EQ(mStem.Value(0), 0);
  EXPECT_FALSE(later->TryLockFrameBufferPtr(later->GetWriteBuffer_N(0)));
  EXPECT_TRUE(writer->UnLockFrameBufferPtr(writer->GetWriteBuffer_N(0)));
}

// Recovery replaces the semaphores instead of posting to the stuck one, and a number in the file
// tells other views to switch. The reader has to follow without losing or doubling the lock it
// holds at that moment.
TEST_F(SharedCameraFile, TheWriterRecoversASlotLockedForSecondsAndEveryoneFollows) {
  Testing::ReportCapture reports;
  auto writer = Make();
  auto reader = Make();
  ASSERT_TRUE(writer->IsOpenWriteView());
  ASSERT_TRUE(reader->OpenReadWriteView());
  char* slot0 = writer->GetWriteBuffer_N(0);
  char* readerSlot0 = reader->GetWriteBuffer_N(0);
  char* readerSlot1 = reader->GetWriteBuffer_N(1);
  // The reader holds slot 1 across what follows, as one in the middle of a copy would.
  ASSERT_TRUE(reader->TryLockFrameBufferPtr(readerSlot1));
  // Slot 0 is taken by a process that died holding it.
  sem_t* dead = ::sem_open(mStem.Name(0).c_str(), 0);
  ASSERT_NE(dead, SEM_FAILED);
  // Takes the value from 1 to 0. Closing the handle does not give it back, which leaves the slot
  // as a dead holder would.
  ASSERT_EQ(::sem_wait(dead), 0);
  ::sem_close(dead);

  // Both views meet the locked slot before the wait, so afterwards it has been seen locked for
  // longer than kStuckSlotSeconds.
  EXPECT_FALSE(writer->LockFrameBufferPtr(slot0));
  EXPECT_FALSE(reader->TryLockFrameBufferPtr(readerSlot0));
  std::this_thread::sleep_for(std::chrono::seconds(SharedGWorldMemory::kStuckSlotSeconds) +
                              std::chrono::milliseconds(200));
  // The reader tries first on purpose: the time is up, yet its attempt neither takes the slot nor
  // starts the locks afresh.
  EXPECT_FALSE(reader->TryLockFrameBufferPtr(readerSlot0)) << "only the writer recovers a slot";
  EXPECT_EQ(reports.Containing("the slot locks start afresh"), 0u);

  // One call does both: it replaces the locks and takes slot 0 for the writer.
  ASSERT_TRUE(writer->TryLockFrameBufferPtr(slot0)) << "recovered";
  EXPECT_EQ(reports.Containing("slot 0 of " + mFile.string() + " stayed locked for "), 1u);
  uint32_t generation = 0;
  // The word was 0 in the stamped file and is now 1; a view that still knows the old number can
  // tell that its semaphores are out of date.
  std::memcpy(&generation, &ReadBytes(mFile)[SharedGWorldMemory::kGenerationOffset], 4);
  EXPECT_EQ(generation, 1u) << "the file tells the others";

  // While the reader still holds slot 1, it keeps the semaphores it took it from; its lock goes back
  // where it was taken, never onto the new semaphore.
  EXPECT_FALSE(reader->TryLockFrameBufferPtr(readerSlot0));
  EXPECT_TRUE(reader->UnLockFrameBufferPtr(readerSlot1));
  // The new semaphore for slot 1 was made free. A release that landed on it would have left 2.
  EXPECT_EQ(mStem.Value(1), 1);
  // Then the reader uses the new semaphores: slot 0 is the writer's now.
  EXPECT_FALSE(reader->TryLockFrameBufferPtr(readerSlot0));
  // The slot now passes back and forth, and each view is refused while the other holds it, so both
  // are using the same new semaphore.
  EXPECT_TRUE(writer->UnLockFrameBufferPtr(slot0));
  EXPECT_TRUE(reader->TryLockFrameBufferPtr(readerSlot0));
  EXPECT_FALSE(writer->TryLockFrameBufferPtr(slot0));
  EXPECT_TRUE(reader->UnLockFrameBufferPtr(readerSlot0));
  EXPECT_EQ(mStem.Value(0), 1);
}

// The names come from two environment variables when these are usable. An unset, empty or relative
// folder falls back to /tmp, and a semaphore name that is empty or contains a slash falls back to
// the standard one.
TEST(SharedCameraNames, FileAndSemaphoresAreNamedForTheConsoleUserUnlessMovedForTests) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::string file = std::string("com-q-u-o-r-v-e-l-") + user->pw_name + "-Lumivex-VDIG-2.0.8-640x480-2vuy.tmp";
  const struct {
    const char* folder;     // null: unset
    const char* semaphores;
    std::string path;
    std::string semaphore0;
  } cases[] = {
      {nullptr, nullptr, "/tmp/" + file, "Lumivex_VDIG_0"},
      {"/var/tmp/cam%d", "Cam_Test", "/var/tmp/cam%d/" + file, "Cam_Test_0"},
      {"/var/tmp/cam/", nullptr, "/var/tmp/cam/" + file, "Lumivex_VDIG_0"},
      {"relative", "with/slash", "/tmp/" + file, "Lumivex_VDIG_0"},
      {"", "", "/tmp/" + file, "Lumivex_VDIG_0"},
  };
  for (const auto& c : cases) {
    // The variables are set in the other process before the object is built there, so this process
    // keeps its own environment. Failed checks inside come back as a status other than 0.
    const int status = InFreshProcess([&] {
      if (c.folder) ::setenv(SharedGWorldMemory::kFolderVariable, c.folder, 1);
      else ::unsetenv(SharedGWorldMemory::kFolderVariable);
      if (c.semaphores) ::setenv(SharedGWorldMemory::kSemaphoreVariable, c.semaphores, 1);
      else ::unsetenv(SharedGWorldMemory::kSemaphoreVariable);
      // Built without arguments, unlike the views elsewhere, so the names really come from the
      // environment.
      const SharedGWorldMemory memory;
      EXPECT_EQ(std::string(memory.GetPathName()), c.path);
      EXPECT_EQ(std::string(memory.GetSemaphoreName(0)), c.semaphore0);
      EXPECT_EQ(std::string(memory.GetSemaphoreName(1)).back(), '1');
    });
    EXPECT_EQ(status, 0) << (c.folder ? c.folder : "(unset)");
  }
}

TEST(CoreMappedFileCreate, NeverReplacesWhatIsAtTheName) {
  TemporaryFolder folder;
  const path file = folder.path() / "taken";
  const path target = folder.path() / "target";
  // The content differs from what the other row plants, and creation through the link would change
  // it.
  WriteBytes(target, Bytes(16, 7));
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a file", [&] { WriteBytes(file, Bytes(16, 1)); }},
      {"a link", [&] { test::fs::create_symlink(target, file); }},
  };
  for (const auto& c : cases) {
    c.plant();
    CoreMappedFile mapped;
    EXPECT_FALSE(mapped.CreateReadWrite(file.c_str(), 4096)) << c.name;
    EXPECT_EQ(mapped.GetStatus(), CoreMappedFile::kStatusExists) << c.name;
    EXPECT_FALSE(mapped.IsOpen()) << c.name;
    EXPECT_EQ(ReadBytes(target), Bytes(16, 7)) << c.name;
    test::fs::remove(file);
    // The planted entry has just been removed, so only the target may remain; a leftover temporary
    // file would make the count 2.
    EXPECT_EQ(std::distance(test::fs::directory_iterator(folder.path()), {}), 1) << c.name << ": nothing left behind";
  }
}

TEST(CoreUnixSemaphoreUse, AClosedSemaphoreRefusesEverything) {
  CoreUnixSemaphore semaphore;
  EXPECT_FALSE(semaphore.IsOpen());
  EXPECT_FALSE(semaphore.Wait());
  EXPECT_FALSE(semaphore.TimedWait(1));
  EXPECT_FALSE(semaphore.TryWait());
  EXPECT_FALSE(semaphore.Post());
  // Closing counts as an operation too and reports failure when nothing is open.
  EXPECT_FALSE(semaphore.Close());

  SemaphoreStem stem;
  ASSERT_TRUE(semaphore.OpenCreate(stem.Name(0).c_str()));
  // Accepting a second name would drop the handle to the first; the checks below still act on the
  // first semaphore.
  EXPECT_FALSE(semaphore.OpenCreate(stem.Name(1).c_str())) << "refused while open";
  EXPECT_EQ(stem.Value(0), 1) << "created free";
  EXPECT_TRUE(semaphore.TryWait());
  // The value is 0 after the line above, so this runs into its time limit and takes nothing. One
  // Post is then enough to balance the books before closing.
  EXPECT_FALSE(semaphore.TimedWait(1));
  EXPECT_TRUE(semaphore.Post());
  EXPECT_TRUE(semaphore.Close());
  // A named semaphore lasts until it is unlinked, so other processes can still open it after this
  // handle is gone.
  EXPECT_TRUE(stem.Exists(0)) << "closing leaves it in the system";
}

// The names of the shared camera are open to every user of the machine. What another user could reach
// there sends writer and readers, alike, to this user's own names instead.
class SharedCameraNamesTaken : public SharedCameraFile {
protected:
  // Adds a second pair of names to fall back on. Views choose between the pairs independently, by
  // looking at what is in place, and must come to the same choice.
  std::unique_ptr<SharedGWorldMemory> MakeWithOwn() const {
    return std::make_unique<SharedGWorldMemory>(mFile.c_str(), mStem.stem().c_str(), mOwnFile.c_str(),
                                                mOwnStem.stem().c_str());
  }
  // A semaphore at a standard name: held (value 0) and with the given mode, as another user would leave it.
  void PlantSemaphore(int n, mode_t mode, bool anotherUsers) const {
    // O_EXCL fails if the name already exists, so the value of 0 is certain to be the one planted
    // here.
    sem_t* semaphore = ::sem_open(mStem.Name(n).c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(semaphore, SEM_FAILED);
    ::sem_close(semaphore);
    // On Linux a named semaphore is a file in /dev/shm with "sem." before its name, which allows
    // its mode and owner to be changed like those of a file.
    const std::string file = "/dev/shm/sem." + mStem.Name(n);
    // The mode given to sem_open is reduced by the process's umask, so the wanted bits are set
    // explicitly afterwards.
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    if (anotherUsers) ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
  }
  static mode_t ModeOf(const path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  // Written out as a number because the expected reports name the user by it.
  static constexpr uid_t kNobody = 65534;
  TemporaryFolder mOwnFolder;
  SemaphoreStem mOwnStem{"LumivexOwn"};
  path mOwnFile = mOwnFolder.path() / "camera.tmp";
};

// One unsuitable name is enough to move the file and both semaphores together, so the two sets are
// not mixed. The reader gets no hint from the writer; it has to arrive at the same place through
// its own checks.
TEST_F(SharedCameraNamesTaken, WriterAndReadersMeetOnTheUsersOwnNames) {
  const path target = mFolder.path() / "target";
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string why;  // what the writer says, before "; the shared camera uses ..."
    bool asRoot;
  } cases[] = {
      {"the file is another user's",
       [&] {
         WriteBytes(mFile, StampedFile());
         ASSERT_EQ(::chown(mFile.c_str(), kNobody, kNobody), 0);
       },
       mFile.string() + " belongs to user 65534", true},
      {"the file is a link",
       [&] {
         WriteBytes(target, StampedFile());
         test::fs::create_symlink(target, mFile);
       },
       mFile.string() + " is a symbolic link", false},
      {"others may write the file",
       [&] {
         WriteBytes(mFile, StampedFile());
         ASSERT_EQ(::chmod(mFile.c_str(), 0666), 0);
       },
       mFile.string() + " can be written by other users (mode 0666)", false},
      {"a semaphore is another user's", [&] { PlantSemaphore(1, 0600, true); },
       "the semaphore " + mStem.Name(1) + " belongs to user 65534", true},
      {"others may open a semaphore", [&] { PlantSemaphore(0, 0666, false); },
       "the semaphore " + mStem.Name(0) + " can be written by other users (mode 0666)", false},
  };
  for (const auto& c : cases) {
    if (c.asRoot && ::geteuid() != 0) {
      std::printf("skipped (needs root to give a name to another user): %s\n", c.name);
      continue;
    }
    c.plant();
    // In the link row the bytes worth guarding are those of the link's target.
    const Bytes planted = ReadBytes(test::fs::exists(target) ? target : mFile);
    {
      // The inner block closes the writer before the planted bytes are compared and the names are
      // removed.
      Testing::ReportCapture reports;
      auto writer = MakeWithOwn();
      ASSERT_TRUE(writer->IsOpenWriteView()) << c.name;
      EXPECT_EQ(std::string(writer->GetPathName()), mOwnFile.string()) << c.name;
      EXPECT_EQ(std::string(writer->GetSemaphoreName(0)), mOwnStem.Name(0)) << c.name;
      EXPECT_EQ(reports.Containing(c.why + "; the shared camera uses " + mOwnFile.string() + " and the semaphores " +
                                   mOwnStem.Name(0) + " and " + mOwnStem.Name(1) + " instead"),
                1u)
          << c.name;
      EXPECT_EQ(ModeOf(mOwnFile), 0600u) << c.name;
      for (int n = 0; n < 2; ++n) EXPECT_EQ(ModeOf("/dev/shm/sem." + mOwnStem.Name(n)), 0600u) << c.name;

      // The row's name serves as the frame, so a frame left over from an earlier row could not
      // pass for this one.
      std::memcpy(writer->GetWriteBuffer_N(1), c.name, std::strlen(c.name));
      ASSERT_TRUE(writer->SetCurrentWriteBuffer(writer->GetWriteBuffer_N(1)));
      // A reader of its own, deciding by what it finds, reads the writer's frame under the slot's lock.
      const int status = InFreshProcess([&] {
        auto reader = MakeWithOwn();
        ASSERT_TRUE(reader->OpenReadWriteView());
        EXPECT_EQ(std::string(reader->GetPathName()), mOwnFile.string());
        char* frame = reader->GetCurrentReadBuffer();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(reader->LockFrameBufferPtr(frame));
        EXPECT_EQ(std::memcmp(frame, c.name, std::strlen(c.name)), 0);
        EXPECT_TRUE(reader->UnLockFrameBufferPtr(frame));
      });
      EXPECT_EQ(status, 0) << c.name;
      // Asking again repeats the decision but not the report, as the count below shows.
      EXPECT_TRUE(writer->IsOpenWriteView());
      EXPECT_EQ(reports.Containing("the shared camera uses"), 1u) << c.name << ": said once";
    }
    EXPECT_EQ(ReadBytes(test::fs::exists(target) ? target : mFile), planted) << c.name << ": what was planted stays";
    std::error_code ignored;
    for (const path& file : {mFile, target, mOwnFile}) test::fs::remove(file, ignored);
    // Semaphores outlive the views that used them. One planted in this row would otherwise send
    // the next row to the fallback names for the wrong reason.
    for (int n = 0; n < 2; ++n) {
      ::sem_unlink(mStem.Name(n).c_str());
      ::sem_unlink(mOwnStem.Name(n).c_str());
    }
  }
}

TEST_F(SharedCameraNamesTaken, OnceTheNamesAreFreeAgainEveryoneMovesBack) {
  const path target = mFolder.path() / "target";
  WriteBytes(target, StampedFile());
  test::fs::create_symlink(target, mFile);
  auto writer = MakeWithOwn();
  auto reader = MakeWithOwn();
  ASSERT_TRUE(writer->IsOpenWriteView());
  ASSERT_TRUE(reader->OpenReadWriteView());
  EXPECT_EQ(std::string(reader->GetPathName()), mOwnFile.string());

  // Started after the first move, so the reports counted below are those of the move back.
  Testing::ReportCapture reports;
  // Removes the link and not its target; the standard name is then free for the writer to make a
  // file there.
  test::fs::remove(mFile);
  // Each looks again about once a second, at its next use.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Calling IsOpenWriteView is what makes the writer look again, so it is part of the condition.
  // The long deadline allows for a slow machine and is not an expected duration.
  while (!(writer->IsOpenWriteView() && std::string(writer->GetPathName()) == mFile.string()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(std::string(writer->GetPathName()), mFile.string());
  ASSERT_TRUE(writer->IsOpenWriteView());
  // The reader follows second because it cannot make the file: the writer's new one has to be at
  // the standard name first. The open's result is ignored here and asserted after the loop.
  while (std::string(reader->GetPathName()) != mFile.string() && std::chrono::steady_clock::now() < deadline) {
    reader->OpenReadWriteView();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(reader->OpenReadWriteView());
  EXPECT_EQ(std::string(reader->GetPathName()), mFile.string());
  EXPECT_EQ(reports.Containing("the shared camera uses " + mFile.string() + " and the semaphores " + mStem.Name(0) +
                               " and " + mStem.Name(1) + " again"),
            2u);

  ASSERT_TRUE(writer->SetCurrentWriteBuffer(writer->GetWriteBuffer_N(0)));
  std::memcpy(writer->GetWriteBuffer_N(0), "back", 4);
  ASSERT_NE(reader->GetCurrentReadBuffer(), nullptr);
  EXPECT_EQ(std::memcmp(reader->GetCurrentReadBuffer(), "back", 4), 0);
  EXPECT_TRUE(reader->TryLockFrameBufferPtr(reader->GetCurrentReadBuffer()));
  // The writer is refused by the reader's lock, which shows that the semaphores have moved back
  // along with the file.
  EXPECT_FALSE(writer->TryLockFrameBufferPtr(writer->GetWriteBuffer_N(0)));
  EXPECT_TRUE(reader->UnLockFrameBufferPtr(reader->GetCurrentReadBuffer()));
}

TEST_F(SharedCameraNamesTaken, WithBothSetsTakenTheCameraStaysClosedAndSaysWhyOnce) {
  const path target = mFolder.path() / "target";
  WriteBytes(target, StampedFile());
  test::fs::create_symlink(target, mFile);
  test::fs::create_symlink(target, mOwnFile);
  Testing::ReportCapture reports;
  auto writer = MakeWithOwn();
  EXPECT_FALSE(writer->IsOpenWriteView());
  // The second request on the same object must not add a report.
  EXPECT_FALSE(writer->IsOpenWriteView());
  // This separate object has not spoken yet, so it accounts for the second report.
  EXPECT_FALSE(MakeWithOwn()->OpenReadWriteView());
  EXPECT_EQ(reports.Containing(mFile.string() + " is a symbolic link, and " + mOwnFile.string() +
                               " is a symbolic link; the shared camera stays closed"),
            2u)
      << "once for each of the two objects";
  EXPECT_FALSE(mStem.Exists(0) || mOwnStem.Exists(0)) << "no semaphore made";
}

// A writer that cannot make its file says where and why, once, however often it is asked.
TEST_F(SharedCameraFile, AFolderThatCannotHoldTheFileIsReportedOnce) {
  // A plain file standing where a folder is expected makes the path fail with a different error
  // from a missing folder.
  WriteBytes(mFolder.path() / "plain", Bytes(4, 0));
  const path readOnly = mFolder.path() / "read-only";
  test::fs::create_directory(readOnly);
  ::chmod(readOnly.c_str(), 0555);
  const struct {
    path file;
    const char* error;
    bool needsNonRoot;  // root writes anywhere
  } cases[] = {
      {mFolder.path() / "missing" / "camera.tmp", "No such file or directory", false},
      {mFolder.path() / "plain" / "camera.tmp", "Not a directory", false},
      {readOnly / "camera.tmp", "Permission denied", true},
  };
  for (const auto& c : cases) {
    if (c.needsNonRoot && ::geteuid() == 0) {
      std::printf("skipped (root may write in any folder): %s\n", c.file.c_str());
      continue;
    }
    Testing::ReportCapture reports;
    SharedGWorldMemory writer(c.file.c_str(), mStem.stem().c_str());
    EXPECT_FALSE(writer.IsOpenWriteView());
    // Asked twice, so that the count of 1 below shows the report is not repeated.
    EXPECT_FALSE(writer.IsOpenWriteView());
    EXPECT_EQ(reports.Containing("cannot make the shared camera file " + c.file.string() + " (" + c.error +
                                 "); the shared camera stays closed"),
              1u)
        << c.file;
    // Counts reports of every wording, so a second message about the same failure would also be
    // caught.
    EXPECT_EQ(reports.Count(), 1u) << c.file;
  }
}

TEST(SharedCameraNames, TheUsersOwnNamesAreInItsRuntimeFolderAndCarryItsId) {
  TemporaryFolder camera, runtime;
  SemaphoreStem stem;
  const int status = InFreshProcess([&] {
    ::setenv(SharedGWorldMemory::kFolderVariable, camera.path().c_str(), 1);
    ::setenv(SharedGWorldMemory::kSemaphoreVariable, stem.stem().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    SharedGWorldMemory memory;
    // Copied into a path now, because GetPathName gives another name once the object has switched.
    const path standard = memory.GetPathName();
    // A link at the standard name is enough to send the object to its own names.
    test::fs::create_symlink("/dev/null", standard);
    ASSERT_TRUE(memory.IsOpenWriteView());
    EXPECT_EQ(path(memory.GetPathName()), runtime.path() / "lumivex-camera" / standard.filename());
    // With a stem of cam and user id 1000 the first semaphore would be cam_1000_0, so two users
    // with the same stem do not collide.
    const std::string own = stem.stem() + "_" + std::to_string(::geteuid());
    EXPECT_EQ(std::string(memory.GetSemaphoreName(0)), own + "_0");
    EXPECT_EQ(std::string(memory.GetSemaphoreName(1)), own + "_1");
    // These names carry the user id and so differ from the stem's plain ones; they are unlinked
    // here because they would outlast the process.
    for (int n = 0; n < 2; ++n) ::sem_unlink((own + "_" + std::to_string(n)).c_str());
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
