// The POSIX path value of the system: a UTF-8 path with the text operations of UnixPathValue and a
// few file-system calls on a path (existence and access tests, deletion, symbolic links, the working
// folder). Its reports name "sdk/CoreX/CoreUnixPath.cpp".
#pragma once

#include "UnixPathValue.h"

#include <CoreFoundation/CoreFoundation.h>

class CoreRefPath;

struct CoreUnixPathTraits {
  static constexpr const char* kSourceFile = "sdk/CoreX/CoreUnixPath.cpp";
  static constexpr const char* kNotNullCode = " code : CoreUnixPath_NotNull";
  static constexpr const char* kAddPathExtensionCode =
      " code : fOk = CoreUnixPath::AddPathExtension(path,in_extension)";
  static constexpr bool kReportsMissingExtension = true;
};

class CoreUnixPath : public UnixPathValue<CoreUnixPathTraits> {
public:
  CoreUnixPath() = default;
  explicit CoreUnixPath(const char* in_path) : UnixPathValue(in_path) {}
  CoreUnixPath(const CoreUnixPath&) = default;
  explicit CoreUnixPath(CFStringRef unix_file_path);
  explicit CoreUnixPath(CFURLRef unix_file_url);
  // The reference's path text; an empty one is reported.
  explicit CoreUnixPath(const CoreRefPath& copyOf);
  CoreUnixPath& operator=(const CoreUnixPath&) = default;
  CoreUnixPath& operator=(const CoreRefPath& copyOf);
  ~CoreUnixPath() override;

  using UnixPathValue::Construct;
  // The string's UTF-8 text; an empty string fails.
  bool Construct(CFStringRef unix_file_path);
  // The URL's POSIX path.
  bool Construct(CFURLRef unix_file_url);

  using UnixPathValue::GetParent;
  bool GetParent(CoreUnixPath& out_parent_path) const;

  // access(2), following symbolic links. FileExistsWrite asks for reading and writing, as
  // FileExistsReadWrite does.
  static bool FileExists(const char* in_path);
  static bool FileExistsRead(const char* in_path);
  static bool FileExistsReadWrite(const char* in_path);
  static bool FileExistsWrite(const char* in_path);
  // unlink(2) and rmdir(2): the entry at the path, never what a link points to.
  static bool FileDelete(const char* in_path);
  static bool FolderDelete(const char* in_path);
  // A symbolic link at `to` that points to `from`, which must be readable; an existing entry at
  // `to` makes it fail (nothing is removed first).
  static bool MakeSymbolicLinkFromTo(const char* from, const char* to);

  // The working folder into this path; changing the working folder to this path.
  bool getcwd();
  bool chdir() const;
};
