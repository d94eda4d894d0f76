#include "AVCaptureDevice.h"

#include <QuickTime/VideoCaptureDevice.h>

#include <mutex>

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

namespace {

std::mutex& KnownLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The devices listed so far by unique ID, kept so that a device stays the same object.
NSMutableDictionary* Known() {
  static NSMutableDictionary* const known = NSMutableDictionary::new_();  // for the process's life
  return known;
}

}  // namespace

AVCaptureDevice::~AVCaptureDevice() {
  if (mUniqueID) mUniqueID->release();
  if (mLocalizedName) mLocalizedName->release();
}

NSArray* AVCaptureDevice::devices() {
  std::vector<QuickTimeEngine::VideoCaptureDeviceInfo> cameras = QuickTimeEngine::ListVideoCaptureDevices();
  NSMutableArray* listed = NSMutableArray::array();
  std::lock_guard lock(KnownLock());
  NSMutableDictionary* known = Known();
  NSArray* before = known->allKeys();
  for (const auto& camera : cameras) {
    NSString* name = NSString::stringWithUTF8String(camera.name.c_str());
    // A camera is known by its name, which the camera layer keeps unique in one listing.
    auto* device = dynamic_cast<AVCaptureDevice*>(known->objectForKey(name));
    if (!device) {
      device = new_()->autorelease();
      device->mUniqueID = name->copy();
      device->mLocalizedName = name->copy();
      known->setObject_forKey(device, name);
    }
    device->mOpen = camera.open;
    device->mConnected = true;
    listed->addObject(device);
  }
  for (NSUInteger i = 0; i < before->count(); ++i) {
    auto* device = dynamic_cast<AVCaptureDevice*>(known->objectForKey(before->objectAtIndex(i)));
    if (device && !listed->containsObject(device)) device->mConnected = false;
  }
  return listed;
}

NSArray* AVCaptureDevice::devicesWithMediaType(NSString* mediaType) {
  return mediaType && mediaType->isEqualToString(AVMediaTypeVideo) ? devices() : NSArray::array();
}

AVCaptureDevice* AVCaptureDevice::defaultDeviceWithMediaType(NSString* mediaType) {
  NSArray* list = devicesWithMediaType(mediaType);
  return list->count() ? static_cast<AVCaptureDevice*>(list->objectAtIndex(0)) : nil;
}

AVCaptureDevice* AVCaptureDevice::deviceWithUniqueID(NSString* uniqueID) {
  NSArray* list = devices();
  for (NSUInteger i = 0; i < list->count(); ++i) {
    auto* device = static_cast<AVCaptureDevice*>(list->objectAtIndex(i));
    if (device->uniqueID()->isEqualToString(uniqueID)) return device;
  }
  return nil;
}

BOOL AVCaptureDevice::hasMediaType(NSString* mediaType) const {
  return mediaType && mediaType->isEqualToString(AVMediaTypeVideo);
}

std::unique_ptr<QuickTimeEngine::VideoCaptureDevice> AVCaptureDevice::openCamera() const {
  std::lock_guard lock(KnownLock());
  return mOpen && mConnected ? mOpen() : nullptr;
}
