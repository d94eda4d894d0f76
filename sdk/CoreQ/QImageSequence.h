// One decompression sequence of the Image Compression Manager.
#pragma once

#include "QGWorld.h"

#include <QuickTime/ImageCompression.h>

class QImageSequence {
public:
  QImageSequence() = default;
  // One object ends its sequence once: it is not copied.
  QImageSequence(const QImageSequence&) = delete;
  QImageSequence& operator=(const QImageSequence&) = delete;
  virtual ~QImageSequence();

  OSErr CDSequenceEnd();
  void SequenceEnd();
  OSErr DecompressSequenceBegin(ImageDescriptionHandle description, CGrafPtr port, GDHandle device,
                                const Rect* sourceRect, MatrixRecordPtr matrix, short transferMode, RgnHandle mask,
                                CodecFlags flags, CodecQ accuracy, DecompressorComponent codec);
  // From the source world's pixels to the whole destination world, scaled to fill it.
  OSErr DecompressSequenceBeginS(const QGWorld& sourceWorld, const QGWorld& destinationWorld, CodecQ accuracy,
                                 DecompressorComponent codec);
  OSErr DecompressSequenceFrameS(Ptr data, long size, CodecFlags inFlags, CodecFlags* outFlags,
                                 ICMCompletionProcRecordPtr completion);
  // The whole PixMap as one sample.
  OSErr DecompressSequenceFrameS(PixMapHandle sourcePixMap);

  ImageSequence mSeqID = 0;
};
