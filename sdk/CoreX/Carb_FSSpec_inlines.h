// File Manager steps on file specs shared by the file classes.
#pragma once

#include "CoreMachDebugLog.h"

#include <CarbonCore/Files.h>

#include <algorithm>
#include <cstring>

// The catalog entry of the item `name` in the folder `parID`, or of the folder `parID` itself
// for a null or empty name (its name then goes to `outFolderName` when that is given).
inline OSErr FSSpec_GetCatInfoNoName(FSVolumeRefNum vRefNum, SInt32 parID, ConstStr255Param name, CInfoPBRec* pb,
                                     StringPtr outFolderName = nullptr) {
  std::memset(pb, 0, sizeof *pb);
  Str255 nameBuffer = {0};
  pb->hFileInfo.ioVRefNum = vRefNum;
  pb->hFileInfo.ioDirID = parID;
  if (name && name[0] > 0) {
    std::memcpy(nameBuffer, name, size_t(name[0]) + 1);
    pb->hFileInfo.ioFDirIndex = 0;
  } else {
    pb->hFileInfo.ioFDirIndex = -1;
  }
  pb->hFileInfo.ioNamePtr = nameBuffer;
  const OSErr err = PBGetCatInfoSync(pb);
  if (err == noErr && outFolderName && pb->hFileInfo.ioFDirIndex == -1)
    std::memcpy(outFolderName, nameBuffer, size_t(nameBuffer[0]) + 1);
  pb->hFileInfo.ioNamePtr = nullptr;
  return err;
}

inline bool bool_FSRef_GetFileSpec(const FSRef& fileRef, FSSpec& out_file_spec) {
  return FSGetCatalogInfo(&fileRef, kFSCatInfoNone, nullptr, nullptr, &out_file_spec, nullptr) == noErr;
}

inline bool bool_FSRef_GetFileSpec(const FSRef& fileRef, FSSpec& out_file_spec, TextEncoding& out_textEncodingHint) {
  FSCatalogInfo info;
  if (FSGetCatalogInfo(&fileRef, kFSCatInfoTextEncoding, &info, nullptr, &out_file_spec, nullptr) != noErr) return false;
  out_textEncodingHint = info.textEncodingHint;
  return true;
}

inline bool bool_FSSpec_MakeFSRef(const FSSpec& This, FSRef& out_file_ref) {
  OSErr err;
  return VERIFY(noErr==(err=::FSpMakeFSRef(&This,&out_file_ref)));
}

inline bool FSRef_GetJustName(const FSRef& fileRef, HFSUniStr255& out_just_name) {
  return FSGetCatalogInfo(&fileRef, kFSCatInfoNone, nullptr, &out_just_name, nullptr, nullptr) == noErr;
}

// The volume and the folder a spec lies in (the item itself when it is a folder).
inline bool bool_FSSpec_GetVolumeFolderID(const FSSpec& This, FSVolumeRefNum& out_volume, SInt32& out_folder,
                                          bool* out_is_folder = nullptr) {
  CInfoPBRec pb;
  if (!VERIFY((noErr==FSSpec_GetCatInfoNoName(This.vRefNum, This.parID, This.name , &pb)) || (noErr==FSSpec_GetCatInfoNoName(This.vRefNum, This.parID, __null , &pb))))
    return false;
  const bool isFolder = (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0;
  out_volume = pb.hFileInfo.ioVRefNum;
  out_folder = isFolder ? pb.dirInfo.ioDrDirID : pb.hFileInfo.ioFlParID;
  if (out_is_folder) *out_is_folder = isFolder;
  return true;
}
