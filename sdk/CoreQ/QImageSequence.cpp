/*
 * Runs one decompression sequence whose id is kept in mSeqID, where 0 means none is running. A
 * begin call sets the id, each frame call needs it, and ending or destroying the object clears it.
 * Toolbox errors are checked by VERIFY_OSERR and handed back to the caller.
 */
#include "QImageSequence.h"

#include <CoreX/CoreMachDebugLog.h>

QImageSequence::~QImageSequence() { SequenceEnd(); }

OSErr QImageSequence::CDSequenceEnd() {
  OSErr err = noErr;
  if (mSeqID) VERIFY_OSERR(err = ::CDSequenceEnd(mSeqID));
  // Cleared even when the call above fails, so a second end or the destructor does not pass the
  // same id again.
  mSeqID = 0;
  return err;
}

void QImageSequence::SequenceEnd() { CDSequenceEnd(); }

OSErr QImageSequence::DecompressSequenceBegin(ImageDescriptionHandle description, CGrafPtr port, GDHandle device,
                                              const Rect* sourceRect, MatrixRecordPtr matrix, short transferMode,
                                              RgnHandle mask, CodecFlags flags, CodecQ accuracy,
                                              DecompressorComponent codec) {
  // Overwrites mSeqID, so a running sequence has to be ended first, as DecompressSequenceBeginS
  // does.
  OSErr err;
  VERIFY_OSERR(err = ::DecompressSequenceBegin(&mSeqID, description, port, device, sourceRect, matrix, transferMode,
                                               mask, flags, accuracy, codec));
  return err;
}

OSErr QImageSequence::DecompressSequenceBeginS(const QGWorld& sourceWorld, const QGWorld& destinationWorld,
                                               CodecQ accuracy, DecompressorComponent codec) {
  QImageDescription sourceImageDesc;
  if (!VERIFY(sourceWorld.GetImageDescription(sourceImageDesc, false)) || !VERIFY(destinationWorld.IsConstructed()))
    return paramErr;
  MatrixRecord matrix;
  const Rect source = sourceWorld.GetBounds(), destination = destinationWorld.GetBounds();
  RectMatrix(&matrix, &source, &destination);
  // Comes after the argument checks: a refused call leaves the running sequence as it was.
  SequenceEnd();
  return DecompressSequenceBegin(sourceImageDesc.GetHandle(), destinationWorld.GetGWorldPtr(), nullptr, nullptr,
                                 &matrix, srcCopy, nullptr, 0, accuracy, codec);
}

OSErr QImageSequence::DecompressSequenceFrameS(Ptr data, long size, CodecFlags inFlags, CodecFlags* outFlags,
                                               ICMCompletionProcRecordPtr completion) {
  if (!VERIFY(mSeqID)) return paramErr;
  OSErr err;
  VERIFY_OSERR(err = ::DecompressSequenceFrameS(mSeqID, data, size, inFlags, outFlags, completion));
  return err;
}

OSErr QImageSequence::DecompressSequenceFrameS(PixMapHandle sourcePixMap) {
  if (!VERIFY(mSeqID) || !VERIFY(sourcePixMap)) return paramErr;
  Rect bounds{};
  GetPixBounds(sourcePixMap, &bounds);
  // Whole rows with their padding: 480 rows of 2560 bytes give 1228800.
  const long size = long(bounds.bottom - bounds.top) * GetPixRowBytes(sourcePixMap);
  return DecompressSequenceFrameS(GetPixBaseAddr(sourcePixMap), size, 0, nullptr, nullptr);
}
