// The shared camera file: one memory-mapped file with two 640 x 480 '2vuy' frame slots, a marker
// naming the slot that holds the newest complete frame, the allow word of the camera connections and
// one named semaphore per slot. Every process that loads the component holds its own mapping of the
// same file and its own handles on the same two semaphores, through the one `sSingleton`.
//
// The layout (1,231,872 bytes; words are 32-bit little-endian):
//
//   offset     size     field
//   0          4        signature, the bytes "WTZQ"
//   4          4        version, the bytes "00.2"
//   8          4        generation: how often the slot locks started afresh on this file (0 when new)
//   12         1,012    reserved, zero
//   1,024      614,400  slot 0: 640 x 480 '2vuy', 1,280 bytes a row
//   615,424    1,024    reserved, zero
//   616,448    614,400  slot 1
//   1,230,848  512      reserved, zero
//   1,231,360  4        read-slot marker: 0x11111111 slot 0, 0x22222222 slot 1, 0 no frame
//   1,231,364  4        allow word, signed: -1 none, 0 all, N > 0 up to N connections
//   1,231,368  4        trailer, the signature again (written, never tested)
//   1,231,372  500      reserved, zero
//
// Where it lives (the component's instance):
//
//   file        /tmp/com-q-u-o-r-v-e-l-<console user>-Lumivex-VDIG-2.0.8-640x480-2vuy.tmp
//               the folder is moved by LUMIVEX_SHARED_CAMERA_FOLDER (an absolute path)
//   semaphores  "Lumivex_VDIG_0" (slot 0) and "Lumivex_VDIG_1" (slot 1)
//               the stem "Lumivex_VDIG" is replaced by LUMIVEX_SHARED_CAMERA_SEMAPHORES
//
// The variables exist so that tests never touch the names real peers use; both are read once, when
// the component loads.
//
// Those names are open to every user of the machine: another user can make them first, and a file or
// semaphore of theirs could be cut, read, held or posted at will. So every open first looks at what
// stands at the three names. When one of them is another user's, a link, or writable by others, this
// user's own names are used instead, and said so once:
//
//   file        the same file name in the user's runtime folder "lumivex-camera" (see
//               platform/Mach/UserRuntimeFolder.h: $XDG_RUNTIME_DIR/lumivex-camera, or
//               /dev/shm/lumivex-camera-<uid>)
//   semaphores  "<stem>_<uid>_0" and "<stem>_<uid>_1", mode 0600 like every semaphore made here
//
// Writer and readers decide alike from what they find, so they meet on the same names; an open view
// looks again about once a second and moves when the answer changed.
//
// Other processes may pull the file away. A file cut short under the mapping (see CoreMappedFile),
// and a name that no longer names the mapped file (checked about once a second), are let go with one
// log line and opened again at the same addresses: the writer makes a new file at once, a reader
// refuses until there is one. A writer that makes a file starts the slot locks afresh: it removes
// both semaphore names before the file appears, so that everyone opens new, free ones. A slot that
// stays locked for kStuckSlotSeconds (its holder died) is recovered by the writer the same way, and
// the generation word tells every process that follows the locks to open them again.
#pragma once

#include "CoreMappedFile.h"
#include "CoreUnixSemaphore.h"
#include "CoreUserFileName.h"

#include <CoreFoundation/MacTypes.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>

class SharedGWorldMemory {
public:
  static constexpr int kMaxBufferCount = 2;

  static constexpr size_t kFileSizeBytes = 1231872;
  static constexpr size_t kSignatureOffset = 0;
  static constexpr size_t kVersionOffset = 4;
  static constexpr size_t kGenerationOffset = 8;
  static constexpr size_t kBuffer0Offset = 1024;
  static constexpr size_t kBuffer1Offset = 616448;
  static constexpr size_t kReadBufferMarkerOffset = 1231360;
  static constexpr size_t kAllowConnectionsOffset = 1231364;
  static constexpr size_t kTrailerOffset = 1231368;

  static constexpr SInt16 kFrameWidth = 640;
  static constexpr SInt16 kFrameHeight = 480;
  static constexpr SInt32 kFrameRowBytes = 1280;
  static constexpr SInt32 kFrameSizeBytes = 614400;
  static constexpr UInt32 kFramePixelFormat = 0x32767579;  // '2vuy'

  static constexpr char kSignature[4] = {'W', 'T', 'Z', 'Q'};
  static constexpr char kVersion[4] = {'0', '0', '.', '2'};
  static constexpr UInt32 kMarkerNoFrame = 0;
  static constexpr UInt32 kMarkerBuffer0 = 0x11111111;
  static constexpr UInt32 kMarkerBuffer1 = 0x22222222;
  static constexpr SInt32 kAllowNoConnections = -1;
  static constexpr SInt32 kAllowAllConnections = 0;

  // How long a lock waits for a slot before it gives up. A slot is held for one frame copy or one
  // composition; a holder that died leaves it taken for good, and nobody may freeze on that.
  static constexpr unsigned kLockWaitMilliseconds = 100;
  // How long the writer lets a slot stay locked before it starts the locks afresh.
  static constexpr unsigned kStuckSlotSeconds = 3;
  // How often an open checks that the name still names the mapped file.
  static constexpr unsigned kFileCheckMilliseconds = 1000;

  static constexpr const char* kFileNameFormat = "/tmp/com-q-u-o-r-v-e-l-%@-Lumivex-VDIG-2.0.8-%s.tmp";
  static constexpr const char* kFileNameSuffix = "640x480-2vuy";
  static constexpr const char* kSemaphoreStem = "Lumivex_VDIG";
  static constexpr const char* kFolderVariable = "LUMIVEX_SHARED_CAMERA_FOLDER";
  static constexpr const char* kSemaphoreVariable = "LUMIVEX_SHARED_CAMERA_SEMAPHORES";
  // The runtime folder of this user's own file.
  static constexpr const char* kOwnFolderName = "lumivex-camera";

  // The folder of the standard file: the absolute path LUMIVEX_SHARED_CAMERA_FOLDER names, else /tmp.
  // Inline, so that the application can name it in a report without the component's code.
  static std::string StandardFolder() {
    const char* folder = std::getenv(kFolderVariable);
    if (!folder || folder[0] != '/') return "/tmp";
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }

  // The process's instance: the console user's file and the semaphores, named when the component
  // loads. It is defined with the component's start, after the component's logger.
  static SharedGWorldMemory sSingleton;

  // The names from the environment, with this user's own names to turn to (see above).
  SharedGWorldMemory();
  // A file at `path` with the semaphores `stem`_0 and `stem`_1, and no others.
  SharedGWorldMemory(const char* path, const char* stem);
  // The same, turning to the file `ownPath` with the semaphores `ownStem`_0 and `ownStem`_1 instead when
  // another user can reach the first names.
  SharedGWorldMemory(const char* path, const char* stem, const char* ownPath, const char* ownStem);
  ~SharedGWorldMemory();
  SharedGWorldMemory(const SharedGWorldMemory&) = delete;
  SharedGWorldMemory& operator=(const SharedGWorldMemory&) = delete;

  // The writer's open: the mapped file, creating and stamping it when there is none (a file of
  // this user's that is too short to hold the layout is replaced), and both semaphores. Once it
  // has succeeded, this process is the writer: every later open makes the file again when it went.
  bool IsOpenWriteView();
  // The readers' opens: an existing file only, read-write or read-only, and both semaphores.
  // While open, each checks the file first (cut short, or no longer at its name) and opens again.
  bool OpenReadWriteView();
  bool OpenReadView();

  // The slot the marker names; null for no frame or any other marker value.
  char* GetCurrentReadBuffer();
  // Slot 0 or 1; null for any other n. Read-write views only.
  char* GetWriteBuffer_N(int n);
  // The marker from a slot start (null clears it); any other address is refused, and so is a slot
  // whose lock this object took on a file it has since let go of. Read-write views only.
  bool SetCurrentWriteBuffer(const void* buffer);
  // Read-write views only.
  bool SetAllowCameraConnections(UInt32 value);
  // Whether reader number `count` may connect: -1 no, 0 yes, otherwise the word (unsigned) >= count.
  bool AllowCameraConnection(UInt32 count);

  // The semaphore of the slot that starts at `buffer`; null for any other address.
  CoreUnixSemaphore* SemaphoreForBuffer(const void* buffer);
  // Waits for the slot's semaphore, at most kLockWaitMilliseconds. Both locks first follow a new
  // generation of the locks (when this process holds none).
  bool LockFrameBufferPtr(const void* buffer);
  bool TryLockFrameBufferPtr(const void* buffer);
  // Releases only a lock this object took, on the semaphore it took it from. False as well when the
  // file was cut short or let go while the lock was held: what was read under it is not the file's.
  bool UnLockFrameBufferPtr(const void* buffer);

  // The names in use (the standard ones until an open chose this user's own).
  const char* GetPathName() const { return mPathName.c_str(); }
  const char* GetSemaphoreName(int n) const { return mSemaphoreName[n].c_str(); }
  const CoreMappedFile& GetMappedFile() const { return mMappedFile; }

private:
  using Clock = std::chrono::steady_clock;

  struct Names {
    std::string path;
    std::string semaphore[kMaxBufferCount];
  };

  // What makes the names unsafe to use ("" when nothing): the first of them another user can reach.
  static std::string UnsafeName(const Names& names);
  // The names to use now: the standard ones unless one is unsafe, then this user's own; null (with the
  // reason) when neither set can be used.
  const Names* ChooseNames(std::string& why);
  // Chooses, and takes the chosen names for the next open; false (said once) when there are none.
  bool TakeNames();
  // The names in use are still the ones to use.
  bool IsChosen();
  // The default names' own file: in the user's runtime folder, which is found (or made) here.
  bool FindOwnNames();
  // Logs a line once for this object.
  void SayOnce(const std::string& line);

  bool OpenSemaphores();
  // Closes this process's handles; a held lock's handle is set aside until it is released.
  void SetSemaphoresAside();
  // Removes both names, so that the next opens (anyone's) make new, free semaphores.
  void RemoveSemaphoreNames();
  bool OpenWrite();
  // Takes the newly mapped file: its base, its generation, and (unless already fresh) the semaphores.
  bool UseMappedFile(bool openSemaphores);
  // Lets go of a file that was cut short or is no longer at its name.
  void CheckMappedFile();
  void ReportForeignFile();
  UInt32 Generation() const;
  // Opens the semaphores again when the file's generation moved on (and no lock is held here).
  void FollowGeneration();
  // The writer starts the locks afresh when slot n stayed locked too long; true when it did.
  bool RecoverStuckSlot(int n);
  bool TakeSlot(const void* buffer, bool wait);
  int SlotOfBuffer(const void* buffer) const;
  void CloseAll();
  // The checks of every accessor: mapped, the protection asked for (or better), the whole layout
  // inside the mapping, signature and version in place.
  bool IsValidView(bool needsWrite) const;
  char* BufferStart(int n) const;
  UInt32* Word(size_t offset) const;

  char* mBaseAddress = nullptr;
  CoreMappedFile mMappedFile;
  CoreUnixSemaphore mSemaphore[kMaxBufferCount];
  std::string mPathName;  // the names in use
  std::string mSemaphoreName[kMaxBufferCount];

  Names mStandard;
  Names mOwn;                 // path empty until found, for the default names
  std::string mOwnFileName;   // the default names' own file, in the user's runtime folder
  bool mHasOwnNames = false;
  bool mUsingOwnNames = false;
  std::set<std::string> mSaid;

  bool mIsWriter = false;
  UInt32 mGeneration = 0;  // of the file, when the semaphores were opened
  bool mHeld[kMaxBufferCount] = {false, false};
  unsigned mFileEpoch = 0;  // moves on whenever the mapping lets go of a file or takes one
  unsigned mHeldEpoch[kMaxBufferCount] = {0, 0};
  CoreUnixSemaphore mSetAside[kMaxBufferCount];  // a held lock's semaphore from before a new generation
  bool mFailing[kMaxBufferCount] = {false, false};
  Clock::time_point mFailingSince[kMaxBufferCount];
  Clock::time_point mNextFileCheck;
  bool mReportedForeign = false;
};
