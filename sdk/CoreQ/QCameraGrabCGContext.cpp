/*
 * Gives the camera base class a bitmap to draw into and an image sequence that decompresses
 * samples into it. CreateFrameBuffer has to succeed before DecompressSequenceBegin, which takes
 * the bitmap's GWorld as its target, and that call has to come before samples reach
 * DefaultDataProc.
 */
#include "QCameraGrabCGContext.h"

#include <CoreX/CoreMachDebugLog.h>

QCameraGrabCGContext::QCameraGrabCGContext() : mGWorld(&mCamContext.mGWorld) {}

QCameraGrabCGContext::~QCameraGrabCGContext() {
  // The sequence draws into the bitmap, so it ends before the bitmap is destroyed.
  mDecomSeq.SequenceEnd();
  mCamContext.Destruct();
}

OSErr QCameraGrabCGContext::StopRecord() {
  // The sequence is ended below even when this fails.
  const OSErr stopErr = QCameraGrabberBase::StopRecord();
  OSErr endErr;
  VERIFY_OSERR(endErr = mDecomSeq.CDSequenceEnd());
  // A grabber that did not stop must not be taken for a stopped one.
  return stopErr != noErr ? stopErr : endErr;
}

void QCameraGrabCGContext::CloseCamera() {
  // The component is closed before the memory it was set to draw into is released.
  QCameraGrabberBase::CloseCamera();
  DestroyFrameBuffer();
}

bool QCameraGrabCGContext::HasFrameBuffer() {
  return mCamContext.mImageWidth && mCamContext.mImageHeight && mCamContext.mContext && mCamContext.mImageDataBytes;
}

GWorldPtr QCameraGrabCGContext::GetFrameBufferGWorldPtr() { return mGWorld->GetGWorldPtr(); }

PixMapHandle QCameraGrabCGContext::GetFrameBufferPixMap() { return mGWorld->GetPixMap(); }

bool QCameraGrabCGContext::GetFrameBufferImageDescription(QImageDescription& description) {
  PixMapHandle pixMap = GetFrameBufferPixMap();
  if (!pixMap) return false;
  return description.Construct(pixMap);
}

bool QCameraGrabCGContext::CreateFrameBuffer(const QRect& bounds, OSType inFrameBufferPixelFormat) {
  // A buffer of another size or format is dropped here, so the next test finds none and makes a
  // new one.
  if (HasFrameBuffer() && !mGWorld->Matches(bounds, inFrameBufferPixelFormat)) DestroyFrameBuffer();
  if (!HasFrameBuffer()) {
    if (!VERIFY(inFrameBufferPixelFormat==k32ARGBPixelFormat)) return false;
    mCamContext.Construct(bounds.Width(), bounds.Height(), CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0,
                          nullptr);
  }
  if (!HasFrameBuffer()) return false;
  // The rectangle and format are recorded only once a buffer exists; the base class reopens the
  // camera with these values.
  mFrameBufferRect = bounds;
  mFrameBufferPixelFormat = inFrameBufferPixelFormat;
  return OnFrameBufferCreated();
}

void QCameraGrabCGContext::DestroyFrameBuffer() { mCamContext.Destruct(); }

OSErr QCameraGrabCGContext::DecompressSequenceBegin(ImageDescriptionHandle description, const QRect& sourceRect,
                                                    const QRect& destinationRect) {
  MatrixRecord matrix;
  const Rect source = sourceRect, destination = destinationRect;
  // The matrix maps the camera's rectangle onto the destination: a 640 by 480 source in a 320 by
  // 240 buffer is scaled by one half each way.
  RectMatrix(&matrix, &source, &destination);
  // A sequence left from an earlier start is ended before its identifier is replaced.
  mDecomSeq.SequenceEnd();
  OSErr err;
  VERIFY_OSERR(err = mDecomSeq.DecompressSequenceBegin(description, GetFrameBufferGWorldPtr(), nullptr, nullptr,
                                                       &matrix, srcCopy, nullptr, 0, codecNormalQuality,
                                                       bestSpeedCodec));
  return err;
}

OSErr QCameraGrabCGContext::DefaultDataProc(Ptr data, long length) {
  // Without a begun sequence there is nothing to decompress with, so the sample is refused.
  if (!VERIFY(mDecomSeq.mSeqID)) return paramErr;
  OSErr err;
  VERIFY_OSERR(err = mDecomSeq.DecompressSequenceFrameS(data, length, 0, nullptr, nullptr));
  return err;
}
