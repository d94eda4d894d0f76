// AVCaptureVideoDataOutput: a session's frames as sample buffers of BGRA pixel buffers, handed to a
// delegate on a serial queue of the caller's. With alwaysDiscardsLateVideoFrames, a frame that arrives
// while the delegate still works on the last one is dropped.
#pragma once

#include <CoreMedia/CMSampleBufferImageBuffer.h>
#include <Foundation/Foundation.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <memory>
#include <mutex>

class AVCaptureOutput;

class AVCaptureConnection : public NSObject {
  NS_DECLARE_CLASS(AVCaptureConnection, NSObject)

public:
  AVCaptureOutput* output() const { return mOutput; }
  BOOL isActive() const { return mActive; }

private:
  friend class AVCaptureSession;
  friend class AVCaptureOutput;
  AVCaptureOutput* mOutput = nullptr;  // not retained: the output owns its connection
  bool mActive = false;
};

class AVCaptureVideoDataOutputSampleBufferDelegate {
public:
  virtual ~AVCaptureVideoDataOutputSampleBufferDelegate() = default;
  virtual void captureOutput_didOutputSampleBuffer_fromConnection(AVCaptureOutput* output,
                                                                  CMSampleBufferRef sampleBuffer,
                                                                  AVCaptureConnection* connection) = 0;
};

class AVCaptureOutput : public NSObject {
  NS_DECLARE_CLASS(AVCaptureOutput, NSObject)

public:
  ~AVCaptureOutput() override;
  AVCaptureOutput* init() override;
  // The output's connection for video; nil for any other media type.
  AVCaptureConnection* connectionWithMediaType(NSString* mediaType) const;
  NSArray* connections() const;

protected:
  AVCaptureConnection* mConnection = nullptr;  // retained
};

class AVCaptureVideoDataOutput : public AVCaptureOutput {
  NS_DECLARE_CLASS(AVCaptureVideoDataOutput, AVCaptureOutput)

public:
  ~AVCaptureVideoDataOutput() override;
  BOOL alwaysDiscardsLateVideoFrames() const { return mDiscardsLate; }
  void setAlwaysDiscardsLateVideoFrames(BOOL discards) { mDiscardsLate = discards; }
  NSDictionary* videoSettings() const;
  void setVideoSettings(NSDictionary* settings);
  // The delegate is not retained; the queue is. A nil delegate stops the deliveries.
  void setSampleBufferDelegate_queue(AVCaptureVideoDataOutputSampleBufferDelegate* delegate, dispatch_queue_t queue);
  AVCaptureVideoDataOutputSampleBufferDelegate* sampleBufferDelegate() const;

  // Inside the platform layer: whether frames go on IOSurfaces, and the hand-off of one frame.
  bool wantsSurfaces() const;
  void deliver(CVPixelBufferRef buffer, CMTime time);

private:
  mutable std::mutex mLock;
  NSDictionary* mVideoSettings = nullptr;  // retained
  AVCaptureVideoDataOutputSampleBufferDelegate* mDelegate = nullptr;
  dispatch_queue_t mQueue = nullptr;  // retained
  bool mDiscardsLate = true;
  std::shared_ptr<std::atomic<bool>> mBusy = std::make_shared<std::atomic<bool>>(false);
};
