// The component as its callers see it: loaded at run time, its functions looked up by name.
#include "SharedCameraTestSupport.h"

#include <ZORadaruzid/T_shmem_cam_device/shared_camera_buffer.h>
#include <ZORadaruzid/T_shmem_cam_device/shared_gworld_memory.h>

#include <dlfcn.h>
#include <pwd.h>

#include <cstring>

namespace {

using test::InFreshProcess;
using test::ReadBytes;
using test::SemaphoreStem;
using test::TemporaryFolder;

// The exports that Load looks up in the loaded component. All pointers stay null when loading
// fails, and nothing here closes the handle, so the library stays in the process until it exits;
// hence the tests call Load inside a child.
struct Component {
  void* handle = nullptr;
  SharedCameraControlFunction SetCameraControl = nullptr;
  SharedCameraWriteBufferFunction GetWriteableFrameBuffer_N = nullptr;
  SharedCameraPointerFunction SetCurrentReadBuffer = nullptr;
  SharedCameraBufferFunction GetCurrentReadBuffer = nullptr;
  SharedCameraPointerFunction TryLockFrameBuffer = nullptr;
  SharedCameraPointerFunction LockFrameBuffer = nullptr;
  SharedCameraPointerFunction UnLockFrameBuffer = nullptr;
};

// Loads the component in this process with its camera file in `folder` and semaphores named from
// `stem`: the component reads both when it loads.
Component Load(const TemporaryFolder& folder, const SemaphoreStem& stem) {
  ::setenv(SharedGWorldMemory::kFolderVariable, folder.path().c_str(), 1);
  ::setenv(SharedGWorldMemory::kSemaphoreVariable, stem.stem().c_str(), 1);
  Component c;
  // RTLD_NOW binds the undefined functions at once, so an unresolved one fails here and not at a
  // later call. RTLD_LOCAL keeps the component's symbols out of the global scope; they are reached
  // through the handle.
  c.handle = ::dlopen(LUMIVEX_VDIG_EXECUTABLE, RTLD_NOW | RTLD_LOCAL);
  // ADD_FAILURE records the error but does not stop the test, so each caller asserts the handle
  // before it uses a pointer.
  if (!c.handle) {
    ADD_FAILURE() << ::dlerror();
    return c;
  }
  c.SetCameraControl = reinterpret_cast<SharedCameraControlFunction>(::dlsym(c.handle, "__public_fn_"));
  c.GetWriteableFrameBuffer_N = reinterpret_cast<SharedCameraWriteBufferFunction>(::dlsym(c.handle, "__public_fn0"));
  c.SetCurrentReadBuffer = reinterpret_cast<SharedCameraPointerFunction>(::dlsym(c.handle, "__public_fn1"));
  c.GetCurrentReadBuffer = reinterpret_cast<SharedCameraBufferFunction>(::dlsym(c.handle, "__public_fn2"));
  c.TryLockFrameBuffer = reinterpret_cast<SharedCameraPointerFunction>(::dlsym(c.handle, "__public_fn3"));
  c.LockFrameBuffer = reinterpret_cast<SharedCameraPointerFunction>(::dlsym(c.handle, "__public_fn4"));
  c.UnLockFrameBuffer = reinterpret_cast<SharedCameraPointerFunction>(::dlsym(c.handle, "__public_fn5"));
  return c;
}

// Rebuilds the name the component gives its camera file, user's login name included. If the two
// drift apart, the control test notices, because its file read comes back empty; the reader test's
// check that no file exists would still pass.
std::string CameraFileName() {
  return std::string("com-q-u-o-r-v-e-l-") + ::getpwuid(::getuid())->pw_name + "-Lumivex-VDIG-2.0.8-640x480-2vuy.tmp";
}

// Fills the record with 0x5A bytes so that a field the component leaves alone can be told from one
// it wrote: an untouched 32-bit field reads 0x5A5A5A5A. The size is set last because the memset
// would overwrite it.
tagSHARED_CAMERA_BUFFER Sentinel(UInt32 size) {
  tagSHARED_CAMERA_BUFFER record;
  std::memset(&record, 0x5A, sizeof record);
  record.sizeofSHARED_CAMERA_BUFFER = size;
  return record;
}

// Compares raw bytes, so a write anywhere in the record counts as a difference, not just one in
// the fields the tests name.
bool Same(const tagSHARED_CAMERA_BUFFER& a, const tagSHARED_CAMERA_BUFFER& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// In a child: a component loaded here would stay loaded, with the names of the real camera, in
// every later child that loads it with the names of its own.
TEST(SharedCameraComponent, ExportsItsSevenFunctionsByNameAndHidesTheRest) {
  // The folder and the stem belong to the parent. The child leaves through _exit, which skips
  // their destructors, so they are cleaned up once, after the child has gone.
  TemporaryFolder folder;
  SemaphoreStem stem;
  const int status = InFreshProcess([&] {
    Component c = Load(folder, stem);
    ASSERT_NE(c.handle, nullptr);
    for (const char* name : {"__public_fn_", "__public_fn0", "__public_fn1", "__public_fn2", "__public_fn3",
                             "__public_fn4", "__public_fn5", "QVDIG_DATA_ComponentDispatch"})
      EXPECT_NE(::dlsym(c.handle, name), nullptr) << name;
    // A lookup through a handle also searches the libraries the component depends on, so null
    // means that none of them offers the name either. __public_fn6 is one past the last numbered
    // export.
    for (const char* name : {"_ZN18SharedGWorldMemory10sSingletonE", "CoreMachDebugLog", "g_CoreMachDebug_LogPrefix",
                             "CFStringCreateWithCString", "SCDynamicStoreCopyConsoleUser", "__public_fn6"})
      EXPECT_EQ(::dlsym(c.handle, name), nullptr) << name;
  });
  EXPECT_EQ(status, 0);
}

TEST(SharedCameraComponent, RecordsOfOurBuildAreFilledAndOthersLeftAlone) {
  TemporaryFolder folder;
  SemaphoreStem stem;
  const int status = InFreshProcess([&] {
    Component c = Load(folder, stem);
    ASSERT_NE(c.handle, nullptr);
    const UInt32 kOurs = sizeof(tagSHARED_CAMERA_BUFFER);
    ASSERT_EQ(kOurs, 32u);

    // Another build's size, or no record: refused, the record untouched.
    for (const UInt32 size : {24u, 0u, 33u}) {
      // The true size is 32, so 33 shows that a larger size is refused just as a smaller one is.
      // The size is a claim in the field; the record itself stays 32 bytes long.
      tagSHARED_CAMERA_BUFFER record = Sentinel(size), before = record;
      EXPECT_EQ(c.GetWriteableFrameBuffer_N(0, &record), 0) << size;
      EXPECT_TRUE(Same(record, before)) << size;
      EXPECT_EQ(c.GetCurrentReadBuffer(&record), 0) << size;
      EXPECT_TRUE(Same(record, before)) << size;
    }
    EXPECT_EQ(c.GetWriteableFrameBuffer_N(0, nullptr), 0);
    EXPECT_EQ(c.GetCurrentReadBuffer(nullptr), 0);

    tagSHARED_CAMERA_BUFFER slot[2];
    for (int n = 0; n < 2; ++n) {
      slot[n] = Sentinel(kOurs);
      ASSERT_EQ(c.GetWriteableFrameBuffer_N(n, &slot[n]), 1) << n;
      EXPECT_NE(slot[n].frameBufferPtr, nullptr);
      EXPECT_EQ(slot[n].sizeofSHARED_CAMERA_BUFFER, kOurs);
      // Two bytes a pixel: 640 x 2 = 1280 bytes a row, and 1280 x 480 = 614400 bytes a frame.
      EXPECT_EQ(slot[n].frameBufferRowBytes, 1280);
      EXPECT_EQ(slot[n].frameBufferSizeBytes, 614400);
      EXPECT_EQ(slot[n].frameWidth, 640);
      EXPECT_EQ(slot[n].frameHeight, 480);
      EXPECT_EQ(slot[n].framePixelFormat, UInt32('2vuy'));
    }
    // The slots do not touch: 615424 - 614400 leaves 1024 bytes between the end of frame 0 and the
    // start of frame 1.
    EXPECT_EQ(slot[1].frameBufferPtr - slot[0].frameBufferPtr, 615424);

    // A bad index zeroes the whole record, size included, so the same record fails again.
    for (const int n : {2, -1, 1000}) {
      // 2 is the first index past the two slots. Unlike a wrong size, which leaves the record as
      // it was, a wrong index wipes it, so a caller must set the size again before the next try.
      tagSHARED_CAMERA_BUFFER record = Sentinel(kOurs);
      EXPECT_EQ(c.GetWriteableFrameBuffer_N(n, &record), 0) << n;
      EXPECT_TRUE(Same(record, tagSHARED_CAMERA_BUFFER{})) << n;
      EXPECT_EQ(c.GetWriteableFrameBuffer_N(0, &record), 0) << n;
      EXPECT_TRUE(Same(record, tagSHARED_CAMERA_BUFFER{})) << n;
    }

    // Before a frame is published: 0, only the frame pointer cleared.
    tagSHARED_CAMERA_BUFFER read = Sentinel(kOurs);
    EXPECT_EQ(c.GetCurrentReadBuffer(&read), 0);
    EXPECT_EQ(read.frameBufferPtr, nullptr);
    EXPECT_EQ(read.frameBufferRowBytes, 0x5A5A5A5A);

    EXPECT_EQ(c.SetCurrentReadBuffer(slot[1].frameBufferPtr + 2), 0) << "not a slot start";
    // Still 0: the refused address has not been published.
    EXPECT_EQ(c.GetCurrentReadBuffer(&read), 0);
    EXPECT_EQ(c.SetCurrentReadBuffer(slot[1].frameBufferPtr), 1);
    // Filled afresh so that the comparison with slot 1 proves that the read call wrote the whole
    // description, not just the pointer.
    read = Sentinel(kOurs);
    EXPECT_EQ(c.GetCurrentReadBuffer(&read), 1);
    EXPECT_TRUE(Same(read, slot[1]));
    EXPECT_EQ(c.SetCurrentReadBuffer(nullptr), 1) << "clears the marker";
    EXPECT_EQ(c.GetCurrentReadBuffer(&read), 0);
    EXPECT_EQ(read.frameBufferPtr, nullptr);
  });
  EXPECT_EQ(status, 0);
}

TEST(SharedCameraComponent, TheControlRecordSetsTheAllowWord) {
  TemporaryFolder folder;
  SemaphoreStem stem;
  // Reads the word from the file on disk and not through the component, so it sees what another
  // process would. A missing file or one of another size gives an empty vector, which matches no
  // row below and keeps the offsets in range.
  const auto allowWord = [&] {
    const auto bytes = ReadBytes(folder.path() / CameraFileName());
    return bytes.size() == SharedGWorldMemory::kFileSizeBytes
               ? std::vector<unsigned char>(bytes.begin() + 1231364, bytes.begin() + 1231368)
               : std::vector<unsigned char>();
  };
  using Word = std::vector<unsigned char>;
  const int status = InFreshProcess([&] {
    Component c = Load(folder, stem);
    ASSERT_NE(c.handle, nullptr);
    // The rows run in order on one file, and each relies on the word the row before it left. The
    // word is the inverse of allow: 0 stores all ones, and 1 or 7 stores zero. The last two rows
    // pass allow 0 with a wrong size; had they been accepted, the word would turn to all ones, but
    // it stays zero from the row with 7.
    const struct {
      UInt32 size, allow;
      int result;
      Word word;  // after the call
    } cases[] = {
        {8, 0, 1, {0xFF, 0xFF, 0xFF, 0xFF}},  // creates the file
        {8, 1, 1, {0, 0, 0, 0}},
        {8, 0, 1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {8, 7, 1, {0, 0, 0, 0}},
        {4, 0, 0, {0, 0, 0, 0}},
        {16, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& k : cases) {
      tagSHARED_CAMERA_CONTROL control{k.size, k.allow};
      EXPECT_EQ(c.SetCameraControl(&control), k.result) << k.size << " " << k.allow;
      EXPECT_EQ(allowWord(), k.word) << k.size << " " << k.allow;
    }
    EXPECT_EQ(c.SetCameraControl(nullptr), 0);
  });
  EXPECT_EQ(status, 0);
}

TEST(SharedCameraComponent, LocksNeedAnExactSlotStart) {
  TemporaryFolder folder;
  SemaphoreStem stem;
  const int status = InFreshProcess([&] {
    Component c = Load(folder, stem);
    ASSERT_NE(c.handle, nullptr);
    tagSHARED_CAMERA_BUFFER slot = Sentinel(sizeof(tagSHARED_CAMERA_BUFFER));
    ASSERT_EQ(c.GetWriteableFrameBuffer_N(0, &slot), 1);
    char* start = slot.frameBufferPtr;
    // No address, one byte into the slot, and 1024 bytes before it: an address is not rounded to
    // the nearest slot.
    for (char* wrong : {static_cast<char*>(nullptr), start + 1, start - 1024}) {
      EXPECT_EQ(c.TryLockFrameBuffer(wrong), 0);
      EXPECT_EQ(c.LockFrameBuffer(wrong), 0);
      EXPECT_EQ(c.UnLockFrameBuffer(wrong), 0);
    }
    // 1 means free. Had one of the refused unlocks above posted the semaphore, the value would be
    // 2 and two holders could get in at once.
    EXPECT_EQ(stem.Value(0), 1);
    EXPECT_EQ(c.TryLockFrameBuffer(start), 1);
    // The lock is not recursive: the process that holds it is refused like any other.
    EXPECT_EQ(c.TryLockFrameBuffer(start), 0);
    EXPECT_EQ(c.LockFrameBuffer(start), 0) << "a bounded wait";
    EXPECT_EQ(c.UnLockFrameBuffer(start), 1);
    EXPECT_EQ(c.LockFrameBuffer(start), 1);
    EXPECT_EQ(c.UnLockFrameBuffer(start), 1);
    // Two locks taken and two released bring the value back to 1; the attempts that failed in
    // between have not changed it.
    EXPECT_EQ(stem.Value(0), 1);
  });
  EXPECT_EQ(status, 0);
}

TEST(SharedCameraComponent, AReaderNeverCreatesTheFileAndReadsWhatAWriterPublished) {
  TemporaryFolder folder;
  SemaphoreStem stem;
  const auto file = folder.path() / CameraFileName();

  // A reader alone: every read and lock fails and nothing is made, not even a semaphore.
  EXPECT_EQ(InFreshProcess([&] {
              Component c = Load(folder, stem);
              ASSERT_NE(c.handle, nullptr);
              tagSHARED_CAMERA_BUFFER read = Sentinel(sizeof read);
              EXPECT_EQ(c.GetCurrentReadBuffer(&read), 0);
              EXPECT_EQ(read.frameBufferPtr, nullptr);
              char somewhere[16];
              // Null and a valid address outside the camera's memory must both fail without making
              // the file or a semaphore.
              for (char* address : {static_cast<char*>(nullptr), somewhere}) {
                EXPECT_EQ(c.TryLockFrameBuffer(address), 0);
                EXPECT_EQ(c.LockFrameBuffer(address), 0);
                EXPECT_EQ(c.UnLockFrameBuffer(address), 0);
              }
            }),
            0);
  // Checked in the parent once the child has ended, so files or semaphores made while the
  // component loaded or the process exited would be found too.
  EXPECT_FALSE(test::fs::exists(file));
  EXPECT_FALSE(stem.Exists(0) || stem.Exists(1));

  // A writer publishes a frame into slot 1 and goes; a later reader finds it.
  EXPECT_EQ(InFreshProcess([&] {
              Component c = Load(folder, stem);
              ASSERT_NE(c.handle, nullptr);
              tagSHARED_CAMERA_BUFFER slot = Sentinel(sizeof slot);
              ASSERT_EQ(c.GetWriteableFrameBuffer_N(1, &slot), 1);
              ASSERT_EQ(c.LockFrameBuffer(slot.frameBufferPtr), 1);
              // 251 does not divide the row length, so displaced data shows: row 1 starts at byte
              // 1280 with the value 25, not 0 as row 0 does.
              for (int i = 0; i < slot.frameBufferSizeBytes; ++i) slot.frameBufferPtr[i] = char(i % 251);
              // Published with the lock still held, after the last byte is written: a reader that
              // finds the slot now has to wait for the unlock before it can copy.
              ASSERT_EQ(c.SetCurrentReadBuffer(slot.frameBufferPtr), 1);
              ASSERT_EQ(c.UnLockFrameBuffer(slot.frameBufferPtr), 1);
            }),
            0);
  EXPECT_EQ(InFreshProcess([&] {
              // A new process with its own load, so the frame can reach it just through what the
              // writer left behind. It asks for the address again because the writer's pointer
              // means nothing here.
              Component c = Load(folder, stem);
              ASSERT_NE(c.handle, nullptr);
              tagSHARED_CAMERA_BUFFER read = Sentinel(sizeof read);
              ASSERT_EQ(c.GetCurrentReadBuffer(&read), 1);
              ASSERT_EQ(c.LockFrameBuffer(read.frameBufferPtr), 1);
              // Counts the wrong bytes, so a bad frame gives one failure and not up to 614400.
              int wrong = 0;
              for (int i = 0; i < read.frameBufferSizeBytes; ++i) wrong += read.frameBufferPtr[i] != char(i % 251);
              EXPECT_EQ(wrong, 0);
              EXPECT_EQ(c.UnLockFrameBuffer(read.frameBufferPtr), 1);
            }),
            0);
}

TEST(SharedCameraComponent, AReaderWhoseFileIsCutShortMidCopyReleasesTheLockAndDisownsTheCopy) {
  TemporaryFolder folder;
  SemaphoreStem stem;
  const auto file = folder.path() / CameraFileName();
  EXPECT_EQ(InFreshProcess([&] {
              Component c = Load(folder, stem);
              ASSERT_NE(c.handle, nullptr);
              tagSHARED_CAMERA_BUFFER slot = Sentinel(sizeof slot);
              // Slot 0 is published without being filled, as this test looks at results and the
              // lock, not at pixels.
              ASSERT_EQ(c.GetWriteableFrameBuffer_N(0, &slot), 1);
              ASSERT_EQ(c.SetCurrentReadBuffer(slot.frameBufferPtr), 1);
            }),
            0);
  EXPECT_EQ(InFreshProcess([&] {
              Component c = Load(folder, stem);
              ASSERT_NE(c.handle, nullptr);
              tagSHARED_CAMERA_BUFFER read = Sentinel(sizeof read);
              ASSERT_EQ(c.GetCurrentReadBuffer(&read), 1);
              // The lock must be taken before the cut, so that the file changes while the reader
              // is already inside its copy.
              ASSERT_EQ(c.LockFrameBuffer(read.frameBufferPtr), 1);
              ASSERT_EQ(::truncate(file.c_str(), 0), 0);  // no writer is left to make it again
              char copy[64];
              // On Linux, touching a mapped page past the end of its file raises SIGBUS. Getting
              // through this copy is therefore part of the test: a killed child would return 128
              // plus the signal number, not 0.
              std::memcpy(copy, read.frameBufferPtr, sizeof copy);
              // This 0 differs from the one for a wrong address: the lock has been given back, so
              // the caller drops its copy and does not unlock again.
              EXPECT_EQ(c.UnLockFrameBuffer(read.frameBufferPtr), 0) << "the copy is not the file's";
              EXPECT_EQ(stem.Value(0), 1) << "but the lock is released";
              EXPECT_EQ(c.GetCurrentReadBuffer(&read), 0) << "and the short file refused";
              EXPECT_EQ(read.frameBufferPtr, nullptr);
            }),
            0);
}

}  // namespace
