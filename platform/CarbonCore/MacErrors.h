// Result codes of the Carbon interfaces that this system produces or tests for.
// noErr, paramErr and the Memory Manager codes are in MacTypes.h.
#pragma once

#include <CoreFoundation/MacTypes.h>

enum : OSErr {
  dirFulErr = -33,
  dskFulErr = -34,
  nsvErr = -35,
  ioErr = -36,
  bdNamErr = -37,
  fnOpnErr = -38,
  eofErr = -39,
  posErr = -40,
  tmfoErr = -42,
  fnfErr = -43,
  wPrErr = -44,
  fLckdErr = -45,
  fBsyErr = -47,
  dupFNErr = -48,
  opWrErr = -49,
  permErr = -54,
  wrPermErr = -61,
  dirNFErr = -120,
  userCanceledErr = -128,
  resFNotFound = -193,
  errFSBadFSRef = -1401,
  errFSNotAFolder = -1407,
};

// Component Manager, sequence grabber, Image Compression Manager, graphics importers and the
// Movie Toolbox.
enum : OSErr {
  couldNotResolveDataRef = -2000,
  badImageDescription = -2001,
  cantFindHandler = -2003,
  invalidMedia = -2008,
  invalidTrack = -2009,
  invalidMovie = -2010,
  noMovieFound = -2048,
  invalidComponentID = -3000,
  validInstancesExist = -3001,
  noDeviceForChannel = -9400,
  cantDoThatInCurrentMode = -9402,
  notEnoughMemoryToGrab = -9403,
  couldntGetRequiredComponent = -9405,
  badSGChannel = -9406,
  seqGrabInfoNotAvailable = -9407,
  deviceCantMeetRequest = -9408,
  codecErr = -8960,
  noCodecErr = -8961,
  codecUnimpErr = -8962,
  codecSizeErr = -8963,
  codecBadDataErr = -8969,
};

enum : OSStatus {
  kQTPropertyNotSupportedErr = -2195,
  kQTPropertyBadValueSizeErr = -2196,
  pathTooLongErr = -2110,
  gestaltUndefSelectorErr = -5551,
  kTextUnsupportedEncodingErr = -8738,
  kTextMalformedInputErr = -8739,
  kTextUndefinedElementErr = -8740,
  kTECUnmappableElementErr = -8754,
  eventLoopTimedOutErr = -9875,
  eventLoopQuitErr = -9876,
  kTECOutputBufferFullStatus = -8785,
  codecExtensionNotFoundErr = -8971,
  badComponentInstance = OSStatus(0x80008001),
  badComponentSelector = OSStatus(0x80008002),
};
