/*
 * Holds a reference to a file or folder as an FSRef plus a UTF-8 text of what lies below it, with
 * mState telling which of the two count. The constructors and assignments go through the Construct
 * overloads, and the queries that need a real item normalize a local copy first, so the object
 * they are asked on stays as it was. Methods that alter the name split the reference into folder
 * and name with GetLatentRef, edit that copy and construct from it, which changes the reference
 * and nothing on disk. Creating, renaming and normalizing go the other way and leave a plain
 * reference to the existing item.
 */
#include "LFSRef.h"

#include "Carb_FSRef_inlines.h"
#include "CoreCString.h"
#include "CoreMachDebugLog.h"
#include "LUnixPath.h"
#include "CFBaseDLL.h"
#include "Carb_FSSpec_inlines.h"
#include "LAlias.h"
#include "LFileFork.h"
#include "XFileName.h"

#include <CarbonCore/Folders.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A latent path that the File Manager could take as one name of its folder.
bool IsOneName(const std::string& latent_path) {
  // "a.txt" and "..." pass; "", ".", ".." and "a/b" do not.
  return !latent_path.empty() && latent_path.find('/') == std::string::npos && latent_path != "." &&
         latent_path != "..";
}

}  // namespace

// The record

void LFSRef_data_t::Empty() { std::memset(this, 0, sizeof *this); }

LFSRef_data_t& LFSRef_data_t::operator=(const LFSRef& ref) {
  // The result is dropped, but a failed conversion still shows: GetData leaves the record zeroed,
  // so IsEmpty() answers true.
  ref.GetData(*this);
  return *this;
}

// Construction

LFSRef::LFSRef() { Empty(); }

// A constructor cannot report failure, so callers look at IsValid() or IsEmpty() afterwards.
LFSRef::LFSRef(const FSRef* theFileRef) { Construct(theFileRef); }

LFSRef::LFSRef(const FSRef& theFileRef) { Construct(&theFileRef); }

LFSRef::LFSRef(const char* in_unix_path) { Construct(in_unix_path); }

LFSRef::LFSRef(const FSRef* parentRef, const char* in_name) { Construct(parentRef, in_name); }

LFSRef::LFSRef(const FSRef* parentRef, const std::string& in_name) { Construct(parentRef, in_name); }

LFSRef::LFSRef(const LFSRef& copyOf) { Construct(copyOf, false); }

LFSRef::LFSRef(const LFSRef& copyOf, bool normalize) { Construct(copyOf, normalize); }

LFSRef::LFSRef(const LFSRef_data_t& in_data) { Construct(in_data); }

LFSRef::LFSRef(const FSSpec& in_file_spec, const unsigned char* in_name) { Construct(in_file_spec, in_name); }

LFSRef::LFSRef(const FSSpec* theFileSpec) {
  // A null spec skips Construct, and mState has no initializer of its own, so the members are set
  // here first.
  Empty();
  if (VERIFY(theFileSpec!=__null)) Construct(*theFileSpec);
}

LFSRef::LFSRef(const XFileName& in_file_name) { Construct(static_cast<const LFSRef&>(in_file_name), false); }

LFSRef::~LFSRef() = default;

LFSRef& LFSRef::operator=(const FSSpec& in_file_spec) {
  Construct(in_file_spec);
  return *this;
}

LFSRef& LFSRef::operator=(const LFSRef& copyOf) {
  Construct(copyOf, false);
  return *this;
}

LFSRef& LFSRef::operator=(const LFSRef_data_t& in_data) {
  Construct(in_data);
  return *this;
}

void LFSRef::Empty() {
  mState = State_Invalid;
  std::memset(&mFSRef, 0, sizeof mFSRef);
  mLatentPath.clear();
}

bool LFSRef::Construct(const FSRef* theFileRef) {
  // Clearing comes before reading the argument, so theFileRef must not point at this object's own
  // mFSRef. Callers in this class pass a local FSRef or another object's.
  Empty();
  if (!VERIFY(theFileRef)) return false;
  if (!VERIFY(bool_FSRef_IsValid(*theFileRef))) return false;
  mFSRef = *theFileRef;
  mState = State_Exists;
  return true;
}

bool LFSRef::Construct(const FSRef* parentRef, const char* in_name) {
  if (!VERIFY(Construct(parentRef))) return false;
  // An empty string still sets the bit, giving state 3 without a name; HasLatentPath() and
  // Normalize() then report it and answer false.
  if (in_name) {
    mLatentPath = in_name;
    AddState(State_HasLatentPath);
  }
  return true;
}

bool LFSRef::Construct(const FSRef* parentRef, const std::string& in_name) {
  if (!VERIFY(Construct(parentRef))) return false;
  if (!in_name.empty()) {
    mLatentPath = in_name;
    AddState(State_HasLatentPath);
  }
  return true;
}

bool LFSRef::Construct(const FSRef* parentRef, LHFSUnicodeName& unicode_subpath) {
  if (!VERIFY(Construct(parentRef))) return false;
  bool fOk;
  if (!VERIFY(fOk = unicode_subpath.GetUnixPath(mLatentPath))) {
    Empty();  // naming the parent instead would let a later delete act on the parent
    return false;
  }
  AddState(State_HasLatentPath);
  return true;
}

bool LFSRef::Construct(const char* in_unix_path) {
  Empty();
  // The helper writes straight into both members, so a failure clears them again rather than leave
  // half a reference.
  if (!VERIFY(bool_FSRef_MakeLatentFromPath(in_unix_path,mFSRef,mLatentPath))) {
    Empty();
    return false;
  }
  mState = State_Exists;
  // With nothing left over the path exists and the state stays 1; otherwise it becomes 1 | 2 = 3.
  if (!mLatentPath.empty()) AddState(State_HasLatentPath);
  return true;
}

bool LFSRef::Construct_cwd() {
  Empty();
  char path_buffer[1025] = {};
  // A working directory whose path does not fit the buffer with its terminator makes getcwd fail,
  // and the reference stays empty.
  if (!VERIFY(SystemFramework::getcwd(path_buffer, sizeof(path_buffer)))) return false;
  bool fOk;
  VERIFY(fOk = Construct(path_buffer));
  return fOk;
}

bool LFSRef::FindExistingFolder(OSType folderType, short domain) {
  Empty();
  FSRef tempFolderRef;
  // With kDontCreateFolder a folder that is not there yet is an error, not a reason to make one.
  const OSErr err = FSFindFolder(domain, folderType, kDontCreateFolder, &tempFolderRef);
  if (!VERIFY(err==noErr)) return false;
  bool fOk;
  VERIFY(fOk = Construct(&tempFolderRef));
  return fOk;
}

bool LFSRef::Construct(const LFSRef& copyOf, bool normalize) {
  // There is no Empty() here, and a self-copy is skipped, so Construct(*this, true) normalizes in
  // place. Without normalize the answer is true even for an empty source. If normalizing finds no
  // such item the answer is false, but the copy stays.
  if (this != &copyOf) {
    mState = copyOf.mState;
    mFSRef = copyOf.mFSRef;
    mLatentPath = copyOf.mLatentPath;
  }
  return normalize ? Normalize() : true;
}

bool LFSRef::Construct(const LFSRef_data_t& in_data) {
  Empty();
  // State and FSRef are taken over unchecked; whether the FSRef still leads to an item shows only
  // in Is_FSRef_Valid().
  mState = SInt32(in_data.state);
  mFSRef = in_data.file_ref;
  if (in_data.latent_path.length > 0) {
    LHFSUnicodeName unicodeName;
    if (!VERIFY(unicodeName.Construct(in_data.latent_path)) || !VERIFY(unicodeName.GetUnixPath(mLatentPath))) {
      Empty();  // without its name the record would name the folder
      return false;
    }
  }
  // An empty record gives an empty reference and false, although no step failed.
  return mState != State_Invalid;
}

bool LFSRef::GetData(LFSRef_data_t& out_data) const {
  out_data.Empty();
  out_data.state = UInt16(mState);
  out_data.file_ref = mFSRef;
  // Without the state bit the record's name length stays 0 from Empty(), and that length is what
  // Construct tests when reading the record back.
  if (HasState(State_HasLatentPath)) {
    bool fOk;
    if (!VERIFY(fOk=LHFSUnicodeName::ConvertFileName(mLatentPath, out_data.latent_path))) {
      // A record holding only the folder would later be read as a reference to the folder itself.
      out_data.Empty();
      return false;
    }
  }
  return true;
}

// Queries

OSErr LFSRef::GetCatalogInfo(FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo, HFSUniStr255* outName,
                             FSSpecPtr fsSpec, FSRef* parentRef) const {
  // This asks about mFSRef alone. With a latent path that is the folder, not the named item, so
  // callers who want the item normalize first.
  return FSGetCatalogInfo(&mFSRef, whichInfo, catalogInfo, outName, fsSpec, parentRef);
}

bool LFSRef::Is_FSRef_Valid() const {
  FSCatalogInfo info;
  // The date is not used; asking for it makes the File Manager look the item up. In state 3 a true
  // answer means that the folder exists and says nothing about the latent item.
  return FSGetCatalogInfo(&mFSRef, kFSCatInfoCreateDate, &info, nullptr, nullptr, nullptr) == noErr;
}

bool LFSRef::HasLatentPath() const {
  if (!HasState(State_HasLatentPath)) return false;
  bool fOk;
  VERIFY(fOk = (mLatentPath.length()>0));
  return fOk;
}

bool LFSRef::NormalizedCopy(LFSRef& out) const {
  // Working on a copy lets const queries look for the latent item without changing this reference.
  // An item that is merely missing gives false without a report, so IsFile and IsFolder can be
  // asked about it freely.
  out.Construct(*this, false);
  return out.Normalize() && out.Exists();
}

bool LFSRef::NodeFlagsOfItem(UInt16& out_flags) const {
  LFSRef theNormalizedRef;
  if (!NormalizedCopy(theNormalizedRef)) return false;
  FSCatalogInfo info;
  if (theNormalizedRef.GetCatalogInfo(kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) != noErr) return false;
  out_flags = info.nodeFlags;
  return true;
}

bool LFSRef::IsFile() const {
  UInt16 flags;
  // A missing item is neither file nor folder, so !IsFolder() does not mean "is a file". The flags
  // are read only after NodeFlagsOfItem has set them.
  return NodeFlagsOfItem(flags) && !(flags & kFSNodeIsDirectoryMask);
}

bool LFSRef::IsFolder() const {
  UInt16 flags;
  return NodeFlagsOfItem(flags) && (flags & kFSNodeIsDirectoryMask);
}

bool LFSRef::FileExists() const { return IsFile(); }

bool LFSRef::GetNormalizedRef(FSRef& out_normalized_ref) const {
  if (!Is_FSRef_Valid()) return false;
  LFSRef theNormalizedRef(*this, false);
  // Unlike NormalizedCopy, this reports a missing item, so it suits callers who expect the item to
  // exist.
  if (!VERIFY(theNormalizedRef.Normalize() && theNormalizedRef.IsState(State_Exists))) return false;
  out_normalized_ref = theNormalizedRef.mFSRef;
  return true;
}

bool LFSRef::GetUnixPath(std::string& out_unix_path) const {
  // The latent item need not exist: folder "/Users" with latent path "a.txt" gives "/Users/a.txt",
  // and folder "/" gives "/a.txt". On failure the output string is left untouched.
  if (!Is_FSRef_Valid()) return false;
  if (!VERIFY(HasState(State_Exists))) return false;
  char path_part[4096];
  if (!VERIFY(bool_FSRef_GetUnixPath(mFSRef, path_part))) return false;
  out_unix_path = path_part;
  if (HasState(State_HasLatentPath)) {
    if (out_unix_path != "/") out_unix_path += "/";  // the root's path already ends in one
    out_unix_path += mLatentPath;
  }
  return true;
}

bool LFSRef::GetUnixPath(LUnixPath& out_unix_path) const {
  std::string s_unix_path;
  if (!VERIFY(GetUnixPath(s_unix_path))) return false;
  bool fOk;
  VERIFY(fOk=out_unix_path.Construct(s_unix_path.c_str()));
  return fOk;
}

bool LFSRef::GetJustName(std::string& out_justname) const {
  LUnixPath unix_path;
  // Going through the path text makes this work for a missing item too.
  if (!VERIFY(GetUnixPath(unix_path))) return false;
  bool fOk;
  VERIFY(fOk=unix_path.GetJustName(out_justname));
  return fOk;
}

bool LFSRef::HasExtension(const char* in_extension) const {
  LUnixPath unix_path;
  if (!VERIFY(GetUnixPath(unix_path))) return false;
  return unix_path.HasExtension(in_extension);
}

bool LFSRef::GetLatentPath(std::string& out_latent_path) const {
  if (!VERIFY(HasLatentPath())) return false;
  out_latent_path = mLatentPath;
  return true;
}

bool LFSRef::GetLatentPath(LHFSUnicodeName& out_latent_path) const {
  if (!VERIFY(HasLatentPath())) return false;
  bool fOk;
  VERIFY(fOk = out_latent_path.Construct(mLatentPath));
  return fOk;
}

bool LFSRef::GetLatentRef(LFSRef& theLatentRef) const {
  if (!VERIFY(Is_FSRef_Valid())) return false;
  bool fOk;
  // A reference that already has folder and name is copied as it is, whether or not the item
  // exists. State 1 is split below: "/Users/a.txt" becomes the folder "/Users" with the latent
  // path "a.txt".
  if (IsState(State_ExistsWithLatentPath)) {
    VERIFY(fOk = theLatentRef.Construct(*this,false));
    return fOk;
  }
  if (!HasState(State_Exists)) return false;
  FSRef parentRef;
  LHFSUnicodeName latent_name;
  if (!VERIFY(noErr==FSRef_GetParentAndRelativeName(mFSRef, parentRef, latent_name))) return false;
  VERIFY(fOk = theLatentRef.Construct(&parentRef,latent_name));
  return fOk;
}

bool LFSRef::GetParentFolder(LFSRef& out_parent_folder) const {
  LFSRef latentRef;
  if (!VERIFY(GetLatentRef(latentRef))) return false;
  bool fOk;
  // After GetLatentRef, mFSRef is the folder. If the latent path has several parts, that is the
  // existing folder they start from, not the last missing one.
  VERIFY(fOk=out_parent_folder.Construct(&latentRef.mFSRef));
  return fOk;
}

bool LFSRef::GetDateTimeModified(UTCDateTime& out_datetime_modified) const {
  LFSRef theNormalizedRef(*this, false);
  if (!VERIFY(theNormalizedRef.Normalize() && theNormalizedRef.IsState(State_Exists))) return false;
  bool fOk;
  VERIFY(fOk = (noErr==FSRef_GetDateTimeModified(theNormalizedRef.mFSRef,out_datetime_modified)));
  return fOk;
}

bool LFSRef::GetDateTimeCreated(UTCDateTime& out_datetime_created) const {
  LFSRef theNormalizedRef(*this, false);
  if (!VERIFY(theNormalizedRef.Normalize() && theNormalizedRef.IsState(State_Exists))) return false;
  bool fOk;
  VERIFY(fOk = (noErr==FSRef_GetDateTimeCreated(theNormalizedRef.mFSRef,out_datetime_created)));
  return fOk;
}

bool LFSRef::GetFileTypeCreator(OSType& out_filetype, OSType& out_creator) const {
  // A folder's Finder info has a different layout (FolderInfo), so only files may go on to be read
  // as FileInfo.
  if (!VERIFY(FileExists())) return false;
  FSRef theNormalizedRef;
  if (!GetNormalizedRef(theNormalizedRef)) return false;
  FileInfo fInfo;
  if (!VERIFY(bool_FSRef_GetFinderInfo(theNormalizedRef, fInfo))) return false;
  out_filetype = fInfo.fileType;
  out_creator = fInfo.fileCreator;
  return true;
}

bool LFSRef::operator==(const LFSRef& rhs) const {
  LFSRef lhs_normal(*this, false), rhs_normal(rhs, false);
  // Normalizing makes the two forms of one item comparable: "/Users" plus "a.txt" in state 3 and a
  // direct reference to "/Users/a.txt" both end in state 1 with the same path. A missing item
  // fails here, even when compared with itself.
  if (!VERIFY(lhs_normal.Normalize() && rhs_normal.Normalize())) return false;
  std::string lhs_utf8_path, rhs_utf8_path;
  if (!VERIFY(lhs_normal.GetUnixPath(lhs_utf8_path) && rhs_normal.GetUnixPath(rhs_utf8_path))) return false;
  return lhs_normal.mState == rhs_normal.mState && lhs_utf8_path == rhs_utf8_path;
}

// The caller must fclose the result. open_mode is not looked at, so a latent path such as
// "b/c.txt" is refused for reading as well. A file created this way leaves the reference in state
// 3 until Normalize() is called.
FILE* LFSRef::fopen(const char* open_mode) const {
  std::string s_unix_path;
  if (!VERIFY(GetUnixPath(s_unix_path))) return nullptr;
  // Opening for writing creates the latent item: only ever as one name inside its folder.
  if (HasState(State_HasLatentPath) && !VERIFY(IsOneName(mLatentPath))) return nullptr;
  FILE* fp;
  VERIFY(fp = std::fopen(s_unix_path.c_str(), open_mode));
  return fp;
}

bool LFSRef::chdir() const {
  if (!VERIFY(IsFolder())) return false;
  std::string s_unix_path;
  if (!VERIFY(GetUnixPath(s_unix_path))) return false;
  // The working directory belongs to the whole process, so this also changes what relative paths
  // mean elsewhere and what Construct_cwd() finds.
  return VERIFY(0==SystemFramework::chdir(s_unix_path.c_str()));
}

void LFSRef::CoreDebugGetContents(const char* title, CoreDebugPrintBuffer& print_buffer, bool withHex) const {
  const char* state_name;
  switch (mState) {
    case State_Invalid: state_name = "State_Invalid '0'"; break;
    case State_Exists: state_name = "State_Exists '1'"; break;
    case State_HasLatentPath: state_name = "State_HasLatentPath '2'"; break;
    case State_ExistsWithLatentPath: state_name = "State_ExistsWithLatentPath '3'"; break;
    default: state_name = "????"; break;
  }
  char path[4096];
  // For a latent reference this prints the folder; the missing part appears on its own line.
  if (FSRefMakePath(&mFSRef, reinterpret_cast<UInt8*>(path), sizeof path) != noErr) std::strcpy(path, "(empty)");
  CoreCString hex("");
  if (withHex) hex.HexData(&mFSRef, sizeof mFSRef, 0);
  const std::string text = std::string(title ? title : "") + "\n LFSRef contents = { mState:" + state_name +
                           "\nmLatentPath:" + mLatentPath + "\nmFSRef:" + path + "\nmFSRef:" + hex.c_str() + " \n}\n";
  // print_buffer is a reference to the array, so sizeof gives 4096 and not the size of a pointer.
  // A text of 5000 bytes is cut to 4095, and the terminator goes to index 4095.
  const size_t length = std::min(text.size(), sizeof print_buffer - 1);  // cut to the buffer
  std::memcpy(print_buffer, text.data(), length);
  print_buffer[length] = '\0';
}

void LFSRef::CoreDebugPrint(const char* title) const {
  CoreDebugPrintBuffer buffer;
  CoreDebugGetContents(title, buffer, false);
  // The text goes in as an argument because a path may contain "%", which would be read as a
  // format directive.
  CoreMachDebugLog("%s", buffer);
}

// Changes

bool LFSRef::Normalize() {
  // Turns folder plus name into a direct reference once the item exists. If it does not, the
  // answer is false without a report and the members are unchanged, so the reference still names
  // the place and can be used to create it.
  if (!Is_FSRef_Valid()) return false;
  if (Exists()) return true;
  LHFSUnicodeName latent_path;
  if (!VERIFY((mLatentPath.length()>0) && latent_path.Construct(mLatentPath.c_str()))) return false;
  FSRef normalizedRef;
  // The latent path is handed over as one name in the folder; it is not walked part by part.
  if (FSMakeFSRefUnicode(&mFSRef, latent_path.length, latent_path.unicode, 0, &normalizedRef) != noErr) return false;
  bool fOk;
  VERIFY(fOk = Construct(&normalizedRef));
  return fOk;
}

bool LFSRef::CreateFile(FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info) {
  // Both the folder and the name are needed. An item that already has the name makes the call
  // below fail instead of being overwritten. After a failed create the reference keeps folder and
  // name; after success it refers directly to the new file.
  if (!VERIFY(HasState(State_Exists))) return false;
  if (!VERIFY(HasState(State_HasLatentPath))) return false;
  LHFSUnicodeName unicode_name;
  if (!VERIFY(unicode_name.Construct(mLatentPath))) return false;
  FSRef newFSRef;
  const OSErr err = FSCreateFileUnicode(&mFSRef, unicode_name.length, unicode_name.unicode, whichInfo, info, &newFSRef,
                                        nullptr);
  if (VERIFY_OSERR(err) != noErr) return false;
  bool fOk;
  VERIFY(fOk = Construct(&newFSRef));
  return fOk;
}

bool LFSRef::CreateFile() { return CreateFile(kFSCatInfoNone, nullptr); }

bool LFSRef::CreateFile(OSType in_filetype, OSType in_creator) {
  // Only an existing file is caught here; a folder of the same name passes and makes the creation
  // itself fail.
  if (!VERIFY(!FileExists())) return false;
  FSCatalogInfo new_file_info{};
  const FileInfo fileInfo{in_filetype, in_creator, 0, {0, 0}, 0};
  // FileInfo is 4 + 4 + 2 + 4 + 2 = 16 bytes, exactly the size of the finderInfo field.
  // kFSCatInfoFinderInfo below tells the File Manager to use that field alone, so the zeros in the
  // rest of the struct are not applied.
  std::memcpy(new_file_info.finderInfo, &fileInfo, sizeof fileInfo);
  if (!VERIFY(CreateFile(kFSCatInfoFinderInfo,&new_file_info))) return false;
  bool fOk;
  // This reads the info back and writes only if it differs. If it fails, the new file stays on
  // disk and the reference names it.
  VERIFY(fOk=SetFileTypeCreator(in_filetype,in_creator));
  return fOk;
}

bool LFSRef::CreateFolder(FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info) {
  // As with CreateFile, one folder is made from one name; missing folders in between are not
  // created.
  if (!VERIFY(HasState(State_Exists))) return false;
  if (!VERIFY(HasState(State_HasLatentPath))) return false;
  LHFSUnicodeName unicode_name;
  if (!VERIFY(unicode_name.Construct(mLatentPath))) return false;
  FSRef newFSRef;
  const OSErr err = FSCreateDirectoryUnicode(&mFSRef, unicode_name.length, unicode_name.unicode, whichInfo, info,
                                             &newFSRef, nullptr, nullptr);
  if (VERIFY_OSERR(err) != noErr) return false;
  bool fOk;
  VERIFY(fOk = Construct(&newFSRef));
  return fOk;
}

bool LFSRef::CreateFolder() { return CreateFolder(kFSCatInfoNone, nullptr); }

bool LFSRef::SetFileTypeCreator(OSType in_filetype, OSType in_creator) {
  if (!VERIFY(FileExists())) return false;
  FSRef theNormalizedRef;
  if (!GetNormalizedRef(theNormalizedRef)) return false;
  FileInfo fInfo;
  if (!VERIFY(bool_FSRef_GetFinderInfo(theNormalizedRef, fInfo))) return false;
  if (fInfo.fileType == in_filetype && fInfo.fileCreator == in_creator) return true;
  // Only two fields of the info just read are replaced, so the Finder flags and the icon position
  // survive the write.
  fInfo.fileType = in_filetype;
  fInfo.fileCreator = in_creator;
  bool fOk;
  VERIFY(fOk=bool_FSRef_SetFinderInfo(theNormalizedRef,fInfo));
  return fOk;
}

bool LFSRef::Delete() {
  FSRef theNormalizedRef;
  if (!GetNormalizedRef(theNormalizedRef)) return false;
  bool fOk;
  // Takes files and folders alike, though a folder must be empty. The members are not updated: a
  // reference in state 1 is left with an FSRef that leads nowhere, which FileDelete() avoids.
  VERIFY(fOk=(noErr==::FSDeleteObject(&theNormalizedRef)));
  return fOk;
}

bool LFSRef::DeleteFolder() { return IsFolder() ? Delete() : false; }

bool LFSRef::DeleteFile() { return IsFile() ? Delete() : false; }

bool LFSRef::FileDelete() {
  if (!IsFile()) return false;
  LFSRef theLatentRef;
  // This must come before the deletion, because the parent and name of a state 1 reference can be
  // asked only while the item exists. Afterwards the reference holds folder plus name, even when
  // the deletion failed.
  if (!VERIFY(GetLatentRef(theLatentRef))) return false;
  const bool deleted = VERIFY(DeleteFile());
  bool fOk;
  VERIFY(fOk = Construct(theLatentRef));
  return fOk && deleted;
}

bool LFSRef::RenameFile(const char* in_utf8_name) {
  // The item must exist, and folders are accepted too. If a later step refuses the new name, the
  // reference stays normalized.
  if (!VERIFY(Normalize())) return false;
  if (!VERIFY(IsState(State_Exists))) return false;
  LHFSUnicodeName unicode_name;
  if (!VERIFY(in_utf8_name && unicode_name.Construct(in_utf8_name))) return false;
  FSRef newFileRef;
  if (!VERIFY(bool_FSRef_RenameUnicode(mFSRef, unicode_name, &newFileRef))) return false;
  bool fOk;
  // Renaming may change an item's FSRef, so the one returned by the rename replaces the old one.
  VERIFY(fOk = Construct(&newFileRef));
  return fOk;
}

bool LFSRef::AddJustName(const unsigned char* in_name, const unsigned char* in_name2) {
  if (!VERIFY(mLatentPath.length()==0)) return false;
  if (!VERIFY((in_name!=0) && (in_name[0]>0))) return false;
  // Both names are Pascal strings, with the length in byte 0. The lengths and texts 1 "a" and 5
  // "b.txt" give "a/b.txt", a two-part path that fopen() refuses. The folder must have been set
  // before: on an empty reference the result is state 2 alone, which GetUnixPath and CreateFile
  // refuse.
  mLatentPath.assign(reinterpret_cast<const char*>(in_name + 1), in_name[0]);
  if (in_name2) {
    mLatentPath += "/";
    mLatentPath.append(reinterpret_cast<const char*>(in_name2 + 1), in_name2[0]);
  }
  AddState(State_HasLatentPath);
  return true;
}

bool LFSRef::MakeRefWithLatentPath() {
  LFSRef theLatentRef;
  if (!VERIFY(GetLatentRef(theLatentRef))) return false;
  bool fOk;
  if (!VERIFY(fOk = Construct(theLatentRef))) return false;
  return VERIFY(HasLatentPath());
}

bool LFSRef::ReplaceJustName(const char* in_justname) {
  if (!VERIFY((in_justname!=0) && (std::strlen(in_justname)>0))) return false;
  // The result needs no test, because the HasLatentPath() check that follows catches a failure. A
  // reference to "/Users/a.txt" first becomes "/Users" plus "a.txt"; then the whole latent path is
  // replaced, and the file on disk keeps its name.
  if (!HasState(State_HasLatentPath) || mLatentPath.empty()) MakeRefWithLatentPath();
  if (!VERIFY(HasLatentPath())) return false;
  mLatentPath = in_justname;
  return true;
}

bool LFSRef::ReplaceExtension(const char* in_extension) {
  // A missing item passes, so the extension of a file yet to be created can be changed.
  if (!VERIFY(!IsFolder())) return false;
  LFSRef theLatentRef;
  if (!VERIFY(GetLatentRef(theLatentRef))) return false;
  // The edit is made on the local copy, so a failure leaves this reference as it was.
  if (!VERIFY(LUnixPath::ReplacePathExtension(theLatentRef.mLatentPath, in_extension))) return false;
  bool fOk;
  VERIFY(fOk = Construct(theLatentRef));
  return fOk;
}

bool LFSRef::AddExtension(const char* in_extension) {
  if (!VERIFY(!IsFolder())) return false;
  LFSRef theLatentRef;
  if (!VERIFY(GetLatentRef(theLatentRef))) return false;
  // "a" with ".txt" gives "a.txt", with "txt" it gives "atxt". Null adds nothing, but the
  // reference still changes to folder plus name.
  if (in_extension) theLatentRef.mLatentPath += in_extension;  // verbatim: callers pass the dot
  bool fOk;
  VERIFY(fOk = Construct(theLatentRef));
  return fOk;
}

bool LFSRef::ReplaceFolder(const LFSRef& in_replace_folder) {
  LFSRef theLatentRef;
  if (!VERIFY(GetLatentRef(theLatentRef))) return false;
  FSRef theNormalizedFolder;
  if (!VERIFY(in_replace_folder.GetNormalizedRef(theNormalizedFolder))) return false;
  bool fOk;
  // "/Users/a.txt" with the folder "/Library" becomes "/Library" plus "a.txt" in state 3, even if
  // that item exists; no file is moved. Folder and name are both locals by now, so
  // in_replace_folder may be this object.
  VERIFY(fOk = Construct(&theNormalizedFolder,theLatentRef.mLatentPath));
  return fOk;
}

// File specs

bool LFSRef::GetFileSpec(FSSpec& out_file_spec) const {
  if (!Is_FSRef_Valid()) return false;
  FSSpec spec_from_this;
  if (!VERIFY(bool_FSRef_GetFileSpec(mFSRef,spec_from_this))) return false;
  if (!HasState(State_HasLatentPath)) {
    out_file_spec = spec_from_this;
    return true;
  }
  bool isFolder = false;
  FSVolumeRefNum volume;  // the spec's fields are packed: no references to them
  SInt32 folder;
  // Tells whether mFSRef is a folder. If so, its own id becomes the parent of the latent name; if
  // not, the name is placed beside the item, under the item's parID.
  if (!VERIFY(bool_FSSpec_GetVolumeFolderID(spec_from_this,volume,folder, &isFolder))) return false;
  out_file_spec.vRefNum = volume;
  out_file_spec.parID = isFolder ? folder : SInt32(spec_from_this.parID);
  // The name field of a spec holds a length byte and 63 characters, so a latent path of 70 bytes
  // is cut to its first 63.
  out_file_spec.name[0] = UInt8(std::min<size_t>(mLatentPath.size(), 63));
  std::memcpy(out_file_spec.name + 1, mLatentPath.data(), out_file_spec.name[0]);
  return true;
}

bool LFSRef::Construct(const FSSpec& in_file_spec, const unsigned char* in_name) {
  Empty();
  // The direct lookup is for the spec's own item only. With in_name the result keeps folder plus
  // name, even if that item exists, until Normalize() is called.
  if (!in_name) {
    FSRef theRef;
    if (FSpMakeFSRef(&in_file_spec, &theRef) == noErr) {
      mFSRef = theRef;
      mState = State_Exists;
      return true;
    }
  }
  Empty();
  FSVolumeRefNum volumeID;
  SInt32 folderID;
  bool fIsFolder = false;
  if (!VERIFY(bool_FSSpec_GetVolumeFolderID(in_file_spec, volumeID, folderID, &fIsFolder))) return false;
  // The found folder itself, named by its own id.
  const auto bool_FSRef_ConstructVolumeFolderName = [](FSRef& out_ref, FSVolumeRefNum volume, SInt32 folder) {
    FSSpec folderSpec{};
    folderSpec.vRefNum = volume;
    // The name stays empty from the {} above, so the spec means the folder with this id; a name
    // would be looked up inside it.
    folderSpec.parID = folder;
    return FSpMakeFSRef(&folderSpec, &out_ref) == noErr;
  };
  if (!VERIFY(bool_FSRef_ConstructVolumeFolderName(mFSRef, volumeID, folderID))) {
    Empty();
    return false;
  }
  mState = State_Exists;
  const unsigned char* name = in_name ? in_name : in_file_spec.name;
  // No name means the folder itself is wanted, so the state stays 1; AddJustName would refuse an
  // empty name.
  if (name[0] == 0) return true;
  return AddJustName(name);
}

bool LFSRef::Construct(const FSSpec& in_file_spec, const char* in_name) {
  // The cast picks the overload: a bare nullptr would fit both the char and the unsigned char
  // version.
  if (!in_name) return Construct(in_file_spec, static_cast<const unsigned char*>(nullptr));
  Str255 name;
  // The length must fit in byte 0 of the Pascal string, so a name of 300 bytes is cut to 255.
  name[0] = UInt8(std::min<size_t>(std::strlen(in_name), 255));
  std::memcpy(name + 1, in_name, name[0]);
  return Construct(in_file_spec, static_cast<const unsigned char*>(name));
}

// Aliases and forks

bool LFSRef::ResolveAlias(AliasHandle fromAlias, Boolean* pfWasChanged, const LFSRef* fromRoot) {
  FSRef theNormalizedRootRef;
  const FSRef* theNormalizedRootRefPtr = nullptr;
  if (fromRoot) {
    // A root that cannot be normalized is reported, and the alias is then resolved without one.
    if (VERIFY(fromRoot->GetNormalizedRef(theNormalizedRootRef))) theNormalizedRootRefPtr = &theNormalizedRootRef;
  }
  FSRef theResolvedAliasRef;
  // The alias record may be updated while it is resolved, and pfWasChanged tells the caller to
  // save it again. If the resolution fails, this reference keeps its old value.
  if (!VERIFY(noErr==::FSResolveAlias(theNormalizedRootRefPtr,fromAlias,&theResolvedAliasRef,pfWasChanged))) return false;
  bool fOk;
  VERIFY(fOk = Construct(&theResolvedAliasRef));
  return fOk;
}

AliasHandle LFSRef::AsNewAliasHandle(const FSRef* fromFile) const {
  FSRef theNormalizedRef;
  if (!GetNormalizedRef(theNormalizedRef)) return nullptr;
  LAliasRef theAliasFromRef;
  if (!VERIFY(theAliasFromRef.Construct(theNormalizedRef,fromFile))) return nullptr;
  AliasHandle result;
  // theAliasFromRef does not own the handle, so its destruction on return leaves the result valid
  // for the caller to dispose of.
  VERIFY(result = theAliasFromRef.GetAliasHandle());
  return result;
}

bool LFSRef::RecreateFile(OSType in_filetype, OSType in_creator) {
  // A folder with this name also counts as no file and ends in a failed creation. Creating leaves
  // the reference in state 1, while emptying an existing file leaves its state as it was.
  if (!FileExists()) {
    bool fOk;
    VERIFY(fOk = CreateFile(in_filetype,in_creator));
    return fOk;
  }
  FSRef theNormalizedRef;
  if (!GetNormalizedRef(theNormalizedRef)) return false;
  // A file that keeps old contents is not a re-created file: the data fork must be emptied, and
  // the resource fork must be gone (it may never have existed).
  const bool emptied = LFileFork::DeleteDataFork(theNormalizedRef);
  HFSUniStr255 resourceFork;
  FSGetResourceForkName(&resourceFork);
  const OSErr resourceErr = FSDeleteFork(&theNormalizedRef, resourceFork.length, resourceFork.unicode);
  const bool resourceGone = resourceErr == noErr || resourceErr == errFSForkNotFound;
  // Both forks have been tried by now, so a false answer can leave the file with one fork already
  // emptied. The old type and creator are kept in that case.
  if (!VERIFY(emptied && resourceGone)) return false;
  return SetFileTypeCreator(in_filetype, in_creator);
}
