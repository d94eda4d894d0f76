/*
 * Checks how a client object finds, loads and calls a camera bundle that may sit in the user,
 * system or local QuickTime folder. Each case lays out temporary folders first, then runs the
 * client through InFreshProcess, where the folder variables are exported before the client is
 * built. The expectations sit inside that lambda, and the parent checks the returned status for 0.
 * Loading is driven by the first operation called, not by construction, so the order of calls
 * within a case is part of what it tests.
 */
#include "SharedCameraTestSupport.h"

#include <ZORadaruzid/T_shmem_cam_device/shared_gworld_memory.h>
#include <ZORadaruzid/T_shmem_cam_device/shared_vdig_bundle.h>

#include <CoreX/CFBaseDLL.h>

namespace {

using test::InFreshProcess;
using test::QuickTimeFolders;
using test::SemaphoreStem;
using test::TemporaryFolder;
namespace fs = test::fs;

// The folder of the bundle the client loaded; "" when none.
std::string LoadedFrom(const shared_vdig_bundle& client) {
  // Returning early keeps the bundle calls below from running when nothing is loaded.
  if (!client.IsInstalledAndLoaded()) return "";
  std::string path;
  CFURLRef url = CFBundleCopyBundleURL(client.GetBundle());
  CFBaseDLL::PathFromURL(url, path);
  CFRelease(url);
  // Two parents up from root/QuickTime/X.component is the root. This relies on the path carrying
  // no trailing slash, which would use up one of the steps.
  return fs::path(path).parent_path().parent_path().string();  // .../QuickTime/X.component/ -> the root
}

// A bundle folder of its own at `to` (so it is told apart from the built one) whose executable is
// the built one.
void PlaceBundle(const fs::path& to) {
  fs::create_directories(to / "Contents" / "MacOS");
  fs::copy_file(fs::path(LUMIVEX_VDIG_BUNDLE) / "Contents" / "Info.plist", to / "Contents" / "Info.plist");
  // Linking only the executable keeps the folder itself real, so the bundle's path still names the
  // root it was placed in.
  fs::create_symlink(LUMIVEX_VDIG_EXECUTABLE, to / "Contents" / "MacOS" / "Lumivex.VDIG");
}

// Points the bundle's camera at this case's own folder and semaphores. It changes the environment,
// so it is called inside the fresh process.
void ExportCamera(const TemporaryFolder& camera, const SemaphoreStem& stem) {
  ::setenv(SharedGWorldMemory::kFolderVariable, camera.path().c_str(), 1);
  ::setenv(SharedGWorldMemory::kSemaphoreVariable, stem.stem().c_str(), 1);
}

TEST(SharedVDIGBundle, LoadsOnFirstUseFromTheUserTheSystemThenTheLocalFolder) {
  // Bits, so one number can hold several folders: kSystem | kLocal is 6, and the system copy (2)
  // is the one expected to load.
  enum Where { kUser = 1, kSystem = 2, kLocal = 4 };
  const struct {
    int copies;
    int loaded;  // 0: none
  } cases[] = {
      {0, 0},        {kUser, kUser},         {kSystem, kSystem},          {kLocal, kLocal},
      {kUser | kSystem, kUser}, {kSystem | kLocal, kSystem}, {kUser | kSystem | kLocal, kUser},
  };
  for (const auto& c : cases) {
    QuickTimeFolders folders;
    TemporaryFolder camera;
    SemaphoreStem stem;
    const std::pair<int, fs::path> roots[] = {{kUser, folders.user}, {kSystem, folders.system}, {kLocal, folders.local}};
    for (const auto& [where, root] : roots)
      if (c.copies & where) PlaceBundle(root / "QuickTime" / "Lumivex.VDIG.component");
    // Stays empty when loaded is 0, which matches what LoadedFrom returns for a client without a
    // bundle.
    std::string expected;
    for (const auto& [where, root] : roots)
      if (c.loaded == where) expected = root.string();

    const int status = InFreshProcess([&] {
      folders.Export();
      ExportCamera(camera, stem);
      shared_vdig_bundle client(CFSTR("Lumivex.VDIG.component"), "Lumivex.VDIG");
      EXPECT_FALSE(client.IsInstalledAndLoaded()) << "nothing is loaded before the first call";
      tagSHARED_CAMERA_CONTROL control{8, 1};
      // With no copy anywhere the operation itself reports 0; there is no separate load step to
      // check.
      EXPECT_EQ(client.SetCameraControl(&control), c.loaded ? 1 : 0);
      EXPECT_EQ(LoadedFrom(client), expected);
    });
    EXPECT_EQ(status, 0) << "copies " << c.copies;
  }
}

TEST(SharedVDIGBundle, AFailedLoadIsTriedAgainOnTheNextCall) {
  QuickTimeFolders folders;
  TemporaryFolder camera;
  SemaphoreStem stem;
  const int status = InFreshProcess([&] {
    folders.Export();
    ExportCamera(camera, stem);
    shared_vdig_bundle client(CFSTR("Lumivex64.component"), "Lumivex64");
    tagSHARED_CAMERA_BUFFER slot{};
    // The caller states the structure's size before passing it in; the later read buffer does the
    // same.
    slot.sizeofSHARED_CAMERA_BUFFER = sizeof slot;
    // Nothing has been placed yet, so this call fails to load. The same client object is used
    // again below, which shows that the failure is not remembered.
    EXPECT_EQ(client.GetCurrentReadBuffer(&slot), 0);
    EXPECT_FALSE(client.IsInstalledAndLoaded());

    // The 64-bit name of the same build, arriving later.
    fs::create_symlink(LUMIVEX_VDIG64_BUNDLE, folders.local / "QuickTime" / "Lumivex64.component");
    EXPECT_EQ(client.GetWriteableFrameBuffer_N(1, &slot), 1);
    EXPECT_TRUE(client.IsInstalledAndLoaded());
    // Makes the slot just obtained the current one, so the read below must return the same
    // address.
    EXPECT_EQ(client.SetCurrentReadBuffer(slot.frameBufferPtr), 1);
    tagSHARED_CAMERA_BUFFER read{};
    read.sizeofSHARED_CAMERA_BUFFER = sizeof read;
    EXPECT_EQ(client.GetCurrentReadBuffer(&read), 1);
    EXPECT_EQ(read.frameBufferPtr, slot.frameBufferPtr);
    EXPECT_TRUE(client.TryLockFrameBuffer(read.frameBufferPtr));
    // The lock taken on the line above is still held, and a second one is refused even to the same
    // client.
    EXPECT_FALSE(client.LockFrameBuffer(read.frameBufferPtr));
    EXPECT_TRUE(client.UnLockFrameBuffer(read.frameBufferPtr));
    EXPECT_FALSE(client.TryLockFrameBuffer(nullptr));
  });
  EXPECT_EQ(status, 0);
}

TEST(SharedVDIGBundle, AMissingExportFailsOnlyItsOwnOperation) {
  QuickTimeFolders folders;
  fs::create_symlink(LUMIVEX_PARTIAL_BUNDLE, folders.user / "QuickTime" / "Lumivex.VDIG.component");
  const int status = InFreshProcess([&] {
    folders.Export();
    shared_vdig_bundle client(CFSTR("Lumivex.VDIG.component"), "Lumivex.VDIG");
    tagSHARED_CAMERA_BUFFER slot{};
    // This first call loads the bundle and uses one of its two exports; the lock below uses the
    // other.
    EXPECT_EQ(client.GetWriteableFrameBuffer_N(0, &slot), 1);
    ASSERT_NE(slot.frameBufferPtr, nullptr);
    EXPECT_TRUE(client.LockFrameBuffer(slot.frameBufferPtr));
    tagSHARED_CAMERA_CONTROL control{8, 1};
    // From here on each call needs an export the bundle lacks. Each returns 0 or false by itself,
    // and the bundle stays loaded.
    EXPECT_EQ(client.SetCameraControl(&control), 0);
    EXPECT_EQ(client.SetCurrentReadBuffer(slot.frameBufferPtr), 0);
    EXPECT_EQ(client.GetCurrentReadBuffer(&slot), 0);
    EXPECT_FALSE(client.TryLockFrameBuffer(slot.frameBufferPtr));
    EXPECT_FALSE(client.UnLockFrameBuffer(slot.frameBufferPtr));
    EXPECT_TRUE(client.IsInstalledAndLoaded());
  });
  EXPECT_EQ(status, 0);
}

TEST(SharedVDIGBundle, IsInstalledSomewhereByAReadableCopyInTheUserOrSystemFolder) {
  const struct {
    // The local folder does not count here, although a copy there can be loaded. The dangling link
    // shows that an entry of the right name is not enough when its target is gone.
    const char* name;
    std::function<void(const QuickTimeFolders&)> place;
    bool installed;
  } cases[] = {
      {"nowhere", [](const QuickTimeFolders&) {}, false},
      {"user", [](const QuickTimeFolders& f) { fs::create_symlink(LUMIVEX_VDIG_BUNDLE, f.user / "QuickTime" / "Lumivex.VDIG.component"); }, true},
      {"system", [](const QuickTimeFolders& f) { fs::create_symlink(LUMIVEX_VDIG_BUNDLE, f.system / "QuickTime" / "Lumivex.VDIG.component"); }, true},
      {"local only", [](const QuickTimeFolders& f) { fs::create_symlink(LUMIVEX_VDIG_BUNDLE, f.local / "QuickTime" / "Lumivex.VDIG.component"); }, false},
      {"a dangling link", [](const QuickTimeFolders& f) { fs::create_symlink(f.tmp.path() / "gone", f.user / "QuickTime" / "Lumivex.VDIG.component"); }, false},
      {"another name", [](const QuickTimeFolders& f) { fs::create_symlink(LUMIVEX_VDIG_BUNDLE, f.user / "QuickTime" / "Lumivex64.component"); }, false},
  };
  for (const auto& c : cases) {
    QuickTimeFolders folders;
    c.place(folders);
    const int status = InFreshProcess([&] {
      folders.Export();
      const shared_vdig_bundle client(CFSTR("Lumivex.VDIG.component"), "Lumivex.VDIG");
      // Asked of a const client, and the next check confirms that the answer came without loading.
      EXPECT_EQ(client.AlreadyInstalledSomewhere(), c.installed);
      EXPECT_FALSE(client.IsInstalledAndLoaded()) << "asking loads nothing";
    });
    EXPECT_EQ(status, 0) << c.name;
  }
}

}  // namespace
