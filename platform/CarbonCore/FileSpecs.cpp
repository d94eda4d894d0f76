// File specs on POSIX files: volumes are mounted file systems, directory ids name folders (see the
// table in Files.h).
#include "Files.h"
#include "FilesInternal.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace files_internal;

namespace {

// Volume numbers count down from here in the order in which volumes are first met, so the third
// one is -102.
constexpr FSVolumeRefNum kStartupVolume = -100;
constexpr const char* kStartupVolumeName = "Startup";
// A Str63 is a length byte and up to 63 name bytes. Longer names are refused with bdNamErr, since
// a shortened one would lead to another item.
constexpr size_t kSpecNameMax = 63;
// Added to POSIX seconds to get a Mac date, subtracted to go back.
constexpr UInt32 kSecondsFrom1904To1970 = 2082844800u;

struct Volume {
  UInt64 device;
  std::string root;
  std::string name;
};

// Volumes and directory ids handed out by this process, and where they lead.
class Catalog {
public:
  // A volume is known by its device number. One met for the first time is appended, and entries
  // are neither removed nor reordered, so a number that was handed out keeps its meaning as long
  // as the process runs.
  FSVolumeRefNum VolumeOf(const std::string& path, const ItemStatus& status) {
    std::lock_guard lock(mMutex);
    EnsureStartup();
    for (size_t i = 0; i < mVolumes.size(); ++i)
      if (mVolumes[i].device == status.Device()) return RefNumOf(i);
    // The climb starts at `path`, so `path` has to lie on the device that `status` describes.
    const std::string root = MountRootOf(path, status.Device());
    mVolumes.push_back({status.Device(), root, root == "/" ? kStartupVolumeName : LastNameOf(root)});
    return RefNumOf(mVolumes.size() - 1);
  }

  bool FindVolume(FSVolumeRefNum refNum, Volume& out) {
    std::lock_guard lock(mMutex);
    EnsureStartup();
    // Reverses RefNumOf: -102 gives 2, while -99 gives -1 and is refused below. The signed long
    // keeps a number above -100 from turning into a large index.
    const long index = long(kStartupVolume) - long(refNum);
    if (index < 0 || size_t(index) >= mVolumes.size()) return false;
    // Copied out under the lock, because a later push_back may move the vector's elements.
    out = mVolumes[size_t(index)];
    return true;
  }

  // The id of the folder `inode` at `path`: its inode's low 32 bits unless another folder that is
  // still there has those, then one of our own.
  SInt32 IdOf(FSVolumeRefNum volume, SInt32 preferred, UInt64 inode, const std::string& path) {
    std::lock_guard lock(mMutex);
    // A folder seen before keeps its id even when its path has changed. Only the remembered path
    // is refreshed.
    if (const auto known = mIdOfInode.find({volume, inode}); known != mIdOfInode.end()) {
      mFolders[{volume, known->second}] = {path, inode};  // it may have moved
      return known->second;
    }
    SInt32 id = preferred;
    // Two folders can want the same id: inodes 5 and 0x100000005 on one volume both have the low
    // half 5. The one that is still at its remembered path keeps it, and the newcomer gets a
    // number from mNextOwnId.
    if (const auto taken = mFolders.find({volume, id}); taken != mFolders.end() && taken->second.inode != inode) {
      ItemStatus status;
      const bool stillThere = StatusOf(taken->second.path, status) == 0 && status.Inode() == taken->second.inode;
      if (stillThere) {
        id = mNextOwnId++;
      } else {
        // The former holder is no longer at its path, so the newcomer takes the id over. Without
        // this erase, two inodes would lead to the same id.
        mIdOfInode.erase({volume, taken->second.inode});
      }
    }
    mFolders[{volume, id}] = {path, inode};
    mIdOfInode[{volume, inode}] = id;
    return id;
  }

  // Gives the path as last remembered, without a look at the disk. FolderPath does that check.
  bool FindFolder(FSVolumeRefNum volume, SInt32 dirID, std::string& path) {
    std::lock_guard lock(mMutex);
    const auto found = mFolders.find({volume, dirID});
    if (found == mFolders.end()) return false;
    path = found->second.path;
    return true;
  }

private:
  static FSVolumeRefNum RefNumOf(size_t index) { return FSVolumeRefNum(kStartupVolume - SInt32(index)); }

  // Puts "/" at index 0, which makes it volume -100 whichever path is asked about first. The
  // caller already holds mMutex, and a std::mutex cannot be locked twice by one thread, so this
  // must not lock it.
  void EnsureStartup() {
    if (!mVolumes.empty()) return;
    ItemStatus status;
    mVolumes.push_back({StatusOf("/", status) == 0 ? status.Device() : 0, "/", kStartupVolumeName});
  }

  // The highest folder above `path` on the same device.
  static std::string MountRootOf(std::string path, UInt64 device) {
    // With a file system mounted at /mnt/disk, the path /mnt/disk/a/b climbs to /mnt/disk/a and
    // then /mnt/disk. It stops there because /mnt is on another device.
    while (path != "/") {
      const std::string parent = ParentOf(path);
      ItemStatus status;
      if (StatusOf(parent, status) != 0 || status.Device() != device) break;
      path = parent;
    }
    return path;
  }

  // Guards the fields below. The public methods take it; the private helpers do not.
  std::mutex mMutex;
  std::vector<Volume> mVolumes;
  // The inode tells whether the path still leads to the folder that was given the id.
  struct Folder {
    std::string path;
    UInt64 inode;
  };
  // Leads from an id to its folder. mIdOfInode leads back from the inode, and IdOf updates the two
  // under one lock so that they agree.
  std::map<std::pair<FSVolumeRefNum, SInt32>, Folder> mFolders;
  std::map<std::pair<FSVolumeRefNum, UInt64>, SInt32> mIdOfInode;
  SInt32 mNextOwnId = SInt32(0xC0000000u);  // never the low half of an inode below 2^31
};

Catalog& TheCatalog() {
  static auto* catalog = new Catalog;  // specs may be used by static destructors
  return *catalog;
}

OSErr WorkingDirectory(std::string& path) {
  char buffer[PATH_MAX];
  // Fails with ENOENT, thus fnfErr, when the working directory has been deleted.
  if (!::getcwd(buffer, sizeof buffer)) return ErrorFromErrno(errno);
  path = buffer;
  return noErr;
}

// The folder `dirID` of the volume `vRefNum` (0: the working directory's volume, where dirID 0 is
// the working directory itself).
OSErr FolderPath(FSVolumeRefNum vRefNum, SInt32 dirID, std::string& path) {
  ItemStatus status;
  // The working directory is looked up only when one of the arguments leaves something open.
  if (vRefNum == 0 || dirID == 0) {
    std::string cwd;
    if (OSErr err = WorkingDirectory(cwd); err != noErr) return err;
    if (StatusOf(cwd, status) != 0) return ErrorFromErrno(errno);
    const FSVolumeRefNum cwdVolume = TheCatalog().VolumeOf(cwd, status);
    if (vRefNum == 0) vRefNum = cwdVolume;
    if (dirID == 0) {
      // The working directory lies on a single volume, so directory 0 of another volume names
      // nothing.
      if (vRefNum != cwdVolume) return dirNFErr;
      path = cwd;
      return noErr;
    }
  }
  Volume volume;
  if (!TheCatalog().FindVolume(vRefNum, volume)) return nsvErr;
  // The root is known from the volume itself and needs no remembered folder.
  if (dirID == fsRtDirID) {
    path = volume.root;
    return noErr;
  }
  // A remembered folder counts while the same folder is still at its path.
  if (!TheCatalog().FindFolder(vRefNum, dirID, path)) return dirNFErr;
  // The id is worked out again from what is at the path now. A folder that was deleted and
  // replaced by one with another inode gets a different id, and the old id ends in dirNFErr. The
  // device check catches a file system mounted over the path since.
  if (StatusOf(path, status) != 0 || !status.IsDirectory() || status.Device() != volume.device ||
      DirectoryIDOf(path, status) != dirID)
    return dirNFErr;
  return noErr;
}

std::string NameOfPascal(ConstStr255Param name) {
  // The first byte is the length, so {3, 'a', 'b', 'c'} gives "abc". A null name gives the empty
  // string, which callers take to mean the folder itself.
  return name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
}

bool IsSpecName(const std::string& name) { return IsOneName(name) && name.size() <= kSpecNameMax; }

void StorePascal(const std::string& name, Str63 out) {
  // Cutting at 63 keeps the copy within `out`. Bytes behind the name are left as they are, so
  // callers clear the spec beforehand.
  out[0] = UInt8(std::min(name.size(), kSpecNameMax));
  std::memcpy(out + 1, name.data(), out[0]);
}

UInt32 MacSeconds(const struct statx_timestamp& time) {
  // 1970 itself gives 2082844800. A time before 1904 has no Mac date and becomes 0.
  return time.tv_sec < -SInt64(kSecondsFrom1904To1970) ? 0 : UInt32(time.tv_sec + kSecondsFrom1904To1970);
}

// The item a catalog parameter block names.
OSErr PathOfBlock(const HFileInfo& block, std::string& path) {
  // Index 0 uses the name, a negative index means the folder ioDirID itself and ignores the name,
  // and a positive one is refused.
  if (block.ioFDirIndex > 0) return paramErr;
  if (block.ioDirID == fsRtParID) {  // above the roots: only a volume, by its name
    // The length check has to come before the copy below, which fills a name of 63 characters at
    // most.
    if (block.ioFDirIndex != 0 || !block.ioNamePtr || block.ioNamePtr[0] > 63) return fnfErr;
    FSSpec volume{};
    volume.vRefNum = block.ioVRefNum;
    volume.parID = fsRtParID;
    std::memcpy(volume.name, block.ioNamePtr, size_t(block.ioNamePtr[0]) + 1);
    return PathOfSpec(&volume, path);
  }
  if (OSErr err = FolderPath(block.ioVRefNum, block.ioDirID, path); err != noErr) return err;
  // The name is held only to the file system's limit here, not to the 63 bytes of a spec.
  const std::string name = block.ioFDirIndex == 0 ? NameOfPascal(block.ioNamePtr) : std::string();
  if (name.empty()) return noErr;
  if (!IsOneName(name)) return bdNamErr;
  path = ChildOf(path, name);
  return noErr;
}

OSErr FileStatus(const FSSpec* spec, std::string& path, ItemStatus& status) {
  if (OSErr err = PathOfSpec(spec, path); err != noErr) return err;
  if (StatusOf(path, status) != 0) return ErrorFromErrno(errno);
  // Folders are answered with fnfErr, which limits FSpGetFInfo and FSpSetFInfo to files.
  return status.IsFile() ? OSErr(noErr) : OSErr(fnfErr);
}

}  // namespace

SInt32 files_internal::DirectoryIDOf(const std::string& path, const ItemStatus& status) {
  const FSVolumeRefNum volume = TheCatalog().VolumeOf(path, status);
  Volume info;
  // A volume's root has a fixed id, whatever its inode.
  if (TheCatalog().FindVolume(volume, info) && info.root == path) return fsRtDirID;
  SInt32 id = SInt32(UInt32(status.Inode()));
  // An inode whose low half is 0 gets 0x80000000, because FolderPath reads directory 0 as the
  // working directory.
  if (id == fsRtParID || id == fsRtDirID || id == 0) id = SInt32(UInt32(id) | 0x80000000u);  // kept for the roots
  // This also remembers the path. FolderPath finds an id other than the root's only after it has
  // passed through here.
  return TheCatalog().IdOf(volume, id, status.Inode(), path);
}

OSErr files_internal::SpecOfPath(const std::string& path, FSSpec& spec) {
  // Clearing first leaves no stray bytes behind a short name, so two specs of the same item have
  // the same bytes.
  std::memset(&spec, 0, sizeof spec);
  ItemStatus status;
  if (StatusOf(path, status) == 0) {
    const FSVolumeRefNum volume = TheCatalog().VolumeOf(path, status);
    Volume info;
    // A mount root is named by its volume, not by its folder in the file system above.
    if (TheCatalog().FindVolume(volume, info) && info.root == path) {
      if (info.name.size() > kSpecNameMax) return bdNamErr;
      spec.vRefNum = volume;
      spec.parID = fsRtParID;
      StorePascal(info.name, spec.name);
      return noErr;
    }
  }
  const std::string name = LastNameOf(path);
  if (!IsSpecName(name)) return bdNamErr;
  const std::string parent = ParentOf(path);
  ItemStatus parentStatus;
  // Only the parent must exist. The item itself may be missing, which lets a spec name a file that
  // is yet to be created.
  if (StatusOf(parent, parentStatus) != 0) return ErrorFromErrno(errno);
  spec.vRefNum = TheCatalog().VolumeOf(parent, parentStatus);
  spec.parID = DirectoryIDOf(parent, parentStatus);
  StorePascal(name, spec.name);
  return noErr;
}

OSErr files_internal::PathOfSpec(const FSSpec* spec, std::string& path) {
  // The length is checked before NameOfPascal reads that many bytes of a 63-character field.
  if (!spec || spec->name[0] > kSpecNameMax) return paramErr;
  const std::string name = NameOfPascal(spec->name);
  if (spec->parID == fsRtParID) {
    Volume volume;
    if (!TheCatalog().FindVolume(spec->vRefNum, volume)) return nsvErr;
    // The number alone finds the volume, yet the name must match too, byte for byte.
    if (name != volume.name) return fnfErr;
    path = volume.root;
    return noErr;
  }
  if (OSErr err = FolderPath(spec->vRefNum, spec->parID, path); err != noErr) return err;
  // A spec without a name stands for its folder. Whether a named item exists is left to the caller
  // to check.
  if (name.empty()) return noErr;
  if (!IsOneName(name)) return bdNamErr;
  path = ChildOf(path, name);
  return noErr;
}

OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName, FSRef* rootDirectory) {
  if (whichInfo != kFSVolInfoNone || info) return paramErr;
  if (volumeIndex > 0) {
    // Index 1 is the startup volume and index 3 is -102. The cap keeps a huge index within range
    // for the subtraction, and an index past the volumes met so far ends in nsvErr.
    volume = FSVolumeRefNum(kStartupVolume - SInt32(std::min<ItemCount>(volumeIndex - 1, 0x7FFF)));
  } else if (volume == 0) {
    std::string cwd;
    ItemStatus status;
    if (OSErr err = WorkingDirectory(cwd); err != noErr) return err;
    if (StatusOf(cwd, status) != 0) return ErrorFromErrno(errno);
    volume = TheCatalog().VolumeOf(cwd, status);
  }
  Volume found;
  if (!TheCatalog().FindVolume(volume, found)) return nsvErr;
  if (actualVolume) *actualVolume = volume;
  if (volumeName) {
    std::memset(volumeName, 0, sizeof *volumeName);
    const size_t length = std::min<size_t>(found.name.size(), 255);
    for (size_t i = 0; i < length; ++i) volumeName->unicode[i] = UniChar(UInt8(found.name[i]));  // names are ASCII here
    volumeName->length = UInt16(length);
  }
  return rootDirectory ? StorePath(rootDirectory, found.root) : OSErr(noErr);
}

OSErr FlushVol(ConstStr63Param volName, FSVolumeRefNum vRefNum) {
  if (volName) return paramErr;
  std::string root;
  if (OSErr err = FolderPath(vRefNum, fsRtDirID, root); err != noErr) return err;
  // syncfs flushes the whole file system that holds the open descriptor, so opening the root is
  // enough.
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  const int result = ::syncfs(fd);
  // Kept now because close may overwrite errno.
  const int error = errno;
  ::close(fd);
  return result == 0 ? OSErr(noErr) : ErrorFromErrno(error);
}

OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
  if (!spec) return paramErr;
  std::memset(spec, 0, sizeof *spec);
  std::string folder;
  if (OSErr err = FolderPath(vRefNum, dirID, folder); err != noErr) return err;
  const std::string name = NameOfPascal(fileName);
  // Without a name the spec describes the folder itself, by its own name and parent.
  if (name.empty()) return SpecOfPath(folder, *spec);
  if (!IsSpecName(name)) return bdNamErr;
  const std::string path = ChildOf(folder, name);
  if (OSErr err = SpecOfPath(path, *spec); err != noErr) return err;
  ItemStatus status;
  // With fnfErr the spec is complete all the same, so a caller can pass it on to FSpCreate.
  return StatusOf(path, status) == 0 ? OSErr(noErr) : OSErr(fnfErr);
}

OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
  if (!newRef) return paramErr;
  std::string path;
  if (OSErr err = PathOfSpec(source, path); err != noErr) return err;
  // Unlike a spec, a reference needs an existing item, because StorePath records its device and
  // inode.
  return StorePath(newRef, path);
}

OSErr PBGetCatInfoSync(CInfoPBPtr paramBlock) {
  if (!paramBlock) return paramErr;
  // Both names are views of the same block, so the inputs can be read through the file view before
  // it is known which kind of item it is.
  HFileInfo& file = paramBlock->hFileInfo;
  DirInfo& folder = paramBlock->dirInfo;
  std::string path;
  ItemStatus status;
  // Has to run before any result is stored: ioDirID is an input here and an output further down. A
  // caller that loops over items must set it again each time.
  OSErr err = PathOfBlock(file, path);
  if (err == noErr && StatusOf(path, status) != 0) err = ErrorFromErrno(errno);
  const bool askedForFolder = file.ioFDirIndex < 0 || !file.ioNamePtr || file.ioNamePtr[0] == 0;
  if (err == noErr && askedForFolder && file.ioNamePtr) {
    FSSpec spec;
    err = SpecOfPath(path, spec);  // the folder's own name, as a spec holds it
    // The caller's buffer must have room for a Str63, whatever length it came in with.
    if (err == noErr) std::memcpy(file.ioNamePtr, spec.name, size_t(spec.name[0]) + 1);
  }
  if (err != noErr) return file.ioResult = err;
  file.ioVRefNum = TheCatalog().VolumeOf(path, status);
  const bool isFolder = status.IsDirectory();
  UInt8 finderInfo[16];
  ReadFinderInfo(path, isFolder, finderInfo);
  file.ioFlAttrib = isFolder ? kioFlAttribDirMask : 0;
  // Not every file system keeps a birth time. Where the mask lacks it, the time of the last status
  // change stands in.
  file.ioFlCrDat = MacSeconds((status.info.stx_mask & STATX_BTIME) ? status.info.stx_btime : status.info.stx_ctime);
  file.ioFlMdDat = MacSeconds(status.info.stx_mtime);
  Volume volume;
  const bool isRoot = TheCatalog().FindVolume(file.ioVRefNum, volume) && volume.root == path;
  SInt32 parentID = fsRtParID;
  if (!isRoot) {
    ItemStatus parentStatus;
    const std::string parent = ParentOf(path);
    if (StatusOf(parent, parentStatus) == 0) parentID = DirectoryIDOf(parent, parentStatus);
  }
  if (isFolder) {
    std::memcpy(&folder.ioDrUsrWds, finderInfo, sizeof folder.ioDrUsrWds);
    folder.ioDrDirID = DirectoryIDOf(path, status);
    folder.ioDrParID = parentID;
    folder.ioDrNmFls = 0;
  } else {
    std::memcpy(&file.ioFlFndrInfo, finderInfo, sizeof file.ioFlFndrInfo);
    file.ioDirID = SInt32(UInt32(status.Inode()));
    file.ioFlParID = parentID;
    // The field is signed and 32 bits wide, so a 3 GB file reports 0x7FFFFFFF, not a negative
    // length.
    file.ioFlLgLen = SInt32(std::min<UInt64>(status.info.stx_size, 0x7FFFFFFF));
    // A size of 0 asks for the attribute's length alone. A missing attribute gives -1, which is
    // reported as 0.
    const ssize_t resourceLength = ::lgetxattr(path.c_str(), "user.lumivex.ResourceFork", nullptr, 0);
    file.ioFlRLgLen = resourceLength > 0 ? SInt32(resourceLength) : 0;
  }
  return file.ioResult = noErr;
}

OSErr PBSetCatInfoSync(CInfoPBPtr paramBlock) {
  if (!paramBlock) return paramErr;
  HFileInfo& file = paramBlock->hFileInfo;
  std::string path;
  ItemStatus status;
  OSErr err = PathOfBlock(file, path);
  if (err == noErr && StatusOf(path, status) != 0) err = ErrorFromErrno(errno);
  if (err == noErr) {
    UInt8 finderInfo[16];
    // The kind of the item on disk decides which view is read, not anything the caller put into
    // the block.
    if (status.IsDirectory())
      std::memcpy(finderInfo, &paramBlock->dirInfo.ioDrUsrWds, sizeof finderInfo);
    else
      std::memcpy(finderInfo, &file.ioFlFndrInfo, sizeof finderInfo);
    err = WriteFinderInfo(path, status.IsDirectory(), finderInfo);
  }
  if (err == noErr) {
    // The access time is left alone. The subtraction is done in 64 signed bits so that a date
    // before 1970 becomes a negative time and does not wrap round.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {time_t(SInt64(file.ioFlMdDat) - SInt64(kSecondsFrom1904To1970)), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) err = ErrorFromErrno(errno);
  }
  return file.ioResult = err;
}

OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode) {
  std::string path;
  if (OSErr err = PathOfSpec(spec, path); err != noErr) return err;
  // Only "/" is its own parent. An empty name would mean the folder, and neither can be created as
  // a file.
  if (path == ParentOf(path) || spec->name[0] == 0) return bdNamErr;
  if (OSErr err = CreatePlainFile(path); err != noErr) return err;
  // The type comes first in the structure, although the creator comes first in the parameters.
  const FileInfo info{fileType, creator, 0, {0, 0}, 0};
  UInt8 finderInfo[16];
  std::memcpy(finderInfo, &info, sizeof finderInfo);
  if (OSErr err = WriteFinderInfo(path, false, finderInfo); err != noErr) {
    ::unlink(path.c_str());  // all or nothing
    return err;
  }
  return noErr;
}

OSErr FSpDelete(const FSSpec* spec) {
  std::string path;
  ItemStatus status;
  if (OSErr err = PathOfSpec(spec, path); err != noErr) return err;
  if (StatusOf(path, status) != 0) return ErrorFromErrno(errno);
  // rmdir removes empty folders only, and a full one gives fBsyErr. A symbolic link is removed
  // itself, since StatusOf does not follow it.
  const int result = status.IsDirectory() ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  return result == 0 ? OSErr(noErr) : ErrorFromErrno(errno);
}

OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName) {
  if (!newName) return paramErr;
  std::string path, target;
  ItemStatus status;
  if (OSErr err = PathOfSpec(spec, path); err != noErr) return err;
  // Checked here because RenameWithin reports success for an unchanged name without looking at the
  // disk. The caller's spec keeps the old name.
  if (StatusOf(path, status) != 0) return ErrorFromErrno(errno);
  return RenameWithin(path, NameOfPascal(newName), target);
}

OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo) {
  if (!fndrInfo) return paramErr;
  std::string path;
  ItemStatus status;
  if (OSErr err = FileStatus(spec, path, status); err != noErr) return err;
  UInt8 finderInfo[16];
  ReadFinderInfo(path, false, finderInfo);
  std::memcpy(fndrInfo, finderInfo, sizeof *fndrInfo);
  return noErr;
}

OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo) {
  if (!fndrInfo) return paramErr;
  std::string path;
  ItemStatus status;
  if (OSErr err = FileStatus(spec, path, status); err != noErr) return err;
  UInt8 finderInfo[16];
  // The 16 bytes are replaced as a whole, so the old value need not be read first.
  std::memcpy(finderInfo, fndrInfo, sizeof finderInfo);
  return WriteFinderInfo(path, false, finderInfo);
}
