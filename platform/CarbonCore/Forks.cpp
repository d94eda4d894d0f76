// The forks of files: the data fork is the file itself, the resource fork an extended attribute
// (see the table in Files.h), read whole and written back whole on every write.
#include "Files.h"
#include "FilesInternal.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace files_internal;

namespace {

constexpr const char* kResourceForkAttribute = "user.lumivex.ResourceFork";

// Unknown never reaches an open fork: opening answers errFSForkNotFound for it, creating and
// deleting errFSBadForkName.
enum class ForkKind { Data, Resource, Unknown };

// Length 0 means the data fork whatever `name` points to, and a null `name` with a length is
// Unknown before anything is read through it. The match is exact, unit for unit, so
// "resource_fork" is Unknown.
ForkKind KindOf(UniCharCount length, const UniChar* name) {
  if (length == 0) return ForkKind::Data;
  if (!name) return ForkKind::Unknown;
  HFSUniStr255 resource;
  FSGetResourceForkName(&resource);
  if (length == resource.length && std::equal(name, name + length, resource.unicode)) return ForkKind::Resource;
  return ForkKind::Unknown;
}

// A data fork works through `fd`; a resource fork leaves it at -1 and serves reads from `bytes`,
// the copy taken at opening. Destroying the record does not close `fd`: whoever takes it out of
// the table must.
struct OpenFork {
  ForkKind kind;
  bool writable;
  int fd = -1;                 // the data fork
  std::string path;            // the resource fork's file
  std::vector<UInt8> bytes;    // the resource fork
  // Where fsAtMark calls start. It is never negative but may lie past the fork's end.
  SInt64 mark = 0;
};

// Owns the open forks by reference number. One mutex covers the table and the calls made through
// With, so a fork cannot be removed while a call is using it, and calls on different forks wait
// for each other.
class ForkTable {
public:
  FSIORefNum Add(std::unique_ptr<OpenFork> fork) {
    std::lock_guard lock(mMutex);
    // Numbers run from 1 to 0x7FFF and then start at 1 again, skipping those in use; going on from
    // the last one keeps a number just closed from being reused at once. The loop tries each
    // number once, and 0 means that all are taken.
    for (int tries = 0; tries < 0x7FFF; ++tries) {
      mNext = FSIORefNum(mNext >= 0x7FFF ? 1 : mNext + 1);
      if (!mForks.count(mNext)) {
        mForks[mNext] = std::move(fork);
        return mNext;
      }
    }
    return 0;
  }
  // Runs a call on an open fork while the table is locked; rfNumErr when no fork is open by that number.
  template <typename Call>
  OSErr With(FSIORefNum refNum, Call call) {
    // Held until `call` returns; the mutex is not recursive, so `call` must not go through Forks()
    // itself.
    std::lock_guard lock(mMutex);
    const auto found = mForks.find(refNum);
    if (found == mForks.end()) return rfNumErr;
    return call(*found->second);
  }
  // Hands ownership to the caller, so that the descriptor is closed after the lock is released.
  std::unique_ptr<OpenFork> Remove(FSIORefNum refNum) {
    std::lock_guard lock(mMutex);
    const auto found = mForks.find(refNum);
    if (found == mForks.end()) return nullptr;
    auto fork = std::move(found->second);
    mForks.erase(found);
    return fork;
  }

private:
  std::mutex mMutex;
  FSIORefNum mNext = 0;
  std::map<FSIORefNum, std::unique_ptr<OpenFork>> mForks;
};

ForkTable& Forks() {
  // Never deleted, so calls made while static objects are destroyed at exit still find the table.
  static auto* table = new ForkTable;
  return *table;
}

// Answers -1 when fstat fails, which FSGetForkSize reports as ioErr.
SInt64 SizeOf(const OpenFork& fork) {
  if (fork.kind == ForkKind::Resource) return SInt64(fork.bytes.size());
  struct stat status;
  return ::fstat(fork.fd, &status) == 0 ? SInt64(status.st_size) : -1;
}

// The file a call that creates or deletes a fork names, and which of its forks.
OSErr FileAndFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, std::string& path,
                  ForkKind& kind) {
  kind = KindOf(forkNameLength, forkName);
  if (kind == ForkKind::Unknown) return errFSBadForkName;
  ItemStatus status;
  if (OSErr err = Resolve(ref, path, status); err != noErr) return err;
  return status.IsFile() ? OSErr(noErr) : OSErr(notAFileErr);
}

// Only the two low bits of `mode` choose the base, so higher bits are ignored and one of the four
// cases always applies. In a fork of 100 bytes, fsFromLEOF with -10 gives 90; with the mark at 20,
// fsFromMark with -30 gives -10 and posErr. A position past the end is accepted; reading and
// writing deal with it.
OSErr Position(const OpenFork& fork, UInt16 mode, SInt64 offset, SInt64& position) {
  switch (mode & 3) {
    case fsAtMark: position = fork.mark; break;
    case fsFromStart: position = offset; break;
    case fsFromLEOF: position = SizeOf(fork) + offset; break;
    case fsFromMark: position = fork.mark + offset; break;
  }
  return position < 0 ? OSErr(posErr) : OSErr(noErr);
}

}  // namespace

// Asks for the size first, then for the bytes, and starts over when the attribute outgrew the
// buffer in between. A missing attribute is noErr with no bytes, so only `exists` tells it from an
// empty fork.
OSErr files_internal::ReadResourceFork(const std::string& path, std::vector<UInt8>& bytes, bool* exists) {
  bytes.clear();
  if (exists) *exists = false;
  for (;;) {
    const ssize_t size = ::lgetxattr(path.c_str(), kResourceForkAttribute, nullptr, 0);
    if (size < 0) return errno == ENODATA ? OSErr(noErr) : ErrorFromErrno(errno);
    bytes.resize(size_t(size));
    const ssize_t read = ::lgetxattr(path.c_str(), kResourceForkAttribute, bytes.data(), bytes.size());
    if (read >= 0) {
      bytes.resize(size_t(read));
      if (exists) *exists = true;
      return noErr;
    }
    if (errno != ERANGE) return ErrorFromErrno(errno);  // grown meanwhile: ask again
  }
}

OSErr files_internal::WriteResourceFork(const std::string& path, const std::vector<UInt8>& bytes) {
  static const UInt8 kNothing = 0;
  // The data() of an empty vector may be null, so kNothing lends an address for the length 0.
  // Flags of 0 create the attribute or replace it; an empty one still counts as an existing fork.
  if (::lsetxattr(path.c_str(), kResourceForkAttribute, bytes.empty() ? &kNothing : bytes.data(), bytes.size(), 0) != 0)
    return errno == ENOTSUP ? OSErr(wrPermErr) : ErrorFromErrno(errno);
  return noErr;
}

OSErr files_internal::DeleteResourceFork(const std::string& path) {
  if (::lremovexattr(path.c_str(), kResourceForkAttribute) != 0)
    return errno == ENODATA ? OSErr(errFSForkNotFound) : ErrorFromErrno(errno);
  return noErr;
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum) {
  if (!forkRefNum) return paramErr;
  *forkRefNum = 0;
  const ForkKind kind = KindOf(forkNameLength, forkName);
  if (kind == ForkKind::Unknown) return errFSForkNotFound;
  std::string path;
  ItemStatus status;
  if (OSErr err = Resolve(ref, path, status); err != noErr) return err;
  if (!status.IsFile()) return status.IsDirectory() ? OSErr(notAFileErr) : OSErr(paramErr);
  auto fork = std::make_unique<OpenFork>();
  fork->kind = kind;
  // fsWrPerm (2) and fsRdWrPerm (3) share the bit tested here. For fsCurPerm this is provisional:
  // it drops to false below when the file cannot be written.
  fork->writable = (permissions & fsWrPerm) || permissions == fsCurPerm;
  if (kind == ForkKind::Data) {
    // Resolve describes the item itself, so O_NOFOLLOW makes the open fail if a symbolic link has
    // taken its place since.
    int flags = O_CLOEXEC | O_NOFOLLOW;
    if (permissions == fsCurPerm) {
      flags |= ::access(path.c_str(), W_OK) == 0 ? O_RDWR : O_RDONLY;
      fork->writable = (flags & O_RDWR) != 0;
    } else {
      flags |= fork->writable ? ((permissions & fsRdPerm) ? O_RDWR : O_WRONLY) : O_RDONLY;
    }
    fork->fd = ::open(path.c_str(), flags);
    if (fork->fd < 0) return ErrorFromErrno(errno);
  } else {
    fork->path = path;
    if (OSErr err = ReadResourceFork(path, fork->bytes, nullptr); err != noErr) return err;
    // The attribute is first written by a later FSWriteFork, so write access is tested now: an
    // explicit request fails at opening, while fsCurPerm settles for reading.
    if (fork->writable && ::access(path.c_str(), W_OK) != 0) {
      if (permissions != fsCurPerm) return permErr;
      fork->writable = false;
    }
  }
  // Kept apart because Add takes the record over; when the table is full the record is gone, and
  // the descriptor has to be closed from here.
  const int fd = fork->fd;
  *forkRefNum = Forks().Add(std::move(fork));
  if (*forkRefNum == 0) {
    if (fd >= 0) ::close(fd);
    return tmfoErr;
  }
  return noErr;
}

OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount) {
  if (actualCount) *actualCount = 0;
  return Forks().With(forkRefNum, [&](OpenFork& fork) -> OSErr {
    if (!buffer && requestCount) return paramErr;
    SInt64 position;
    if (OSErr err = Position(fork, positionMode, positionOffset, position); err != noErr) return err;
    ByteCount done = 0;
    if (fork.kind == ForkKind::Resource) {
      // At or past the end nothing is copied and the answer is eofErr. With 100 bytes, a request
      // for 20 at 90 copies 10, moves the mark to 100 and also answers eofErr.
      if (UInt64(position) < fork.bytes.size())
        done = std::min<ByteCount>(requestCount, fork.bytes.size() - size_t(position));
      if (done) std::memcpy(buffer, fork.bytes.data() + position, done);
    } else {
      // pread may return fewer bytes than asked, so it is repeated until the request is met or 0
      // marks the end. It takes its own position: `mark`, not the descriptor's offset, is what
      // counts.
      while (done < requestCount) {
        const ssize_t got = ::pread(fork.fd, static_cast<UInt8*>(buffer) + done, requestCount - done,
                                    off_t(position + SInt64(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ErrorFromErrno(errno);
        if (got == 0) break;
        done += ByteCount(got);
      }
    }
    fork.mark = position + SInt64(done);
    if (actualCount) *actualCount = done;
    return done < requestCount ? OSErr(eofErr) : OSErr(noErr);
  });
}

OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount) {
  if (actualCount) *actualCount = 0;
  return Forks().With(forkRefNum, [&](OpenFork& fork) -> OSErr {
    if (!fork.writable) return wrPermErr;
    if (!buffer && requestCount) return paramErr;
    SInt64 position;
    if (OSErr err = Position(fork, positionMode, positionOffset, position); err != noErr) return err;
    if (fork.kind == ForkKind::Resource) {
      if (UInt64(position) + requestCount > (1u << 24)) return dskFulErr;  // far past what any file system keeps
      // The change is made on a copy that is swapped in only once the attribute is stored, so a
      // failed write leaves both `bytes` and the mark as they were. Growing fills with zeros: 5
      // bytes written at 20 into a fork of 10 make 25, with 10 to 19 zero.
      std::vector<UInt8> bytes = fork.bytes;
      if (bytes.size() < size_t(position) + requestCount) bytes.resize(size_t(position) + requestCount);
      if (requestCount) std::memcpy(bytes.data() + position, buffer, requestCount);
      if (OSErr err = WriteResourceFork(fork.path, bytes); err != noErr) return err;
      fork.bytes.swap(bytes);
    } else {
      ByteCount done = 0;
      while (done < requestCount) {
        const ssize_t put = ::pwrite(fork.fd, static_cast<const UInt8*>(buffer) + done, requestCount - done,
                                     off_t(position + SInt64(done)));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
          // Unlike the resource fork, a data fork can be partly written: the mark and the count
          // cover what went in before the error.
          fork.mark = position + SInt64(done);
          if (actualCount) *actualCount = done;
          return ErrorFromErrno(errno);
        }
        done += ByteCount(put);
      }
    }
    fork.mark = position + SInt64(requestCount);
    if (actualCount) *actualCount = requestCount;
    return noErr;
  });
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position) {
  return Forks().With(forkRefNum, [&](OpenFork& fork) -> OSErr {
    if (!position) return paramErr;
    *position = fork.mark;
    return noErr;
  });
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  return Forks().With(forkRefNum, [&](OpenFork& fork) -> OSErr {
    SInt64 position;
    if (OSErr err = Position(fork, positionMode, positionOffset, position); err != noErr) return err;
    // Moving the mark past the end does not lengthen the fork; only a write there does.
    fork.mark = position;
    return noErr;
  });
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize) {
  return Forks().With(forkRefNum, [&](OpenFork& fork) -> OSErr {
    if (!forkSize) return paramErr;
    *forkSize = SizeOf(fork);
    return *forkSize < 0 ? OSErr(ioErr) : OSErr(noErr);
  });
}

OSErr FSCloseFork(FSIORefNum forkRefNum) {
  // The number is given up first, so it is invalid afterwards even when close fails. A resource
  // fork has nothing left to save, since each write already stored it.
  auto fork = Forks().Remove(forkRefNum);
  if (!fork) return rfNumErr;
  if (fork->fd >= 0 && ::close(fork->fd) != 0) return ioErr;
  return noErr;
}

OSErr FSCreateFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName) {
  ForkKind kind;
  std::string path;
  if (OSErr err = FileAndFork(ref, forkNameLength, forkName, path, kind); err != noErr) return err;
  if (kind == ForkKind::Data) return noErr;
  std::vector<UInt8> bytes;
  bool exists = false;
  // The test has to come before the write, which would replace an existing fork with an empty one.
  if (OSErr err = ReadResourceFork(path, bytes, &exists); err != noErr) return err;
  if (exists) return errFSForkExists;
  return WriteResourceFork(path, {});
}

OSErr FSDeleteFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName) {
  ForkKind kind;
  std::string path;
  if (OSErr err = FileAndFork(ref, forkNameLength, forkName, path, kind); err != noErr) return err;
  if (kind == ForkKind::Resource) return DeleteResourceFork(path);
  // O_TRUNC alone empties the data fork; the file stays, and so does its resource fork, which is
  // kept as an attribute.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  ::close(fd);
  return noErr;
}
