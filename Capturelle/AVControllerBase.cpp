/*
 * Keeps one AVCaptureSession fed by at most one video and one audio input, and publishes the
 * device lists and the selection through key-value observing. init builds the session and its
 * observers; beginRecordingSession then picks default devices, applies the preset and starts it.
 * The selected devices are read back from the inputs, so replacing an input changes the selection.
 * Device arrival and removal lead to a refresh that clears selections no longer listed.
 * endRecordingSession stops the session and detaches the observers, and errors go to the delegate.
 */
#include "AVControllerBase.h"

#include <CoreVideo/CVPixelBufferIOSurface.h>
#include <Foundation/NSPropertySetters.h>

bool import_AVControllerBase() { return AVControllerBase::class_() != nullptr; }

// Both the first entry of videoDeviceNames and the name that stands for no selection, so
// setSelectedVideoDeviceName treats it as a request to deselect.
NSString* const kAVRecording_NoCameraDeviceName = "No Camera"_ns;
NSString* const AVRecording_selectedVideoDevice = "selectedVideoDevice"_ns;
NSString* const AVRecording_selectedVideoDevice_activeFormat = "selectedVideoDevice.activeFormat"_ns;
NSString* const AVRecording_selectedVideoDevice_activeFormat_videoSupportedFrameRateRanges =
    "selectedVideoDevice.activeFormat.videoSupportedFrameRateRanges"_ns;
NSString* const AVRecording_selectedVideoDevice_activeVideoMinFrameDuration =
    "selectedVideoDevice.activeVideoMinFrameDuration"_ns;
NSString* const AVRecording_selectedVideoDevice_transportControlsPlaybackMode =
    "selectedVideoDevice.transportControlsPlaybackMode"_ns;
NSString* const AVRecording_selectedVideoDevice_transportControlsSpeed = "selectedVideoDevice.transportControlsSpeed"_ns;
NSString* const AVRecording_selectedAudioDevice = "selectedAudioDevice"_ns;
NSString* const AVRecording_selectedAudioDevice_activeFormat = "selectedAudioDevice.activeFormat"_ns;

// The class methods are registered because key-value observing looks them up by a name built from
// the dependent property's name.
NS_DEFINE_CLASS(AVControllerBase, c) {
  c.property("delegate", &AVControllerBase::delegate, &AVControllerBase::setDelegate);
  c.property("videoDevices", &AVControllerBase::videoDevices);
  c.property("audioDevices", &AVControllerBase::audioDevices);
  c.property("selectedVideoDevice", &AVControllerBase::selectedVideoDevice, &AVControllerBase::setSelectedVideoDevice);
  c.property("selectedAudioDevice", &AVControllerBase::selectedAudioDevice, &AVControllerBase::setSelectedAudioDevice);
  c.property("selectedVideoDeviceProvidesAudio", &AVControllerBase::selectedVideoDeviceProvidesAudio);
  c.property("videoDeviceNames", &AVControllerBase::videoDeviceNames);
  c.property("selectedVideoDeviceName", &AVControllerBase::selectedVideoDeviceName,
             &AVControllerBase::setSelectedVideoDeviceName);
  c.classMethod("keyPathsForValuesAffectingSelectedVideoDeviceProvidesAudio",
                &AVControllerBase::keyPathsForValuesAffectingSelectedVideoDeviceProvidesAudio);
  c.classMethod("keyPathsForValuesAffectingSelectedVideoDeviceName",
                &AVControllerBase::keyPathsForValuesAffectingSelectedVideoDeviceName);
  c.classMethod("keyPathsForValuesAffectingVideoDeviceNames", &AVControllerBase::keyPathsForValuesAffectingVideoDeviceNames);
}

AVControllerBase::~AVControllerBase() {
  // mObservers is created after mSession, so a non-null array means there is a session to stop.
  // This has to come before the releases below. Within a destructor the call resolves to this
  // class's version.
  if (mObservers) endRecordingSession();
  if (mObserved) *mObserved = nullptr;
  NS::SetRetained(mVideoDeviceInput, static_cast<AVCaptureDeviceInput*>(nullptr));
  NS::SetRetained(mAudioDeviceInput, static_cast<AVCaptureDeviceInput*>(nullptr));
  NS::SetRetained(mVideoDevices, static_cast<NSArray*>(nullptr));
  NS::SetRetained(mAudioDevices, static_cast<NSArray*>(nullptr));
  NS::SetRetained(mDefaultSessionPreset, static_cast<NSString*>(nullptr));
  NS::SetRetained(mSession, static_cast<AVCaptureSession*>(nullptr));
}

id AVControllerBase::init() {
  if (!NSObject::init()) return nil;
  // Called from init and not from a constructor, so that virtual dispatch reaches a subclass's
  // override.
  constructRecordingSession();
  return this;
}

// Archived state is not read; the virtual init gives an unarchived controller the same fresh
// session as one made in code.
id AVControllerBase::initWithCoder(NSCoder*) { return init(); }

NSString* AVControllerBase::defaultSessionPreset() { return AVCaptureSessionPreset640x480; }

NSDictionary* AVControllerBase::defaultPixelBufferSettings() {
  return NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA),
                                                   NSString::fromCFString(kCVPixelBufferPixelFormatTypeKey));
}

NSDictionary* AVControllerBase::defaultCompressedVideoSettings() { return NSDictionary::dictionary(); }

void AVControllerBase::beginSessionConfiguration() { mSession->beginConfiguration(); }
void AVControllerBase::commitSessionConfiguration() { mSession->commitConfiguration(); }

void AVControllerBase::constructRecordingSession() {
  NS::SetRetained(mSession, NS::Ref<AVCaptureSession>::Adopt(AVCaptureSession::new_()).get());
  NS::SetRetained(mObservers, NS::Ref<NSMutableArray>::Adopt(NSMutableArray::new_()).get());
  NS::SetRetained(mDefaultSessionPreset, defaultSessionPreset());
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  NSOperationQueue* main = NSOperationQueue::mainQueue();
  if (mObserved) *mObserved = nullptr;
  mObserved = std::make_shared<AVControllerBase*>(this);
  // The blocks copy this local pointer; naming the member inside them would capture this and
  // defeat the cell.
  const std::shared_ptr<AVControllerBase*> observed = mObserved;
  // The session is the filter, so another session's errors are not reported here. The user info
  // value goes through dynamic_cast, so the delegate can receive null when it holds no NSError.
  mObservers->addObject(center->addObserverForName_object_queue_usingBlock(
      AVCaptureSessionRuntimeErrorNotification, mSession, main, [observed](NSNotification* note) {
        if (*observed)
          (*observed)->delegatedRecordingError(
              dynamic_cast<NSError*>(note->userInfo()->objectForKey(AVCaptureSessionErrorKey)));
      }));
  mObservers->addObject(center->addObserverForName_object_queue_usingBlock(
      AVCaptureSessionDidStartRunningNotification, mSession, main, [](NSNotification*) { NSLog("did start running"_ns); }));
  mObservers->addObject(center->addObserverForName_object_queue_usingBlock(
      AVCaptureSessionDidStopRunningNotification, mSession, main, [](NSNotification*) { NSLog("did stop running"_ns); }));
  // Connection notices are posted by devices, not by the session, hence the nil object that
  // accepts any sender.
  for (NSString* name : {AVCaptureDeviceWasConnectedNotification, AVCaptureDeviceWasDisconnectedNotification})
    mObservers->addObject(
        center->addObserverForName_object_queue_usingBlock(name, nil, main, [observed](NSNotification*) {
          if (*observed) (*observed)->refreshAudioVideoInputDevices();
        }));
}

void AVControllerBase::setDefaultInputDeviceSelections() {
  // A plain camera is preferred and paired with the default microphone. Without one, a muxed
  // device is tried, which carries its own sound, so no audio device is picked. If neither exists,
  // nil leaves the video selection empty.
  if (AVCaptureDevice* video = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo)) {
    setSelectedVideoDevice(video);
    setSelectedAudioDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio));
  } else {
    setSelectedVideoDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeMuxed));
  }
  refreshAudioVideoInputDevices();
}

void AVControllerBase::beginRecordingSession() {
  setDefaultInputDeviceSelections();
  // Whether a preset is accepted depends on the inputs, so it is tested after the devices have
  // been chosen; a refused one leaves the session's current preset.
  if (mSession->canSetSessionPreset(mDefaultSessionPreset)) mSession->setSessionPreset(mDefaultSessionPreset);
  mSession->startRunning();
}

void AVControllerBase::endRecordingSession() {
  mSession->stopRunning();
  if (mObserved) *mObserved = nullptr;
  // A second call ends here, with the observers already gone.
  if (!mObservers) return;
  for (NSUInteger i = 0; i < mObservers->count(); ++i)
    NSNotificationCenter::defaultCenter()->removeObserver(mObservers->objectAtIndex(i));
  NS::SetRetained(mObservers, static_cast<NSMutableArray*>(nullptr));
}

void AVControllerBase::setVideoDevices(NSArray* devices) {
  willChangeValueForKey("videoDevices"_ns);
  NS::SetRetained(mVideoDevices, devices);
  didChangeValueForKey("videoDevices"_ns);
}

void AVControllerBase::setAudioDevices(NSArray* devices) {
  willChangeValueForKey("audioDevices"_ns);
  NS::SetRetained(mAudioDevices, devices);
  didChangeValueForKey("audioDevices"_ns);
}

// The lists are replaced before the checks because the checks read them. A selection survives if
// its device is still listed; muxed devices are in the video list, so a selected one is kept. The
// outer configuration pair groups both possible removals, as nested pairs take effect with the
// outermost commit.
void AVControllerBase::refreshAudioVideoInputDevices() {
  setVideoDevices(availableVideoInputDevices());
  setAudioDevices(availableAudioInputDevices());
  mSession->beginConfiguration();
  if (AVCaptureDevice* video = selectedVideoDevice(); video && !mVideoDevices->containsObject(video))
    setSelectedVideoDevice(nil);
  if (AVCaptureDevice* audio = selectedAudioDevice(); audio && !mAudioDevices->containsObject(audio))
    setSelectedAudioDevice(nil);
  mSession->commitConfiguration();
}

NSArray* AVControllerBase::availableVideoInputDevices() const {
  NSMutableArray* devices = NSMutableArray::arrayWithArray(AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo));
  devices->addObjectsFromArray(AVCaptureDevice::devicesWithMediaType(AVMediaTypeMuxed));
  return devices;
}

NSArray* AVControllerBase::availableAudioInputDevices() const {
  return AVCaptureDevice::devicesWithMediaType(AVMediaTypeAudio);
}

AVCaptureDevice* AVControllerBase::selectedVideoDevice() const {
  return mVideoDeviceInput ? mVideoDeviceInput->device() : nil;
}

AVCaptureDevice* AVControllerBase::selectedAudioDevice() const {
  return mAudioDeviceInput ? mAudioDeviceInput->device() : nil;
}

// Replaces the video input inside one configuration pair. The old input is removed before the new
// one is made, so if creation fails the error is reported and no video device stays selected. nil
// just deselects. Each path reaches the commit and the didChange call, which must balance the
// calls at the top.
void AVControllerBase::setSelectedVideoDevice(AVCaptureDevice* device) {
  willChangeValueForKey("selectedVideoDevice"_ns);
  // Goes through the virtual hooks, unlike the audio setter, so a subclass can rebuild its outputs
  // whenever the video input changes.
  beginSessionConfiguration();
  if (mVideoDeviceInput) {
    mSession->removeInput(mVideoDeviceInput);
    NS::SetRetained(mVideoDeviceInput, static_cast<AVCaptureDeviceInput*>(nullptr));
  }
  if (device) {
    NSError* error = nil;
    AVCaptureDeviceInput* input = AVCaptureDeviceInput::deviceInputWithDevice_error(device, &error);
    if (input) {
      updateSessionPresetForSelectedDevice(device);
      mSession->addInput(input);
      NS::SetRetained(mVideoDeviceInput, input);
    } else {
      delegatedRecordingError(error);
    }
  }
  // Tested after the input has changed: a video device that supplies sound itself takes over from
  // a separate audio device.
  if (selectedVideoDeviceProvidesAudio()) setSelectedAudioDevice(nil);
  commitSessionConfiguration();
  didChangeValueForKey("selectedVideoDevice"_ns);
}

void AVControllerBase::setSelectedAudioDevice(AVCaptureDevice* device) {
  willChangeValueForKey("selectedAudioDevice"_ns);
  mSession->beginConfiguration();
  if (mAudioDeviceInput) {
    mSession->removeInput(mAudioDeviceInput);
    NS::SetRetained(mAudioDeviceInput, static_cast<AVCaptureDeviceInput*>(nullptr));
  }
  if (device && !selectedVideoDeviceProvidesAudio()) {
    NSError* error = nil;
    AVCaptureDeviceInput* input = AVCaptureDeviceInput::deviceInputWithDevice_error(device, &error);
    if (input && mSession->canAddInput(input)) {
      mSession->addInput(input);
      NS::SetRetained(mAudioDeviceInput, input);
    } else if (!input) {
      delegatedRecordingError(error);
    }
  }
  mSession->commitConfiguration();
  didChangeValueForKey("selectedAudioDevice"_ns);
}

BOOL AVControllerBase::selectedVideoDeviceProvidesAudio() const {
  AVCaptureDevice* device = selectedVideoDevice();
  return device && (device->hasMediaType(AVMediaTypeMuxed) || device->hasMediaType(AVMediaTypeAudio));
}

// Entry 0 is the no-camera name, so device i has name i + 1: two devices give three names. Before
// the first refresh the list is null and that single entry is returned.
NSArray* AVControllerBase::videoDeviceNames() const {
  NSMutableArray* names = NSMutableArray::arrayWithObjects({kAVRecording_NoCameraDeviceName});
  for (NSUInteger i = 0; mVideoDevices && i < mVideoDevices->count(); ++i)
    names->addObject(static_cast<AVCaptureDevice*>(mVideoDevices->objectAtIndex(i))->localizedName());
  return names;
}

NSString* AVControllerBase::selectedVideoDeviceName() const {
  AVCaptureDevice* device = selectedVideoDevice();
  return device ? device->localizedName() : kAVRecording_NoCameraDeviceName;
}

void AVControllerBase::setSelectedVideoDeviceName(NSString* name) {
  AVCaptureDevice* chosen = nil;
  if (name && !name->isEqualToString(kAVRecording_NoCameraDeviceName)) {
    // Searches a fresh list, so a device need not be in the published one yet. The first match
    // wins when names repeat, and an unknown name leaves chosen nil, which deselects.
    NSArray* devices = availableVideoInputDevices();
    for (NSUInteger i = 0; i < devices->count() && !chosen; ++i) {
      auto* device = static_cast<AVCaptureDevice*>(devices->objectAtIndex(i));
      if (device->localizedName()->isEqualToString(name)) chosen = device;
    }
  }
  setSelectedVideoDevice(chosen);
}

// Without a delegate, or with one that does not implement the interface, the error is dropped.
void AVControllerBase::delegatedRecordingError(NSError* error) {
  if (AVControllerBaseDelegate* role = delegateRole()) role->recorder_recordingError(this, error);
}

NSSet* AVControllerBase::keyPathsForValuesAffectingSelectedVideoDeviceProvidesAudio() {
  return NSSet::setWithObject(AVRecording_selectedVideoDevice);
}

NSSet* AVControllerBase::keyPathsForValuesAffectingSelectedVideoDeviceName() {
  return NSSet::setWithObjects({"videoDevices"_ns, AVRecording_selectedVideoDevice});
}

NSSet* AVControllerBase::keyPathsForValuesAffectingVideoDeviceNames() { return NSSet::setWithObject("videoDevices"_ns); }
