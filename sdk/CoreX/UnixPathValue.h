// The text side of a POSIX path value, shared by CoreUnixPath and LUnixPath: tests and edits of a
// path's form, name, extension and parent, and the folder-by-folder walk. Pure text, no file system.
//
// Quirks kept on purpose, as callers rely on them:
// - a "root path" is any text of two characters ending in "/" ("a/"), and "/" alone is not one;
// - GetPathParent("/a") has no parent; GetPathJustName("name") has no name;
// - GetPathExtension finds the last "." of the whole text, even inside a folder name.
//
// Each class names its own source file and condition texts in its reports (Traits).
#pragma once

#include "CoreMachDebugLog.h"

#include <strings.h>

#include <cstring>
#include <string>

// Like VERIFY, but naming the value's own source file.
#define UNIX_PATH_VERIFY(expression) \
  _CoreMachDebugVerify(bool(expression), __func__, Traits::kSourceFile, __LINE__, " code : " #expression)

template <class Traits>
class UnixPathValue {
public:
  static constexpr char s_slash_str_const[] = "/";

  UnixPathValue() = default;
  explicit UnixPathValue(const char* in_path) { Construct(in_path); }
  UnixPathValue(const UnixPathValue&) = default;
  UnixPathValue& operator=(const UnixPathValue&) = default;
  virtual ~UnixPathValue() = default;

  // A null text empties the path; true when the path is not empty afterwards.
  bool Construct(const char* in_path) {
    if (in_path) {
      mPath = in_path;
    } else {
      mPath.clear();
    }
    return !mPath.empty();
  }
  void Empty() { mPath.clear(); }
  bool IsEmpty() const { return mPath.empty(); }
  operator const char*() const { return mPath.c_str(); }

  // Form tests ----------------------------------------------------------------------------------

  static bool IsRootPath(const char* path) { return path && std::strlen(path) == 2 && path[1] == '/'; }
  bool IsRoot() const { return IsRootPath(mPath.c_str()); }

  static bool IsFullyQualified(const char* in_path) {
    if (!NotNull(in_path, __func__)) return false;
    return in_path[0] == '/';
  }
  static bool IsPartiallyQualified(const char* in_path) {
    if (!NotNull(in_path, __func__)) return false;
    return PartiallyQualified(in_path);
  }
  static bool IsQualified(const char* in_path) {
    if (!NotNull(in_path, __func__)) return false;
    return in_path[0] == '/' || PartiallyQualified(in_path);
  }
  static bool IsJustName(const char* in_path) {
    return in_path && in_path[0] && !std::strchr(in_path, '/');
  }
  bool IsFullyQualified() const { return UNIX_PATH_VERIFY(!IsEmpty()) && IsFullyQualified(mPath.c_str()); }
  bool IsPartiallyQualified() const { return UNIX_PATH_VERIFY(!IsEmpty()) && IsPartiallyQualified(mPath.c_str()); }
  bool IsQualified() const { return UNIX_PATH_VERIFY(!IsEmpty()) && IsQualified(mPath.c_str()); }
  bool IsJustName() const { return UNIX_PATH_VERIFY(!IsEmpty()) && IsJustName(mPath.c_str()); }

  // Trailing slash ------------------------------------------------------------------------------

  // "" becomes "/"; false (unchanged) when the text already ends in "/".
  static bool AddTrailingSlash(std::string& path) {
    if (!path.empty() && path.back() == '/') return false;
    path += s_slash_str_const;
    return true;
  }
  // Removes one "/" at the end; false when there is none.
  static bool RemoveTrailingSlash(std::string& path) {
    if (path.empty() || path.back() != '/') return false;
    path.pop_back();
    return true;
  }
  bool RemoveTrailingSlash() { return RemoveTrailingSlash(mPath); }

  // Parent and name -----------------------------------------------------------------------------

  // The text up to and including the last "/" (ignoring one trailing "/"), when that "/" is not the
  // first character.
  static bool GetPathParent(const std::string& path, std::string& out_parent) {
    out_parent.clear();
    if (IsRootPath(path.c_str())) return false;
    std::string trimmed = path;
    RemoveTrailingSlash(trimmed);
    const size_t rfound_slash_at = trimmed.rfind('/');
    if (rfound_slash_at == std::string::npos || rfound_slash_at == 0) return false;
    out_parent = trimmed.substr(0, rfound_slash_at) + s_slash_str_const;
    return true;
  }
  bool GetParent(std::string& out_parent) const { return GetPathParent(mPath, out_parent); }

  // The text after the last "/" (ignoring one trailing "/"), when that "/" is not the first character.
  static bool GetPathJustName(const std::string& path, std::string& out_name) {
    out_name.clear();
    if (!UNIX_PATH_VERIFY(!IsRootPath(path.c_str()))) return false;
    std::string trimmed = path;
    RemoveTrailingSlash(trimmed);
    const size_t rfound_slash_at = trimmed.rfind('/');
    if (rfound_slash_at == std::string::npos || rfound_slash_at == 0) return false;
    out_name = trimmed.substr(rfound_slash_at + 1);
    return true;
  }
  bool GetJustName(std::string& out_name) const { return GetPathJustName(mPath, out_name); }

  // Extensions ----------------------------------------------------------------------------------

  // Appends "." (unless the extension starts with one) and the extension.
  static bool AddPathExtension(std::string& inout_path, const char* in_extension) {
    if (!UNIX_PATH_VERIFY(!IsRootPath(inout_path.c_str()))) return false;
    if (!in_extension) return false;
    if (in_extension[0] != '.') inout_path += '.';
    inout_path += in_extension;
    return true;
  }

  // The last "." lies after the first character and in the last component.
  static bool HasValidFileExtension(const std::string& path) {
    const size_t rfound_dot_at = path.rfind('.');
    if (rfound_dot_at == std::string::npos || rfound_dot_at == 0) return false;
    const size_t rfound_slash_at = path.rfind('/');
    if (rfound_slash_at == std::string::npos) return true;
    return UNIX_PATH_VERIFY(rfound_dot_at>rfound_slash_at);
  }

  // Everything after the last "." of the whole text.
  static bool GetPathExtension(const std::string& path, std::string& out_extension) {
    out_extension.clear();
    const size_t rfound_dot_at = path.rfind('.');
    if constexpr (Traits::kReportsMissingExtension) {
      if (!UNIX_PATH_VERIFY(!IsRootPath(path.c_str()))) return false;
      if (!UNIX_PATH_VERIFY(int(rfound_dot_at)>0)) return false;
    } else {
      if (IsRootPath(path.c_str()) || int(rfound_dot_at) <= 0) return false;
    }
    out_extension = path.substr(rfound_dot_at + 1);
    return true;
  }
  bool GetExtension(std::string& out_extension) const { return GetPathExtension(mPath, out_extension); }

  // The extension equals `in_extension` (a leading "." skipped), ignoring ASCII case.
  static bool HasPathExtension(const std::string& path, const char* in_extension) {
    std::string s_extension;
    if constexpr (Traits::kReportsMissingExtension) {
      if (!UNIX_PATH_VERIFY(GetPathExtension(path, s_extension))) return false;
    } else {
      if (!GetPathExtension(path, s_extension)) return false;
    }
    if (!in_extension) return false;
    if (in_extension[0] == '.') ++in_extension;
    return ::strcasecmp(s_extension.c_str(), in_extension) == 0;
  }
  bool HasExtension(const char* in_extension) const {
    return HasValidFileExtension(mPath) && HasPathExtension(mPath, in_extension);
  }

  // Replaces the extension, or adds one when the path has none.
  static bool ReplacePathExtension(std::string& path, const char* in_extension) {
    if (!UNIX_PATH_VERIFY(!IsRootPath(path.c_str()))) return false;
    if (!HasValidFileExtension(path)) {
      const bool fOk = AddPathExtension(path, in_extension);
      if (!fOk) _CoreMachDebugVerifyBody(__func__, Traits::kSourceFile, __LINE__, Traits::kAddPathExtensionCode);
      return fOk;
    }
    const size_t rfound_dot_at = path.rfind('.');
    if (!UNIX_PATH_VERIFY(int(rfound_dot_at)>0)) return false;
    std::string new_path = path.substr(0, rfound_dot_at);
    if (!UNIX_PATH_VERIFY(AddPathExtension(new_path,in_extension))) return false;
    path = new_path;
    return true;
  }
  bool ReplaceExtension(const char* in_extension) { return ReplacePathExtension(mPath, in_extension); }

  // The walk folder by folder -------------------------------------------------------------------

  // "/rest" gives ("/", "rest"); "a/rest" gives ("a/", "rest"); "name" gives ("name", "").
  static bool GetPathBasePartAndNamePart(const std::string& path, std::string& out_base, std::string& out_name) {
    out_base.clear();
    out_name.clear();
    const size_t path_length = path.size();
    if (!UNIX_PATH_VERIFY(path_length)) return false;
    if (path[0] == '/') {
      out_base.assign(1, s_slash_str_const[0]);  // not "=": GCC 12 reports a false overlap once inlined
      out_name = path.substr(1);
    } else if (IsJustName(path.c_str())) {
      out_base = path;
    } else {
      const size_t found_slash_at = path.find('/');
      if (!UNIX_PATH_VERIFY(int(found_slash_at)>0)) return false;
      out_base = path.substr(0, found_slash_at) + s_slash_str_const;
      out_name = path.substr(found_slash_at + 1);
    }
    return true;
  }

  // The first folder and the rest; a bare name gives ("./", name).
  bool GetFirstPair(std::string& out_base, std::string& out_name) const {
    out_base.clear();
    out_name.clear();
    if (!UNIX_PATH_VERIFY(!IsEmpty())) return false;
    if (IsJustName(mPath.c_str())) {
      out_base = "./";
      out_name = mPath;
      return true;
    }
    return GetPathBasePartAndNamePart(mPath, out_base, out_name);
  }

  // Moves the next folder from the name to the base; false once the name holds no "/".
  bool GetNextPair(std::string& inout_base, std::string& inout_name) const {
    const size_t base_length = inout_base.size();
    if (!UNIX_PATH_VERIFY(!IsEmpty() && (base_length>0))) return false;
    if (!PartiallyQualified(inout_name.c_str()) || base_length > mPath.size()) return false;
    std::string base_part, name_part;
    const bool fOk = GetPathBasePartAndNamePart(mPath.substr(base_length), base_part, name_part);
    inout_base += base_part;
    inout_name = name_part;
    return fOk;
  }

protected:
  std::string mPath;

private:
  static bool PartiallyQualified(const char* path) { return path[0] && path[0] != '/' && std::strchr(path, '/'); }
  static bool NotNull(const char* in_path, const char* function) {
    const bool fOk = in_path != nullptr;
    if (!fOk) _CoreMachDebugVerifyBody(function, Traits::kSourceFile, __LINE__, Traits::kNotNullCode);
    return fOk;
  }
};
