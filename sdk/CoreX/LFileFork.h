// One open fork of a file (the data fork or the resource fork), read and written through the File
// Manager's fork calls.
#pragma once

#include <CarbonCore/Files.h>

class LFSRef;
class LFSSpec;

class LFileFork {
public:
  LFileFork() = default;
  LFileFork(const LFileFork&) = delete;
  LFileFork& operator=(const LFileFork&) = delete;
  ~LFileFork();

  bool IsOpen() const { return mRef != -1; }
  bool Open(const FSRef* theFileRef, const HFSUniStr255* forkName, SInt8 permissions);
  bool Open(const FSRef* theFileRef, const HFSUniStr255& forkName, SInt8 permissions) {
    return Open(theFileRef, &forkName, permissions);
  }
  bool OpenRead(const FSRef* theFileRef, const HFSUniStr255* forkName) { return Open(theFileRef, forkName, fsRdPerm); }
  bool OpenWrite(const FSRef* theFileRef, const HFSUniStr255* forkName) { return Open(theFileRef, forkName, fsRdWrPerm); }
  bool OpenData(const FSRef* theFileRef, SInt8 permissions);
  bool OpenData(const LFSRef& theFileRef, SInt8 permissions);
  bool OpenData(const LFSSpec& theSpec, SInt8 permissions);
  // Makes sure of the data fork, then opens `forkName` for reading and writing.
  bool Create(const FSRef* theFileRef, const HFSUniStr255* forkName);
  bool Create(const FSRef* theFileRef, const HFSUniStr255& forkName) { return Create(theFileRef, &forkName); }
  bool CreateData(const FSRef* theFileRef);
  bool CreateData(const LFSRef& theFileRef);
  bool CreateData(const LFSSpec& theFileSpec);
  // True also at the fork's end, with the count actually read.
  bool Read(void* buffer, ByteCount count, UInt16 positionMode, SInt64 offset, ByteCount* actual);
  bool Write(const void* buffer, ByteCount count, UInt16 positionMode, SInt64 offset, ByteCount* actual);
  bool SetPosition(SInt64 offset, UInt16 positionMode);
  bool GetPosition(SInt64& out_position);
  bool Close();

  static bool DeleteForkName(const FSRef& theFileRef, const HFSUniStr255& forkName);
  static bool DeleteDataFork(const FSRef& theFileRef);
  static bool DeleteResourceFork(const FSRef& theFileRef);

private:
  FSIORefNum mRef = -1;
};
