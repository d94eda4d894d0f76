// Small FSRef helpers shared by the file classes and the logger.
#pragma once

#include "CoreMachDebugLog.h"

#include <CarbonCore/Files.h>

// True while the reference still names an existing item.
inline bool bool_FSRef_IsValid(const FSRef& fileRef) {
  return FSGetCatalogInfo(&fileRef, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr) == noErr;
}

// The item's POSIX path into a buffer of `maxPathSize` bytes; false (with a report) for an invalid reference.
inline bool bool_FSRef_GetUnixPath(const FSRef& fileRef, char* outPath, UInt32 maxPathSize) {
  bool fOk = VERIFY(bool_FSRef_IsValid(fileRef));
  if (fOk) fOk = FSRefMakePath(&fileRef, reinterpret_cast<UInt8*>(outPath), maxPathSize) == noErr;
  return fOk;
}

// The same into a whole array (the logger's 1,024 bytes, the file references' 4,096).
template <size_t N>
inline bool bool_FSRef_GetUnixPath(const FSRef& fileRef, char (&outPath)[N]) {
  return bool_FSRef_GetUnixPath(fileRef, outPath, UInt32(N));
}
