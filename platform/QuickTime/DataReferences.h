// Data references: a handle that names where data lies, with a type that says how to read it.
// A file's reference ('alis') holds its FSRef.
#pragma once

#include "MacMemory.h"

#include <CarbonCore/Files.h>
#include <CoreFoundation/CoreFoundation.h>

#include <vector>

enum : OSType {
  AliasDataHandlerSubType = 'alis',
};

// A new reference to the file (the caller disposes it); the flags must be 0.
OSErr QTNewDataReferenceFromFSRef(const FSRef* fileRef, UInt32 flags, Handle* outDataRef, OSType* outDataRefType);
// A new reference to the file of that name in the folder, which need not exist yet: an existing file
// gives the reference QTNewDataReferenceFromFSRef gives, a missing one the folder's FSRef followed by
// the name in UTF-8. The name is one item of the folder; the flags must be 0.
OSErr QTNewDataReferenceFromFSRefCFString(const FSRef* directoryRef, CFStringRef fileName, UInt32 flags,
                                          Handle* outDataRef, OSType* outDataRefType);

namespace QuickTimeEngine {

// The whole data a reference names, read at once; files of more than maxBytes are refused
// (codecSizeErr), or with `prefix` cut to their first maxBytes. fnfErr for a file that no longer
// exists, paramErr for a malformed reference, ioErr for anything but a regular file (a FIFO or a device
// is refused without waiting for it).
OSErr ReadDataReference(Handle dataRef, OSType dataRefType, size_t maxBytes, std::vector<UInt8>& outBytes,
                        bool prefix = false);

}  // namespace QuickTimeEngine
