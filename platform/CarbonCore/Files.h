// The File Manager: references to existing items (FSRef), their catalog information, and the
// creation, renaming and deletion of items by Unicode name.
//
// A name is always one item inside its folder: an empty name, "." and "..", and names holding "/"
// or a NUL are refused with bdNamErr, so a call never reaches outside the folder it is given.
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

// File specifications exist only in 32-bit builds; 64-bit callers pass null where one is asked for.
struct FSSpec;
typedef FSSpec* FSSpecPtr;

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
// errFSBadFSRef for a record that is not a reference, paramErr for a null `ref` or a non-null `fsSpec`.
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
// FSSetCatalogInfo can set: dupFNErr when the name is taken. `newSpec` must be null; `newDirID`
// (folders only, may be null) receives the low 32 bits of the folder's inode.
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
