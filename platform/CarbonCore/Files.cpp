#include "Files.h"

#include <CoreFoundation/CoreFoundation.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr UInt32 kRefMagic = 0x46535266;  // 'FSRf'

// What an FSRef holds. Paths do not fit 80 bytes, so they are kept once per process and
// referred to by index.
struct RefRecord {
  UInt32 magic;
  UInt32 pathIndex;
  UInt64 device;
  UInt64 inode;
};
static_assert(sizeof(RefRecord) <= sizeof(FSRef));

class PathTable {
public:
  UInt32 Intern(const std::string& path) {
    std::lock_guard lock(mMutex);
    auto [it, added] = mIndex.try_emplace(path, UInt32(mPaths.size()));
    if (added) mPaths.push_back(path);
    return it->second;
  }
  bool Lookup(UInt32 index, std::string& path) {
    std::lock_guard lock(mMutex);
    if (index >= mPaths.size()) return false;
    path = mPaths[index];
    return true;
  }

private:
  std::mutex mMutex;
  std::vector<std::string> mPaths;
  std::unordered_map<std::string, UInt32> mIndex;
};

PathTable& Paths() {
  static auto* table = new PathTable;  // references may be used by static destructors
  return *table;
}

OSErr ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EACCES: case EPERM: return permErr;
    case ENAMETOOLONG: return bdNamErr;
    case ENOMEM: return memFullErr;
    default: return ioErr;
  }
}

void Store(FSRef* ref, const std::string& path, const struct stat& info) {
  RefRecord record{kRefMagic, Paths().Intern(path), UInt64(info.st_dev), UInt64(info.st_ino)};
  std::memset(ref, 0, sizeof *ref);
  std::memcpy(ref->hidden, &record, sizeof record);
}

// The path of a reference whose item is still there, with its current status.
OSErr Resolve(const FSRef* ref, std::string& path, struct stat& info) {
  if (!ref) return paramErr;
  RefRecord record;
  std::memcpy(&record, ref->hidden, sizeof record);
  if (record.magic != kRefMagic || !Paths().Lookup(record.pathIndex, path)) return errFSBadFSRef;
  if (::stat(path.c_str(), &info) != 0) return ErrorFromErrno(errno);
  if (UInt64(info.st_dev) != record.device || UInt64(info.st_ino) != record.inode) return fnfErr;
  return noErr;
}

void NameOf(const std::string& path, HFSUniStr255& name) {
  const size_t slash = path.find_last_of('/');
  const std::string last = path == "/" ? path : path.substr(slash == std::string::npos ? 0 : slash + 1);
  CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(last.data()),
                                             CFIndex(last.size()), kCFStringEncodingUTF8, false);
  const CFIndex length = text ? std::min<CFIndex>(CFStringGetLength(text), 255) : 0;
  if (text) CFStringGetCharacters(text, CFRangeMake(0, length), name.unicode);
  name.length = UInt16(length);
  if (text) CFRelease(text);
}

}  // namespace

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpecPtr fsSpec, FSRef* parentRef) {
  if (fsSpec) return paramErr;
  std::string path;
  struct stat info;
  if (OSErr err = Resolve(ref, path, info); err != noErr) return err;
  if (catalogInfo && (whichInfo & kFSCatInfoNodeFlags))
    catalogInfo->nodeFlags = S_ISDIR(info.st_mode) ? kFSNodeIsDirectoryMask : 0;
  if (outName) NameOf(path, *outName);
  if (parentRef) {
    std::memset(parentRef, 0, sizeof *parentRef);
    if (path != "/") {
      const std::string parent = path.substr(0, std::max<size_t>(path.find_last_of('/'), 1));
      struct stat parentInfo;
      if (::stat(parent.c_str(), &parentInfo) == 0) Store(parentRef, parent, parentInfo);
    }
  }
  return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (!path) return paramErr;
  std::string text;
  struct stat info;
  if (OSErr err = Resolve(ref, text, info); err != noErr) return err;
  if (text.size() + 1 > maxPathSize) return pathTooLongErr;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return noErr;
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (!path || !ref) return paramErr;
  if (!*path) return fnfErr;
  char* resolved = ::realpath(reinterpret_cast<const char*>(path), nullptr);
  if (!resolved) return ErrorFromErrno(errno);
  const std::string canonical(resolved);
  std::free(resolved);
  struct stat info;
  if (::stat(canonical.c_str(), &info) != 0) return ErrorFromErrno(errno);
  Store(ref, canonical, info);
  if (isDirectory) *isDirectory = S_ISDIR(info.st_mode);
  return noErr;
}
