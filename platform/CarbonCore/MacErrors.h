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
  errFSBadFSRef = -1401,
  errFSNotAFolder = -1407,
};

enum : OSStatus {
  pathTooLongErr = -2110,
  kTECOutputBufferFullStatus = -8785,
  codecExtensionNotFoundErr = -8971,
};
