/*
 * Finds a Folder Manager folder, creates what is missing, and converts the result step by step:
 * FSRef first, then a URL made from it, then a path made from the URL. The object stores only the
 * folder type, the domain and an owned sub-folder name, never the folder found. Each request
 * therefore searches again and recreates a folder that was deleted in between.
 */
#include "CoreUserFolder.h"

#include "CoreMachDebugLog.h"
#include "CoreUnixPath.h"
#include "LFSRef.h"

#include <CarbonCore/Folders.h>

#include <cstdlib>
#include <cstring>

CoreUserFolder::CoreUserFolder(OSType inFindFolderLocation, SInt16 inFindFolderDomain)
    : mSubFolderName(nullptr), mFindFolderLocation(inFindFolderLocation), mFindFolderDomain(inFindFolderDomain) {
  // The reference is thrown away; the call is made because the lookup creates the folder.
  FSRef foundFolderRef;
  VERIFY(GetFileRef(foundFolderRef));
}

CoreUserFolder::CoreUserFolder(const char* inSubFolderName, OSType inFindFolderLocation, SInt16 inFindFolderDomain)
    : mSubFolderName(inSubFolderName ? ::strdup(inSubFolderName) : nullptr),
      mFindFolderLocation(inFindFolderLocation),
      mFindFolderDomain(inFindFolderDomain) {
  FSRef foundFolderRef;
  VERIFY(GetFileRef(foundFolderRef));
}

// A copy gets its own duplicate of the name, since both destructors free theirs. It does no
// lookup.
CoreUserFolder::CoreUserFolder(const CoreUserFolder& copyOf)
    : mSubFolderName(copyOf.mSubFolderName ? ::strdup(copyOf.mSubFolderName) : nullptr),
      mFindFolderLocation(copyOf.mFindFolderLocation),
      mFindFolderDomain(copyOf.mFindFolderDomain) {}

CoreUserFolder& CoreUserFolder::operator=(const CoreUserFolder& copyOf) {
  // Without this test, self-assignment would free the name before duplicating it.
  if (this != &copyOf) {
    std::free(mSubFolderName);
    mSubFolderName = copyOf.mSubFolderName ? ::strdup(copyOf.mSubFolderName) : nullptr;
    mFindFolderLocation = copyOf.mFindFolderLocation;
    mFindFolderDomain = copyOf.mFindFolderDomain;
  }
  return *this;
}

CoreUserFolder::~CoreUserFolder() { std::free(mSubFolderName); }

bool CoreUserFolder::FSRefOfFoundFolder(FSRef& out_foundFolderRef, OSType inFindFolderLocation,
                                        SInt16 inFindFolderDomain, const char* inSubFolderName) {
  FSRef foundFolderRef;
  if (VERIFY_OSERR(FSFindFolder(inFindFolderDomain, inFindFolderLocation, kCreateFolder, &foundFolderRef)) != noErr)
    return false;
  if (!inSubFolderName) {
    out_foundFolderRef = foundFolderRef;
    return true;
  }
  LFSRef nestedFolder;
  if (!VERIFY(nestedFolder.Construct(&foundFolderRef, inSubFolderName))) return false;
  bool fOk;
  // Creation is tried only when no folder is there, so a second call finds the folder made by the
  // first.
  if (!nestedFolder.IsFolder() && !VERIFY(nestedFolder.CreateFolder())) return false;
  VERIFY(fOk = nestedFolder.GetNormalizedRef(out_foundFolderRef));
  return fOk;
}

bool CoreUserFolder::GetFileRef(FSRef& out_file_ref) const {
  return VERIFY(FSRefOfFoundFolder(out_file_ref, mFindFolderLocation, mFindFolderDomain, mSubFolderName));
}

CFURLRef CoreUserFolder::GetURLRef() const {
  FSRef foundFolderRef;
  if (!VERIFY(GetFileRef(foundFolderRef))) return nullptr;
  CFURLRef resultURL;
  if (!VERIFY(resultURL = ::CFURLCreateFromFSRef(kCFAllocatorDefault,&foundFolderRef))) return nullptr;
  return resultURL;
}

bool CoreUserFolder::GetUnixPath(CoreUnixPath& out_unix_path) const {
  CFURLRef urlRef = GetURLRef();
  if (!VERIFY(urlRef)) return false;
  // The constructor returns no result, so an empty path is the sign of failure. Assigning a fresh
  // value keeps old text in out_unix_path from passing as success.
  out_unix_path = CoreUnixPath(urlRef);
  CFRelease(urlRef);
  return !out_unix_path.IsEmpty();
}
