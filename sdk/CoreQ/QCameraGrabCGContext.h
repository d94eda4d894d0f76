// A camera whose frames are decompressed into a 32-bit ARGB Quartz bitmap that is also a GWorld.
#pragma once

#include "QCameraGrabberBase.h"
#include "QImageSequence.h"

#include <CoreG/namespace_CoreGraphics_QitmapContext.h>

class QCameraGrabCGContext : public QCameraGrabberBase {
public:
  QCameraGrabCGContext();
  // mGWorld points into this object's own bitmap: the object is neither copied nor moved.
  QCameraGrabCGContext(const QCameraGrabCGContext&) = delete;
  QCameraGrabCGContext& operator=(const QCameraGrabCGContext&) = delete;
  ~QCameraGrabCGContext() override;

  // Ends the decompression too; the first failure is returned.
  OSErr StopRecord() override;
  void CloseCamera() override;
  bool HasFrameBuffer() override;
  GWorldPtr GetFrameBufferGWorldPtr() override;
  bool GetFrameBufferImageDescription(QImageDescription& description) override;
  // Only k32ARGBPixelFormat. A frame buffer of the same size and format is kept.
  bool CreateFrameBuffer(const QRect& bounds, OSType pixelFormat) override;
  OSErr DecompressSequenceBegin(ImageDescriptionHandle description, const QRect& sourceRect,
                                const QRect& destinationRect) override;
  // Decompresses one sample into the frame buffer, scaled to the frame-buffer rectangle.
  OSErr DefaultDataProc(Ptr data, long length) override;
  virtual PixMapHandle GetFrameBufferPixMap();
  virtual void DestroyFrameBuffer();

  CoreGraphics::QitmapContext mCamContext;
  QImageSequence mDecomSeq;
  QGWorld* const mGWorld;
};
