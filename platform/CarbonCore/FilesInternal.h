// Steps shared by the File Manager's parts (references, file specs, forks, resources, aliases).
// Not part of the platform's interface.
#pragma once

#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace files_internal {

// The status of the item itself (a symbolic link is not followed), with its birth time when kept.
struct ItemStatus {
  struct statx info;
  bool IsDirectory() const { return S_ISDIR(info.stx_mode); }
  bool IsFile() const { return S_ISREG(info.stx_mode); }
  UInt64 Device() const;
  UInt64 Inode() const { return info.stx_ino; }
};

OSErr ErrorFromErrno(int error);
int StatusOf(const std::string& path, ItemStatus& status);
void Store(FSRef* ref, const std::string& path, const ItemStatus& status);
OSErr StorePath(FSRef* ref, const std::string& path);
OSErr Resolve(const FSRef* ref, std::string& path, ItemStatus& status);
OSErr ResolveFolder(const FSRef* ref, std::string& path);
std::string ParentOf(const std::string& path);
std::string ChildOf(const std::string& folder, const std::string& name);
std::string LastNameOf(const std::string& path);
OSErr NameFromUnicode(UniCharCount length, const UniChar* units, std::string& name);
// One item's name as bytes: never empty, ".", "..", nor holding "/" or a NUL.
bool IsOneName(const std::string& name);
UTCDateTime DateOf(const struct statx_timestamp& time);
void ReadFinderInfo(const std::string& path, bool isFolder, UInt8 (&info)[16]);
OSErr WriteFinderInfo(const std::string& path, bool isFolder, const UInt8 (&info)[16]);
OSErr CreatePlainFile(const std::string& path);
// Renames the item at `path` to `newName` in its folder, never over another item.
OSErr RenameWithin(const std::string& path, const std::string& newName, std::string& target);

// File specs: the spec of an item (existing or not) at `path`, and the path a spec names.
OSErr SpecOfPath(const std::string& path, FSSpec& spec);
OSErr PathOfSpec(const FSSpec* spec, std::string& path);
// The directory id the File Manager hands out for the folder at `path`.
SInt32 DirectoryIDOf(const std::string& path, const ItemStatus& status);

// The resource fork: the whole fork as bytes (none: empty, `exists` false).
OSErr ReadResourceFork(const std::string& path, std::vector<UInt8>& bytes, bool* exists);
OSErr WriteResourceFork(const std::string& path, const std::vector<UInt8>& bytes);
OSErr DeleteResourceFork(const std::string& path);

}  // namespace files_internal
