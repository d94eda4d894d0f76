/*
 * Finds a standard folder for a set of domains, creates a named folder in it and returns the path;
 * on top of that it builds file URLs in the application's own support folder. The search asks the
 * Folder Manager domain by domain, the optional component is checked and appended, and the
 * directories are then made. Each failure becomes one CFError, which goes to the caller or is
 * released on the spot.
 */
#include "NSFileManager_DirectoryLocations.h"

#include "T_CFString.h"

#include <CarbonCore/Folders.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace NSFileManager_DirectoryLocations {

const CFStringRef kDirectoryLocationDomain = CFSTR("DirectoryLocationDomain");

namespace {

// Only these two directories are known. The 0 for others makes the search report "not found",
// which ends as the no-path error.
OSType FolderTypeOf(NSSearchPathDirectory directory) {
  switch (directory) {
    case NSLibraryDirectory: return kDomainLibraryFolderType;
    case NSApplicationSupportDirectory: return kApplicationSupportFolderType;
    default: return 0;
  }
}

// Takes ownership of `value`: it passes to the caller when there is a place for it and is released
// otherwise, so callers can create an error without checking for one. A null value clears the
// caller's error.
void SetError(CFErrorRef* error, CFErrorRef value) {
  if (error)
    *error = value;
  else if (value)
    CFRelease(value);
}

CFNumberRef NewNumber(CFIndex value) { return CFNumberCreate(nullptr, kCFNumberCFIndexType, &value); }

CFErrorRef NoPathError(NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask) {
  CFNumberRef directoryNumber = NewNumber(directory), domainNumber = NewNumber(domainMask);
  // The main bundle keeps no "Errors" table: the key is its own text.
  const void* keys[] = {kCFErrorLocalizedDescriptionKey, CFSTR("NSSearchPathDirectory"), CFSTR("NSSearchPathDomainMask")};
  const void* values[] = {CFSTR("No path found for directory in domain."), directoryNumber, domainNumber};
  CFDictionaryRef userInfo = CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                                                &kCFTypeDictionaryValueCallBacks);
  CFErrorRef error = CFErrorCreate(nullptr, kDirectoryLocationDomain, 0, userInfo);
  // The dictionary retains its values and the error keeps its own hold on the user info, so the
  // local references can go.
  CFRelease(userInfo);
  CFRelease(directoryNumber);
  CFRelease(domainNumber);
  return error;
}

// The folder of the first domain in the mask that has one (created, as the caller creates below it).
OSErr FindFolder(NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask, std::string& path) {
  // The order of rows is the order of search, whatever the mask looks like: a mask of 9 (user and
  // system) tries the user domain first, then the system one.
  static constexpr struct {
    NSSearchPathDomainMask mask;
    FSVolumeRefNum domain;
  } kDomains[] = {{NSUserDomainMask, kUserDomain},
                  {NSLocalDomainMask, kLocalDomain},
                  {NSNetworkDomainMask, kNetworkDomain},
                  {NSSystemDomainMask, kSystemDomain}};
  const OSType folderType = FolderTypeOf(directory);
  if (!folderType) return fnfErr;
  for (const auto& row : kDomains) {
    if (!(domainMask & row.mask)) continue;
    FSRef folder;
    const OSErr err = FSFindFolder(row.domain, folderType, kCreateFolder, &folder);
    if (err == fnfErr) continue;  // no such folder in this domain
    // Any other error ends the search at once; later domains are not tried.
    if (err != noErr) return err;
    char buffer[4096];
    // A path that cannot be had, or does not fit the buffer, counts as "not found" and also ends
    // the search.
    if (FSRefMakePath(&folder, reinterpret_cast<UInt8*>(buffer), sizeof buffer) != noErr) return fnfErr;
    path = buffer;
    return noErr;
  }
  return fnfErr;
}

// Keeps the new folder directly below the one found: "com.example.app" passes, while "", "..", and
// "a/b" do not.
bool IsOneName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

CFStringRef findOrCreateDirectory_inDomain_appendPathComponent_error(NSSearchPathDirectory directory,
                                                                     NSSearchPathDomainMask domainMask,
                                                                     CFStringRef pathComponent, CFErrorRef* error) {
  std::string path;
  // "Not found" turns into this module's own error with code 0; other codes keep their number in
  // the OSStatus domain.
  if (const OSErr err = FindFolder(directory, domainMask, path); err != noErr) {
    SetError(error, err == fnfErr ? NoPathError(directory, domainMask)
                                  : CFErrorCreate(nullptr, kCFErrorDomainOSStatus, err, nullptr));
    return nullptr;
  }
  if (pathComponent) {
    std::string component;
    if (!TCFString(pathComponent, kCFTypeRefBorrowed).GetValue(component) || !IsOneName(component)) {
      SetError(error, CFErrorCreate(nullptr, kCFErrorDomainPOSIX, EINVAL, nullptr));
      return nullptr;
    }
    path += "/" + component;
  }
  std::error_code failure;
  // With an error code argument this does not throw. A folder that already exists is no failure,
  // so the result is not looked at.
  std::filesystem::create_directories(path, failure);
  // Catches a path taken by something other than a folder; when no system error came with it,
  // ENOTDIR is given.
  if (failure || !std::filesystem::is_directory(path)) {
    SetError(error, CFErrorCreate(nullptr, kCFErrorDomainPOSIX, failure ? failure.value() : ENOTDIR, nullptr));
    return nullptr;
  }
  SetError(error, nullptr);
  return CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
}

CFURLRef applicationSupportDirectoryFileName(CFStringRef fileName) {
  CFBundleRef mainBundle = CFBundleGetMainBundle();
  // Follows the CoreFoundation "Get" rule: the identifier belongs to the bundle and is not
  // released here.
  CFStringRef identifier = mainBundle ? CFBundleGetIdentifier(mainBundle) : nullptr;
  if (!identifier || CFStringGetLength(identifier) == 0) return nullptr;
  // No error is asked for, so SetError releases the one a failure creates.
  CFStringRef folder = findOrCreateDirectory_inDomain_appendPathComponent_error(
      NSApplicationSupportDirectory, NSUserDomainMask, identifier, nullptr);
  if (!folder) return nullptr;
  // Both branches give a new string, so `path` is released once below and `folder` on its own.
  CFStringRef path = fileName ? CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@/%@"), folder, fileName)
                              : CFStringCreateCopy(nullptr, folder);
  CFRelease(folder);
  // The last argument says whether the path is a directory: true only when no file name was given.
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, fileName == nullptr);
  CFRelease(path);
  return url;
}

CFURLRef applicationSupportDirectory() { return applicationSupportDirectoryFileName(nullptr); }

int import_NSFileManager_DirectoryLocations() { return 1; }

}  // namespace NSFileManager_DirectoryLocations
