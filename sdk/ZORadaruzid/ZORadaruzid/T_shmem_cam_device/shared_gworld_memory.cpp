#include "shared_gworld_memory.h"

#include <CoreX/CoreMachDebugLog.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kDefaultFolderLength = 4;  // "/tmp", the folder kFileNameFormat starts with

// The file name format with its folder moved by the environment; '%' in the folder is kept literal.
std::string FileNameFormat() {
  const char* folder = std::getenv(SharedGWorldMemory::kFolderVariable);
  std::string format = SharedGWorldMemory::kFileNameFormat;
  if (!folder || folder[0] != '/') return format;
  std::string escaped;
  for (const char* c = folder; *c; ++c) escaped += *c == '%' ? std::string("%%") : std::string(1, *c);
  while (escaped.size() > 1 && escaped.back() == '/') escaped.pop_back();
  return escaped + format.substr(kDefaultFolderLength);
}

// A semaphore name is one path component; the stem leaves room for "sem." and "_N".
std::string SemaphoreStem() {
  const char* stem = std::getenv(SharedGWorldMemory::kSemaphoreVariable);
  if (!stem || !*stem || std::strchr(stem, '/') || std::strlen(stem) > 200) return SharedGWorldMemory::kSemaphoreStem;
  return stem;
}

}  // namespace

SharedGWorldMemory::SharedGWorldMemory() {
  const CoreUserFileName name(FileNameFormat().c_str(), kFileNameSuffix);
  mPathName = name.Get();
  const std::string stem = SemaphoreStem();
  for (int n = 0; n < kMaxBufferCount; ++n) mSemaphoreName[n] = stem + "_" + std::to_string(n);
}

SharedGWorldMemory::SharedGWorldMemory(const char* path, const char* stem) : mPathName(path ? path : "") {
  for (int n = 0; n < kMaxBufferCount; ++n) mSemaphoreName[n] = std::string(stem ? stem : "") + "_" + std::to_string(n);
}

SharedGWorldMemory::~SharedGWorldMemory() { CloseAll(); }

void SharedGWorldMemory::CloseAll() {
  for (auto& semaphore : mSemaphore)
    if (semaphore.IsOpen()) semaphore.Close();
  if (mMappedFile.IsOpen()) mMappedFile.Close();
  mBaseAddress = nullptr;
}

bool SharedGWorldMemory::OpenSemaphores() {
  bool fOk = true;
  for (int n = 0; n < kMaxBufferCount; ++n)
    if (!mSemaphore[n].IsOpen() && !mSemaphore[n].OpenCreate(mSemaphoreName[n].c_str())) fOk = false;
  return fOk;
}

bool SharedGWorldMemory::IsOpenWriteView() {
  if (mMappedFile.IsOpen()) return true;
  if (mPathName.empty()) return false;
  const char* path = mPathName.c_str();

  if (mMappedFile.OpenReadWrite(path, kFileSizeBytes)) {
    mBaseAddress = static_cast<char*>(mMappedFile.GetAddress());
    return OpenSemaphores();
  }

  CoreMappedFile::Status status = mMappedFile.GetStatus();
  if (status == CoreMappedFile::kStatusTooShort) {
    // This user's own file, too short for the layout (nobody can have mapped it whole): it is
    // replaced by a new one. The name is checked again right before it goes.
    struct stat info {};
    if (::lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_size < off_t(kFileSizeBytes))
      ::unlink(path);
    status = CoreMappedFile::kStatusMissing;
  }
  if (status != CoreMappedFile::kStatusMissing) {
    // A link, another user's file or something that is no file: never used, never touched.
    static std::atomic<bool> sReported{false};
    if (!sReported.exchange(true))
      CoreMachDebugLog("SharedGWorldMemory: %s is not a regular file of this user; the shared camera stays closed\n",
                       path);
    return false;
  }

  // Stamped before it appears at its name, so no opener ever sees it unstamped.
  const auto stamp = [](void* base, size_t) {
    char* bytes = static_cast<char*>(base);
    std::memcpy(bytes + kSignatureOffset, kSignature, sizeof kSignature);
    std::memcpy(bytes + kVersionOffset, kVersion, sizeof kVersion);
    std::memcpy(bytes + kTrailerOffset, kSignature, sizeof kSignature);
  };
  if (!mMappedFile.CreateReadWrite(path, kFileSizeBytes, stamp)) {
    // Another writer made it first: use theirs.
    if (mMappedFile.GetStatus() != CoreMappedFile::kStatusExists || !mMappedFile.OpenReadWrite(path, kFileSizeBytes))
      return false;
    mBaseAddress = static_cast<char*>(mMappedFile.GetAddress());
    return OpenSemaphores();
  }
  mBaseAddress = static_cast<char*>(mMappedFile.GetAddress());

  bool fOk;
  VERIFY(fOk = OpenSemaphores());
  return fOk;
}

bool SharedGWorldMemory::OpenReadWriteView() {
  if (mMappedFile.IsOpen()) return true;
  if (mPathName.empty() || !mMappedFile.OpenReadWrite(mPathName.c_str(), kFileSizeBytes)) return false;
  mBaseAddress = static_cast<char*>(mMappedFile.GetAddress());
  return OpenSemaphores();
}

bool SharedGWorldMemory::OpenReadView() {
  if (mMappedFile.IsOpen()) return true;
  if (mPathName.empty() || !mMappedFile.OpenRead(mPathName.c_str())) return false;
  if (mMappedFile.GetLength() < kFileSizeBytes) {
    // Nothing of the layout may be read past the end of a short file.
    mMappedFile.Close();
    return false;
  }
  mBaseAddress = static_cast<char*>(mMappedFile.GetAddress());
  return OpenSemaphores();
}

bool SharedGWorldMemory::IsValidView(bool needsWrite) const {
  if (!mMappedFile.IsOpen() || !mBaseAddress) return false;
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
  std::atomic_ref<UInt32>(*Word(kReadBufferMarkerOffset)).store(marker, std::memory_order_release);
  return true;
}

bool SharedGWorldMemory::SetAllowCameraConnections(UInt32 value) {
  if (!IsValidView(true)) return false;
  std::atomic_ref<UInt32>(*Word(kAllowConnectionsOffset)).store(value, std::memory_order_relaxed);
  return true;
}

bool SharedGWorldMemory::AllowCameraConnection(UInt32 count) {
  if (!IsValidView(false)) return false;
  const UInt32 word = std::atomic_ref<UInt32>(*Word(kAllowConnectionsOffset)).load(std::memory_order_relaxed);
  if (SInt32(word) == kAllowNoConnections) return false;
  if (SInt32(word) == kAllowAllConnections) return true;
  return word >= count;
}

CoreUnixSemaphore* SharedGWorldMemory::SemaphoreForBuffer(const void* buffer) {
  if (!buffer || !mBaseAddress) return nullptr;
  for (int n = 0; n < kMaxBufferCount; ++n)
    if (buffer == BufferStart(n)) return &mSemaphore[n];
  return nullptr;
}

bool SharedGWorldMemory::LockFrameBufferPtr(const void* buffer) {
  CoreUnixSemaphore* semaphore = SemaphoreForBuffer(buffer);
  return semaphore && semaphore->TimedWait(kLockWaitMilliseconds);
}

bool SharedGWorldMemory::TryLockFrameBufferPtr(const void* buffer) {
  CoreUnixSemaphore* semaphore = SemaphoreForBuffer(buffer);
  return semaphore && semaphore->TryWait();
}

bool SharedGWorldMemory::UnLockFrameBufferPtr(const void* buffer) {
  CoreUnixSemaphore* semaphore = SemaphoreForBuffer(buffer);
  return semaphore && semaphore->Post();
}
