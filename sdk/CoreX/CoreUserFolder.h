// A special folder of the system (a Folder Manager folder type in a domain, for example the user's
// QuickTime components folder), optionally a sub-folder of it, created when it is missing and
// handed out as an FSRef, a CFURL or a POSIX path.
#pragma once

#include <CarbonCore/Files.h>
#include <CoreFoundation/CoreFoundation.h>

class CoreUnixPath;

class CoreUserFolder {
public:
  // Both find (and create) the folder at once; a failure is reported and the object stays usable.
  CoreUserFolder(OSType inFindFolderLocation, SInt16 inFindFolderDomain);
  CoreUserFolder(const char* inSubFolderName, OSType inFindFolderLocation, SInt16 inFindFolderDomain);
  CoreUserFolder(const CoreUserFolder& copyOf);
  CoreUserFolder& operator=(const CoreUserFolder& copyOf);
  ~CoreUserFolder();

  // The special folder (created when missing), or its sub-folder of that name (created when missing).
  // The sub-folder name is one name inside the special folder.
  static bool FSRefOfFoundFolder(FSRef& out_foundFolderRef, OSType inFindFolderLocation, SInt16 inFindFolderDomain,
                                 const char* inSubFolderName);

  bool GetFileRef(FSRef& out_file_ref) const;
  // A new URL that the caller releases; null when the folder cannot be had.
  CFURLRef GetURLRef() const;
  bool GetUnixPath(CoreUnixPath& out_unix_path) const;

  char* mSubFolderName;  // owned; null without a sub-folder
  OSType mFindFolderLocation;
  SInt16 mFindFolderDomain;
};
