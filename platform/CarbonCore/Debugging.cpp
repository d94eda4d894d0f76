/*
 * Maps result codes to two fixed texts through one constant table. Both public functions go
 * through Find and differ only in the column they return, so a new row serves both at once. The
 * table is built at compile time and never changes, so lookups need no setup and no lock, and may
 * run on several threads together.
 */
#include "Debugging.h"

#include "MacErrors.h"

namespace {

// The member order matters, because STATUS_TEXT fills a row by position: code, name, comment. Both
// pointers refer to string literals, which live as long as the program.
struct StatusText {
  OSStatus status;
  const char* name;
  const char* comment;
};

// The # operator takes the argument as it is spelled, before macro expansion, so the name always
// matches the identifier in the row even where that is itself a macro. STATUS_TEXT(fnfErr, "File
// not found") becomes {fnfErr, "fnfErr", "File not found"}.
#define STATUS_TEXT(code, comment) {code, #code, comment}

// One row per code the system produces; add rows as the code grows.
constexpr StatusText kStatusTexts[] = {
    STATUS_TEXT(noErr, "No error"),
    STATUS_TEXT(dirFulErr, "Directory full"),
    STATUS_TEXT(dskFulErr, "Disk full"),
    STATUS_TEXT(nsvErr, "No such volume"),
    STATUS_TEXT(ioErr, "I/O error"),
    STATUS_TEXT(bdNamErr, "Bad file name"),
    STATUS_TEXT(fnOpnErr, "File not open"),
    STATUS_TEXT(eofErr, "End of file"),
    STATUS_TEXT(posErr, "Position before the start of the file"),
    STATUS_TEXT(tmfoErr, "Too many files open"),
    STATUS_TEXT(fnfErr, "File not found"),
    STATUS_TEXT(wPrErr, "Disk is write-protected"),
    STATUS_TEXT(fLckdErr, "File is locked"),
    STATUS_TEXT(fBsyErr, "File is busy"),
    STATUS_TEXT(dupFNErr, "File already exists"),
    STATUS_TEXT(opWrErr, "File already open for writing"),
    STATUS_TEXT(paramErr, "Error in parameter list"),
    STATUS_TEXT(permErr, "Permission denied"),
    STATUS_TEXT(wrPermErr, "Write permission denied"),
    STATUS_TEXT(memFullErr, "Not enough memory"),
    STATUS_TEXT(nilHandleErr, "Handle is nil"),
    STATUS_TEXT(memWZErr, "Block is free"),
    STATUS_TEXT(dirNFErr, "Directory not found"),
    STATUS_TEXT(userCanceledErr, "User cancelled"),
    STATUS_TEXT(errFSBadFSRef, "File reference is not valid"),
    STATUS_TEXT(errFSNotAFolder, "Expected a folder, got a file"),
    STATUS_TEXT(pathTooLongErr, "Path is too long"),
    STATUS_TEXT(couldNotResolveDataRef, "Cannot use the data reference"),
    STATUS_TEXT(invalidMedia, "Invalid media"),
    STATUS_TEXT(invalidTrack, "Invalid track"),
    STATUS_TEXT(invalidMovie, "Invalid movie"),
    STATUS_TEXT(noMovieFound, "No movie in the data"),
    STATUS_TEXT(kQTPropertyNotSupportedErr, "Property not supported"),
    STATUS_TEXT(kQTPropertyBadValueSizeErr, "Property value has the wrong size"),
    STATUS_TEXT(eventLoopTimedOutErr, "Event loop timed out"),
    STATUS_TEXT(eventLoopQuitErr, "Event loop quit"),
    STATUS_TEXT(gestaltUndefSelectorErr, "Undefined selector was passed to Gestalt"),
    STATUS_TEXT(kTextUnsupportedEncodingErr, "Text encoding is not supported"),
    STATUS_TEXT(kTextMalformedInputErr, "Input text is malformed"),
    STATUS_TEXT(kTextUndefinedElementErr, "Input text has an undefined element"),
    STATUS_TEXT(kTECUnmappableElementErr, "A character has no form in the output encoding"),
    STATUS_TEXT(kTECOutputBufferFullStatus, "Output buffer full"),
    STATUS_TEXT(codecExtensionNotFoundErr, "Image description extension not found"),
    STATUS_TEXT(badImageDescription, "Image description is not valid"),
    STATUS_TEXT(cantFindHandler, "No component reads this data"),
    STATUS_TEXT(invalidComponentID, "Component is not registered"),
    STATUS_TEXT(validInstancesExist, "Component still has open instances"),
    STATUS_TEXT(noDeviceForChannel, "No device for the channel"),
    STATUS_TEXT(cantDoThatInCurrentMode, "Not possible while grabbing"),
    STATUS_TEXT(notEnoughMemoryToGrab, "Not enough memory to grab"),
    STATUS_TEXT(couldntGetRequiredComponent, "A required component is missing"),
    STATUS_TEXT(badSGChannel, "Sequence grabber channel is not valid"),
    STATUS_TEXT(seqGrabInfoNotAvailable, "Information not available yet"),
    STATUS_TEXT(deviceCantMeetRequest, "Device cannot do what was asked"),
    STATUS_TEXT(codecErr, "Codec failed"),
    STATUS_TEXT(noCodecErr, "No codec for this image"),
    STATUS_TEXT(codecUnimpErr, "Codec cannot do this"),
    STATUS_TEXT(codecSizeErr, "Image size not supported"),
    STATUS_TEXT(codecBadDataErr, "Image data is damaged"),
    STATUS_TEXT(badComponentInstance, "Component instance is not valid"),
    STATUS_TEXT(badComponentSelector, "Component does not implement the call"),
};

#undef STATUS_TEXT

// Scans from the top and stops at the first match, so if two names share one number, the upper row
// supplies both texts. The cost grows with the table, which suits error reporting better than a
// hot path.
const StatusText* Find(OSStatus status) {
  for (const auto& row : kStatusTexts)
    if (row.status == status) return &row;
  // Null stays inside this file; the callers below turn it into an empty string.
  return nullptr;
}

}  // namespace

// The result points to static storage: the caller must not free it, and it stays valid after later
// calls.
const char* GetMacOSStatusErrorString(OSStatus err) {
  const StatusText* row = Find(err);
  return row ? row->name : "";
}

// Follows the same lookup and lifetime rules as the name, so a code has either both texts or
// neither.
const char* GetMacOSStatusCommentString(OSStatus err) {
  const StatusText* row = Find(err);
  return row ? row->comment : "";
}
