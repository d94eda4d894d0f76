/*
 * Adds a video data output to the session and keeps the newest frame from it. Each video
 * reconfiguration drops the output in beginSessionConfiguration and builds a new one after the
 * commit. Frames arrive on a serial capture queue, are checked against the current connection,
 * stored under mFrameLock and announced to the delegate on that same queue. Readers on other
 * threads take an owned reference through copyImageBuffer.
 */
#include "AVControllerCVPixelBufferOutput.h"

#include <CoreVideo/CVPixelBufferIOSurface.h>
#include <Foundation/NSPropertySetters.h>

bool import_AVControllerCVPixelBufferOutput() {
  return import_AVControllerBase() && AVControllerCVPixelBufferOutput::class_() != nullptr;
}

NS_DEFINE_CLASS(AVControllerCVPixelBufferOutput, c) {
  c.property("videoCaptureDataOutputPixelBufferSettings",
             &AVControllerCVPixelBufferOutput::videoCaptureDataOutputPixelBufferSettings,
             &AVControllerCVPixelBufferOutput::setVideoCaptureDataOutputPixelBufferSettings);
}

AVControllerCVPixelBufferOutput::~AVControllerCVPixelBufferOutput() {
  // The output must stop calling this object before anything the callback uses is released.
  if (mVideoCaptureDataOutput) mVideoCaptureDataOutput->setSampleBufferDelegate_queue(nullptr, nullptr);
  session()->stopRunning();
  NS::SetRetained(mVideoCaptureConnection, static_cast<AVCaptureConnection*>(nullptr));
  NS::SetRetained(mVideoCaptureDataOutput, static_cast<AVCaptureVideoDataOutput*>(nullptr));
  NS::SetRetained(mPixelBufferSettings, static_cast<NSDictionary*>(nullptr));
  CVBufferRelease(mImageBuffer);
}

id AVControllerCVPixelBufferOutput::init() {
  if (!AVControllerBase::init()) return nil;
  setVideoCaptureDataOutputPixelBufferSettings(defaultPixelBufferSettings());
  std::lock_guard lock(mFrameLock);
  mVideoDimensions = {0, 0};
  mVideoCodecType = 0;
  return this;
}

CMVideoDimensions AVControllerCVPixelBufferOutput::videoDimensions() const {
  std::lock_guard lock(mFrameLock);
  return mVideoDimensions;
}

uint32_t AVControllerCVPixelBufferOutput::videoCodecType() const {
  std::lock_guard lock(mFrameLock);
  return mVideoCodecType;
}

void AVControllerCVPixelBufferOutput::setVideoCaptureDataOutputPixelBufferSettings(NSDictionary* settings) {
  // A copy shields the settings from later changes by the caller. An output already built keeps
  // its old settings; the new ones are read when the next is configured.
  NS::Ref<NSDictionary> copy = NS::Ref<NSDictionary>::Adopt(settings ? settings->copy() : nullptr);
  NS::SetRetained(mPixelBufferSettings, copy.get());
}

void AVControllerCVPixelBufferOutput::constructRecordingSession() {
  AVControllerBase::constructRecordingSession();
  std::lock_guard lock(mFrameLock);
  mVideoDimensions = {0, 0};
  mVideoCodecType = 0;
}

void AVControllerCVPixelBufferOutput::beginSessionConfiguration() {
  if (mVideoCaptureDataOutput) {
    mVideoCaptureDataOutput->setSampleBufferDelegate_queue(nullptr, nullptr);
    session()->removeOutput(mVideoCaptureDataOutput);
    NS::SetRetained(mVideoCaptureDataOutput, static_cast<AVCaptureVideoDataOutput*>(nullptr));
  }
  AVControllerBase::beginSessionConfiguration();
}

void AVControllerCVPixelBufferOutput::commitSessionConfiguration() {
  // By now a newly selected input is in the session, so the output added next can be connected to
  // it and its connection looked up at once.
  AVControllerBase::commitSessionConfiguration();
  NS::SetRetained(mVideoCaptureDataOutput, addPixelBufferVideoCaptureDataOutput());
}

void AVControllerCVPixelBufferOutput::configureVideoCaptureDataOutput(AVCaptureVideoDataOutput* output) {
  output->setAlwaysDiscardsLateVideoFrames(YES);
  output->setVideoSettings(mPixelBufferSettings);
}

AVCaptureVideoDataOutput* AVControllerCVPixelBufferOutput::addPixelBufferVideoCaptureDataOutput() {
  AVCaptureVideoDataOutput* output = AVCaptureVideoDataOutput::new_()->autorelease();
  configureVideoCaptureDataOutput(output);
  dispatch_queue_t queue = dispatch_queue_create("Video Capture Queue", DISPATCH_QUEUE_SERIAL);
  output->setSampleBufferDelegate_queue(this, queue);
  dispatch_release(queue);  // the output keeps it
  if (session()->canAddOutput(output)) session()->addOutput(output);
  // Connections are formed when the output is added, so an earlier lookup would find none. With no
  // video input the result is nil.
  NS::SetRetained(mVideoCaptureConnection, output->connectionWithMediaType(AVMediaTypeVideo));
  return output;
}

void AVControllerCVPixelBufferOutput::captureOutput_didOutputSampleBuffer_fromConnection(AVCaptureOutput*,
                                                                                         CMSampleBufferRef sampleBuffer,
                                                                                         AVCaptureConnection* connection) {
  {
    std::lock_guard lock(mFrameLock);
    // A late frame from a replaced output has a different connection and is ignored.
    if (connection != mVideoCaptureConnection) return;
    CMFormatDescriptionRef format = CMSampleBufferGetFormatDescription(sampleBuffer);
    // Taken from the first frame: {0, 0} becomes {640, 480} for a 640 by 480 frame, and later
    // frames leave it until constructRecordingSession resets it.
    if (format && mVideoDimensions.width == 0 && mVideoDimensions.height == 0)
      mVideoDimensions = CMVideoFormatDescriptionGetDimensions(format);
    if (format && mVideoCodecType == 0) mVideoCodecType = CMFormatDescriptionGetMediaSubType(format);
  }
  setImageBuffer(CMSampleBufferGetImageBuffer(sampleBuffer));
}

void AVControllerCVPixelBufferOutput::setImageBuffer(CVImageBufferRef buffer) {
  {
    std::lock_guard lock(mFrameLock);
    // Retaining before releasing keeps the buffer alive when the same one is set again.
    CVBufferRetain(buffer);
    CVBufferRelease(mImageBuffer);
    mImageBuffer = buffer;
  }
  // Outside the lock, because imageBufferChanged takes mFrameLock again through copyImageBuffer
  // and std::mutex is not recursive.
  imageBufferChanged();
}

CVImageBufferRef AVControllerCVPixelBufferOutput::copyImageBuffer() const {
  // An owned reference: the capture queue may replace the held buffer at any moment.
  std::lock_guard lock(mFrameLock);
  return CVBufferRetain(mImageBuffer);
}

void AVControllerCVPixelBufferOutput::imageBufferChanged() {
  // The extra reference keeps the buffer valid through the delegate call even if a newer one
  // replaces it meanwhile.
  CVImageBufferRef buffer = copyImageBuffer();
  delegatedImageBufferChanged(buffer);
  CVBufferRelease(buffer);
}

void AVControllerCVPixelBufferOutput::delegatedImageBufferChanged(CVImageBufferRef buffer) {
  if (AVControllerBaseDelegate* role = delegateRole()) role->recorder_imageBufferChanged(this, buffer);
}
