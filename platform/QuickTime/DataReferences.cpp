#include "DataReferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

OSErr QTNewDataReferenceFromFSRef(const FSRef* fileRef, UInt32 flags, Handle* outDataRef, OSType* outDataRefType) {
  if (outDataRef) *outDataRef = nullptr;
  if (!fileRef || flags != 0 || !outDataRef || !outDataRefType) return paramErr;
  const OSErr err = FSGetCatalogInfo(fileRef, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr);
  if (err != noErr) return err;
  Handle dataRef = nullptr;
  if (PtrToHand(fileRef, &dataRef, sizeof(FSRef)) != noErr) return memFullErr;
  *outDataRef = dataRef;
  *outDataRefType = AliasDataHandlerSubType;
  return noErr;
}

namespace {

// A name that is one item of a folder.
bool IsItemName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool IsFolder(const FSRef* ref) {
  FSCatalogInfo info{};
  return FSGetCatalogInfo(ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) == noErr &&
         (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

}  // namespace

OSErr QTNewDataReferenceFromFSRefCFString(const FSRef* directoryRef, CFStringRef fileName, UInt32 flags,
                                          Handle* outDataRef, OSType* outDataRefType) {
  if (outDataRef) *outDataRef = nullptr;
  if (!directoryRef || !fileName || flags != 0 || !outDataRef || !outDataRefType) return paramErr;
  std::vector<char> text(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(fileName), kCFStringEncodingUTF8)) + 1);
  if (!CFStringGetCString(fileName, text.data(), CFIndex(text.size()), kCFStringEncodingUTF8)) return paramErr;
  const std::string name(text.data());
  if (!IsItemName(name)) return bdNamErr;
  if (!IsFolder(directoryRef)) return dirNFErr;

  std::vector<UniChar> units(size_t(CFStringGetLength(fileName)));
  CFStringGetCharacters(fileName, CFRangeMake(0, CFIndex(units.size())), units.data());
  FSRef fileRef;
  if (FSMakeFSRefUnicode(directoryRef, units.size(), units.data(), kTextEncodingMacUnicode, &fileRef) == noErr)
    return QTNewDataReferenceFromFSRef(&fileRef, 0, outDataRef, outDataRefType);

  Handle dataRef = nullptr;
  if (PtrToHand(directoryRef, &dataRef, sizeof(FSRef)) != noErr) return memFullErr;
  if (PtrAndHand(name.data(), dataRef, long(name.size())) != noErr) {
    DisposeHandle(dataRef);
    return memFullErr;
  }
  *outDataRef = dataRef;
  *outDataRefType = AliasDataHandlerSubType;
  return noErr;
}

namespace QuickTimeEngine {

namespace {

OSErr ReadFile(const char* path, size_t maxBytes, bool prefix, std::vector<UInt8>& outBytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? fnfErr : errno == EACCES ? permErr : ioErr;
  OSErr err = noErr;
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) err = ioErr;
  else if (size_t(info.st_size) > maxBytes && !prefix) err = codecSizeErr;
  if (err == noErr) {
    outBytes.resize(std::min(size_t(info.st_size), maxBytes));
    size_t done = 0;
    while (done < outBytes.size()) {
      const ssize_t n = ::read(fd, outBytes.data() + done, outBytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    if (done != outBytes.size()) err = ioErr;  // an error, or a file that shrank while read
  }
  ::close(fd);
  if (err != noErr) outBytes.clear();
  return err;
}

}  // namespace

OSErr ReadDataReference(Handle dataRef, OSType dataRefType, size_t maxBytes, std::vector<UInt8>& outBytes,
                        bool prefix) {
  outBytes.clear();
  if (!dataRef || !*dataRef) return paramErr;
  const long size = GetHandleSize(dataRef);
  if (dataRefType != AliasDataHandlerSubType || size < long(sizeof(FSRef))) return paramErr;
  FSRef ref;
  std::memcpy(&ref, *dataRef, sizeof ref);
  // A file named in its folder when the reference was made may have been made since.
  const std::string name(*dataRef + sizeof ref, size_t(size) - sizeof ref);
  if (size > long(sizeof ref) && !IsItemName(name)) return paramErr;
  UInt8 path[4096];
  OSStatus err = FSRefMakePath(&ref, path, sizeof path);
  if (err != noErr) return OSErr(err);
  std::string file(reinterpret_cast<const char*>(path));
  if (!name.empty()) file += "/" + name;
  return ReadFile(file.c_str(), maxBytes, prefix, outBytes);
}

}  // namespace QuickTimeEngine
