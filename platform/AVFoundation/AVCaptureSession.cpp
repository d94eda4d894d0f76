/*
 * Feeds camera frames to the outputs from one capture thread, while callers on other threads edit
 * the inputs, outputs and preset under mLock. An edit of the camera or preset does not touch the
 * open camera: it advances mGeneration, and the thread reopens the camera when that number differs
 * from the one it last acted on. Each pass copies what it needs under the lock, then reads,
 * converts and delivers without it. A started session needs stopRunning, because the thread holds
 * a reference to the session until its loop ends.
 */
#include "AVCaptureSession.h"

#include "AVCaptureFrameConverter.h"

#include <QuickTime/VideoCaptureDevice.h>

#include <chrono>
#include <thread>

NSString* const AVCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480"_ns;
NSString* const AVCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720"_ns;
NSString* const AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh"_ns;
NSString* const AVCaptureSessionRuntimeErrorNotification = "AVCaptureSessionRuntimeErrorNotification"_ns;
NSString* const AVCaptureSessionErrorKey = "AVCaptureSessionErrorKey"_ns;
NSString* const AVCaptureSessionDidStartRunningNotification = "AVCaptureSessionDidStartRunningNotification"_ns;
NSString* const AVCaptureSessionDidStopRunningNotification = "AVCaptureSessionDidStopRunningNotification"_ns;

NS_DEFINE_CLASS(AVCaptureSession, c) {
  c.property("sessionPreset", &AVCaptureSession::sessionPreset, &AVCaptureSession::setSessionPreset);
  c.property("running", &AVCaptureSession::isRunning);
  c.property("inputs", &AVCaptureSession::inputs);
  c.property("outputs", &AVCaptureSession::outputs);
}

namespace {

struct PresetSize {
  NSString* preset;
  int width, height;
};

// Both the list of accepted presets and their frame sizes. High has the size of 1280x720, yet a
// switch between the two still counts as a change and reopens the camera. The table stays below
// the constants so that they are initialized before it reads them.
const PresetSize kPresets[] = {{AVCaptureSessionPreset640x480, 640, 480},
                               {AVCaptureSessionPreset1280x720, 1280, 720},
                               {AVCaptureSessionPresetHigh, 1280, 720}};

}  // namespace

AVCaptureSession::~AVCaptureSession() {
  stopRunning();
  // The three members are still null when init did not get as far as setting them.
  if (mInputs) mInputs->release();
  if (mOutputs) mOutputs->release();
  if (mPreset) mPreset->release();
}

AVCaptureSession* AVCaptureSession::init() {
  if (!NSObject::init()) return nil;
  mInputs = NSMutableArray::new_();
  mOutputs = NSMutableArray::new_();
  // An owned string from the start, so setSessionPreset can release the old preset without a null
  // check.
  mPreset = AVCaptureSessionPresetHigh->copy();
  return this;
}

NSString* AVCaptureSession::sessionPreset() const {
  std::lock_guard lock(mLock);
  return mPreset;
}

BOOL AVCaptureSession::canSetSessionPreset(NSString* preset) const {
  for (const PresetSize& size : kPresets)
    if (preset && preset->isEqualToString(size.preset)) return YES;
  return NO;
}

void AVCaptureSession::setSessionPreset(NSString* preset) {
  if (!canSetSessionPreset(preset)) NS::Raise(NSInvalidArgumentException, "unsupported session preset");
  // The new string is taken before the old one is released, so passing the session's own current
  // preset works. Setting an equal preset still counts as a change.
  NSString* copy = preset->copy();
  std::lock_guard lock(mLock);
  mPreset->release();
  mPreset = copy;
  videoChanged();
}

BOOL AVCaptureSession::canAddInput(AVCaptureInput* input) const {
  auto* deviceInput = dynamic_cast<AVCaptureDeviceInput*>(input);
  if (!deviceInput) return NO;
  AVCaptureDevice* device = deviceInput->device();
  // A device without video is treated as audio. With a microphone already added, a second
  // microphone looks for audio and is refused, while a camera looks for video, finds none and is
  // accepted.
  NSString* mediaType = device->hasMediaType(AVMediaTypeVideo) ? AVMediaTypeVideo : AVMediaTypeAudio;
  std::lock_guard lock(mLock);
  for (NSUInteger i = 0; i < mInputs->count(); ++i)
    if (static_cast<AVCaptureDeviceInput*>(mInputs->objectAtIndex(i))->device()->hasMediaType(mediaType)) return NO;
  return YES;
}

void AVCaptureSession::addInput(AVCaptureInput* input) {
  // canAddInput locks mLock itself and the mutex is not recursive, so the check has to run before
  // the lock is taken here. A null input fails the cast there and is refused too.
  if (!canAddInput(input)) NS::Raise(NSInvalidArgumentException, "cannot add the input");
  std::lock_guard lock(mLock);
  mInputs->addObject(input);
  updateConnections();
  if (static_cast<AVCaptureDeviceInput*>(input)->device()->hasMediaType(AVMediaTypeVideo)) videoChanged();
}

void AVCaptureSession::removeInput(AVCaptureInput* input) {
  std::lock_guard lock(mLock);
  if (!input || !mInputs->containsObject(input)) return;
  // Asked before the removal, since the array may hold the last reference to the input.
  const bool video = static_cast<AVCaptureDeviceInput*>(input)->device()->hasMediaType(AVMediaTypeVideo);
  mInputs->removeObject(input);
  updateConnections();
  if (video) videoChanged();
}

NSArray* AVCaptureSession::inputs() const {
  std::lock_guard lock(mLock);
  return NSArray::arrayWithArray(mInputs);
}

BOOL AVCaptureSession::canAddOutput(AVCaptureOutput* output) const {
  std::lock_guard lock(mLock);
  return dynamic_cast<AVCaptureVideoDataOutput*>(output) && !mOutputs->containsObject(output);
}

void AVCaptureSession::addOutput(AVCaptureOutput* output) {
  if (!canAddOutput(output)) NS::Raise(NSInvalidArgumentException, "cannot add the output");
  std::lock_guard lock(mLock);
  mOutputs->addObject(output);
  updateConnections();
}

void AVCaptureSession::removeOutput(AVCaptureOutput* output) {
  std::lock_guard lock(mLock);
  if (!output || !mOutputs->containsObject(output)) return;
  // updateConnections walks only the outputs still in mOutputs, so a removed one is marked
  // inactive here, before the array lets go of it.
  output->connectionWithMediaType(AVMediaTypeVideo)->mActive = false;
  mOutputs->removeObject(output);
}

NSArray* AVCaptureSession::outputs() const {
  std::lock_guard lock(mLock);
  return NSArray::arrayWithArray(mOutputs);
}

// The device is returned without a reference of its own; a caller that uses it after mLock is
// released must retain it.
AVCaptureDevice* AVCaptureSession::videoDevice() const {
  for (NSUInteger i = 0; i < mInputs->count(); ++i) {
    AVCaptureDevice* device = static_cast<AVCaptureDeviceInput*>(mInputs->objectAtIndex(i))->device();
    if (device->hasMediaType(AVMediaTypeVideo)) return device;
  }
  return nil;
}

// Rerun after an input or output is added and after an input is removed, so that a connection is
// active just while the session has a video input, whichever of the two was added first.
void AVCaptureSession::updateConnections() {
  bool active = videoDevice() != nil;
  for (NSUInteger i = 0; i < mOutputs->count(); ++i)
    static_cast<AVCaptureOutput*>(mOutputs->objectAtIndex(i))->connectionWithMediaType(AVMediaTypeVideo)->mActive = active;
}

void AVCaptureSession::beginConfiguration() {
  std::lock_guard lock(mLock);
  ++mConfiguring;
}

// Inside a begin/commit pair changes are only noted, so several of them cost one reopening: a new
// camera and a new preset in one pair advance mGeneration by 1, not 2.
void AVCaptureSession::videoChanged() {
  if (mConfiguring)
    mUncommitted = true;
  else
    ++mGeneration;
}

// Pairs may nest and only the outermost commit publishes: after two begins the count goes 2, 1, 0,
// and mGeneration moves at 0. A commit without a begin leaves the count at 0.
void AVCaptureSession::commitConfiguration() {
  std::lock_guard lock(mLock);
  // A configuration that left the camera and preset alone (an audio device chosen, the device lists
  // refreshed) does not restart the camera.
  if (mConfiguring > 0 && --mConfiguring == 0 && mUncommitted) {
    mUncommitted = false;
    ++mGeneration;
  }
  // Wakes a thread that waits without a camera. Changes outside a pair do not notify; the thread
  // sees those when its 50 ms wait runs out.
  mWake.notify_all();
}

void AVCaptureSession::startRunning() {
  {
    std::lock_guard lock(mLock);
    // A second start while running neither makes another thread nor posts again.
    if (mRunning) return;
    mRunning = true;
  }
  retain();  // the capture thread's
  mThread = std::thread([this] { capture(); });
  // Posted after mLock is released, so an observer may call back into the session.
  NSNotificationCenter::defaultCenter()->postNotification(
      NSNotification::notificationWithName_object(AVCaptureSessionDidStartRunningNotification, this));
}

void AVCaptureSession::stopRunning() {
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return;
    // Cleared under mLock, so the thread cannot test the flag and then miss the wake-up before it
    // sleeps.
    mRunning = false;
    mWake.notify_all();
  }
  // Joined without mLock, which the thread takes on each pass; holding it here would deadlock. The
  // wait lasts until the pass in progress, camera read included, is done.
  if (mThread.joinable()) mThread.join();
  NSNotificationCenter::defaultCenter()->postNotification(
      NSNotification::notificationWithName_object(AVCaptureSessionDidStopRunningNotification, this));
}

BOOL AVCaptureSession::isRunning() const {
  std::lock_guard lock(mLock);
  return mRunning;
}

// Called on the capture thread but posts on the main queue. The error and the session are retained
// until the block has run, because the pass's autorelease pool may be drained and the session
// dropped before then.
void AVCaptureSession::reportError(NSError* error) {
  error->retain();
  retain();
  dispatch_async(dispatch_get_main_queue(), [this, error] {
    NSNotificationCenter::defaultCenter()->postNotification(NSNotification::notificationWithName_object_userInfo(
        AVCaptureSessionRuntimeErrorNotification, this,
        NSDictionary::dictionaryWithObject_forKey(error, AVCaptureSessionErrorKey)));
    error->release();
    release();
  });
}

void AVCaptureSession::capture() {
  NSAutoreleasePool* pool = NSAutoreleasePool::new_();
  std::unique_ptr<QuickTimeEngine::VideoCaptureDevice> camera;
  QuickTimeEngine::VideoFormat format;
  AVFoundationEngine::FrameConverter converter;
  // Differs from the initial mGeneration of 0, so the first pass counts as a change and opens the
  // camera.
  unsigned generation = ~0u;
  const auto start = std::chrono::steady_clock::now();
  // A device with a new frame at every read is read no faster than a camera delivers, so that the
  // outputs and the main queue are not flooded.
  constexpr std::chrono::microseconds kFrameInterval(33333);
  std::chrono::steady_clock::time_point lastFrame;
  for (;;) {
    NSAutoreleasePool* framePool = NSAutoreleasePool::new_();
    // These references last for the whole pass, so an input or output removed meanwhile by another
    // thread stays alive until the pass is over.
    NS::Ref<AVCaptureDevice> device;
    NS::Ref<NSArray> outputs;
    int width = 640, height = 480;
    bool changed = false;
    {
      std::unique_lock lock(mLock);
      if (!mRunning) {
        // The break skips the drain at the end of the loop body.
        framePool->drain();
        break;
      }
      if (mGeneration != generation) {
        generation = mGeneration;
        changed = true;
      }
      device = videoDevice();
      outputs = NSArray::arrayWithArray(mOutputs);
      for (const PresetSize& size : kPresets)
        if (mPreset->isEqualToString(size.preset)) width = size.width, height = size.height;
      // Nothing to read (no camera, or one that failed or went) until the configuration changes.
      if (!device || (!camera && !changed))
        mWake.wait_for(lock, std::chrono::milliseconds(50), [&] { return !mRunning || mGeneration != generation; });
    }
    if (changed) {
      // The old camera is closed before the next is opened, since a new preset opens the same
      // device again. If the start fails, camera stays null and nothing is retried until the next
      // change, so the failure is reported once.
      if (camera) camera->Stop();
      camera = nullptr;
      if (device) {
        camera = device->openCamera();
        if (!camera || camera->Prepare(0, width, height, format) != 0 || camera->Start() != 0) {
          camera = nullptr;
          reportError(NSError::errorWithDomain_code_userInfo(
              AVFoundationErrorDomain, AVErrorDeviceWasDisconnected,
              NSDictionary::dictionaryWithObject_forKey(
                  NSString::stringWithFormat("The camera %@ could not be started."_ns, device->localizedName()),
                  NSLocalizedDescriptionKey)));
        }
      }
    }
    QuickTimeEngine::VideoSample sample;
    // Paces the reads to about 30 a second: after a frame read at 100 ms the next read starts no
    // earlier than 133.3 ms.
    if (camera) std::this_thread::sleep_until(lastFrame + kFrameInterval);
    // A camera gone from the device list is not read again; one unplugged fails its read.
    if (camera && (!device->isConnected() || camera->ReadSample(sample) != noErr)) {
      camera->Stop();
      camera = nullptr;
      reportError(NSError::errorWithDomain_code_userInfo(
          AVFoundationErrorDomain, AVErrorDeviceWasDisconnected,
          NSDictionary::dictionaryWithObject_forKey(
              NSString::stringWithFormat("The camera %@ was disconnected."_ns, device->localizedName()),
              NSLocalizedDescriptionKey)));
    } else if (camera && sample.data) {
      lastFrame = std::chrono::steady_clock::now();
      // A frame is converted once for all outputs, so one output that wants an IOSurface puts the
      // shared buffer on one for the others as well.
      bool surfaces = false;
      for (NSUInteger i = 0; i < outputs->count(); ++i)
        if (auto* output = dynamic_cast<AVCaptureVideoDataOutput*>(outputs->objectAtIndex(i)))
          surfaces = surfaces || output->wantsSurfaces();
      if (CVPixelBufferRef buffer = converter.Convert(format, sample, surfaces)) {
        // Counted from the start of this thread, so times begin near zero again after each
        // startRunning. At a timescale of 1000000000, 1.5 seconds becomes the value 1500000000.
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CMTime time = CMTimeMakeWithSeconds(seconds, 1000000000);
        for (NSUInteger i = 0; i < outputs->count(); ++i) {
          auto* output = dynamic_cast<AVCaptureVideoDataOutput*>(outputs->objectAtIndex(i));
          if (output && output->connectionWithMediaType(AVMediaTypeVideo)->isActive()) output->deliver(buffer, time);
        }
        // Drops the reference from Convert; an output that needs the buffer after deliver returns
        // must hold its own.
        CVPixelBufferRelease(buffer);
      }
    } else if (camera) {
      // The read succeeded but brought no new frame; the short pause keeps the loop from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    framePool->drain();
  }
  if (camera) camera->Stop();
  pool->drain();
  // Balances the retain in startRunning. It comes last because the session may be destroyed by it.
  release();
}
