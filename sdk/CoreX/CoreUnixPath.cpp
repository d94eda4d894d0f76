/*
 * Fills a POSIX path from CoreFoundation strings, file URLs or references, and runs a few POSIX
 * calls on paths. The URL form of Construct reduces to the string form, which writes the path
 * text. The static functions work on raw text and touch no object, while getcwd and chdir connect
 * the object with the working folder, which belongs to the whole process and not to one thread.
 */
#include "CoreUnixPath.h"

#include "CoreRefPath.h"
#include "T_CFString.h"

#include <unistd.h>

#include <cstring>

CoreUnixPath::CoreUnixPath(CFStringRef unix_file_path) { Construct(unix_file_path); }

CoreUnixPath::CoreUnixPath(CFURLRef unix_file_url) { Construct(unix_file_url); }

CoreUnixPath::CoreUnixPath(const CoreRefPath& copyOf) { VERIFY(Construct(copyOf.GetUnixPath())); }

CoreUnixPath& CoreUnixPath::operator=(const CoreRefPath& copyOf) {
  VERIFY(Construct(copyOf.GetUnixPath()));
  return *this;
}

CoreUnixPath::~CoreUnixPath() = default;

bool CoreUnixPath::Construct(CFStringRef unix_file_path) {
  if (!VERIFY(unix_file_path)) {
    mPath.clear();
    return false;
  }
  bool fOk;
  VERIFY(fOk = TCFString(unix_file_path).GetValue(mPath));
  return fOk;
}

bool CoreUnixPath::Construct(CFURLRef unix_file_url) {
  if (!VERIFY(unix_file_url)) {
    mPath.clear();
    return false;
  }
  // The copied string is owned here, so the result of Construct waits in fOk until CFRelease has
  // run on success and failure alike.
  CFStringRef posix_file_path = CFURLCopyFileSystemPath(unix_file_url, kCFURLPOSIXPathStyle);
  if (!VERIFY(posix_file_path)) return false;
  bool fOk;
  VERIFY(fOk = Construct(posix_file_path));
  CFRelease(posix_file_path);
  return fOk;
}

bool CoreUnixPath::GetParent(CoreUnixPath& out_parent_path) const {
  // The local string lets out_parent_path be this same object, and leaves it unchanged when there
  // is no parent.
  std::string parent_path;
  bool fOk = VERIFY(GetParent(parent_path));
  if (fOk) VERIFY(fOk=out_parent_path.Construct(parent_path.c_str()));
  return fOk;
}

bool CoreUnixPath::FileExists(const char* in_path) { return in_path && ::access(in_path, F_OK) == 0; }

bool CoreUnixPath::FileExistsRead(const char* in_path) { return in_path && ::access(in_path, R_OK) == 0; }

bool CoreUnixPath::FileExistsReadWrite(const char* in_path) {
  return in_path && ::access(in_path, R_OK | W_OK) == 0;
}

bool CoreUnixPath::FileExistsWrite(const char* in_path) { return in_path && ::access(in_path, R_OK | W_OK) == 0; }

bool CoreUnixPath::FileDelete(const char* in_path) {
  bool fOk;
  VERIFY(fOk = (0==unlink(in_path)));
  return fOk;
}

bool CoreUnixPath::FolderDelete(const char* in_path) {
  bool fOk;
  // rmdir removes only an empty folder; one that still has entries stays and the answer is false.
  VERIFY(fOk = (0==rmdir(in_path)));
  return fOk;
}

bool CoreUnixPath::MakeSymbolicLinkFromTo(const char* from, const char* to) {
  if (!FileExistsRead(from) || !to) return false;
  std::string from_path = from, to_path = to;
  RemoveTrailingSlash(from_path);
  RemoveTrailingSlash(to_path);
  const int posix_result = ::symlink(from_path.c_str(), to_path.c_str());
  bool fOk;
  VERIFY(fOk = (0==posix_result));
  return fOk;
}

bool CoreUnixPath::getcwd() {
  struct {
    char buffer[1025];
  } cwd;
  std::memset(cwd.buffer, 0, sizeof cwd.buffer);
  // The buffer holds 1,024 bytes and the NUL. For a longer working folder ::getcwd returns null
  // and the old path stays.
  if (!VERIFY(::getcwd(cwd.buffer,sizeof(cwd.buffer)))) return false;
  bool fOk;
  VERIFY(fOk = Construct(cwd.buffer));
  return fOk;
}

bool CoreUnixPath::chdir() const {
  if (!VERIFY(!IsEmpty())) return false;
  bool fOk;
  VERIFY(fOk = (0==::chdir(mPath.c_str())));
  return fOk;
}
