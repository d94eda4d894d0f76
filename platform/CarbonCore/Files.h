// The File Manager: references to existing items (FSRef), their catalog information and paths.
#pragma once

#include "MacErrors.h"

#include <CoreFoundation/MacTypes.h>

typedef SInt16 FSVolumeRefNum;

// Opaque: names an item that existed when the reference was made. Inside, the item's identity
// (device and inode) and its path; it stays valid while that path still leads to that item.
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

typedef UInt32 FSCatalogInfoBitmap;
enum : FSCatalogInfoBitmap {
  kFSCatInfoNone = 0,
  kFSCatInfoNodeFlags = 0x00000002,
};

enum : UInt16 {
  kFSNodeIsDirectoryMask = 0x0010,
};

// The fields are filled as `whichInfo` asks; the others are left alone.
struct FSCatalogInfo {
  UInt16 nodeFlags;
};

// Answers noErr while `ref` still names its item: fnfErr once the item is gone or replaced,
// errFSBadFSRef for a record that is not a reference, paramErr for a null `ref` or a non-null `fsSpec`.
// `outName` receives the item's name, `parentRef` its folder (zeroed for the root).
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpecPtr fsSpec, FSRef* parentRef);

// The item's POSIX path (UTF-8, symbolic links resolved), NUL-terminated; pathTooLongErr when
// `maxPathSize` bytes cannot hold it.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);

// A reference to the existing item at `path` (a final symbolic link is followed): fnfErr when missing,
// dirNFErr when a folder on the way is not one.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
