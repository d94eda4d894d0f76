/*
 * Turns snapshots of the cameras and ALSA inputs present now into long-lived device objects. A
 * query lists afresh: ListCameras or ListMicrophones gathers Present entries and hands them to the
 * DeviceListing of that media type, which matches them by unique ID against the objects it made
 * before, updates their connected flags and queues notifications for the differences. The folder
 * watcher closes the loop by running the camera listing again, so its news comes from the same
 * comparison as a caller's own query. Opening a camera also goes through the listing, because its
 * lock guards the open function that each listing replaces.
 */
#include "AVCaptureDevice.h"

#include "AVCaptureAudioDevices.h"
#include "AVCaptureDeviceWatcher.h"

#include <QuickTime/VideoCaptureDevice.h>
#include <dispatch/dispatch.h>

#include <mutex>
#include <string>
#include <vector>

NSString* const AVMediaTypeVideo = "vide"_ns;
NSString* const AVMediaTypeAudio = "soun"_ns;
NSString* const AVMediaTypeMuxed = "muxx"_ns;
NSString* const AVCaptureDeviceWasConnectedNotification = "AVCaptureDeviceWasConnectedNotification"_ns;
NSString* const AVCaptureDeviceWasDisconnectedNotification = "AVCaptureDeviceWasDisconnectedNotification"_ns;

NS_DEFINE_CLASS(AVCaptureDevice, c) {
  c.property("uniqueID", &AVCaptureDevice::uniqueID);
  c.property("localizedName", &AVCaptureDevice::localizedName);
  c.property("connected", &AVCaptureDevice::isConnected);
}

namespace AVFoundationEngine {

// The devices of one media type listed so far, by unique ID, kept so that a device stays the same object.
class DeviceListing {
public:
  // One device as the current listing found it. A microphone leaves `open` empty, which makes
  // Open() return nullptr for it.
  struct Present {
    std::string uniqueID;
    std::string name;
    std::function<std::unique_ptr<QuickTimeEngine::VideoCaptureDevice>()> open;
  };

  explicit DeviceListing(NSString* mediaType) : mMediaType(mediaType), mKnown(NSMutableDictionary::new_()) {}

  // The devices of `present` as objects; those that came or went since the last listing are announced.
  NSArray* Update(const std::vector<Present>& present) {
    NSMutableArray* listed = NSMutableArray::array();
    NSMutableArray* connected = NSMutableArray::array();
    NSMutableArray* disconnected = NSMutableArray::array();
    // Held across comparison and announcement, so two threads listing at once cannot both take a
    // device for new, and announcements are queued in the order the flags changed.
    std::lock_guard lock(mLock);
    for (const Present& entry : present) {
      NSString* key = NSString::stringWithUTF8String(entry.uniqueID.c_str());
      auto* device = dynamic_cast<AVCaptureDevice*>(mKnown->objectForKey(key));
      if (!device) {
        // The dictionary's reference outlives the autorelease. Entries are never removed, so a
        // device that went keeps its object for its return.
        device = AVCaptureDevice::new_()->autorelease();
        device->mUniqueID = key->copy();
        device->mLocalizedName = NSString::stringWithUTF8String(entry.name.c_str())->copy();
        device->mMediaType = mMediaType;
        mKnown->setObject_forKey(device, key);
        // If the first listing finds A and the second finds A and B, only B is announced.
        if (mListed) connected->addObject(device);
      } else if (!device->mConnected) {
        connected->addObject(device);
      }
      // Replaced for known devices too, so that Open() uses what the latest listing found.
      device->mOpen = entry.open;
      device->mConnected = true;
      listed->addObject(device);
    }
    NSArray* keys = mKnown->allKeys();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
      auto* device = static_cast<AVCaptureDevice*>(mKnown->objectForKey(keys->objectAtIndex(i)));
      // With A and B known and only B present, A is marked as gone here. The flag test keeps A
      // from being announced again by every later listing.
      if (device->mConnected && !listed->containsObject(device)) {
        device->mConnected = false;
        disconnected->addObject(device);
      }
    }
    mListed = true;
    // The main queue runs blocks in order, so observers hear of a lost device before they hear of
    // one that arrived in the same listing.
    Announce(disconnected, AVCaptureDeviceWasDisconnectedNotification);
    Announce(connected, AVCaptureDeviceWasConnectedNotification);
    return listed;
  }

  // The open function runs under the lock so that no listing can replace it meanwhile; a slow open
  // therefore holds up listings of the same media type.
  std::unique_ptr<QuickTimeEngine::VideoCaptureDevice> Open(const AVCaptureDevice* device) {
    std::lock_guard lock(mLock);
    return device->mOpen && device->mConnected ? device->mOpen() : nullptr;
  }

private:
  // Observers expect these on the main thread, and never in the middle of the listing that found them.
  static void Announce(NSArray* devices, NSString* name) {
    if (!devices->count()) return;
    // The array is autoreleased by the listing's thread, so the block needs a reference of its
    // own, which it gives up after posting.
    devices->retain();
    dispatch_async(dispatch_get_main_queue(), [devices, name] {
      NSAutoreleasePool* pool = NSAutoreleasePool::new_();
      for (NSUInteger i = 0; i < devices->count(); ++i)
        NSNotificationCenter::defaultCenter()->postNotificationName_object(name, devices->objectAtIndex(i));
      devices->release();
      pool->drain();
    });
  }

  NSString* const mMediaType;
  std::mutex mLock;
  NSMutableDictionary* const mKnown;  // retained
  bool mListed = false;  // the first listing finds what was there, not what came
};

}  // namespace AVFoundationEngine

namespace {

using AVFoundationEngine::DeviceListing;

// Both live as long as the process: sessions' threads and queued announcements may use them at exit.
DeviceListing& Cameras() {
  static auto* listing = new DeviceListing(AVMediaTypeVideo);
  return *listing;
}

DeviceListing& Microphones() {
  static auto* listing = new DeviceListing(AVMediaTypeAudio);
  return *listing;
}

// Runs on the main queue for the watcher. The array is dropped, since the announcements made by
// Update() are what counts here.
void ListCamerasAgain() { AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo); }

NSArray* ListCameras() {
  // Watched before listing, so that a camera arriving in between is announced.
  AVFoundationEngine::WatchDeviceFolder(QuickTimeEngine::VideoCaptureDeviceFolder(), &ListCamerasAgain);
  std::vector<DeviceListing::Present> present;
  for (QuickTimeEngine::VideoCaptureDeviceInfo& camera : QuickTimeEngine::ListVideoCaptureDevices())
    present.push_back({camera.name, camera.name, std::move(camera.open)});  // names are unique in one listing
  return Cameras().Update(present);
}

// Nothing watches the sound cards, so a microphone that came or went is noticed only when some
// caller lists again.
NSArray* ListMicrophones() {
  std::vector<DeviceListing::Present> present;
  for (AVFoundationEngine::AudioCaptureDeviceInfo& device : AVFoundationEngine::ListAudioCaptureDevices())
    present.push_back({std::move(device.uniqueID), std::move(device.name), nullptr});
  return Microphones().Update(present);
}

}  // namespace

AVCaptureDevice::~AVCaptureDevice() {
  if (mUniqueID) mUniqueID->release();
  if (mLocalizedName) mLocalizedName->release();
}

NSArray* AVCaptureDevice::devices() {
  NSMutableArray* all = NSMutableArray::arrayWithArray(ListCameras());
  all->addObjectsFromArray(ListMicrophones());
  return all;
}

// A nil, muxed or unknown type gives an empty array rather than nil.
NSArray* AVCaptureDevice::devicesWithMediaType(NSString* mediaType) {
  if (mediaType && mediaType->isEqualToString(AVMediaTypeVideo)) return ListCameras();
  if (mediaType && mediaType->isEqualToString(AVMediaTypeAudio)) return ListMicrophones();
  return NSArray::array();
}

AVCaptureDevice* AVCaptureDevice::defaultDeviceWithMediaType(NSString* mediaType) {
  NSArray* list = devicesWithMediaType(mediaType);
  return list->count() ? static_cast<AVCaptureDevice*>(list->objectAtIndex(0)) : nil;
}

// Searches a fresh listing and not the known devices, so a device that has gone is not found
// although its object still exists.
AVCaptureDevice* AVCaptureDevice::deviceWithUniqueID(NSString* uniqueID) {
  NSArray* list = devices();
  for (NSUInteger i = 0; i < list->count(); ++i) {
    auto* device = static_cast<AVCaptureDevice*>(list->objectAtIndex(i));
    if (device->uniqueID()->isEqualToString(uniqueID)) return device;
  }
  return nil;
}

BOOL AVCaptureDevice::hasMediaType(NSString* mediaType) const {
  return mediaType && mMediaType && mediaType->isEqualToString(mMediaType);
}

// Comparing pointers is enough, because Cameras() gives its devices the AVMediaTypeVideo constant
// itself.
std::unique_ptr<QuickTimeEngine::VideoCaptureDevice> AVCaptureDevice::openCamera() const {
  return mMediaType == AVMediaTypeVideo ? Cameras().Open(this) : nullptr;
}
