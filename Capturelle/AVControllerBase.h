// AVControllerBase: the capture session, its device lists and selection, its notifications and errors.
#pragma once

#include <AVFoundation/AVFoundation.h>

#include <memory>

bool import_AVControllerBase();

extern NSString* const kAVRecording_NoCameraDeviceName;
extern NSString* const AVRecording_selectedVideoDevice;
extern NSString* const AVRecording_selectedVideoDevice_activeFormat;
extern NSString* const AVRecording_selectedVideoDevice_activeFormat_videoSupportedFrameRateRanges;
extern NSString* const AVRecording_selectedVideoDevice_activeVideoMinFrameDuration;
extern NSString* const AVRecording_selectedVideoDevice_transportControlsPlaybackMode;
extern NSString* const AVRecording_selectedVideoDevice_transportControlsSpeed;
extern NSString* const AVRecording_selectedAudioDevice;
extern NSString* const AVRecording_selectedAudioDevice_activeFormat;

class AVControllerBase;

// What the controller's delegate answers.
class AVControllerBaseDelegate {
public:
  virtual ~AVControllerBaseDelegate() = default;
  // The buffer is borrowed for the call; a delegate that keeps it longer must retain it. The call
  // comes on whichever thread delivers the frame, not necessarily the main one.
  virtual void recorder_imageBufferChanged(AVControllerBase* recorder, CVImageBufferRef imageBuffer) = 0;
  // error may be null, when a runtime error notification carries no NSError.
  virtual void recorder_recordingError(AVControllerBase* recorder, NSError* error) = 0;
};

class AVControllerBase : public NSObject {
  NS_DECLARE_CLASS(AVControllerBase, NSObject)

public:
  ~AVControllerBase() override;
  id init() override;
  id initWithCoder(NSCoder* coder);

  static NSString* defaultSessionPreset();
  static NSDictionary* defaultPixelBufferSettings();
  static NSDictionary* defaultCompressedVideoSettings();

  // Held as a plain id and cast to the delegate interface at each use, so an object lacking the
  // interface is accepted and simply gets no calls.
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }  // not retained
  AVCaptureSession* session() const { return mSession; }
  NSArray* videoDevices() const { return mVideoDevices; }
  NSArray* audioDevices() const { return mAudioDevices; }

  // Runs inside the open configuration, before the new input is added, so an override can change
  // the preset for the device; here it does nothing.
  virtual void updateSessionPresetForSelectedDevice(AVCaptureDevice* device) {}
  // Overrides must keep begin and commit paired and call the base versions, which open and close
  // the session's configuration.
  virtual void beginSessionConfiguration();
  virtual void commitSessionConfiguration();
  // Called by init, so an override runs before the subclass's own init has continued and must not
  // rely on what that sets up.
  virtual void constructRecordingSession();
  virtual void beginRecordingSession();
  virtual void endRecordingSession();
  void setDefaultInputDeviceSelections();
  void refreshAudioVideoInputDevices();

  NSArray* availableVideoInputDevices() const;
  NSArray* availableAudioInputDevices() const;
  AVCaptureDevice* selectedVideoDevice() const;
  void setSelectedVideoDevice(AVCaptureDevice* device);
  AVCaptureDevice* selectedAudioDevice() const;
  void setSelectedAudioDevice(AVCaptureDevice* device);
  BOOL selectedVideoDeviceProvidesAudio() const;
  NSArray* videoDeviceNames() const;
  NSString* selectedVideoDeviceName() const;
  void setSelectedVideoDeviceName(NSString* name);
  void delegatedRecordingError(NSError* error);

  static NSSet* keyPathsForValuesAffectingSelectedVideoDeviceProvidesAudio();
  static NSSet* keyPathsForValuesAffectingSelectedVideoDeviceName();
  static NSSet* keyPathsForValuesAffectingVideoDeviceNames();

protected:
  AVControllerBaseDelegate* delegateRole() const { return dynamic_cast<AVControllerBaseDelegate*>(mDelegate); }

private:
  void setVideoDevices(NSArray* devices);
  void setAudioDevices(NSArray* devices);
  id mDelegate = nullptr;
  AVCaptureSession* mSession = nullptr;       // retained
  // The notification centre's tokens. They exist from construction until endRecordingSession, and
  // a null array makes a later call skip the removal.
  NSMutableArray* mObservers = nullptr;       // retained
  NSArray* mVideoDevices = nullptr;           // retained
  NSArray* mAudioDevices = nullptr;           // retained
  // The selection itself: selectedVideoDevice reads the device from this input, so null means none
  // is selected.
  AVCaptureDeviceInput* mVideoDeviceInput = nullptr;  // retained
  AVCaptureDeviceInput* mAudioDeviceInput = nullptr;  // retained
  NSString* mDefaultSessionPreset = nullptr;  // retained
  // What the observer blocks reach the controller through: a notification already queued on the main
  // queue still runs after its observer was removed, and then finds nothing here.
  std::shared_ptr<AVControllerBase*> mObserved;
};
