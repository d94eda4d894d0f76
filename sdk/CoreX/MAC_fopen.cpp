/*
 * Opens C streams on Mac files and stamps each opened file with a type and creator. The file spec
 * road does the work itself, optionally opening the resource fork first and closing it again if no
 * stream follows. The reference road opens through a copy of the reference, and a file name is
 * first resolved to a reference and then takes that road.
 */
#include "MAC_fopen.h"

#include "CoreMachDebugLog.h"
#include "LFSRef.h"
#include "LFSSpec.h"
#include "XFileName.h"

#include <CarbonCore/Resources.h>

#include <cstring>

namespace {

// "a" and "w" ask for writing, "r" for reading; other letters change nothing.
SInt8 PermissionOfMode(const char* mode) {
  // Starts from "current permission", which is 0, and adds bits: "rb" gives fsRdPerm, "wb" gives
  // fsWrPerm, and a null mode stays at fsCurPerm.
  SInt8 permission = fsCurPerm;
  for (const char* c = mode; c && *c; ++c) {
    if (*c == 'a' || *c == 'w') permission |= fsWrPerm;
    if (*c == 'r') permission |= fsRdPerm;
  }
  return permission;
}

}  // namespace

FILE* MAC_fopen(const FSSpec& spec, const char* mode, OSType creator, OSType fileType, short* outResFile) {
  if (!mode) return nullptr;
  SInt16 resFile = -1;
  if (outResFile) {
    *outResFile = -1;
    const SInt8 permission = PermissionOfMode(mode);
    resFile = FSpOpenResFile(&spec, permission);
    // A mode with "r" expects the file to exist, so nothing is created for it.
    if (resFile == -1 && !(permission & fsRdPerm)) {
      // Only a file made here gets a resource fork; an existing one is left as it is.
      if (FSpCreate(&spec, creator, fileType, -1) == noErr) {
        // Returns no result of its own; ResError tells whether the fork was made.
        FSpCreateResFile(&spec, creator, fileType, -1);
        if (ResError() == noErr) resFile = FSpOpenResFile(&spec, permission);
      }
    }
    if (resFile == -1) return nullptr;
  }
  std::string path;
  FILE* file = nullptr;
  if (LFSSpec(&spec).GetUnixPath(path)) file = std::fopen(path.c_str(), mode);
  if (!file) {
    if (resFile != -1) CloseResFile(resFile);  // no stream: the caller gets nothing to close
    return nullptr;
  }
  // Handed over only now that the stream exists; on each earlier return the caller sees -1.
  if (outResFile) *outResFile = resFile;
  // Read before it is written, so the other Finder fields keep their values. A failure here is
  // ignored and the stream is returned anyway.
  FInfo info;
  if (FSpGetFInfo(&spec, &info) == noErr) {
    info.fdType = fileType;
    info.fdCreator = creator;
    FSpSetFInfo(&spec, &info);
  }
  return file;
}

FILE* fopen(const FSSpec& spec, const char* mode, OSType creator, OSType fileType) {
  return MAC_fopen(spec, mode, creator, fileType, nullptr);
}

// Stamps only after the stream is open, so a failed open leaves type and creator untouched. Mind
// the order: creator comes first here, but SetFileTypeCreator takes the type first.
FILE* fopen(const LFSRef& file_ref, const char* open_mode, OSType creator, OSType file_type) {
  LFSRef ref(file_ref);
  FILE* file = ref.fopen(open_mode);
  if (file) VERIFY(ref.SetFileTypeCreator(file_type,creator));  // the stream stands without them
  return file;
}

FILE* fopen(const XFileName& filename, const char* open_mode, OSType creator, OSType file_type) {
  LFSRef theFileRef;
  if (!VERIFY(filename.GetSystemRepresentation(theFileRef))) return nullptr;
  return fopen(theFileRef, open_mode, creator, file_type);
}

FILE* MAC_fopen(const LFSRef& file_ref, const char* open_mode, OSType creator, OSType file_type, short* outResFile) {
  if (outResFile) *outResFile = -1;
  LFSRef ref(file_ref);
  FILE* file = ref.fopen(open_mode);
  if (file) VERIFY(ref.SetFileTypeCreator(file_type,creator));
  return file;
}

FILE* MAC_fopen(const XFileName& filename, const char* open_mode, OSType creator, OSType file_type, short* outResFile) {
  // Set before the name is resolved, so the early return below leaves a defined value too.
  if (outResFile) *outResFile = -1;
  LFSRef theFileRef;
  if (!VERIFY(filename.GetSystemRepresentation(theFileRef))) return nullptr;
  return MAC_fopen(theFileRef, open_mode, creator, file_type, outResFile);
}
