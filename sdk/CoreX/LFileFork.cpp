/*
 * Keeps one fork of a file open between calls by holding its File Manager reference number, where
 * -1 means that nothing is open. The overloads for LFSRef and LFSSpec turn their argument into an
 * FSRef and end in the same Open or Create. Reading, writing and positioning need an open fork,
 * and the destructor closes one that is still open.
 */
#include "LFileFork.h"

#include "CoreMachDebugLog.h"
#include "LFSRef.h"
#include "LFSSpec.h"
#include "LHFSUnicodeName.h"

LFileFork::~LFileFork() {
  Close();
  mRef = -1;
}

// Overwrites mRef without closing it, so a fork already open must be closed first. A null forkName
// is passed as an empty name, which the File Manager takes as the data fork.
bool LFileFork::Open(const FSRef* theFileRef, const HFSUniStr255* forkName, SInt8 permissions) {
  if (!VERIFY(theFileRef)) return false;
  const OSErr err = FSOpenFork(theFileRef, forkName ? forkName->length : 0, forkName ? forkName->unicode : nullptr,
                               permissions, &mRef);
  // Drops whatever the failed call left here, since IsOpen looks at nothing else.
  if (err != noErr) mRef = -1;
  bool fOk;
  VERIFY(fOk = (err==noErr));
  return fOk;
}

bool LFileFork::OpenData(const FSRef* theFileRef, SInt8 permissions) {
  return Open(theFileRef, &LHFSUnicodeName::sDataFork, permissions);
}

bool LFileFork::OpenData(const LFSRef& theFileRef, SInt8 permissions) {
  FSRef normalRef;
  if (!VERIFY(theFileRef.GetNormalizedRef(normalRef))) return false;
  return Open(&normalRef, &LHFSUnicodeName::sDataFork, permissions);
}

bool LFileFork::OpenData(const LFSSpec& theSpec, SInt8 permissions) {
  FSRef theRef;
  if (!VERIFY(theSpec.GetFileRef(theRef))) return false;
  bool fOk;
  VERIFY(fOk = Open(&theRef,LHFSUnicodeName::sDataFork,permissions));
  return fOk;
}

bool LFileFork::Create(const FSRef* theFileRef, const HFSUniStr255* forkName) {
  if (!VERIFY(theFileRef)) return false;
  if (!VERIFY(noErr==::FSCreateFork(theFileRef, 0, 0))) return false;
  return Open(theFileRef, forkName, fsRdWrPerm);
}

bool LFileFork::CreateData(const FSRef* theFileRef) { return Create(theFileRef, &LHFSUnicodeName::sDataFork); }

bool LFileFork::CreateData(const LFSRef& theFileRef) {
  FSRef normalRef;
  if (!VERIFY(theFileRef.GetNormalizedRef(normalRef))) return false;
  return Create(&normalRef, &LHFSUnicodeName::sDataFork);
}

bool LFileFork::CreateData(const LFSSpec& theFileSpec) {
  const FSSpec* theFileSpecPtr = &theFileSpec;
  FSRef theRef;
  if (!VERIFY(noErr==::FSpMakeFSRef(theFileSpecPtr,&theRef))) return false;
  bool fOk;
  VERIFY(fOk=Create(&theRef,LHFSUnicodeName::sDataFork));
  return fOk;
}

// Reaching the end counts as success: asking for 512 bytes with 100 left gives true and an actual
// count of 100, so callers need the count to notice a short read.
bool LFileFork::Read(void* buffer, ByteCount count, UInt16 positionMode, SInt64 offset, ByteCount* actual) {
  if (!VERIFY(IsOpen())) return false;
  const OSErr err = FSReadFork(mRef, positionMode, offset, count, buffer, actual);
  bool fOk;
  VERIFY(fOk = ((err==noErr) || (err==eofErr)));
  return fOk;
}

bool LFileFork::Write(const void* buffer, ByteCount count, UInt16 positionMode, SInt64 offset, ByteCount* actual) {
  if (!VERIFY(IsOpen())) return false;
  // Unlike in Read, a failed call gives false without a report.
  return FSWriteFork(mRef, positionMode, offset, count, buffer, actual) == noErr;
}

bool LFileFork::SetPosition(SInt64 offset, UInt16 positionMode) {
  if (!VERIFY(IsOpen())) return false;
  return FSSetForkPosition(mRef, positionMode, offset) == noErr;
}

bool LFileFork::GetPosition(SInt64& out_position) {
  if (!VERIFY(IsOpen())) return false;
  return FSGetForkPosition(mRef, &out_position) == noErr;
}

bool LFileFork::Close() {
  if (!IsOpen()) return true;
  OSErr err;
  const bool fOk = VERIFY(noErr==(err=::FSCloseFork(mRef)));
  // Reset even when closing failed, so that the destructor does not close the same number a second
  // time.
  mRef = -1;
  return fOk;
}

bool LFileFork::DeleteForkName(const FSRef& theFileRef, const HFSUniStr255& forkName) {
  OSErr err;
  return VERIFY_OSERR(err=::FSDeleteFork(&theFileRef,forkName.length, forkName.unicode )) == noErr;
}

bool LFileFork::DeleteDataFork(const FSRef& theFileRef) { return DeleteForkName(theFileRef, LHFSUnicodeName::sDataFork); }

bool LFileFork::DeleteResourceFork(const FSRef& theFileRef) {
  return DeleteForkName(theFileRef, LHFSUnicodeName::sResourceFork);
}
