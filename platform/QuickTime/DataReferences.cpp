/*
 * Makes data references to files and reads the bytes behind them. A reference is a handle holding
 * an FSRef: that of the file itself when it exists, or else that of its folder followed by the
 * file's name in UTF-8. ReadDataReference tells the two forms apart by the handle's size and
 * builds the path when it reads, so a file created after its reference was made is still found.
 */
#include "DataReferences.h"

#include <CoreFoundation/RegularFile.h>

#include <cstring>
#include <string>

OSErr QTNewDataReferenceFromFSRef(const FSRef* fileRef, UInt32 flags, Handle* outDataRef, OSType* outDataRefType) {
  if (outDataRef) *outDataRef = nullptr;
  if (!fileRef || flags != 0 || !outDataRef || !outDataRefType) return paramErr;
  // No information is requested; the call only checks that the FSRef leads to an item.
  const OSErr err = FSGetCatalogInfo(fileRef, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr);
  if (err != noErr) return err;
  Handle dataRef = nullptr;
  // The handle holds its own copy of the FSRef and belongs to the caller on success.
  if (PtrToHand(fileRef, &dataRef, sizeof(FSRef)) != noErr) return memFullErr;
  *outDataRef = dataRef;
  *outDataRefType = AliasDataHandlerSubType;
  return noErr;
}

namespace {

// A name that is one item of a folder.
bool IsItemName(const std::string& name) {
  // The name is later joined to the folder's path with a slash. A slash or a dot name could lead
  // to another item than one in that folder, and a zero byte would end the path early.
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
  // The maximum size does not count the terminator, hence the extra byte.
  std::vector<char> text(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(fileName), kCFStringEncodingUTF8)) + 1);
  if (!CFStringGetCString(fileName, text.data(), CFIndex(text.size()), kCFStringEncodingUTF8)) return paramErr;
  const std::string name(text.data());
  if (!IsItemName(name)) return bdNamErr;
  if (!IsFolder(directoryRef)) return dirNFErr;

  // The lookup takes UTF-16 units, while the reference stores the UTF-8 form made above.
  std::vector<UniChar> units(size_t(CFStringGetLength(fileName)));
  CFStringGetCharacters(fileName, CFRangeMake(0, CFIndex(units.size())), units.data());
  FSRef fileRef;
  // A file that already exists gets the plain form, without a name behind the FSRef.
  if (FSMakeFSRefUnicode(directoryRef, units.size(), units.data(), kTextEncodingMacUnicode, &fileRef) == noErr)
    return QTNewDataReferenceFromFSRef(&fileRef, 0, outDataRef, outDataRefType);

  Handle dataRef = nullptr;
  if (PtrToHand(directoryRef, &dataRef, sizeof(FSRef)) != noErr) return memFullErr;
  // Appends the name without a terminator, since its length follows from the handle's size:
  // "a.mov" makes it sizeof(FSRef) + 5 bytes.
  if (PtrAndHand(name.data(), dataRef, long(name.size())) != noErr) {
    // The outputs are not set yet, so the handle is still owned here and would leak.
    DisposeHandle(dataRef);
    return memFullErr;
  }
  *outDataRef = dataRef;
  *outDataRefType = AliasDataHandlerSubType;
  return noErr;
}

namespace QuickTimeEngine {

namespace {

// Translates the file reader's problems into Mac error codes; those without a case of their own
// become ioErr.
OSErr ReadFile(const char* path, size_t maxBytes, bool prefix, std::vector<UInt8>& outBytes) {
  switch (CF::ReadRegularFile(path, maxBytes, outBytes, prefix)) {
    case CF::FileProblem::None: return noErr;
    case CF::FileProblem::Missing: return fnfErr;
    case CF::FileProblem::NotPermitted: return permErr;
    case CF::FileProblem::TooLarge: return codecSizeErr;
    default: return ioErr;
  }
}

}  // namespace

OSErr ReadDataReference(Handle dataRef, OSType dataRefType, size_t maxBytes, std::vector<UInt8>& outBytes,
                        bool prefix) {
  // Cleared first, so that a refused reference does not leave the bytes of an earlier read.
  outBytes.clear();
  if (!dataRef || !*dataRef) return paramErr;
  const long size = GetHandleSize(dataRef);
  if (dataRefType != AliasDataHandlerSubType || size < long(sizeof(FSRef))) return paramErr;
  FSRef ref;
  std::memcpy(&ref, *dataRef, sizeof ref);
  // A file named in its folder when the reference was made may have been made since.
  const std::string name(*dataRef + sizeof ref, size_t(size) - sizeof ref);
  // The name is checked again because a caller can build such a handle itself. The size test lets
  // the plain form through, whose empty name would fail the check.
  if (size > long(sizeof ref) && !IsItemName(name)) return paramErr;
  UInt8 path[4096];
  OSStatus err = FSRefMakePath(&ref, path, sizeof path);
  if (err != noErr) return OSErr(err);
  std::string file(reinterpret_cast<const char*>(path));
  if (!name.empty()) file += "/" + name;
  return ReadFile(file.c_str(), maxBytes, prefix, outBytes);
}

}  // namespace QuickTimeEngine
