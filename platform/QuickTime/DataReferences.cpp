#include "DataReferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
  if (dataRefType != AliasDataHandlerSubType || GetHandleSize(dataRef) != long(sizeof(FSRef))) return paramErr;
  FSRef ref;
  std::memcpy(&ref, *dataRef, sizeof ref);
  UInt8 path[4096];
  OSStatus err = FSRefMakePath(&ref, path, sizeof path);
  if (err != noErr) return OSErr(err);
  return ReadFile(reinterpret_cast<const char*>(path), maxBytes, prefix, outBytes);
}

}  // namespace QuickTimeEngine
