/*
 * Keeps a process-wide table of open resource files and hands out their resources as handles.
 * Opening parses the whole fork into memory; handles are made on first request, and edits stay in
 * memory until Flush rebuilds and writes the entire fork. Calls that work on a handle search all
 * open files for its owner, while lookup and adding use the current file. The table is shared by
 * all threads under one mutex, but the status ResError returns belongs to the calling thread. A
 * handle edit must be announced with ChangedResource before an update or close, or it is not
 * written.
 */
#include "Resources.h"
#include "FilesInternal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace files_internal;

namespace {

thread_local OSErr sResError = noErr;

struct OpenResource {
  // Holds the bytes as last read or flushed. The handle is a separate copy, so the two differ
  // while an edit is pending.
  resource_map::Resource stored;
  Handle handle = nullptr;  // made on first use, owned here until detached or removed
  // Refers to the handle's bytes, whereas the flag in ResourceFile covers the list of resources,
  // their ids and their names.
  bool changed = false;
};

struct ResourceFile {
  std::string path;
  bool writable = false;
  int opens = 1;
  UInt16 attributes = 0;
  std::vector<OpenResource> resources;
  bool changed = false;
};

class ResourceFiles {
public:
  std::recursive_mutex mutex;
  std::map<ResFileRefNum, ResourceFile> files;
  std::vector<ResFileRefNum> chain;  // in opening order; the last is current unless UseResFile said otherwise
  // 0 means no file is current; reference numbers start at 1.
  ResFileRefNum current = 0;
  ResFileRefNum next = 0;

  ResourceFile* Current() {
    const auto found = files.find(current);
    return found == files.end() ? nullptr : &found->second;
  }
  // The file and resource a handle belongs to.
  bool Find(Handle h, ResourceFile*& file, size_t& index) {
    // Resources not yet loaded have a null handle, so without this test a null argument would
    // match the first of them.
    if (!h) return false;
    for (auto& [refNum, f] : files)
      for (size_t i = 0; i < f.resources.size(); ++i)
        if (f.resources[i].handle == h) {
          file = &f;
          index = i;
          return true;
        }
    return false;
  }
};

ResourceFiles& Files() {
  // Never deleted, so the table stays usable for code that runs during process exit.
  static auto* files = new ResourceFiles;
  return *files;
}

void Fail(OSErr err) { sResError = err; }

// Runs a call on the resource a handle belongs to, under the lock, and keeps the call's result for ResError;
// resNotFound when the handle is no resource's.
template <typename Call>
void WithResource(Handle h, Call call) {
  ResourceFiles& all = Files();
  std::lock_guard lock(all.mutex);
  ResourceFile* file;
  size_t index;
  if (!all.Find(h, file, index)) return Fail(resNotFound);
  Fail(call(*file, index));
}

OSErr Flush(ResourceFile& file) {
  bool anyChanged = file.changed;
  for (OpenResource& r : file.resources)
    if (r.changed && r.handle) {
      // The length comes from the handle, not from the stored data, so a block resized since
      // loading is written at its new size.
      r.stored.data.assign(*r.handle, *r.handle + GetHandleSize(r.handle));
      r.changed = false;
      anyChanged = true;
    }
  if (!anyChanged) return noErr;
  if (!file.writable) return wrPermErr;
  resource_map::Fork fork;
  fork.attributes = file.attributes;
  for (const OpenResource& r : file.resources) fork.resources.push_back(r.stored);
  std::vector<UInt8> bytes;
  if (OSErr err = resource_map::Write(fork, bytes); err != noErr) return err;
  if (OSErr err = WriteResourceFork(file.path, bytes); err != noErr) return err;
  file.changed = false;
  return noErr;
}

std::string NameOf(ConstStr255Param name) {
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

}  // namespace

OSErr ResError() { return sResError; }

ResFileRefNum FSpOpenResFile(const FSSpec* spec, SInt8 permission) {
  std::string path;
  ItemStatus status;
  if (OSErr err = PathOfSpec(spec, path); err != noErr) return Fail(err), -1;
  if (StatusOf(path, status) != 0) return Fail(ErrorFromErrno(errno)), -1;
  if (!status.IsFile()) return Fail(fnfErr), -1;
  // fsCurPerm takes whatever access the file allows; an explicit write request on an unwritable
  // file fails on the next line instead of falling back to reading.
  const bool writable = (permission & fsWrPerm) || (permission == fsCurPerm && ::access(path.c_str(), W_OK) == 0);
  if ((permission & fsWrPerm) && ::access(path.c_str(), W_OK) != 0) return Fail(permErr), -1;
  ResourceFiles& all = Files();
  std::lock_guard lock(all.mutex);
  for (auto& [refNum, file] : all.files)
    if (file.path == path) {
      // Write access is settled by the first open. A later open can't raise it, but a read request
      // may share a file that is open for writing.
      if (writable && !file.writable) return Fail(opWrErr), -1;
      ++file.opens;
      // Reopening makes the file current without moving it in the chain: after opening A, B and A
      // again, A is current and the chain is still A, B.
      all.current = refNum;
      return Fail(noErr), refNum;
    }
  std::vector<UInt8> bytes;
  if (OSErr err = ReadResourceFork(path, bytes, nullptr); err != noErr) return Fail(err), -1;
  resource_map::Fork fork;
  // Nothing is registered until reading and parsing succeed, so a failed open leaves the table and
  // the current file as they were.
  if (OSErr err = resource_map::Parse(bytes.data(), bytes.size(), fork); err != noErr) return Fail(err), -1;
  ResourceFile file;
  file.path = path;
  file.writable = writable;
  file.attributes = fork.attributes;
  for (auto& stored : fork.resources) file.resources.push_back({std::move(stored), nullptr, false});
  // Numbers run from 1 to 0x7FFF and then start over, skipping those in use. Neither 0, meaning no
  // file, nor -1, the failure result, is ever given out.
  do all.next = ResFileRefNum(all.next >= 0x7FFF ? 1 : all.next + 1);
  while (all.files.count(all.next));
  all.files.emplace(all.next, std::move(file));
  all.chain.push_back(all.next);
  all.current = all.next;
  return Fail(noErr), all.next;
}

// Does not open the file or change the current one; a caller that wants to use the new map calls
// FSpOpenResFile next.
void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag) {
  std::string path;
  ItemStatus status;
  if (OSErr err = PathOfSpec(spec, path); err != noErr) return Fail(err);
  const bool created = StatusOf(path, status) != 0;
  if (created)
    if (OSErr err = FSpCreate(spec, creator, fileType, scriptTag); err != noErr) return Fail(err);
  std::vector<UInt8> bytes;
  bool exists = false;
  OSErr err = ReadResourceFork(path, bytes, &exists);
  // A fork that exists but is empty counts as absent and receives the new map.
  if (err == noErr && exists && !bytes.empty()) err = dupFNErr;
  if (err == noErr) err = resource_map::Write({}, bytes);
  if (err == noErr) err = WriteResourceFork(path, bytes);
  // Undoes just this call's own creation. A file that was there before is kept when a step fails.
  if (err != noErr && created) ::unlink(path.c_str());
  Fail(err);
}

void UpdateResFile(ResFileRefNum refNum) {
  ResourceFiles& all = Files();
  std::lock_guard lock(all.mutex);
  const auto found = all.files.find(refNum);
  if (found == all.files.end()) return Fail(resFNotFound);
  Fail(Flush(found->second));
}

void CloseResFile(ResFileRefNum refNum) {
  ResourceFiles& all = Files();
  std::lock_guard lock(all.mutex);
  const auto found = all.files.find(refNum);
  if (found == all.files.end()) return Fail(resFNotFound);
  ResourceFile& file = found->second;
  // Earlier closes of a file opened several times only lower the count: no write takes place and
  // its handles stay valid.
  if (--file.opens > 0) return Fail(noErr);
  // Flush must come before the handles are disposed, because it copies their bytes. Its error is
  // reported at the end, but the file is closed all the same.
  const OSErr err = Flush(file);
  for (OpenResource& r : file.resources) DisposeHandle(r.handle);
  all.files.erase(found);
  all.chain.erase(std::remove(all.chain.begin(), all.chain.end(), refNum), all.chain.end());
  // Falls back to the latest opened file still in the chain, or to 0 when none is left. Closing a
  // file that isn't current leaves the choice alone.
  if (all.current == refNum) all.current = all.chain.empty() ? 0 : all.chain.back();
  Fail(err);
}

ResFileRefNum CurResFile() {
  ResourceFiles& all = Files();
  std::lock_guard lock(all.mutex);
  return all.current;
}

void UseResFile(ResFileRefNum refNum) {
  ResourceFiles& all = Files();
  std::lock_guard lock(all.mutex);
  if (!all.files.count(refNum)) return Fail(resFNotFound);
  all.current = refNum;
  Fail(noErr);
}

// Repeated calls return the same handle until it is detached; after that, the next call makes a
// fresh one from the stored bytes.
Handle Get1Resource(ResType theType, ResID theID) {
  ResourceFiles& all = Files();
  std::lock_guard lock(all.mutex);
  ResourceFile* file = all.Current();
  if (!file) return Fail(resFNotFound), nullptr;
  for (OpenResource& r : file->resources) {
    if (r.stored.type != theType || r.stored.id != theID) continue;
    if (!r.handle) {
      Handle h = nullptr;
      // An empty resource may pass a null data pointer here, which PtrToHand accepts for size 0.
      if (OSErr err = PtrToHand(r.stored.data.data(), &h, long(r.stored.data.size())); err != noErr)
        return Fail(err), nullptr;
      r.handle = h;
    }
    return Fail(noErr), r.handle;
  }
  return Fail(resNotFound), nullptr;
}

void AddResource(Handle theData, ResType theType, ResID theID, ConstStr255Param name) {
  ResourceFiles& all = Files();
  std::lock_guard lock(all.mutex);
  ResourceFile* file = all.Current();
  ResourceFile* owner;
  size_t index;
  // The handle is looked up in all open files, not just the current one, because a handle with two
  // owners would be disposed twice.
  if (!file || !file->writable || !theData || all.Find(theData, owner, index)) return Fail(addResFailed);
  for (const OpenResource& r : file->resources)
    if (r.stored.type == theType && r.stored.id == theID) return Fail(addResFailed);
  OpenResource added;
  added.stored.type = theType;
  added.stored.id = theID;
  added.stored.hasName = name != nullptr;
  if (name) added.stored.name = NameOf(name);
  added.handle = theData;
  // The stored data is still empty at this point; the mark makes Flush or DetachResource copy the
  // bytes from the handle.
  added.changed = true;
  file->resources.push_back(std::move(added));
  file->changed = true;
  Fail(noErr);
}

void GetResInfo(Handle theResource, ResID* theID, ResType* theType, Str255 name) {
  WithResource(theResource, [&](ResourceFile& file, size_t index) -> OSErr {
    const resource_map::Resource& r = file.resources[index].stored;
    if (theID) *theID = r.id;
    if (theType) *theType = r.type;
    if (name) {
      // Stored names come from a Pascal string or a map entry, so their length fits one byte and
      // Str255 has room. A resource without a name gives length 0.
      name[0] = UInt8(r.name.size());
      std::memcpy(name + 1, r.name.data(), r.name.size());
    }
    return noErr;
  });
}

void SetResInfo(Handle theResource, ResID theID, ConstStr255Param name) {
  WithResource(theResource, [&](ResourceFile& file, size_t index) -> OSErr {
    if (!file.writable) return resAttrErr;
    resource_map::Resource& r = file.resources[index].stored;
    for (size_t i = 0; i < file.resources.size(); ++i)
      if (i != index && file.resources[i].stored.type == r.type && file.resources[i].stored.id == theID)
        return resAttrErr;
    r.id = theID;
    if (name) {
      r.hasName = true;
      r.name = NameOf(name);
    }
    file.changed = true;
    return noErr;
  });
}

void DetachResource(Handle theResource) {
  WithResource(theResource, [&](ResourceFile& file, size_t index) -> OSErr {
    OpenResource& r = file.resources[index];
    // Edits that were never marked with ChangedResource are not copied, so the file keeps the
    // earlier bytes.
    if (r.changed) {  // the file keeps what the handle held
      r.stored.data.assign(*r.handle, *r.handle + GetHandleSize(r.handle));
      r.changed = false;
      file.changed = true;
    }
    r.handle = nullptr;
    return noErr;
  });
}

void RemoveResource(Handle theResource) {
  WithResource(theResource, [&](ResourceFile& file, size_t index) -> OSErr {
    if (!file.writable) return rmvResFailed;
    // Drops the entry without disposing the handle, which passes to the caller. From here on Find
    // no longer knows it, and closing the file won't free it.
    file.resources.erase(file.resources.begin() + long(index));
    file.changed = true;
    return noErr;
  });
}

void ChangedResource(Handle theResource) {
  WithResource(theResource, [&](ResourceFile& file, size_t index) -> OSErr {
    // Refusing the mark here, as AddResource refuses read-only files, means a file opened for
    // reading has nothing to write when it closes.
    if (!file.writable) return resAttrErr;
    file.resources[index].changed = true;
    return noErr;
  });
}
