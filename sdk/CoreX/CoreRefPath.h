// One file-system item in both of its forms: its file reference and its POSIX path, kept together so
// that a caller holding one never has to make the other again.
#pragma once

#include <CarbonCore/Files.h>

#include <string>

class CoreRefPath {
public:
  CoreRefPath() = default;
  explicit CoreRefPath(const FSRef& in_file_ref) { Construct(in_file_ref); }
  explicit CoreRefPath(const char* in_unix_path) { Construct(in_unix_path); }

  // Both forms of an existing item; false (and empty) when the item has no path or does not exist.
  bool Construct(const FSRef& in_file_ref);
  bool Construct(const char* in_unix_path);
  void Empty();
  bool IsEmpty() const { return mUnixPath.empty(); }

  const FSRef& GetFileRef() const { return mFileRef; }
  // The path in UTF-8; empty when there is no item.
  const char* GetUnixPath() const { return mUnixPath.c_str(); }

private:
  FSRef mFileRef{};
  std::string mUnixPath;
};
