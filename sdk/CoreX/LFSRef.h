// A reference to a file or folder that may not exist yet: an existing item, or an existing folder
// plus the UTF-8 "latent path" of what is still missing below it.
//
// Every failed step is reported (VERIFY) and answered with false; nothing throws. A latent path
// is only ever handed to the File Manager as one name inside its folder, which refuses names
// holding "/" and the names "." and "..": nothing is created, renamed or deleted outside the folder.
#pragma once

#include "LHFSUnicodeName.h"

#include <CarbonCore/Aliases.h>
#include <CarbonCore/Files.h>

#include <cstdio>
#include <string>

class LFSRef;
class LUnixPath;
class XFileName;

// The plain, copyable record form of a reference (no pointers). Its FSRef means something only
// inside the process that made it.
struct LFSRef_data_t {
  FSRef file_ref;
  HFSUniStr255 latent_path;
  UInt16 state;

  bool IsEmpty() const { return state == 0; }
  void Empty();
  LFSRef_data_t& operator=(const LFSRef& ref);  // LFSRef::GetData
};

class LFSRef {
public:
  enum State : SInt32 {
    State_Invalid = 0,
    State_Exists = 1,        // mFSRef is set
    State_HasLatentPath = 2, // mLatentPath is set
    State_ExistsWithLatentPath = 3,
  };
  typedef char CoreDebugPrintBuffer[4096];

  LFSRef();
  explicit LFSRef(const FSRef* theFileRef);
  explicit LFSRef(const FSRef& theFileRef);
  explicit LFSRef(const char* in_unix_path);
  LFSRef(const FSRef* parentRef, const char* in_name);
  LFSRef(const FSRef* parentRef, const std::string& in_name);
  LFSRef(const LFSRef& copyOf);
  LFSRef(const LFSRef& copyOf, bool normalize);
  explicit LFSRef(const LFSRef_data_t& in_data);
  explicit LFSRef(const FSSpec& in_file_spec, const unsigned char* in_name = nullptr);
  explicit LFSRef(const FSSpec* in_file_spec);
  explicit LFSRef(const XFileName& in_file_name);
  virtual ~LFSRef();

  LFSRef& operator=(const LFSRef& copyOf);
  LFSRef& operator=(const LFSRef_data_t& in_data);
  LFSRef& operator=(const FSSpec& in_file_spec);

  // Every Construct first empties the reference; a failed one leaves it empty.
  void Empty();
  bool Construct(const FSRef* theFileRef);
  // A non-null name becomes the latent path, even an empty one.
  bool Construct(const FSRef* parentRef, const char* in_name);
  // An empty name sets no latent path.
  bool Construct(const FSRef* parentRef, const std::string& in_name);
  // The name as UTF-8; a name that cannot be converted fails the whole construction.
  bool Construct(const FSRef* parentRef, LHFSUnicodeName& unicode_subpath);
  // The deepest existing folder of the path plus the rest as latent path.
  bool Construct(const char* in_unix_path);
  bool Construct_cwd();
  bool FindExistingFolder(OSType folderType, short domain);
  bool Construct(const LFSRef& copyOf, bool normalize = false);
  // A record whose latent name cannot be read back fails rather than name its folder.
  bool Construct(const LFSRef_data_t& in_data);
  bool GetData(LFSRef_data_t& out_data) const;
  // From a file spec: the item itself when it exists, else its folder plus the name as latent path.
  bool Construct(const FSSpec& in_file_spec, const unsigned char* in_name = nullptr);
  bool Construct(const FSSpec& in_file_spec, const char* in_name);

  OSErr GetCatalogInfo(FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo, HFSUniStr255* outName,
                       FSSpecPtr fsSpec, FSRef* parentRef) const;
  bool Is_FSRef_Valid() const;
  bool Exists() const { return IsState(State_Exists) && Is_FSRef_Valid(); }
  bool IsValid() const { return mState != State_Invalid; }
  bool IsEmpty() const { return mState == State_Invalid; }
  bool HasState(SInt32 state) const { return (mState & state) == state; }
  bool IsState(SInt32 state) const { return mState == state; }
  void AddState(SInt32 state) { mState |= state; }
  bool HasLatentPath() const;

  bool IsFile() const;
  bool IsFolder() const;
  bool FileExists() const;
  bool GetNormalizedRef(FSRef& out_normalized_ref) const;
  bool GetUnixPath(std::string& out_unix_path) const;
  bool GetUnixPath(LUnixPath& out_unix_path) const;
  bool GetJustName(std::string& out_justname) const;
  bool HasExtension(const char* in_extension) const;
  bool GetLatentPath(std::string& out_latent_path) const;
  bool GetLatentPath(LHFSUnicodeName& out_latent_path) const;
  bool GetLatentRef(LFSRef& theLatentRef) const;
  // The folder that holds the item (or would hold it), as an existing reference.
  bool GetParentFolder(LFSRef& out_parent_folder) const;
  bool GetDateTimeModified(UTCDateTime& out_datetime_modified) const;
  bool GetDateTimeCreated(UTCDateTime& out_datetime_created) const;
  bool GetFileTypeCreator(OSType& out_filetype, OSType& out_creator) const;
  bool GetFileSpec(FSSpec& out_file_spec) const;
  // A new alias record of the item, owned by the caller; null on failure.
  AliasHandle AsNewAliasHandle(const FSRef* fromFile) const;
  // Both sides normalized: equal states and equal paths. A missing item equals nothing.
  bool operator==(const LFSRef& rhs) const;
  // Refuses a latent path that is not one name (it could lead out of its folder).
  FILE* fopen(const char* open_mode) const;
  bool chdir() const;
  void CoreDebugGetContents(const char* title, CoreDebugPrintBuffer& print_buffer, bool withHex) const;
  void CoreDebugPrint(const char* title) const;

  bool Normalize();
  bool CreateFile(FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info);
  bool CreateFile();
  bool CreateFile(OSType in_filetype, OSType in_creator);
  bool CreateFolder(FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info);
  bool CreateFolder();
  bool SetFileTypeCreator(OSType in_filetype, OSType in_creator);
  bool Delete();
  bool DeleteFolder();
  bool DeleteFile();
  // Deletes the file and keeps naming its place; false when the file could not be deleted.
  bool FileDelete();
  bool RenameFile(const char* in_utf8_name);
  bool AddJustName(const unsigned char* in_name, const unsigned char* in_name2 = nullptr);
  bool MakeRefWithLatentPath();
  bool ReplaceJustName(const char* in_justname);
  bool ReplaceExtension(const char* in_extension);
  bool AddExtension(const char* in_extension);
  bool ReplaceFolder(const LFSRef& in_replace_folder);
  bool ResolveAlias(AliasHandle fromAlias, Boolean* pfWasChanged, const LFSRef* fromRoot);
  // An existing file is emptied (both forks) and given the type and creator; a missing one is created.
  bool RecreateFile(OSType in_filetype, OSType in_creator);

  SInt32 mState;
  FSRef mFSRef;
  std::string mLatentPath;

private:
  bool NormalizedCopy(LFSRef& out) const;
  bool NodeFlagsOfItem(UInt16& out_flags) const;
};
