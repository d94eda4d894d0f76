// The file manager's directory locations: a standard folder of a domain, created when missing, and
// the application's own Application Support folder, named after its bundle identifier.
//
// Objects are CoreFoundation objects (a path is a CFString, a URL a CFURL, an error a CFError);
// every one returned is new and released by the caller. Nothing here writes a log line.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

namespace NSFileManager_DirectoryLocations {

typedef CFIndex NSSearchPathDirectory;
enum : NSSearchPathDirectory {
  NSLibraryDirectory = 5,
  NSApplicationSupportDirectory = 14,
};

typedef CFIndex NSSearchPathDomainMask;
enum : NSSearchPathDomainMask {
  NSUserDomainMask = 1,
  NSLocalDomainMask = 2,
  NSNetworkDomainMask = 4,
  NSSystemDomainMask = 8,
};

// Error of a directory that has no path in the domain.
extern const CFStringRef kDirectoryLocationDomain;  // "DirectoryLocationDomain"

// The folder of `directory` in the first domain of `domainMask` that has one, with `pathComponent`
// (one name, may be null) below it, created with the folders above it; an existing folder is fine.
// Null on failure, with `*error` (when given) set: DirectoryLocationDomain code 0 when the directory
// has no path in the domain, the file system's error otherwise. On success `*error` is set to null.
CFStringRef findOrCreateDirectory_inDomain_appendPathComponent_error(NSSearchPathDirectory directory,
                                                                     NSSearchPathDomainMask domainMask,
                                                                     CFStringRef pathComponent, CFErrorRef* error);

// The file URL of `fileName` (null: of the folder itself) in the user's Application Support folder of
// the main bundle's identifier, whose folders are created (the file is not). Null when the folder
// cannot be found or made, and when the main bundle has no identifier: without one the name would
// land in the Application Support folder that all programs share.
CFURLRef applicationSupportDirectoryFileName(CFStringRef fileName);
CFURLRef applicationSupportDirectory();

// Link anchor of this module.
int import_NSFileManager_DirectoryLocations();

}  // namespace NSFileManager_DirectoryLocations
