/*
 * Makes alias records for existing items and finds the items again later. Creation turns a ref or
 * spec into a path, notes the inode at each step down to the item, and stores the serialized
 * record in a new handle. Resolving parses the handle, falls back from the stored path to looser
 * matches, and may rewrite that same handle when the result differs from the record. The FSRef and
 * FSSpec entry points differ in how they convert paths; NewRecord and ResolvePath do the shared
 * work.
 */
#include "Aliases.h"
#include "AliasRecord.h"
#include "FilesInternal.h"

#include <dirent.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace files_internal;

namespace {

// Starts at 1 to skip the leading slash and drops empty parts: "/a//b" gives "a" and "b", and "/"
// gives nothing.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 1;
  while (start < path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The way from `folder` to `path`, both absolute.
std::string RelativeWay(const std::string& folder, const std::string& path) {
  const auto from = NamesOf(folder), to = NamesOf(path);
  // Whole names are compared, so "/ab" shares nothing with "/a". From "/a/b" to "/a/c/d" one name
  // is common, which leaves one ".." and then "c/d", joined as "../c/d".
  size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string way;
  for (size_t i = common; i < from.size(); ++i) way += way.empty() ? ".." : "/..";
  for (size_t i = common; i < to.size(); ++i) way += (way.empty() ? "" : "/") + to[i];
  return way;
}

OSErr RecordOf(const std::string& path, const std::string& fromFilePath, alias_record::Record& record) {
  record = alias_record::Record();
  std::string at = "/";
  for (const std::string& name : NamesOf(path)) {
    at = ChildOf(at, name);
    ItemStatus status;
    if (StatusOf(at, status) != 0) return ErrorFromErrno(errno);
    record.steps.push_back({name, status.Inode()});
  }
  // The root has no names, so the loop never examined it; this lookup covers that case and
  // supplies the folder flag.
  ItemStatus status;
  if (StatusOf(path, status) != 0) return ErrorFromErrno(errno);
  record.isFolder = status.IsDirectory();
  if (!fromFilePath.empty()) record.relativePath = RelativeWay(ParentOf(fromFilePath), path);
  return noErr;
}

OSErr StoreRecord(const alias_record::Record& record, AliasHandle alias) {
  std::vector<UInt8> bytes;
  if (OSErr err = alias_record::Write(record, bytes); err != noErr) return err;
  Handle h = reinterpret_cast<Handle>(alias);
  SetHandleSize(h, Size(bytes.size()));
  if (OSErr err = MemError(); err != noErr) return err;
  // Resizing can move the block, so *h is read only after it.
  std::memcpy(*h, bytes.data(), bytes.size());
  return noErr;
}

OSErr NewRecord(const std::string& target, const std::string& fromFile, AliasHandle* alias) {
  if (!alias) return paramErr;
  *alias = nullptr;
  alias_record::Record record;
  if (OSErr err = RecordOf(target, fromFile, record); err != noErr) return err;
  Handle h = NewHandle(0);
  if (!h) return memFullErr;
  if (OSErr err = StoreRecord(record, reinterpret_cast<AliasHandle>(h)); err != noErr) {
    DisposeHandle(h);
    return err;
  }
  *alias = reinterpret_cast<AliasHandle>(h);
  return noErr;
}

// The entry of `folder` that is the item `inode`, whatever its name now.
bool FindByIdentity(const std::string& folder, UInt64 inode, std::string& found) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    ItemStatus status;
    if (StatusOf(ChildOf(folder, name), status) == 0 && status.Inode() == inode) {
      // Both string arguments may be the same object, as in ResolvePath, because found is written
      // once, right before returning.
      found = ChildOf(folder, name);
      return true;
    }
  }
  return false;
}

bool SameItem(const std::string& path, UInt64 inode) {
  ItemStatus status;
  return StatusOf(path, status) == 0 && status.Inode() == inode;
}

OSErr ResolvePath(const std::string& fromFilePath, AliasHandle alias, std::string& found, bool& changed) {
  changed = false;
  if (!alias || !*alias) return paramErr;
  alias_record::Record record;
  if (OSErr err = alias_record::Parse(reinterpret_cast<const UInt8*>(*alias),
                                      size_t(GetHandleSize(reinterpret_cast<Handle>(alias))), record);
      err != noErr)
    return err;
  std::string stored = "/";
  for (const auto& step : record.steps) stored = ChildOf(stored, step.name);

  bool ok = record.steps.empty() || SameItem(stored, record.steps.back().inode);
  if (ok) {
    found = stored;
  } else {
    std::string at = "/";
    ok = true;
    // The stored name is tried first, which spares a scan of the folder. With "/a/b/c" stored and
    // b renamed to x, "/a/b" fails, the scan of "/a" yields "/a/x", and the next step matches
    // "/a/x/c".
    for (const auto& step : record.steps) {
      const std::string byName = ChildOf(at, step.name);
      if (SameItem(byName, step.inode)) {
        at = byName;
      } else if (!FindByIdentity(at, step.inode, at)) {
        ok = false;
        break;
      }
    }
    if (ok) found = at;
  }
  ItemStatus status;
  // A different item can hold the path now, for instance after a save that renamed a new file over
  // the old one.
  if (!ok && StatusOf(stored, status) == 0) {
    ok = true;
    found = stored;
  }
  if (!ok && !record.relativePath.empty() && !fromFilePath.empty()) {
    const std::string way = ChildOf(ParentOf(fromFilePath), record.relativePath);
    // realpath fails for a missing item and otherwise resolves the ".." parts, so found is a plain
    // absolute path; its buffer comes from malloc.
    if (char* real = ::realpath(way.c_str(), nullptr)) {
      found = real;
      std::free(real);
      ok = true;
    }
  }
  if (!ok) return fnfErr;
  // The path can be unchanged while the inode is new, so both are compared; the root has no inode
  // stored.
  if (found != stored || (!record.steps.empty() && !SameItem(found, record.steps.back().inode))) {
    alias_record::Record updated;
    // A failed refresh does not fail the resolve: the item was found, and changed just stays
    // false.
    if (RecordOf(found, fromFilePath, updated) == noErr) {
      // RecordOf starts from a blank record, so the user type is carried over, and so is the
      // relative path when there is no file to measure from.
      updated.userType = record.userType;
      if (fromFilePath.empty()) updated.relativePath = record.relativePath;
      if (StoreRecord(updated, alias) == noErr) changed = true;
    }
  }
  return noErr;
}

OSErr PathOfRef(const FSRef* ref, std::string& path) {
  ItemStatus status;
  return Resolve(ref, path, status);
}

}  // namespace

Size GetAliasSize(AliasHandle alias) {
  if (!alias || !*alias || GetHandleSize(reinterpret_cast<Handle>(alias)) < Size(sizeof(AliasRecord))) return 0;
  // Only the header is read: bytes 1 and 44 give 1 * 256 + 44 = 300.
  return Size((*alias)->aliasSizeBytes[0] << 8 | (*alias)->aliasSizeBytes[1]);
}

OSType GetAliasUserType(AliasHandle alias) {
  // NewRecord leaves the user type at 0, so 0 does not tell a fresh record from an unusable
  // handle.
  if (!alias || !*alias || GetHandleSize(reinterpret_cast<Handle>(alias)) < Size(sizeof(AliasRecord))) return 0;
  const UInt8* b = (*alias)->userTypeBytes;
  return OSType(b[0]) << 24 | OSType(b[1]) << 16 | OSType(b[2]) << 8 | b[3];
}

OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias) {
  std::string targetPath, fromPath;
  if (OSErr err = PathOfRef(target, targetPath); err != noErr) return err;
  if (fromFile)
    if (OSErr err = PathOfRef(fromFile, fromPath); err != noErr) return err;
  return NewRecord(targetPath, fromPath, inAlias);
}

OSErr FSNewAliasMinimal(const FSRef* target, AliasHandle* inAlias) { return FSNewAlias(nullptr, target, inAlias); }

OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged) {
  if (wasChanged) *wasChanged = false;
  if (!target) return paramErr;
  std::string fromPath, found;
  if (fromFile)
    if (OSErr err = PathOfRef(fromFile, fromPath); err != noErr) return err;
  bool changed = false;
  if (OSErr err = ResolvePath(fromPath, alias, found, changed); err != noErr) return err;
  // Reported before the target is stored, because the handle has already been rewritten even if
  // StorePath fails.
  if (wasChanged) *wasChanged = changed;
  return StorePath(target, found);
}

OSErr NewAlias(const FSSpec* fromFile, const FSSpec* target, AliasHandle* alias) {
  std::string targetPath, fromPath;
  if (OSErr err = PathOfSpec(target, targetPath); err != noErr) return err;
  if (fromFile)
    if (OSErr err = PathOfSpec(fromFile, fromPath); err != noErr) return err;
  return NewRecord(targetPath, fromPath, alias);
}

OSErr ResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* aliasWasChanged) {
  if (aliasWasChanged) *aliasWasChanged = false;
  if (!target) return paramErr;
  std::string fromPath, found;
  if (fromFile)
    if (OSErr err = PathOfSpec(fromFile, fromPath); err != noErr) return err;
  bool changed = false;
  if (OSErr err = ResolvePath(fromPath, alias, found, changed); err != noErr) return err;
  if (aliasWasChanged) *aliasWasChanged = changed;
  return SpecOfPath(found, *target);
}
