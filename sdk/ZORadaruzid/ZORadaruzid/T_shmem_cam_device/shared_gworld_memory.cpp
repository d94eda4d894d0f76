#include "shared_gworld_memory.h"

#include <CoreX/CoreMachDebugLog.h>

#include <Mach/UserRuntimeFolder.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kDefaultFolderLength = 4;  // "/tmp", the folder kFileNameFormat starts with

// The file name format with its folder moved by the environment; '%' in the folder is kept literal.
std::string FileNameFormat() {
  std::string escaped;
  for (const char c : SharedGWorldMemory::StandardFolder()) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped + std::string(SharedGWorldMemory::kFileNameFormat).substr(kDefaultFolderLength);
}

// A semaphore name is one path component; the stem leaves room for "sem." and "_N".
std::string SemaphoreStem() {
  const char* stem = std::getenv(SharedGWorldMemory::kSemaphoreVariable);
  if (!stem || !*stem || std::strchr(stem, '/') || std::strlen(stem) > 200) return SharedGWorldMemory::kSemaphoreStem;
  return stem;
}

}  // namespace

namespace {

void Name(std::string (&semaphore)[SharedGWorldMemory::kMaxBufferCount], const std::string& stem) {
  for (int n = 0; n < SharedGWorldMemory::kMaxBufferCount; ++n) semaphore[n] = stem + "_" + std::to_string(n);
}

}  // namespace

SharedGWorldMemory::SharedGWorldMemory() {
  const CoreUserFileName name(FileNameFormat().c_str(), kFileNameSuffix);
  mStandard.path = name.Get();
  const std::string stem = SemaphoreStem();
  Name(mStandard.semaphore, stem);
  if (!mStandard.path.empty()) {
    mOwnFileName = mStandard.path.substr(mStandard.path.rfind('/') + 1);
    Name(mOwn.semaphore, stem + "_" + std::to_string(::geteuid()));
    mHasOwnNames = true;
  }
  mPathName = mStandard.path;
  for (int n = 0; n < kMaxBufferCount; ++n) mSemaphoreName[n] = mStandard.semaphore[n];
}

SharedGWorldMemory::SharedGWorldMemory(const char* path, const char* stem)
    : SharedGWorldMemory(path, stem, nullptr, nullptr) {}

SharedGWorldMemory::SharedGWorldMemory(const char* path, const char* stem, const char* ownPath, const char* ownStem) {
  mStandard.path = path ? path : "";
  Name(mStandard.semaphore, stem ? stem : "");
  if (ownPath && *ownPath && ownStem) {
    mOwn.path = ownPath;
    Name(mOwn.semaphore, ownStem);
    mHasOwnNames = true;
  }
  mPathName = mStandard.path;
  for (int n = 0; n < kMaxBufferCount; ++n) mSemaphoreName[n] = mStandard.semaphore[n];
}

SharedGWorldMemory::~SharedGWorldMemory() { CloseAll(); }

void SharedGWorldMemory::CloseAll() {
  for (int n = 0; n < kMaxBufferCount; ++n) {
    if (mSemaphore[n].IsOpen()) mSemaphore[n].Close();
    if (mSetAside[n].IsOpen()) mSetAside[n].Close();
    mHeld[n] = false;
  }
  if (mMappedFile.IsOpen()) mMappedFile.Close();
  mBaseAddress = nullptr;
}

void SharedGWorldMemory::SayOnce(const std::string& line) {
  if (mSaid.insert(line).second) CoreMachDebugLog("SharedGWorldMemory: %s\n", line.c_str());
}

std::string SharedGWorldMemory::UnsafeName(const Names& names) {
  // Others may read the file (it holds what the camera shows anyway), but nobody else may change it.
  const MachRuntime::NameCheck file =
      MachRuntime::CheckName(AT_FDCWD, names.path.c_str(), S_IFREG, MachRuntime::kNoWritingByOthers);
  if (file.state == MachRuntime::NameState::kUnsafe) return names.path + " " + file.why;
  for (const std::string& name : names.semaphore)
    if (const std::string why = CoreUnixSemaphore::UnsafeReason(name.c_str()); !why.empty())
      return "the semaphore " + name + " " + why;
  return "";
}

bool SharedGWorldMemory::FindOwnNames() {
  if (mOwnFileName.empty()) return !mOwn.path.empty();
  // Looked up every time: the folder may have gone, and another user may have taken its name meanwhile.
  std::string folder;
  const int dir = MachRuntime::OpenUserFolder(nullptr, kOwnFolderName, "SharedGWorldMemory",
                                              "the shared camera stays closed", folder);
  if (dir < 0) return false;
  ::close(dir);
  mOwn.path = folder + "/" + mOwnFileName;
  return true;
}

const SharedGWorldMemory::Names* SharedGWorldMemory::ChooseNames(std::string& why) {
  why = UnsafeName(mStandard);
  if (why.empty()) return &mStandard;
  if (!mHasOwnNames || !FindOwnNames()) return nullptr;
  if (const std::string own = UnsafeName(mOwn); !own.empty()) {
    why += ", and " + own;
    return nullptr;
  }
  return &mOwn;
}

bool SharedGWorldMemory::IsChosen() {
  std::string why;
  const Names* names = ChooseNames(why);
  return names && names->path == mPathName;
}

bool SharedGWorldMemory::TakeNames() {
  std::string why;
  const Names* names = ChooseNames(why);
  if (!names) {
    SayOnce(why + "; the shared camera stays closed");
    return false;
  }
  const bool own = names == &mOwn;
  const bool moved = names->path != mPathName;
  if (own && moved)
    SayOnce(why + "; the shared camera uses " + names->path + " and the semaphores " + names->semaphore[0] + " and " +
            names->semaphore[1] + " instead");
  else if (!own && mUsingOwnNames)
    CoreMachDebugLog("SharedGWorldMemory: the shared camera uses %s and the semaphores %s and %s again\n",
                     names->path.c_str(), names->semaphore[0].c_str(), names->semaphore[1].c_str());
  mUsingOwnNames = own;
  mPathName = names->path;
  for (int n = 0; n < kMaxBufferCount; ++n) mSemaphoreName[n] = names->semaphore[n];
  return !mPathName.empty();
}

bool SharedGWorldMemory::OpenSemaphores() {
  bool fOk = true;
  for (int n = 0; n < kMaxBufferCount; ++n)
    if (!mSemaphore[n].IsOpen() && !mSemaphore[n].OpenCreate(mSemaphoreName[n].c_str())) fOk = false;
  return fOk;
}

void SharedGWorldMemory::SetSemaphoresAside() {
  for (int n = 0; n < kMaxBufferCount; ++n) {
    if (!mSemaphore[n].IsOpen()) continue;
    // A lock held here was taken on this handle unless an older one is already set aside.
    if (mHeld[n] && !mSetAside[n].IsOpen())
      mSetAside[n] = std::move(mSemaphore[n]);
    else
      mSemaphore[n].Close();
  }
}

void SharedGWorldMemory::RemoveSemaphoreNames() {
  for (int n = 0; n < kMaxBufferCount; ++n) CoreUnixSemaphore::Remove(mSemaphoreName[n].c_str());
}

UInt32 SharedGWorldMemory::Generation() const {
  if (!IsValidView(false)) return 0;
  return std::atomic_ref<UInt32>(*Word(kGenerationOffset)).load(std::memory_order_acquire);
}

void SharedGWorldMemory::ReportForeignFile() {
  if (mReportedForeign || !mMappedFile.IsOpen() || mMappedFile.GetLength() < kFileSizeBytes) return;
  if (std::memcmp(mBaseAddress + kSignatureOffset, kSignature, sizeof kSignature) == 0 &&
      std::memcmp(mBaseAddress + kVersionOffset, kVersion, sizeof kVersion) == 0)
    return;
  mReportedForeign = true;
  CoreMachDebugLog(
      "SharedGWorldMemory: %s is not a shared camera file (its signature or version differs); it is not used\n",
      mPathName.c_str());
}

bool SharedGWorldMemory::UseMappedFile(bool openSemaphores) {
  ++mFileEpoch;
  mBaseAddress = static_cast<char*>(mMappedFile.GetAddress());
  mNextFileCheck = Clock::now() + std::chrono::milliseconds(kFileCheckMilliseconds);
  mReportedForeign = false;
  ReportForeignFile();
  // Read before the semaphores open: a newer generation made meanwhile is then noticed.
  mGeneration = Generation();
  if (!openSemaphores) return true;
  SetSemaphoresAside();
  if (OpenSemaphores()) return true;
  // The next open chooses the names again: one of them may have become another user's.
  mMappedFile.CloseKeepingPlace();
  ++mFileEpoch;
  return false;
}

void SharedGWorldMemory::CheckMappedFile() {
  if (!mMappedFile.IsOpen()) return;
  const char* what = nullptr;
  if (mMappedFile.IsBroken()) {
    what = "was cut short under its mapping";
  } else if (Clock::now() >= mNextFileCheck) {
    mNextFileCheck = Clock::now() + std::chrono::milliseconds(kFileCheckMilliseconds);
    if (!mMappedFile.IsFileAtPath(mPathName.c_str()))
      what = "no longer names the mapped file";
    else if (mMappedFile.GetFileLength() < off_t(kFileSizeBytes))
      what = "was cut short";  // within the last page: no fault tells, and nothing written there stays
    else if (!IsChosen())
      what = "is no longer the name to use";
  }
  if (!what) return;
  CoreMachDebugLog("SharedGWorldMemory: %s %s; it is opened again\n", mPathName.c_str(), what);
  mMappedFile.CloseKeepingPlace();
  ++mFileEpoch;
}

bool SharedGWorldMemory::IsOpenWriteView() {
  CheckMappedFile();
  if (mMappedFile.IsOpen()) return true;
  if (!TakeNames() || !OpenWrite()) return false;
  mIsWriter = true;
  return true;
}

bool SharedGWorldMemory::OpenWrite() {
  const char* path = mPathName.c_str();
  if (mMappedFile.OpenReadWrite(path, kFileSizeBytes)) return UseMappedFile(true);

  CoreMappedFile::Status status = mMappedFile.GetStatus();
  if (status == CoreMappedFile::kStatusTooShort) {
    // This user's own file, too short for the layout (nobody can have mapped it whole): it is
    // replaced by a new one. The name is checked again right before it goes.
    struct stat info {};
    if (::lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_size < off_t(kFileSizeBytes)) {
      CoreMachDebugLog("SharedGWorldMemory: %s is too short for the shared camera (%lld bytes); it is replaced\n", path,
                       static_cast<long long>(info.st_size));
      ::unlink(path);
    }
    status = CoreMappedFile::kStatusMissing;
  }
  if (status != CoreMappedFile::kStatusMissing) {
    // A link, another user's file or something that is no file: never used, never touched.
    SayOnce(mPathName + " is not a regular file of this user; the shared camera stays closed");
    return false;
  }

  // Stamped before it appears at its name, so no opener ever sees it unstamped; the semaphore names
  // go first too, so every opener of the new file opens new semaphores.
  const auto stamp = [this](void* base, size_t) {
    char* bytes = static_cast<char*>(base);
    std::memcpy(bytes + kSignatureOffset, kSignature, sizeof kSignature);
    std::memcpy(bytes + kVersionOffset, kVersion, sizeof kVersion);
    std::memcpy(bytes + kTrailerOffset, kSignature, sizeof kSignature);
    SetSemaphoresAside();
    RemoveSemaphoreNames();
  };
  if (!mMappedFile.CreateReadWrite(path, kFileSizeBytes, stamp)) {
    // Another writer made it first: use theirs. The semaphores it opened were just removed, so its
    // processes are told to open them again.
    if (mMappedFile.GetStatus() != CoreMappedFile::kStatusExists) {
      // A folder that is missing or cannot be written: nobody else would say so.
      SayOnce("cannot make the shared camera file " + mPathName + " (" + std::strerror(mMappedFile.GetError()) +
              "); the shared camera stays closed");
      return false;
    }
    if (!mMappedFile.OpenReadWrite(path, kFileSizeBytes) || !UseMappedFile(true)) return false;
    if (IsValidView(true))
      mGeneration = std::atomic_ref<UInt32>(*Word(kGenerationOffset)).fetch_add(1, std::memory_order_acq_rel) + 1;
    return true;
  }
  UseMappedFile(false);

  bool fOk;
  VERIFY(fOk = OpenSemaphores());
  if (!fOk) {
    mMappedFile.CloseKeepingPlace();
    ++mFileEpoch;
  }
  return fOk;
}

bool SharedGWorldMemory::OpenReadWriteView() {
  CheckMappedFile();
  if (mMappedFile.IsOpen()) return true;
  if (mIsWriter) return IsOpenWriteView();  // the writer makes its file again rather than wait for one
  if (!TakeNames() || !mMappedFile.OpenReadWrite(mPathName.c_str(), kFileSizeBytes)) return false;
  return UseMappedFile(true);
}

bool SharedGWorldMemory::OpenReadView() {
  CheckMappedFile();
  if (mMappedFile.IsOpen()) return true;
  if (mIsWriter) return IsOpenWriteView();
  // Nothing of the layout may be read past the end of a short file: it is not mapped at all.
  if (!TakeNames() || !mMappedFile.OpenRead(mPathName.c_str(), kFileSizeBytes)) return false;
  return UseMappedFile(true);
}

bool SharedGWorldMemory::IsValidView(bool needsWrite) const {
  if (!mMappedFile.IsOpen() || !mBaseAddress || mMappedFile.IsBroken()) return false;
  const int protection = mMappedFile.GetProtection();
  if (protection != CoreMappedFile::kProtectReadWrite && (needsWrite || protection != CoreMappedFile::kProtectReadOnly))
    return false;
  if (mMappedFile.GetLength() < kFileSizeBytes) return false;
  return std::memcmp(mBaseAddress + kSignatureOffset, kSignature, sizeof kSignature) == 0 &&
         std::memcmp(mBaseAddress + kVersionOffset, kVersion, sizeof kVersion) == 0;
}

char* SharedGWorldMemory::BufferStart(int n) const {
  if (!mBaseAddress) return nullptr;
  if (n == 0) return mBaseAddress + kBuffer0Offset;
  if (n == 1) return mBaseAddress + kBuffer1Offset;
  return nullptr;
}

UInt32* SharedGWorldMemory::Word(size_t offset) const { return reinterpret_cast<UInt32*>(mBaseAddress + offset); }

// The marker and the allow word are single aligned 32-bit words that several processes store and
// load without a lock.
char* SharedGWorldMemory::GetCurrentReadBuffer() {
  if (!IsValidView(false)) return nullptr;
  switch (std::atomic_ref<UInt32>(*Word(kReadBufferMarkerOffset)).load(std::memory_order_acquire)) {
    case kMarkerBuffer0:
      return BufferStart(0);
    case kMarkerBuffer1:
      return BufferStart(1);
    default:
      return nullptr;
  }
}

char* SharedGWorldMemory::GetWriteBuffer_N(int n) {
  if (!IsValidView(true)) return nullptr;
  return BufferStart(n);
}

bool SharedGWorldMemory::SetCurrentWriteBuffer(const void* buffer) {
  if (!IsValidView(true)) return false;
  UInt32 marker;
  if (!buffer)
    marker = kMarkerNoFrame;
  else if (buffer == BufferStart(0))
    marker = kMarkerBuffer0;
  else if (buffer == BufferStart(1))
    marker = kMarkerBuffer1;
  else
    return false;
  // A frame written under a lock taken on the file before this one is not this file's frame.
  const int n = SlotOfBuffer(buffer);
  if (n >= 0 && mHeld[n] && mHeldEpoch[n] != mFileEpoch) return false;
  std::atomic_ref<UInt32>(*Word(kReadBufferMarkerOffset)).store(marker, std::memory_order_release);
  return !mMappedFile.IsBroken();  // a store into the zero pages of a file cut short went nowhere
}

bool SharedGWorldMemory::SetAllowCameraConnections(UInt32 value) {
  if (!IsValidView(true)) return false;
  std::atomic_ref<UInt32>(*Word(kAllowConnectionsOffset)).store(value, std::memory_order_relaxed);
  return !mMappedFile.IsBroken();
}

bool SharedGWorldMemory::AllowCameraConnection(UInt32 count) {
  if (!IsValidView(false)) return false;
  const UInt32 word = std::atomic_ref<UInt32>(*Word(kAllowConnectionsOffset)).load(std::memory_order_relaxed);
  if (mMappedFile.IsBroken() || SInt32(word) == kAllowNoConnections) return false;
  if (SInt32(word) == kAllowAllConnections) return true;
  return word >= count;
}

int SharedGWorldMemory::SlotOfBuffer(const void* buffer) const {
  if (!buffer || !mBaseAddress) return -1;
  for (int n = 0; n < kMaxBufferCount; ++n)
    if (buffer == BufferStart(n)) return n;
  return -1;
}

CoreUnixSemaphore* SharedGWorldMemory::SemaphoreForBuffer(const void* buffer) {
  const int n = SlotOfBuffer(buffer);
  return n < 0 ? nullptr : &mSemaphore[n];
}

void SharedGWorldMemory::FollowGeneration() {
  for (const bool held : mHeld)
    if (held) return;  // a lock is released on the semaphore it was taken from; follow afterwards
  if (!IsValidView(false)) return;
  const UInt32 generation = Generation();
  if (generation == mGeneration) return;
  mGeneration = generation;
  SetSemaphoresAside();
  OpenSemaphores();
}

bool SharedGWorldMemory::RecoverStuckSlot(int n) {
  if (!mIsWriter || !mFailing[n] || !IsValidView(true)) return false;
  for (const bool held : mHeld)
    if (held) return false;
  const auto locked = Clock::now() - mFailingSince[n];
  if (locked < std::chrono::seconds(kStuckSlotSeconds)) return false;
  CoreMachDebugLog("SharedGWorldMemory: slot %d of %s stayed locked for %lld s; the slot locks start afresh\n", n,
                   mPathName.c_str(),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(locked).count()));
  SetSemaphoresAside();
  RemoveSemaphoreNames();
  const bool fOk = OpenSemaphores();
  // Announced after the new semaphores exist, so whoever follows opens them.
  mGeneration = std::atomic_ref<UInt32>(*Word(kGenerationOffset)).fetch_add(1, std::memory_order_acq_rel) + 1;
  mFailing[0] = mFailing[1] = false;
  return fOk;
}

bool SharedGWorldMemory::TakeSlot(const void* buffer, bool wait) {
  const int n = SlotOfBuffer(buffer);
  if (n < 0) return false;
  FollowGeneration();
  const auto take = [&] { return wait ? mSemaphore[n].TimedWait(kLockWaitMilliseconds) : mSemaphore[n].TryWait(); };
  bool taken = take();
  if (!taken && RecoverStuckSlot(n)) taken = take();
  if (taken) {
    mHeld[n] = true;
    mHeldEpoch[n] = mFileEpoch;
    mFailing[n] = false;
  } else if (!mFailing[n]) {
    mFailing[n] = true;
    mFailingSince[n] = Clock::now();
  }
  return taken;
}

bool SharedGWorldMemory::LockFrameBufferPtr(const void* buffer) { return TakeSlot(buffer, true); }

bool SharedGWorldMemory::TryLockFrameBufferPtr(const void* buffer) { return TakeSlot(buffer, false); }

bool SharedGWorldMemory::UnLockFrameBufferPtr(const void* buffer) {
  const int n = SlotOfBuffer(buffer);
  // Posting a lock this process never took would let a second holder in.
  if (n < 0 || !mHeld[n]) return false;
  mHeld[n] = false;
  bool fOk;
  if (mSetAside[n].IsOpen()) {
    fOk = mSetAside[n].Post();
    mSetAside[n].Close();
  } else {
    fOk = mSemaphore[n].Post();
  }
  return fOk && mHeldEpoch[n] == mFileEpoch && !mMappedFile.IsBroken();
}
