// AVControllerCVPixelBufferOutput: the session's video data output, and the newest pixel buffer.
#pragma once

#include "AVControllerBase.h"

#include <CoreMedia/CMSampleBufferImageBuffer.h>

bool import_AVControllerCVPixelBufferOutput();

// Device selection and starting stay in the base class; this class joins in by overriding its
// configuration hooks and by receiving sample buffers as the output's delegate.
class AVControllerCVPixelBufferOutput : public AVControllerBase, public AVCaptureVideoDataOutputSampleBufferDelegate {
  NS_DECLARE_CLASS(AVControllerCVPixelBufferOutput, AVControllerBase)

public:
  ~AVControllerCVPixelBufferOutput() override;
  id init() override;

  CMVideoDimensions videoDimensions() const;
  uint32_t videoCodecType() const;
  AVCaptureConnection* videoCaptureConnection() const { return mVideoCaptureConnection; }
  AVCaptureVideoDataOutput* videoCaptureDataOutput() const { return mVideoCaptureDataOutput; }
  NSDictionary* videoCaptureDataOutputPixelBufferSettings() const { return mPixelBufferSettings; }
  void setVideoCaptureDataOutputPixelBufferSettings(NSDictionary* settings);

  void constructRecordingSession() override;
  void beginSessionConfiguration() override;
  void commitSessionConfiguration() override;
  void configureVideoCaptureDataOutput(AVCaptureVideoDataOutput* output);
  // Returns an autoreleased output; the caller has to retain it to keep it.
  AVCaptureVideoDataOutput* addPixelBufferVideoCaptureDataOutput();

  void captureOutput_didOutputSampleBuffer_fromConnection(AVCaptureOutput* output, CMSampleBufferRef sampleBuffer,
                                                          AVCaptureConnection* connection) override;
  // Takes its own reference and notifies the delegate at once on the calling thread; null clears
  // the held frame.
  void setImageBuffer(CVImageBufferRef buffer);
  // The newest buffer with a reference of the caller's (CVBufferRelease it), or null.
  CVImageBufferRef copyImageBuffer() const;
  void imageBufferChanged();
  void delegatedImageBufferChanged(CVImageBufferRef buffer);

private:
  // Guards the dimensions, the codec type and the held buffer, which the capture queue writes
  // while other threads may read. Mutable so that const getters can lock it.
  mutable std::mutex mFrameLock;
  // Both zero until a frame with a format description has arrived.
  CMVideoDimensions mVideoDimensions{0, 0};
  uint32_t mVideoCodecType = 0;
  AVCaptureConnection* mVideoCaptureConnection = nullptr;      // retained
  AVCaptureVideoDataOutput* mVideoCaptureDataOutput = nullptr;  // retained
  CVImageBufferRef mImageBuffer = nullptr;                      // one reference
  NSDictionary* mPixelBufferSettings = nullptr;                 // retained
};
