// The File Manager: references to existing items (FSRef), their catalog information, and the
// creation, renaming and deletion of items by Unicode name; the older file specs (FSSpec) with
// volume reference numbers and directory ids; and the forks of files.
//
// A name is always one item inside its folder: an empty name, "." and "..", and names holding "/"
// or a NUL are refused with bdNamErr, so a call never reaches outside the folder it is given.
//
// How the Mac's notions are kept on Linux, for the whole File Manager:
//
// | notion | kept as |
// |---|---|
// | data fork | the file's contents |
// | resource fork | the extended attribute "user.lumivex.ResourceFork" of the file (it moves, is renamed, copied and deleted with the file; its size is what the file system allows one attribute: about 4 KiB on ext4, dskFulErr past that) |
// | Finder info (type, creator, flags) | the extended attribute "user.lumivex.FinderInfo", 16 bytes big-endian |
// | volume | a mounted file system; its reference number lasts for the process: the start-up volume (the one mounted at "/") is -100, the others -101, -102 ... in the order met; a volume's name is its mount point's last name, the start-up volume's is "Startup" |
// | directory id | 2 for a volume's root folder, 1 for its parent; any other folder's id is the low 32 bits of its inode (one of our own when another folder has those); the ids this process has handed out are the ones it can find again |
// | name in a file spec | the item's name as bytes (UTF-8 on this system), at most 63 of them |
#pragma once

#include "MacErrors.h"
#include "TextCommon.h"

#include <CoreFoundation/CFURL.h>
#include <CoreFoundation/MacTypes.h>

typedef SInt16 FSVolumeRefNum;

// Opaque: names an item that existed when the reference was made. Inside, the item's identity
// (device and inode) and its path; it stays valid while that path still leads to that item.
// A reference made from a name inside a folder names a symbolic link itself, not its target.
struct FSRef {
  UInt8 hidden[80];
};
typedef FSRef* FSRefPtr;

// A file or folder name of up to 255 UTF-16 units.
struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
};
typedef const HFSUniStr255* ConstHFSUniStr255Param;

// A file specification: a volume, the directory id of the folder holding the item, and its name.
#pragma pack(push, 2)
struct FSSpec {
  FSVolumeRefNum vRefNum;
  SInt32 parID;
  Str63 name;
};
#pragma pack(pop)
static_assert(sizeof(FSSpec) == 70);
typedef FSSpec* FSSpecPtr;
typedef const FSSpec* ConstFSSpecPtr;

enum : SInt32 {
  fsRtParID = 1,  // the parent of every volume's root folder
  fsRtDirID = 2,  // a volume's root folder
};

// Seconds since 1904-01-01 00:00 UTC (48 bits) and 1/65536 fractions of a second.
#pragma pack(push, 2)
struct UTCDateTime {
  UInt16 highSeconds;
  UInt32 lowSeconds;
  UInt16 fraction;
};
#pragma pack(pop)

// The Finder's 16 bytes about a file (FileInfo) or a folder (FolderInfo). They are kept with the
// item in the extended attribute "user.lumivex.FinderInfo", big-endian.
struct FinderLocation {
  SInt16 v;
  SInt16 h;
};
struct FileInfo {
  OSType fileType;
  OSType fileCreator;
  UInt16 finderFlags;
  FinderLocation location;
  UInt16 reservedField;
};
struct FolderInfo {
  SInt16 windowBounds[4];  // top, left, bottom, right
  UInt16 finderFlags;
  FinderLocation location;
  UInt16 reservedField;
};

typedef UInt32 FSCatalogInfoBitmap;
enum : FSCatalogInfoBitmap {
  kFSCatInfoNone = 0,
  kFSCatInfoTextEncoding = 0x00000001,
  kFSCatInfoNodeFlags = 0x00000002,
  kFSCatInfoCreateDate = 0x00000020,
  kFSCatInfoContentMod = 0x00000040,
  kFSCatInfoFinderInfo = 0x00000800,
};

enum : UInt16 {
  kFSNodeIsDirectoryMask = 0x0010,
};

// The fields are filled (or read by FSSetCatalogInfo) as `whichInfo` asks; the others are left alone.
struct FSCatalogInfo {
  UInt16 nodeFlags;
  UTCDateTime createDate;      // the file's birth time where the file system keeps one, else its status change
  UTCDateTime contentModDate;  // last modification of the contents
  UInt8 finderInfo[16];        // a FileInfo or a FolderInfo; zero when none was set
  TextEncoding textEncodingHint;  // always kTextEncodingMacUnicode: names are stored as Unicode
};

// Answers noErr while `ref` still names its item: fnfErr once the item is gone or replaced,
// errFSBadFSRef for a record that is not a reference, paramErr for a null `ref`. `fsSpec` (may be
// null) receives the item's spec: bdNamErr when its name is longer than a spec holds.
// `outName` receives the item's name, `parentRef` its folder (zeroed for the root).
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpecPtr fsSpec, FSRef* parentRef);

// Writes kFSCatInfoFinderInfo and kFSCatInfoContentMod; the other fields cannot be set and are
// ignored. wrPermErr when the file system keeps no extended attributes or refuses the write.
OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo);

// The item's POSIX path (UTF-8), NUL-terminated; pathTooLongErr when `maxPathSize` bytes cannot hold it.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);

// A reference to the existing item at `path` (a final symbolic link is followed): fnfErr when missing,
// dirNFErr when a folder on the way is not one.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);

// The item called `name` inside the folder `parentRef`: fnfErr when there is none, errFSNotAFolder
// when `parentRef` is a file, bdNamErr for a name that is not one item's name. The text-encoding
// hint is not used.
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef);

// A new empty file or folder called `name` inside `parentRef`, with the catalog information that
// FSSetCatalogInfo can set: dupFNErr when the name is taken. `newSpec` (may be null) receives its
// spec; `newDirID` (folders only, may be null) receives the folder's directory id.
OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpecPtr newSpec);
OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                               FSSpecPtr newSpec, UInt32* newDirID);

// Deletes a file, or a folder when it is empty (fBsyErr otherwise).
OSErr FSDeleteObject(const FSRef* ref);

// Gives the item a new name in the same folder: dupFNErr when another item has that name.
// `newRef` (may be null) receives the renamed item; `ref` itself no longer names it.
OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name, TextEncoding textEncodingHint,
                      FSRef* newRef);

// A file URL of the item (a folder's ends in "/"); null when the reference names no item.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* ref);

// The names of a file's two forks: the data fork's is empty, the resource fork's "RESOURCE_FORK".
OSErr FSGetDataForkName(HFSUniStr255* dataForkName);
OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName);

// Volumes.

// A volume's name and root folder. `volume` 0 is the working directory's volume; nsvErr for a
// volume this process does not know. Only whichInfo kFSVolInfoNone with a null `info` is answered.
typedef UInt32 FSVolumeInfoBitmap;
enum : FSVolumeInfoBitmap { kFSVolInfoNone = 0 };
struct FSVolumeInfo;
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName, FSRef* rootDirectory);
// Writes the volume's pending data to its disk. `volName` must be null.
OSErr FlushVol(ConstStr63Param volName, FSVolumeRefNum vRefNum);

// File specs.

// The spec of the item `fileName` (one name, or null or empty for the folder `dirID` itself) in
// the folder `dirID` of the volume `vRefNum`; vRefNum 0 with dirID 0 is the working directory.
// fnfErr (the spec is still made, for creating the item) when no such item exists yet; dirNFErr
// for an unknown folder, bdNamErr for a name that is not one item's name of at most 63 bytes.
OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);

struct FInfo {
  OSType fdType;
  OSType fdCreator;
  UInt16 fdFlags;
  FinderLocation fdLocation;
  SInt16 fdFldr;
};
struct DInfo {
  SInt16 frRect[4];
  UInt16 frFlags;
  FinderLocation frLocation;
  SInt16 frView;
};

enum : SInt8 { kioFlAttribDirMask = 0x10 };

// The catalog parameter block: the file form and the folder form share their first fields, the
// directory id (ioDirID, ioDrDirID), the dates and the parent id.
struct HFileInfo {
  OSErr ioResult;
  StringPtr ioNamePtr;
  FSVolumeRefNum ioVRefNum;
  SInt16 ioFDirIndex;
  SInt8 ioFlAttrib;
  FInfo ioFlFndrInfo;
  SInt32 ioDirID;
  UInt32 ioFlCrDat;
  UInt32 ioFlMdDat;
  SInt32 ioFlParID;
  SInt32 ioFlLgLen;
  SInt32 ioFlRLgLen;
};
struct DirInfo {
  OSErr ioResult;
  StringPtr ioNamePtr;
  FSVolumeRefNum ioVRefNum;
  SInt16 ioFDirIndex;
  SInt8 ioFlAttrib;
  DInfo ioDrUsrWds;
  SInt32 ioDrDirID;
  UInt32 ioDrCrDat;
  UInt32 ioDrMdDat;
  SInt32 ioDrParID;
  UInt16 ioDrNmFls;
};
union CInfoPBRec {
  HFileInfo hFileInfo;
  DirInfo dirInfo;
};
typedef CInfoPBRec* CInfoPBPtr;

// ioFDirIndex 0: the item ioNamePtr names in the folder ioDirID; -1 (or a null or empty name):
// the folder ioDirID itself, whose name is written to ioNamePtr when that is given (a Str63's
// room: bdNamErr for a longer name). A folder answers ioFlAttrib 0x10, its own id in ioDrDirID and
// its parent's in ioDrParID; a file its folder's id in ioFlParID. Dates are seconds since 1904.
// Other indexes: paramErr.
OSErr PBGetCatInfoSync(CInfoPBPtr paramBlock);
// Writes the Finder info and the modification date of the item named as for PBGetCatInfoSync.
OSErr PBSetCatInfoSync(CInfoPBPtr paramBlock);

// A new empty file with its type and creator: dupFNErr when the name is taken.
OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
OSErr FSpDelete(const FSSpec* spec);
// A new name in the same folder, never over another item (dupFNErr).
OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName);
OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo);
OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo);

// Forks. A regular file always has its data fork (maybe empty); its resource fork exists once it
// was created or written. Only these two forks are kept: other names are errFSForkNotFound.

typedef SInt16 FSIORefNum;

enum : SInt8 {
  fsCurPerm = 0,
  fsRdPerm = 1,
  fsWrPerm = 2,
  fsRdWrPerm = 3,
};

enum : UInt16 {
  fsAtMark = 0,
  fsFromStart = 1,
  fsFromLEOF = 2,
  fsFromMark = 3,
};

// Opening the resource fork of a file that has none gives an empty fork; a write creates it.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum);
// Reads from the position asked for: eofErr (with the bytes there were) at the fork's end.
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount);
OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount);
OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position);
OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize);
OSErr FSCloseFork(FSIORefNum forkRefNum);
// The data fork is always there (noErr); the resource fork is made empty, errFSForkExists when it is there.
OSErr FSCreateFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName);
// The data fork is emptied; the resource fork is removed (errFSForkNotFound when there is none).
OSErr FSDeleteFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName);
