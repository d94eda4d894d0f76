/*
 * Turns a domain and a folder type into a path through the two tables in Folders.h, and that path
 * into an FSRef. FSFindFolder takes the path from FolderManagerPath, creates the folders if asked,
 * and only then makes the reference, because a reference needs an item that exists. The
 * environment is read again on each call, so nothing is remembered between calls.
 */
#include "Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Unset, empty and relative values all come back as "", so one empty() test decides on the
// fallback.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : "";
}

std::string HomeFolder() {
  std::string home = AbsoluteVariable("HOME");
  if (home.empty())
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) home = entry->pw_dir;
  return home;
}

std::string DomainRoot(const FolderDomainRoot& row) {
  std::string root = AbsoluteVariable(row.environmentVariable);
  if (!root.empty()) return root;
  // A row's fixed root ends the search here; only a row with a null default goes on to the data
  // home.
  if (row.defaultRoot) return row.defaultRoot;
  std::string dataHome = AbsoluteVariable("XDG_DATA_HOME");
  if (dataHome.empty()) {
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    dataHome = home + "/.local/share";
  }
  return dataHome + "/Lumivex/Library";
}

}  // namespace

std::string FolderManagerPath(FSVolumeRefNum vRefNum, OSType folderType) {
  const FolderDomainRoot* root = nullptr;
  for (const auto& row : kFolderDomainRoots)
    if (row.domain == vRefNum) root = &row;
  const FolderLocation* location = nullptr;
  for (const auto& row : kFolderLocations)
    if (row.domain == vRefNum && row.folderType == folderType) location = &row;
  if (!root || !location) return "";
  std::string path = DomainRoot(*root);
  if (path.empty()) return "";
  // The root's own row has an empty relativePath and gets no trailing slash.
  if (location->relativePath[0]) path += std::string("/") + location->relativePath;
  return path;
}

OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef) {
  if (!foundRef) return paramErr;
  const std::string path = FolderManagerPath(vRefNum, folderType);
  if (path.empty()) return fnfErr;

  std::error_code error;
  if (createFolder) {
    std::filesystem::create_directories(path, error);
    if (error) {
      switch (error.value()) {
        case ENOTDIR: case EEXIST: return dirNFErr;
        case EACCES: case EPERM: return permErr;
        case EROFS: return wPrErr;
        case ENOSPC: return dskFulErr;
        default: return ioErr;
      }
    }
  }
  Boolean isDirectory = false;
  // Filled locally so that `foundRef` stays untouched on failure, also when the path turns out to
  // be a file.
  FSRef ref;
  const OSStatus err = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, &isDirectory);
  if (err != noErr) return OSErr(err);
  if (!isDirectory) return dirNFErr;
  *foundRef = ref;
  return noErr;
}
