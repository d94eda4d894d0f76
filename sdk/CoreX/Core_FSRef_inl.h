// Small FSRef helpers shared by the file classes and the logger.
#pragma once

#include "CoreMachDebugLog.h"

#include <CarbonCore/Files.h>

// True while the reference still names an existing item.
inline bool bool_FSRef_IsValid(const FSRef& fileRef) {
  return FSGetCatalogInfo(&fileRef, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr) == noErr;
}

// The item's POSIX path into a buffer of `maxPathSize` bytes; false (with a report) for an invalid reference.
inline bool bool_FSRef_GetUnixPath(const FSRef& fileRef, char* outPath, UInt32 maxPathSize = 1024) {
  bool fOk = VERIFY(bool_FSRef_IsValid(fileRef));
  if (fOk) fOk = FSRefMakePath(&fileRef, reinterpret_cast<UInt8*>(outPath), maxPathSize) == noErr;
  return fOk;
}
