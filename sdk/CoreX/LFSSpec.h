// A file spec (volume, folder id, name of at most 63 bytes) with the operations the older File
// Manager calls need: paths in both forms, type and creator, dates, create, rename and delete.
// Names are bytes and are never converted.
#pragma once

#include "CoreCString.h"

#include <CarbonCore/Aliases.h>
#include <CarbonCore/Files.h>

#include <string>

class LFSRef;
class XFileName;

class LFSSpec : public FSSpec {
public:
  explicit LFSSpec(const FSSpec* copyOf = nullptr);
  explicit LFSSpec(const LFSRef& theRef);
  explicit LFSSpec(const XFileName& theName);
  LFSSpec(const LFSSpec& copyOf);
  explicit LFSSpec(const char* in_name);
  explicit LFSSpec(ConstStr255Param in_name);

  LFSSpec& operator=(const FSSpec& copyOf);
  LFSSpec& operator=(const LFSSpec& copyOf) { return *this = static_cast<const FSSpec&>(copyOf); }
  LFSSpec& operator=(const FSRef& theRef);

  void SetJustName(const char* in_name);
  void SetJustName(ConstStr255Param in_name);
  bool FindExistingFolder(OSType folderType, short domain);
  bool GetFileRef(FSRef& out_file_ref) const;
  bool ResolveAlias(AliasHandle alias, Boolean* wasChanged, const FSSpec* fromFile);

  bool IsEmpty() const { return vRefNum == 0 && parID == 0 && name[0] == 0; }
  bool Exists() const;
  bool IsFolder() const;
  bool GetFolderID(long& out_folder_id) const;
  bool GetCreationDate(unsigned long& out_date) const;
  bool GetModificationDate(unsigned long& out_date) const;
  bool GetTextEncoding(TextEncoding& out_textEncodingHint) const;
  bool GetScriptCode(ScriptCode& out_ScriptCode) const;
  bool GetJustName(HFSUniStr255& out_just_name) const;
  bool GetJustName(CoreCString& out_just_name) const;
  bool HasExtension(const char* in_extension) const;
  bool GetFileTypeCreator(OSType& out_type, OSType& out_creator) const;
  bool GetFileType(OSType& out_type) const;
  bool GetCreator(OSType& out_creator) const;
  bool IsFileTypeCreator(OSType type, OSType creator) const;
  bool IsFileType(OSType type) const;
  bool IsCreator(OSType creator) const;
  // False without a report for an item in a volume's root folder.
  bool GetParentFolder(LFSSpec& out_parent) const;
  bool GetParentFolderRef(FSRef& out_ref) const;
  // HFS paths: "Volume:folder:" and "Volume:folder:name".
  bool GetFolderPath(Str255 out_path) const;
  bool GetFolderPath(CoreCString& out_path) const;
  bool GetFullPath(Str255 out_path, UInt8 max_length) const;
  bool GetFullPath(CoreCString& out_path) const;
  // The POSIX path: the volume's root folder, the folders below it and the name.
  bool GetFullPath_unix(CoreCString& out_path) const;
  bool GetUnixPath(std::string& out_path) const;
  bool operator==(const FSSpec& rhs) const;
  bool operator==(const char* rhs) const;
  bool operator==(ConstStr255Param rhs) const;
  void Trace(const char* title) const;

  bool CreateFile(OSType fileType, OSType creator);
  bool CreateFile(const HFSUniStr255& in_name, const FSSpec& folder, OSType fileType, OSType creator);
  // An existing file that opens as a resource file is left as it is.
  bool CreateFileWithResFork(OSType fileType, OSType creator);
  bool SetFileTypeCreator(OSType fileType, OSType creator);
  bool SetFileType(OSType fileType);
  bool SetCreator(OSType creator);
  bool AddExtension(const char* in_extension);
  bool ReplaceExtension(const char* in_extension);
  // On success the spec names the renamed file; a name a spec cannot hold is refused.
  bool RenameFile(const char* in_name);
  bool FileDelete();
  bool ReplaceFolder(const FSSpec& folder);
  bool FlushVolume();
  // A new alias record of this existing item, owned by the caller; null on failure.
  AliasHandle AsNewAliasHandle(const FSSpec* fromFile) const;

private:
  void MakeDefault();
  bool CatInfo(CInfoPBRec& pb) const;
  bool WalkFolders(std::string& out_text, bool hfs) const;
};
