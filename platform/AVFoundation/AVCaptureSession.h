// AVCaptureSession: one video input's frames to the session's video data outputs. While running, a
// thread of the session's reads the newest camera frame, converts it to BGRA (on an IOSurface when the
// output's settings ask) and hands it to each output. Configuration may change while it runs; the
// changes take effect at commitConfiguration (or at once outside a begin/commit pair). An audio input
// may be added beside the video input; with no audio output there is nothing to deliver from it.
// A camera that goes while the session reads it is closed and reported once, as
// AVErrorDeviceWasDisconnected in AVCaptureSessionRuntimeErrorNotification; no frame follows.
#pragma once

#include "AVCaptureInput.h"
#include "AVCaptureOutput.h"

#include <condition_variable>
#include <mutex>
#include <thread>

extern NSString* const AVCaptureSessionPreset640x480;
extern NSString* const AVCaptureSessionPreset1280x720;
extern NSString* const AVCaptureSessionPresetHigh;
extern NSString* const AVCaptureSessionRuntimeErrorNotification;
extern NSString* const AVCaptureSessionErrorKey;
extern NSString* const AVCaptureSessionDidStartRunningNotification;
extern NSString* const AVCaptureSessionDidStopRunningNotification;

class AVCaptureSession : public NSObject {
  NS_DECLARE_CLASS(AVCaptureSession, NSObject)

public:
  ~AVCaptureSession() override;
  AVCaptureSession* init() override;

  NSString* sessionPreset() const;
  void setSessionPreset(NSString* preset);
  BOOL canSetSessionPreset(NSString* preset) const;

  BOOL canAddInput(AVCaptureInput* input) const;  // one video and one audio input at a time
  void addInput(AVCaptureInput* input);
  void removeInput(AVCaptureInput* input);
  NSArray* inputs() const;
  BOOL canAddOutput(AVCaptureOutput* output) const;
  void addOutput(AVCaptureOutput* output);
  void removeOutput(AVCaptureOutput* output);
  NSArray* outputs() const;

  void beginConfiguration();
  void commitConfiguration();
  void startRunning();  // posts AVCaptureSessionDidStartRunningNotification
  void stopRunning();   // waits for the capture thread; posts AVCaptureSessionDidStopRunningNotification
  BOOL isRunning() const;

private:
  void capture();
  void updateConnections();  // under mLock
  AVCaptureDevice* videoDevice() const;  // under mLock
  void videoChanged();                    // under mLock
  void reportError(NSError* error);
  mutable std::mutex mLock;
  std::condition_variable mWake;
  NSMutableArray* mInputs = nullptr;   // retained
  NSMutableArray* mOutputs = nullptr;  // retained
  NSString* mPreset = nullptr;         // retained
  int mConfiguring = 0;
  unsigned mGeneration = 0;  // advances with each committed change of video input or preset
  bool mUncommitted = false;  // such a change waits for commitConfiguration
  bool mRunning = false;
  std::thread mThread;
};
