/*
 * Wraps the File Manager's FSSpec, a volume number, parent folder id and Pascal name, so that a
 * file can be queried, named, created, renamed and deleted through one object. Those three fields
 * are its only state, so questions about the item on disk go back to the catalog each time. Paths
 * are built by climbing parent ids in WalkFolders, and equality is decided on the resulting text.
 * Failures come back as false, and many also pass through VERIFY, whose argument often holds the
 * call itself and so must be evaluated in every build.
 */
#include "LFSSpec.h"

#include "Carb_FSSpec_inlines.h"
#include "CoreException.h"
#include "CoreMachDebugLog.h"
#include "LAlias.h"
#include "LFSRef.h"
#include "XFileName.h"

#include <CarbonCore/Folders.h>
#include <CarbonCore/Resources.h>
#include <CarbonCore/TextCommon.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr size_t kNameMax = 63;

// Cuts the text to 63 bytes without telling the caller: 70 bytes in give a count byte of 63. The
// text must not overlap the output, since it is copied with memcpy.
void SetPascal(Str63 out, const char* text, size_t length) {
  out[0] = UInt8(std::min(length, kNameMax));
  std::memcpy(out + 1, text, out[0]);
}

std::string NameText(const FSSpec& spec) { return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]); }

// Changes the Finder information in the item's catalog record, as `change` says.
template <typename Change>
OSErr ChangeFinderInfo(const FSSpec& spec, Change change) {
  // The record is read, changed and written back whole, so the fields that the callback leaves
  // alone keep their values.
  CInfoPBRec pb;
  if (OSErr err = FSSpec_GetCatInfoNoName(spec.vRefNum, spec.parID, spec.name, &pb); err != noErr) return err;
  Str255 itemName;
  std::memcpy(itemName, spec.name, size_t(spec.name[0]) + 1);
  change(pb.hFileInfo.ioFlFndrInfo);
  pb.hFileInfo.ioNamePtr = itemName;
  pb.hFileInfo.ioDirID = spec.parID;  // the query left the item's own id here
  pb.hFileInfo.ioFDirIndex = 0;
  return PBSetCatInfoSync(&pb);
}

}  // namespace

// Construction

void LFSSpec::MakeDefault() {
  // Zeroed first because the result of FSMakeFSSpec is ignored. Volume 0, folder 0 and no name ask
  // for the default directory, so a default-built spec need not pass IsEmpty.
  std::memset(static_cast<FSSpec*>(this), 0, sizeof(FSSpec));
  FSMakeFSSpec(0, 0, nullptr, this);
}

LFSSpec::LFSSpec(const FSSpec* copyOf) {
  MakeDefault();
  if (copyOf) *this = *copyOf;
}

LFSSpec::LFSSpec(const LFSRef& theRef) {
  std::memset(static_cast<FSSpec*>(this), 0, sizeof(FSSpec));
  theRef.GetFileSpec(*this);
}

LFSSpec::LFSSpec(const XFileName& theName) {
  std::memset(static_cast<FSSpec*>(this), 0, sizeof(FSSpec));
  theName.GetSystemRepresentation(*this);
}

LFSSpec::LFSSpec(const LFSSpec& copyOf) : FSSpec(copyOf) {}

LFSSpec::LFSSpec(const char* in_name) {
  MakeDefault();
  SetJustName(in_name);
}

LFSSpec::LFSSpec(ConstStr255Param in_name) {
  MakeDefault();
  SetJustName(in_name);
}

LFSSpec& LFSSpec::operator=(const FSSpec& copyOf) {
  std::memmove(static_cast<FSSpec*>(this), &copyOf, sizeof(FSSpec));
  return *this;
}

// Assignment cannot return failure, so a reference that does not resolve shows up only through
// VERIFY. Clearing first keeps the previous item from being left behind as if it were the new one.
LFSSpec& LFSSpec::operator=(const FSRef& copyOf) {
  std::memset(static_cast<FSSpec*>(this), 0, sizeof(FSSpec));
  const auto Construct = [this](const FSRef& ref) {
    return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, this, nullptr) == noErr;
  };
  VERIFY(Construct(copyOf));
  return *this;
}

void LFSSpec::SetJustName(const char* in_name) {
  if (!in_name) in_name = "";
  SetPascal(name, in_name, std::strlen(in_name));
}

void LFSSpec::SetJustName(ConstStr255Param in_name) {
  if (!in_name) return SetJustName("");
  SetPascal(name, reinterpret_cast<const char*>(in_name + 1), in_name[0]);
}

bool LFSSpec::FindExistingFolder(OSType folderType, short domain) {
  FSRef folder;
  if (FSFindFolder(domain, folderType, kDontCreateFolder, &folder) != noErr) return false;
  return bool_FSRef_GetFileSpec(folder, *this);
}

// An FSRef can stand only for an item on disk, so a spec for a file not yet created gives false
// here.
bool LFSSpec::GetFileRef(FSRef& out_file_ref) const {
  OSErr err;
  return VERIFY(noErr==(err=::FSpMakeFSRef(this,&out_file_ref)));
}

bool LFSSpec::ResolveAlias(AliasHandle alias, Boolean* wasChanged, const FSSpec* fromFile) {
  const OSErr err = ::ResolveAlias(fromFile, alias, this, wasChanged);
  bool fOk;
  VERIFY(fOk=(err==noErr));
  return fOk;
}

// Questions

bool LFSSpec::CatInfo(CInfoPBRec& pb) const { return FSSpec_GetCatInfoNoName(vRefNum, parID, name, &pb) == noErr; }

bool LFSSpec::Exists() const {
  CInfoPBRec pb;
  return CatInfo(pb);
}

bool LFSSpec::IsFolder() const {
  CInfoPBRec pb;
  return CatInfo(pb) && (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask);
}

// A failed lookup is reported, while an item that is a file gives a quiet false. The attribute
// byte lies at the same place in the file and folder forms of the record, so it can be tested
// before dirInfo is read.
bool LFSSpec::GetFolderID(long& out_folder_id) const {
  CInfoPBRec pb;
  const OSErr error = FSSpec_GetCatInfoNoName(vRefNum, parID, name, &pb);
  if (!VERIFY(error==noErr)) return false;
  if (!(pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask)) return false;
  out_folder_id = pb.dirInfo.ioDrDirID;
  return true;
}

bool LFSSpec::GetCreationDate(unsigned long& out_date) const {
  CInfoPBRec pb;
  const bool fOk = CatInfo(pb);
  out_date = fOk ? pb.hFileInfo.ioFlCrDat : 0;
  return fOk;
}

bool LFSSpec::GetModificationDate(unsigned long& out_date) const {
  CInfoPBRec pb;
  const bool fOk = CatInfo(pb);
  out_date = fOk ? pb.hFileInfo.ioFlMdDat : 0;
  return fOk;
}

// The hint comes from the catalog and not from the spec, so the spec is turned into an FSRef and
// back just to collect it.
bool LFSSpec::GetTextEncoding(TextEncoding& out_textEncodingHint) const {
  FSRef fileRefFromSpec;
  if (!GetFileRef(fileRefFromSpec)) return false;
  FSSpec unused;
  bool fOk;
  VERIFY(fOk=bool_FSRef_GetFileSpec(fileRefFromSpec,unused,out_textEncodingHint));
  return fOk;
}

bool LFSSpec::GetScriptCode(ScriptCode& out_ScriptCode) const {
  TextEncoding textEncodingHint;
  if (!GetTextEncoding(textEncodingHint)) return false;
  return VERIFY(noErr==::RevertTextEncodingToScriptInfo(textEncodingHint,&out_ScriptCode, __null, __null ));
}

bool LFSSpec::GetJustName(HFSUniStr255& out_just_name) const {
  FSRef theFileRef;
  if (!VERIFY(GetFileRef(theFileRef))) return false;
  bool fOk;
  VERIFY(fOk=FSRef_GetJustName(theFileRef, out_just_name));
  return fOk;
}

bool LFSSpec::GetJustName(CoreCString& out_just_name) const {
  out_just_name = name;
  return true;
}

// Compares the end of the name without regard to case. For "a.txt" and ".TXT" the count byte is 5
// and the length 4, so the tail starts at the second byte. The name must be longer than the
// extension, so ".txt" alone does not match, while an empty extension matches any name that is not
// empty.
bool LFSSpec::HasExtension(const char* in_extension) const {
  if (!in_extension) return false;
  const size_t length = std::strlen(in_extension);
  if (length >= name[0]) return false;
  const char* tail = reinterpret_cast<const char*>(name + 1) + name[0] - length;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(UInt8(tail[i])) != std::tolower(UInt8(in_extension[i]))) return false;
  return true;
}

bool LFSSpec::GetFileTypeCreator(OSType& out_type, OSType& out_creator) const {
  out_type = 0;
  out_creator = 0;
  FInfo info;
  const OSErr err = FSpGetFInfo(this, &info);
  if (!VERIFY(err==noErr)) return false;
  out_type = info.fdType;
  out_creator = info.fdCreator;
  return true;
}

bool LFSSpec::GetFileType(OSType& out_type) const {
  OSType creator;
  return GetFileTypeCreator(out_type, creator);
}

bool LFSSpec::GetCreator(OSType& out_creator) const {
  OSType type;
  return GetFileTypeCreator(type, out_creator);
}

bool LFSSpec::IsFileTypeCreator(OSType type, OSType creator) const {
  OSType t, c;
  // The read must succeed before the comparison counts, or the 0 left by a failed read would match
  // a question about type 0.
  return GetFileTypeCreator(t, c) && t == type && c == creator;
}

bool LFSSpec::IsFileType(OSType type) const {
  OSType t, c;
  return GetFileTypeCreator(t, c) && t == type;
}

bool LFSSpec::IsCreator(OSType creator) const {
  OSType t, c;
  return GetFileTypeCreator(t, c) && c == creator;
}

// For "Disk:a:b:file" the folder id is that of b; looking it up without a name gives the name "b"
// and the id of a, which make the parent's spec. The output is written last, so out_parent may be
// this object.
bool LFSSpec::GetParentFolder(LFSSpec& out_parent) const {
  if (parID == fsRtDirID) return false;
  CInfoPBRec pb;
  Str255 folderName = {0};
  const OSErr err = FSSpec_GetCatInfoNoName(vRefNum, parID, nullptr, &pb, folderName);
  if (!VERIFY(err==noErr)) return false;
  out_parent.vRefNum = vRefNum;
  out_parent.parID = pb.dirInfo.ioDrParID;
  out_parent.SetJustName(folderName);
  return true;
}

bool LFSSpec::GetParentFolderRef(FSRef& out_ref) const {
  LFSSpec parentFolder;
  if (!VERIFY(GetParentFolder(parentFolder))) return false;
  FSRef theRef;
  bool fOk;
  VERIFY(fOk = parentFolder.GetFileRef(theRef));
  if (fOk) out_ref = theRef;
  return fOk;
}

// The folders from the spec's parent up to the volume's root: HFS text ("Volume:a:b:"), or the
// POSIX text of the folders below the root ("a/b/").
bool LFSSpec::WalkFolders(std::string& out_text, bool hfs) const {
  // Climbs from the parent id, putting each name in front. For "Disk:a:b:file" the text grows from
  // "b:" to "a:b:" and, at the root, "Disk:a:b:"; the POSIX form ends as "a/b/" because the root's
  // name is left out. On failure the output may hold part of a path.
  out_text.clear();
  try {
    for (SInt32 id = parID;;) {
      CInfoPBRec pb;
      Str255 folderName = {0};
      const OSErr err = FSSpec_GetCatInfoNoName(vRefNum, id, nullptr, &pb, folderName);
      if (err != noErr) throw CoreException("OSErr: %d", int(err));
      const std::string folder(reinterpret_cast<const char*>(folderName + 1), folderName[0]);
      if (id == fsRtDirID) {
        if (hfs) out_text = folder + ":" + out_text;
        return true;
      }
      out_text = folder + (hfs ? ":" : "/") + out_text;
      // Without this test a folder recorded as its own parent would keep the loop running forever.
      if (pb.dirInfo.ioDrParID == id || pb.dirInfo.ioDrParID == fsRtParID) return false;  // no way up
      id = pb.dirInfo.ioDrParID;
    }
  } catch (const CoreException&) {
    return false;
  }
}

// The buffer must have room for 256 bytes. Longer text is cut at 255 bytes and the result is still
// true; the CoreCString form goes through this one and shares the limit.
bool LFSSpec::GetFolderPath(Str255 out_path) const {
  std::string text;
  if (!WalkFolders(text, true)) return false;
  out_path[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(out_path + 1, text.data(), out_path[0]);
  return true;
}

bool LFSSpec::GetFolderPath(CoreCString& out_path) const {
  Str255 path;
  if (!GetFolderPath(path)) return false;
  out_path = path;
  return true;
}

// max_length bounds the folder part alone: with 20, a folder text of 40 bytes is cut to 20 and a
// 10-byte name then makes 30. The buffer must therefore hold 256 bytes whatever limit is passed.
bool LFSSpec::GetFullPath(Str255 out_path, UInt8 max_length) const {
  std::string text;
  if (!WalkFolders(text, true)) return false;
  text.resize(std::min<size_t>(text.size(), max_length));
  text += NameText(*this);  // appended as a Pascal string: at most 255 bytes in all
  out_path[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(out_path + 1, text.data(), out_path[0]);
  return true;
}

bool LFSSpec::GetFullPath(CoreCString& out_path) const {
  Str255 path;
  if (!GetFullPath(path, 255)) return false;
  out_path = path;
  return true;
}

// The item itself need not exist, but its folders and volume must, since only they are looked up.
bool LFSSpec::GetFullPath_unix(CoreCString& out_path) const {
  std::string folders;
  if (!WalkFolders(folders, false)) return false;
  // The volume's own root folder leads the path: "/" for the start-up volume.
  FSRef root;
  char rootPath[4096];
  if (FSGetVolumeInfo(vRefNum, 0, nullptr, kFSVolInfoNone, nullptr, nullptr, &root) != noErr ||
      FSRefMakePath(&root, reinterpret_cast<UInt8*>(rootPath), sizeof rootPath) != noErr)
    return false;
  std::string text = rootPath;
  // The start-up root is already "/", while a root such as "/Volumes/Disk" still needs a separator
  // before the folders.
  if (text.empty() || text.back() != '/') text += "/";
  text += folders;
  if (text.back() != '/') text += "/";
  text += NameText(*this);
  out_path = text.c_str();
  return true;
}

bool LFSSpec::GetUnixPath(std::string& out_path) const {
  CoreCString unix_path;
  bool fOk;
  if (!VERIFY(fOk=GetFullPath_unix(unix_path))) return false;
  out_path = unix_path.c_str();
  return true;
}

// Compares the POSIX paths byte by byte, so case counts. A spec whose folders cannot be walked
// equals nothing, itself included.
bool LFSSpec::operator==(const FSSpec& rhs) const {
  CoreCString ours, theirs;
  return GetFullPath_unix(ours) && LFSSpec(&rhs).GetFullPath_unix(theirs) && std::strcmp(ours.c_str(), theirs.c_str()) == 0;
}

bool LFSSpec::operator==(const char* rhs) const {
  CoreCString path;
  return rhs && GetFullPath(path) && std::strcmp(path.c_str(), rhs) == 0;
}

bool LFSSpec::operator==(ConstStr255Param rhs) const {
  Str255 path;
  return rhs && GetFullPath(path, 255) && path[0] == rhs[0] && std::memcmp(path + 1, rhs + 1, path[0]) == 0;
}

void LFSSpec::Trace(const char* title) const {
  CoreCString path;
  if (!GetFullPath(path)) return;
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
  CoreMachDebugLog("LFSSpec::Trace (%s) vRefNum:%d parID:%ld name:'%s'\nPATH:'%s'\n", title ? title : "", int(vRefNum),
                   long(parID), NameText(*this).c_str(), buffer);
}

// Changes

bool LFSSpec::CreateFile(OSType fileType, OSType creator) {
  const OSErr err = FSpCreate(this, creator, fileType, -1);
  return VERIFY(err==noErr);
}

bool LFSSpec::CreateFile(const HFSUniStr255& in_name, const FSSpec& folder, OSType fileType, OSType creator) {
  LFSSpec folderSpec(&folder);
  FSRef parentRef;
  if (!VERIFY(folderSpec.IsFolder() && folderSpec.GetFileRef(parentRef))) return false;
  const OSErr err = FSCreateFileUnicode(&parentRef, in_name.length, in_name.unicode, kFSCatInfoNone, nullptr, nullptr, this);
  if (!VERIFY(err==noErr)) return false;
  // Acts on the new file because FSCreateFileUnicode has filled in this spec. If this step fails,
  // the file stays on disk though the result is false.
  return SetFileTypeCreator(fileType, creator);
}

// Tries to open first; if that fails, it creates the file, adds an empty resource map and opens
// again. The fork is opened only as a test and is closed before returning.
bool LFSSpec::CreateFileWithResFork(OSType fileType, OSType creator) {
  SInt16 resFile = FSpOpenResFile(this, fsRdWrPerm);
  if (resFile == -1) {
    OSErr err = FSpCreate(this, creator, fileType, -1);
    if (VERIFY(err==noErr)) {
      FSpCreateResFile(this, creator, fileType, -1);
      // FSpCreateResFile returns no value, so its error must be fetched before another Resource
      // Manager call replaces it.
      err = ResError();
      if (VERIFY(err==noErr)) {
        resFile = FSpOpenResFile(this, fsRdWrPerm);
        err = ResError();
        VERIFY(err==noErr);
      }
    }
  }
  if (!VERIFY((resFile!=-1))) return false;
  CloseResFile(resFile);
  return true;
}

bool LFSSpec::SetFileTypeCreator(OSType fileType, OSType creator) {
  FInfo info;
  OSErr err = FSpGetFInfo(this, &info);
  if (!VERIFY(err==noErr)) return false;
  info.fdType = fileType;
  info.fdCreator = creator;
  err = FSpSetFInfo(this, &info);
  return VERIFY(err==noErr);
}

bool LFSSpec::SetFileType(OSType fileType) {
  const OSErr err = ChangeFinderInfo(*this, [&](FInfo& info) { info.fdType = fileType; });
  return VERIFY(err==noErr);
}

bool LFSSpec::SetCreator(OSType creator) {
  const OSErr err = ChangeFinderInfo(*this, [&](FInfo& info) { info.fdCreator = creator; });
  return VERIFY(err==noErr);
}

// Makes room within 31 bytes by shortening the name: a 30-byte name and ".txt" would make 34, so
// the name is cut to 27. An extension of 31 bytes or more replaces the name altogether.
bool LFSSpec::AddExtension(const char* in_extension) {
  if (!in_extension) return false;
  std::string text = NameText(*this);
  const size_t colon = text.rfind(':');
  const size_t measure = colon == std::string::npos ? text.size() : text.size() - colon;
  const size_t extension = std::strlen(in_extension);
  if (measure + extension > 31) text.resize(extension >= 31 ? 0 : std::min(text.size(), 31 - extension));
  text += in_extension;
  SetPascal(name, text.data(), text.size());
  return true;
}

// Cuts at the last dot, so "a.b.old" with ".txt" becomes "a.b.txt"; a name without a dot simply
// gains the extension.
bool LFSSpec::ReplaceExtension(const char* in_extension) {
  std::string text = NameText(*this);
  const size_t dot = text.rfind('.');
  if (dot != std::string::npos) text.resize(dot);
  SetPascal(name, text.data(), text.size());
  return AddExtension(in_extension);
}

bool LFSSpec::RenameFile(const char* in_name) {
  // Checked up front because SetJustName would cut a longer name, and the spec would then differ
  // from the name on disk.
  if (!VERIFY(in_name && std::strlen(in_name) <= kNameMax)) return false;
  Str255 newName;
  newName[0] = UInt8(std::strlen(in_name));
  std::memcpy(newName + 1, in_name, newName[0]);
  const OSErr err = FSpRename(this, newName);
  if (!VERIFY(err==noErr)) return false;
  // FSpRename changes the disk and not the spec, so the new name is stored here, once the rename
  // has worked.
  SetJustName(in_name);
  return true;
}

bool LFSSpec::FileDelete() {
  bool fOk;
  VERIFY(fOk = (noErr==::FSpDelete(this)));
  return fOk;
}

// Keeps the name and moves the spec, not the file: given a folder with id 40 the parent id becomes
// 40, given a file it becomes that file's own parent. A failed lookup changes nothing.
bool LFSSpec::ReplaceFolder(const FSSpec& folder) {
  CInfoPBRec pb;
  const OSErr err = FSSpec_GetCatInfoNoName(folder.vRefNum, folder.parID, folder.name, &pb);
  if (!VERIFY(err==noErr)) return false;
  // The folder's own volume: its ids mean nothing on another one.
  vRefNum = pb.hFileInfo.ioVRefNum;
  parID = (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) ? pb.dirInfo.ioDrDirID : folder.parID;
  return true;
}

bool LFSSpec::FlushVolume() {
  const OSErr err = FlushVol(nullptr, vRefNum);
  return VERIFY(err==noErr);
}

AliasHandle LFSSpec::AsNewAliasHandle(const FSSpec* fromFile) const {
  if (!VERIFY(!IsEmpty() && Exists())) return nullptr;
  LAliasSpec theAliasFromSpec;
  if (!VERIFY(theAliasFromSpec.Construct(this,fromFile))) return nullptr;
  AliasHandle result;
  VERIFY(result = theAliasFromSpec.GetAliasHandle());
  return result;
}
