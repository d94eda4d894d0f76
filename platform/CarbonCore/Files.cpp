/*
 * Implements file references on POSIX paths, along with the path, name, date and Finder info
 * helpers that the file spec calls use too. Store turns a path into a reference by putting the
 * path in a process-wide table and recording the item's device and inode. Calls that take a
 * reference go through Resolve, which fetches the path and checks that the same item is still
 * there before anything is done with it. Paths are kept absolute, without a trailing slash, and
 * the helpers that split and join them rely on that. Failed system calls are mostly turned into
 * Mac error codes by ErrorFromErrno.
 */
#include "Files.h"
#include "FilesInternal.h"

#include <CoreFoundation/CoreFoundation.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace files_internal {

// Tells a reference filled in by Store from one that is zeroed or holds other bytes.
constexpr UInt32 kRefMagic = 0x46535266;  // 'FSRf'
constexpr const char* kFinderInfoAttribute = "user.lumivex.FinderInfo";
constexpr UInt64 kSecondsFrom1904To1970 = 2082844800;

// What an FSRef holds. Paths do not fit 80 bytes, so they are kept once per process and
// referred to by index.
struct RefRecord {
  UInt32 magic;
  // Means something only in the process that made the reference, so a reference cannot be saved to
  // disk or handed to another process.
  UInt32 pathIndex;
  // Device and inode together identify the item, which the path alone cannot do once something
  // else has taken its place.
  UInt64 device;
  UInt64 inode;
};
// Store and Resolve copy the record as raw bytes, so it has to fit.
static_assert(sizeof(RefRecord) <= sizeof(FSRef));

// Gives each distinct path a number. Paths are never removed, so a number stays valid as long as
// the process runs, and the table grows with every new path.
class PathTable {
public:
  UInt32 Intern(const std::string& path) {
    std::lock_guard lock(mMutex);
    // The next free index is the current size, and the path is appended only if it was new.
    // Interning "/a", "/b" and "/a" again gives 0, 1 and 0.
    auto [it, added] = mIndex.try_emplace(path, UInt32(mPaths.size()));
    if (added) mPaths.push_back(path);
    return it->second;
  }
  bool Lookup(UInt32 index, std::string& path) {
    std::lock_guard lock(mMutex);
    if (index >= mPaths.size()) return false;
    // A copy, because another thread's Intern may move the strings once the lock is released.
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

UInt64 ItemStatus::Device() const { return UInt64(::makedev(info.stx_dev_major, info.stx_dev_minor)); }

// Takes errno as an argument so that callers can save it before a clean-up call changes it. Codes
// without a counterpart become ioErr.
OSErr ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    case ENOTEMPTY: case EBUSY: return fBsyErr;
    case EACCES: case EPERM: return permErr;
    case EROFS: return wPrErr;
    case ENOSPC: case E2BIG: return dskFulErr;
    case ENAMETOOLONG: return bdNamErr;
    case ENOMEM: return memFullErr;
    default: return ioErr;
  }
}

int StatusOf(const std::string& path, ItemStatus& status) {
  // Links are not followed, so a symbolic link is an item of its own. The birth time is only a
  // request: check stx_mask before using it.
  return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status.info);
}

void Store(FSRef* ref, const std::string& path, const ItemStatus& status) {
  RefRecord record{kRefMagic, Paths().Intern(path), UInt64(::makedev(status.info.stx_dev_major, status.info.stx_dev_minor)),
                   UInt64(status.info.stx_ino)};
  // The bytes behind the record are cleared too, so two references to the same path and item are
  // equal byte for byte.
  std::memset(ref, 0, sizeof *ref);
  std::memcpy(ref->hidden, &record, sizeof record);
}

OSErr StorePath(FSRef* ref, const std::string& path) {
  ItemStatus status;
  if (StatusOf(path, status) != 0) return ErrorFromErrno(errno);
  // A null `ref` turns the call into a plain check that the item exists.
  if (ref) Store(ref, path, status);
  return noErr;
}

// The path of a reference whose item is still there, with its current status.
OSErr Resolve(const FSRef* ref, std::string& path, ItemStatus& status) {
  if (!ref) return paramErr;
  RefRecord record;
  // Copied out, since the caller's bytes need not be aligned for a RefRecord.
  std::memcpy(&record, ref->hidden, sizeof record);
  if (record.magic != kRefMagic || !Paths().Lookup(record.pathIndex, path)) return errFSBadFSRef;
  if (StatusOf(path, status) != 0) return ErrorFromErrno(errno);
  // Another item now has this path. References do not follow an item that was moved or renamed, so
  // one made before a rename stops resolving.
  if (UInt64(::makedev(status.info.stx_dev_major, status.info.stx_dev_minor)) != record.device ||
      UInt64(status.info.stx_ino) != record.inode)
    return fnfErr;
  return noErr;
}

OSErr ResolveFolder(const FSRef* ref, std::string& path) {
  ItemStatus status;
  if (OSErr err = Resolve(ref, path, status); err != noErr) return err;
  return status.IsDirectory() ? OSErr(noErr) : OSErr(errFSNotAFolder);
}

std::string ParentOf(const std::string& path) {
  // "/a/b" gives "/a". For "/a" the slash is at 0, and the minimum of 1 keeps it, giving "/". The
  // root is its own parent.
  return path.substr(0, std::max<size_t>(path.find_last_of('/'), 1));
}

std::string ChildOf(const std::string& folder, const std::string& name) {
  // The root already ends in a slash, and adding another would give "//name", a second spelling of
  // the same path.
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string LastNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // The root has no last name and is returned as it is.
  return path == "/" ? path : path.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool IsOneName(const std::string& name) {
  // Pascal names carry a length and may contain a zero byte, which would cut the path short in a
  // system call. A slash or ".." would lead out of the folder.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() <= NAME_MAX;
}

void NameOf(const std::string& path, HFSUniStr255& name) {
  const std::string last = LastNameOf(path);
  CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(last.data()),
                                             CFIndex(last.size()), kCFStringEncodingUTF8, false);
  // A file name that is not valid UTF-8 gives no string, and the result is then an empty name.
  // Longer names are cut at 255 units, the most the structure holds.
  const CFIndex length = text ? std::min<CFIndex>(CFStringGetLength(text), 255) : 0;
  if (text) CFStringGetCharacters(text, CFRangeMake(0, length), name.unicode);
  name.length = UInt16(length);
  if (text) CFRelease(text);
}

// One item's name in UTF-8; never a path, never a way out of the folder.
OSErr NameFromUnicode(UniCharCount length, const UniChar* units, std::string& name) {
  if (length && !units) return paramErr;
  if (length == 0 || length > 255) return bdNamErr;
  name.clear();
  for (UniCharCount i = 0; i < length; ++i) {
    char32_t c = units[i];
    // A surrogate pair is joined into one character, and ++i skips its second half: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Half a pair on its own has no UTF-8 form and
    // is refused.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      return bdNamErr;
    if (c == 0 || c == '/') return bdNamErr;
    // Encodes in one to four bytes by size. For example 0xE9 gives C3 A9: 0xC0 | 3, then 0x80 |
    // 0x29.
    if (c < 0x80) {
      name += char(c);
    } else if (c < 0x800) {
      name += char(0xC0 | (c >> 6));
      name += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      name += char(0xE0 | (c >> 12));
      name += char(0x80 | ((c >> 6) & 0x3F));
      name += char(0x80 | (c & 0x3F));
    } else {
      name += char(0xF0 | (c >> 18));
      name += char(0x80 | ((c >> 12) & 0x3F));
      name += char(0x80 | ((c >> 6) & 0x3F));
      name += char(0x80 | (c & 0x3F));
    }
  }
  // The limit above counts UTF-16 units, this one bytes. A hundred units that take three bytes
  // each pass the first and fail here with 300.
  if (name == "." || name == ".." || name.size() > NAME_MAX) return bdNamErr;
  return noErr;
}

UTCDateTime DateOf(const struct statx_timestamp& time) {
  UTCDateTime date{};
  // A time before 1904 gives the zero date. The check also keeps the sum below from being
  // negative.
  if (time.tv_sec < -SInt64(kSecondsFrom1904To1970)) return date;
  const UInt64 seconds = UInt64(time.tv_sec + SInt64(kSecondsFrom1904To1970));
  date.highSeconds = UInt16(seconds >> 32);
  date.lowSeconds = UInt32(seconds);
  // The fraction counts 1/65536 of a second, so 500000000 ns becomes 32768.
  date.fraction = UInt16((UInt64(time.tv_nsec) << 16) / 1000000000u);
  return date;
}

struct timespec TimespecOf(const UTCDateTime& date) {
  // The 48 bits are joined before the shift to 1970, so earlier dates come out negative.
  const SInt64 seconds = SInt64((UInt64(date.highSeconds) << 32) | date.lowSeconds) - SInt64(kSecondsFrom1904To1970);
  // The reverse of DateOf: 32768 gives 500000000 ns again. Both ways round down, so a time can
  // lose some microseconds on a round trip.
  return {time_t(seconds), long((UInt64(date.fraction) * 1000000000u) >> 16)};
}

// The Finder info is a run of big-endian fields: a file's two codes then four 16-bit fields, a
// folder's eight 16-bit fields.
template <class T>
void SwapField(UInt8* field, bool toBigEndian) {
  T value = 0;
  if (toBigEndian) {
    std::memcpy(&value, field, sizeof value);
    // Writes the highest byte first, using shifts on the value, so the result does not depend on
    // the machine's byte order. The other branch builds the value up from the same order.
    for (size_t k = 0; k < sizeof value; ++k) field[k] = UInt8(value >> (8 * (sizeof value - 1 - k)));
  } else {
    for (size_t k = 0; k < sizeof value; ++k) value = T((value << 8) | field[k]);
    std::memcpy(field, &value, sizeof value);
  }
}

void SwapFinderInfo(UInt8 (&info)[16], bool isFolder, bool toBigEndian) {
  size_t offset = 0;
  // `isFolder` must be the same when writing and when reading. Otherwise the first eight bytes
  // would be swapped in groups of another size and come back changed.
  if (!isFolder) {
    SwapField<UInt32>(info, toBigEndian);
    SwapField<UInt32>(info + 4, toBigEndian);
    offset = 8;
  }
  for (; offset < 16; offset += 2) SwapField<UInt16>(info + offset, toBigEndian);
}

void ReadFinderInfo(const std::string& path, bool isFolder, UInt8 (&info)[16]) {
  std::memset(info, 0, sizeof info);
  // An attribute of any other length counts as none. The second clearing removes whatever a
  // shorter one left in the buffer.
  if (::lgetxattr(path.c_str(), kFinderInfoAttribute, info, sizeof info) != ssize_t(sizeof info)) {
    std::memset(info, 0, sizeof info);  // none set (or the file system keeps none): all zero
    return;
  }
  SwapFinderInfo(info, isFolder, false);
}

OSErr WriteFinderInfo(const std::string& path, bool isFolder, const UInt8 (&in)[16]) {
  UInt8 info[16];
  // The swap works in place, so it is done on a copy and the caller's fields keep the machine's
  // order.
  std::memcpy(info, in, sizeof info);
  SwapFinderInfo(info, isFolder, true);
  return ::lsetxattr(path.c_str(), kFinderInfoAttribute, info, sizeof info, 0) == 0 ? OSErr(noErr) : OSErr(wrPermErr);
}

OSErr CreatePlainFile(const std::string& path) {
  // O_EXCL makes the check and the creation one step: an existing item gives dupFNErr and is
  // neither opened nor emptied.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return ErrorFromErrno(errno);
  ::close(fd);
  return noErr;
}

OSErr SetInfo(const std::string& path, const ItemStatus& status, FSCatalogInfoBitmap whichInfo,
              const FSCatalogInfo& catalogInfo) {
  // Only the Finder info and the content date can be set. Other bits are passed over without an
  // error.
  if (whichInfo & kFSCatInfoFinderInfo)
    if (OSErr err = WriteFinderInfo(path, status.IsDirectory(), catalogInfo.finderInfo); err != noErr) return err;
  if (whichInfo & kFSCatInfoContentMod) {
    // UTIME_OMIT leaves the access time as it was.
    const struct timespec times[2] = {{0, UTIME_OMIT}, TimespecOf(catalogInfo.contentModDate)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return ErrorFromErrno(errno);
  }
  return noErr;
}

OSErr CreateItem(bool isFolder, const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                 FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef, FSSpecPtr newSpec) {
  if (whichInfo && !catalogInfo) return paramErr;
  std::string folder, itemName;
  // Arguments are checked before the disk is touched, so a bad name or parent leaves nothing to
  // undo.
  if (OSErr err = NameFromUnicode(nameLength, name, itemName); err != noErr) return err;
  if (OSErr err = ResolveFolder(parentRef, folder); err != noErr) return err;
  const std::string path = ChildOf(folder, itemName);
  if (isFolder) {
    if (::mkdir(path.c_str(), 0777) != 0) return ErrorFromErrno(errno);
  } else if (OSErr err = CreatePlainFile(path); err != noErr) {
    return err;
  }
  ItemStatus status;
  OSErr err = StatusOf(path, status) == 0 ? OSErr(noErr) : ErrorFromErrno(errno);
  if (err == noErr && whichInfo) err = SetInfo(path, status, whichInfo, *catalogInfo);
  // A spec holds 63 bytes of name. Asking for one with a longer name fails, and the new item is
  // removed again.
  if (err == noErr && newSpec) err = SpecOfPath(path, *newSpec);
  if (err != noErr) {
    // All or nothing: an item without the asked-for information is not left behind.
    isFolder ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
    return err;
  }
  // The status was read before SetInfo changed the item, which does not matter: Store uses only
  // its device and inode.
  if (newRef) Store(newRef, path, status);
  return noErr;
}

}  // namespace files_internal

using namespace files_internal;

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpecPtr fsSpec, FSRef* parentRef) {
  std::string path;
  ItemStatus status;
  if (OSErr err = Resolve(ref, path, status); err != noErr) return err;
  // Done before the other outputs are written. A name too long for a spec fails the call here and
  // leaves them untouched.
  if (fsSpec)
    if (OSErr err = SpecOfPath(path, *fsSpec); err != noErr) return err;
  if (catalogInfo) {
    // Only fields whose bit is set are written. The others keep what the caller had in them.
    if (whichInfo & kFSCatInfoNodeFlags) catalogInfo->nodeFlags = status.IsDirectory() ? kFSNodeIsDirectoryMask : 0;
    if (whichInfo & kFSCatInfoCreateDate)
      catalogInfo->createDate = DateOf((status.info.stx_mask & STATX_BTIME) ? status.info.stx_btime
                                                                            : status.info.stx_ctime);
    if (whichInfo & kFSCatInfoContentMod) catalogInfo->contentModDate = DateOf(status.info.stx_mtime);
    if (whichInfo & kFSCatInfoFinderInfo) ReadFinderInfo(path, status.IsDirectory(), catalogInfo->finderInfo);
    if (whichInfo & kFSCatInfoTextEncoding) catalogInfo->textEncodingHint = kTextEncodingMacUnicode;
  }
  if (outName) NameOf(path, *outName);
  if (parentRef) {
    // The root has no parent, so its parent reference stays zeroed. Resolve answers such a
    // reference with errFSBadFSRef.
    std::memset(parentRef, 0, sizeof *parentRef);
    if (path != "/") StorePath(parentRef, ParentOf(path));
  }
  return noErr;
}

OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo) {
  if (!catalogInfo) return paramErr;
  std::string path;
  ItemStatus status;
  if (OSErr err = Resolve(ref, path, status); err != noErr) return err;
  return SetInfo(path, status, whichInfo, *catalogInfo);
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (!path) return paramErr;
  std::string text;
  ItemStatus status;
  if (OSErr err = Resolve(ref, text, status); err != noErr) return err;
  // The closing zero counts, so "/ab" needs 4 bytes. Nothing is written if the buffer is too
  // small.
  if (text.size() + 1 > maxPathSize) return pathTooLongErr;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return noErr;
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (!path || !ref) return paramErr;
  if (!*path) return fnfErr;
  // Makes the path absolute and removes "." and "..", as the path helpers need. Links are followed
  // here, so the reference is to the target, not to the link.
  char* resolved = ::realpath(reinterpret_cast<const char*>(path), nullptr);
  if (!resolved) return ErrorFromErrno(errno);
  const std::string canonical(resolved);
  // realpath allocated the buffer with malloc.
  std::free(resolved);
  ItemStatus status;
  if (StatusOf(canonical, status) != 0) return ErrorFromErrno(errno);
  Store(ref, canonical, status);
  if (isDirectory) *isDirectory = status.IsDirectory();
  return noErr;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, TextEncoding,
                         FSRef* newRef) {
  if (!newRef) return paramErr;
  std::string folder, itemName;
  if (OSErr err = NameFromUnicode(nameLength, name, itemName); err != noErr) return err;
  if (OSErr err = ResolveFolder(parentRef, folder); err != noErr) return err;
  // The item must exist, or the result is fnfErr. A child that is a symbolic link is referred to
  // as the link itself.
  return StorePath(newRef, ChildOf(folder, itemName));
}

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpecPtr newSpec) {
  return CreateItem(false, parentRef, nameLength, name, whichInfo, catalogInfo, newRef, newSpec);
}

OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                               FSSpecPtr newSpec, UInt32* newDirID) {
  FSRef made;
  // Made in a local reference so that the directory id can be found even when the caller passes no
  // `newRef`.
  const OSErr err = CreateItem(true, parentRef, nameLength, name, whichInfo, catalogInfo, &made, newSpec);
  if (err != noErr) return err;
  if (newRef) *newRef = made;
  if (newDirID) {
    std::string path;
    ItemStatus status;
    // DirectoryIDOf also remembers the folder, so the id can be used with FSMakeFSSpec straight
    // away.
    if (Resolve(&made, path, status) == noErr) *newDirID = UInt32(DirectoryIDOf(path, status));
  }
  return noErr;
}

OSErr FSDeleteObject(const FSRef* ref) {
  std::string path;
  ItemStatus status;
  if (OSErr err = Resolve(ref, path, status); err != noErr) return err;
  // A folder must be empty to be removed. One that is not gives fBsyErr.
  const int result = status.IsDirectory() ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  return result == 0 ? OSErr(noErr) : ErrorFromErrno(errno);
}

OSErr files_internal::RenameWithin(const std::string& path, const std::string& newName, std::string& target) {
  // Being a single name, it keeps the item in its folder. Only the last part of the path changes.
  if (!IsOneName(newName)) return bdNamErr;
  if (path == "/") return paramErr;
  target = ChildOf(ParentOf(path), newName);
  // The item's own name would otherwise be refused as already taken.
  if (target == path) return noErr;
  // Never over another item: refused by the kernel where it can, checked first where it cannot.
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // EINVAL is the answer of a file system that does not know RENAME_NOREPLACE, and only then is
    // the plain rename tried. An occupied target gives EEXIST and so dupFNErr.
    if (errno != EINVAL) return ErrorFromErrno(errno);
    ItemStatus existing;
    if (StatusOf(target, existing) == 0) return dupFNErr;
    if (::rename(path.c_str(), target.c_str()) != 0) return ErrorFromErrno(errno);
  }
  return noErr;
}

OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name, TextEncoding, FSRef* newRef) {
  std::string path, newName, target;
  ItemStatus status;
  if (OSErr err = NameFromUnicode(nameLength, name, newName); err != noErr) return err;
  if (OSErr err = Resolve(ref, path, status); err != noErr) return err;
  if (OSErr err = RenameWithin(path, newName, target); err != noErr) return err;
  // The old reference still holds the old path and no longer resolves, so a caller that goes on
  // with the item needs `newRef`.
  return newRef ? StorePath(newRef, target) : OSErr(noErr);
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* ref) {
  std::string path;
  ItemStatus status;
  // Null means that the reference did not resolve. Otherwise the caller owns the URL and must
  // release it.
  if (Resolve(ref, path, status) != noErr) return nullptr;
  return CFURLCreateFromFileSystemRepresentation(allocator, reinterpret_cast<const UInt8*>(path.data()),
                                                 CFIndex(path.size()), status.IsDirectory());
}

OSErr FSGetDataForkName(HFSUniStr255* dataForkName) {
  if (!dataForkName) return paramErr;
  // The data fork's name is the empty string, with length 0.
  std::memset(dataForkName, 0, sizeof *dataForkName);
  return noErr;
}

OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName) {
  if (!resourceForkName) return paramErr;
  std::memset(resourceForkName, 0, sizeof *resourceForkName);
  static constexpr char kName[] = "RESOURCE_FORK";
  // Leaves out the closing zero, so the length is 13.
  resourceForkName->length = sizeof kName - 1;
  for (size_t i = 0; i < sizeof kName - 1; ++i) resourceForkName->unicode[i] = UniChar(kName[i]);
  return noErr;
}
