// A file mapped shared into memory, opened by name in a folder that other users may write to
// (/tmp). Whatever is at the name must be a regular file owned by this process's user that nobody else
// may write: a symbolic link is never followed, and a device, a pipe, a folder, another user's file or
// one open to others' writing is refused. A new
// file is made under a temporary name, filled and then linked into place, so it appears at its name
// whole or not at all and never replaces anything there.
//
// Another process may cut the file short under the mapping. A touch past its new end then finds
// zero pages instead of killing the process (SharedMappingGuard), and IsBroken() tells. The owner
// lets go of such a file with CloseKeepingPlace: the mapping's addresses stay reserved (reading
// zero), and the next open or create maps the new file at the same addresses, so pointers handed
// out before stay good.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>

class SharedMappingGuard;

class CoreMappedFile {
public:
  enum Protection : int {
    kProtectNone = 0,
    kProtectReadOnly = 1,
    kProtectReadWrite = 3,
  };

  // Why the last open or create failed.
  enum Status : int {
    kStatusOK = 0,
    kStatusMissing,   // nothing at the name
    kStatusExists,    // a create found the name taken
    kStatusTooShort,  // a regular file of this user, shorter than the length asked for
    kStatusRefused,   // a link, not a regular file, or not this user's
    kStatusFailed,    // a system call failed (or the object was already open)
  };

  CoreMappedFile();
  ~CoreMappedFile();
  CoreMappedFile(const CoreMappedFile&) = delete;
  CoreMappedFile& operator=(const CoreMappedFile&) = delete;

  // A new file of `length` zero bytes at the path, mapped read-write. `prepare`, when given, writes
  // into the mapping before the file appears at its name. Fails with kStatusExists when something is
  // already at the name; the 0600 file is this user's alone.
  bool CreateReadWrite(const char* path, size_t length,
                       const std::function<void(void* base, size_t length)>& prepare = nullptr);
  // The existing file, mapped read-write at `length` bytes; a shorter file is refused.
  bool OpenReadWrite(const char* path, size_t length);
  // The existing file, mapped read-only at its current size; an empty file, or one shorter than
  // `minimumLength`, is refused.
  bool OpenRead(const char* path, size_t minimumLength = 0);
  // Unmaps (the kept place too) and closes.
  bool Close();
  // Closes the file but keeps the mapping's addresses, as zero pages, for the next open or create.
  bool CloseKeepingPlace();

  // A touch past the end of the file found zero pages: the mapping no longer shows the file.
  bool IsBroken() const;
  // The mapped file's size now; -1 when closed.
  off_t GetFileLength() const;
  // The name `path` (not followed when a link) still names the mapped file.
  bool IsFileAtPath(const char* path) const;

  bool IsOpen() const { return m_fd != -1 && m_base && m_size; }
  void* GetAddress() const { return m_base; }
  size_t GetLength() const { return m_size; }
  int GetProtection() const { return m_protection; }
  Status GetStatus() const { return m_status; }
  // The system's error number of the last kStatusFailed.
  int GetError() const { return m_error; }

  // Writes `length` zero bytes at the current position; false when a write fails.
  static bool DiskFile_ZeroFillData(int fd, size_t length);
  // The file's size, by seeking to its end and back; -1 on failure.
  static off_t DiskFile_GetSizeBytes(int fd);

private:
  // Opens the name with `flags` (never following a link) and checks what it found; -1 on refusal.
  int OpenChecked(const char* path, int flags, size_t minimumLength);
  // Maps the descriptor (at the kept place, when there is one) and takes it; closes it on failure.
  bool Map(int fd, size_t length, int protection);

  int m_fd = -1;
  void* m_base = nullptr;
  size_t m_size = 0;
  int m_protection = kProtectNone;
  Status m_status = kStatusOK;
  int m_error = 0;
  // The addresses of the first mapping, kept until Close; later mappings go there.
  void* m_place = nullptr;
  size_t m_place_size = 0;
  std::unique_ptr<SharedMappingGuard> m_guard;
};
