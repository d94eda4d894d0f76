// The portable file-name value: a thin facade over one LFSRef with the questions and edits that
// portable code needs. DeleteFile and RenameFile act on a copy: the name itself never changes.
#pragma once

#include "LFSRef.h"

#include <cstdio>
#include <string>

class LUnixPath;

// A UTCDateTime compared field by field (high seconds, low seconds, fraction), unsigned.
struct LUTCDateTime : UTCDateTime {
  bool operator<(const LUTCDateTime& rhs) const;
  bool operator>(const LUTCDateTime& rhs) const;
};

class XFileName {
public:
  XFileName();
  explicit XFileName(const char* in_unix_path);
  XFileName(const XFileName& copyOf);
  explicit XFileName(const XFileName* copyOf);
  explicit XFileName(const LFSRef& in_ref);
  explicit XFileName(const FSRef* in_ref);
  explicit XFileName(const FSSpec& in_spec, const char* in_name = nullptr);

  XFileName& operator=(const XFileName& copyOf);
  XFileName& operator=(const XFileName* copyOf);
  XFileName& operator=(const LFSRef& in_ref);
  XFileName& operator=(const FSRef* in_ref);
  XFileName& operator=(const FSSpec& in_spec);

  void Empty();
  bool Construct(const char* in_unix_path);
  bool Construct(const XFileName& copyOf);
  bool Construct(const LFSRef& in_ref);
  bool Construct(const FSRef* in_ref);
  // The existing item `relative` (one UTF-8 name) inside `parent`.
  bool Construct(const FSRef* parent, const char* relative);
  bool Construct(const FSSpec& in_spec);
  bool Construct(const FSSpec& in_spec, const char* in_name);

  operator LFSRef const&() const { return m_filename; }

  // The POSIX path in one text shared by all names, until the next call; empty when there is none.
  const char* NameOf() const;
  bool GetUnixPath(std::string& out_unix_path) const;
  bool GetUnixPath(LUnixPath& out_unix_path) const;
  bool GetJustName(std::string& out_name) const;
  bool FileExists() const;
  bool GetDateTimeModified(LUTCDateTime& out_time) const;
  bool GetDateTimeCreated(LUTCDateTime& out_time) const;
  bool IsNewerThan(const XFileName& rhs) const;
  bool IsOlderThan(const XFileName& rhs) const;
  bool GetFileTypeCreator(OSType& out_type, OSType& out_code) const;
  bool SetFileTypeCreator(OSType in_type, OSType in_code);
  bool DeleteFile() const;
  bool RenameFile(const char* in_filename) const;
  bool AddExtension(const char* in_extension);
  bool ReplaceExtension(const char* in_extension);
  bool ReplaceJustName(const char* in_filename);
  bool ReplaceFolder(const XFileName& new_folder);
  bool GetParentFolder(XFileName& out_folder) const;
  bool GetSystemRepresentation(LFSRef& out_file_ref) const;
  bool GetSystemRepresentation(LUnixPath& out_unix_path) const;
  bool GetSystemRepresentation(FSSpec& out_file_spec) const;
  bool IsConstructed() const;
  // A stream with file type and creator 'BINA'.
  FILE* fopen(const char* open_mode) const;

private:
  LFSRef m_filename;
};
