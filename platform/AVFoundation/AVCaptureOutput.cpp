/*
 * Hands captured pixel buffers to a delegate on the queue its client chose. deliver() takes the
 * delegate and queue under the lock, wraps the buffer with its time in a sample buffer and
 * dispatches a block that calls the delegate and then clears the busy flag. The lock lets
 * settings, delegate and queue change while frames arrive; it is not held during the delegate's
 * call, which may therefore use the setters.
 */
#include "AVCaptureOutput.h"

#include "AVCaptureDevice.h"

#include <CoreVideo/CVPixelBufferIOSurface.h>

NS_DEFINE_CLASS(AVCaptureConnection, c) {}
NS_DEFINE_CLASS(AVCaptureOutput, c) { c.property("connections", &AVCaptureOutput::connections); }
NS_DEFINE_CLASS(AVCaptureVideoDataOutput, c) {
  c.property("alwaysDiscardsLateVideoFrames", &AVCaptureVideoDataOutput::alwaysDiscardsLateVideoFrames,
             &AVCaptureVideoDataOutput::setAlwaysDiscardsLateVideoFrames);
  c.property("videoSettings", &AVCaptureVideoDataOutput::videoSettings, &AVCaptureVideoDataOutput::setVideoSettings);
}

AVCaptureOutput::~AVCaptureOutput() {
  if (mConnection) mConnection->release();
}

AVCaptureOutput* AVCaptureOutput::init() {
  if (!NSObject::init()) return nil;
  mConnection = AVCaptureConnection::new_();
  // A plain back pointer: the output owns the connection, and a retain here would keep both alive
  // for good.
  mConnection->mOutput = this;
  return this;
}

AVCaptureConnection* AVCaptureOutput::connectionWithMediaType(NSString* mediaType) const {
  return mediaType && mediaType->isEqualToString(AVMediaTypeVideo) ? mConnection : nil;
}

NSArray* AVCaptureOutput::connections() const { return NSArray::arrayWithObject(mConnection); }

AVCaptureVideoDataOutput::~AVCaptureVideoDataOutput() {
  if (mVideoSettings) mVideoSettings->release();
  if (mQueue) dispatch_release(mQueue);
}

NSDictionary* AVCaptureVideoDataOutput::videoSettings() const {
  std::lock_guard lock(mLock);
  return mVideoSettings;
}

void AVCaptureVideoDataOutput::setVideoSettings(NSDictionary* settings) {
  NSDictionary* copy = settings ? settings->copy() : nil;
  std::lock_guard lock(mLock);
  if (mVideoSettings) mVideoSettings->release();
  mVideoSettings = copy;
}

void AVCaptureVideoDataOutput::setSampleBufferDelegate_queue(AVCaptureVideoDataOutputSampleBufferDelegate* delegate,
                                                             dispatch_queue_t queue) {
  // Retained before the old queue is released, so setting the same queue again cannot drop its
  // last reference.
  if (queue) dispatch_retain(queue);
  std::lock_guard lock(mLock);
  if (mQueue) dispatch_release(mQueue);
  mDelegate = delegate;
  mQueue = queue;
}

AVCaptureVideoDataOutputSampleBufferDelegate* AVCaptureVideoDataOutput::sampleBufferDelegate() const {
  std::lock_guard lock(mLock);
  return mDelegate;
}

bool AVCaptureVideoDataOutput::wantsSurfaces() const {
  std::lock_guard lock(mLock);
  // The key's presence alone decides; its value is not looked at.
  return mVideoSettings &&
         mVideoSettings->objectForKey(NSString::fromCFString(kCVPixelBufferIOSurfacePropertiesKey)) != nil;
}

void AVCaptureVideoDataOutput::deliver(CVPixelBufferRef buffer, CMTime time) {
  AVCaptureVideoDataOutputSampleBufferDelegate* delegate;
  dispatch_queue_t queue;
  {
    std::lock_guard lock(mLock);
    delegate = mDelegate;
    queue = mQueue;
    if (!delegate || !queue) return;
    // With discarding on, a second frame is dropped while the first is still queued or in the
    // delegate; with it off, frames pile up on the queue.
    if (mDiscardsLate && mBusy->load()) return;
    mBusy->store(true);
    // Retained under the lock, as a setter may release the output's reference right after it.
    dispatch_retain(queue);
  }
  CMVideoFormatDescriptionRef description = nullptr;
  CMSampleBufferRef sample = nullptr;
  // Duration and decode time stay invalid; only the presentation time is known.
  CMSampleTimingInfo timing = {kCMTimeInvalid, time, kCMTimeInvalid};
  if (CMVideoFormatDescriptionCreateForImageBuffer(nullptr, buffer, &description) == 0)
    CMSampleBufferCreateForImageBuffer(nullptr, buffer, true, nullptr, nullptr, description, &timing, &sample);
  if (description) CFRelease(description);
  if (!sample) {
    // Without this reset, one failed frame would block all later ones while discarding is on.
    mBusy->store(false);
    dispatch_release(queue);
    return;
  }
  // The delegate and this output stay alive until the frame has been handed over.
  auto* delegateObject = dynamic_cast<NSObject*>(delegate);
  if (delegateObject) delegateObject->retain();
  retain();
  dispatch_async(queue, [this, delegate, delegateObject, sample, busy = mBusy] {
    // Checked again on the queue, so a delegate replaced in the meantime gets no frame that was
    // still waiting.
    if (sampleBufferDelegate() == delegate)
      delegate->captureOutput_didOutputSampleBuffer_fromConnection(this, sample, mConnection);
    CFRelease(sample);
    busy->store(false);
    if (delegateObject) delegateObject->release();
    release();
  });
  dispatch_release(queue);
}
