// The base of the virtual capture devices behind the digitizer components: the device's name, its
// fixed frame geometry and its connection state. Each component gives its constants as a config
// class (kDeviceName, kPixelFormat, kPixelSizeBytes, kFrameWidthPixels, kFrameHeightPixels,
// kFrameRowBytes, kFrameInputFormat, kFrameSizeBytes); its device derives from
// T_config_VDIG_device<config> and hides the operations it changes with its own of the same name.
#pragma once

#include <CoreFoundation/MacTypes.h>
#include <CoreX/CoreCString.h>
#include <QuickTime/QuickDraw.h>

#include <cstring>

template <class CONFIG>
class T_config_VDIG_device {
public:
  static constexpr const char* kDeviceName = CONFIG::kDeviceName;
  static constexpr OSType kPixelFormat = CONFIG::kPixelFormat;
  static constexpr SInt32 kPixelSizeBytes = CONFIG::kPixelSizeBytes;
  static constexpr SInt32 kFrameWidthPixels = CONFIG::kFrameWidthPixels;
  static constexpr SInt32 kFrameHeightPixels = CONFIG::kFrameHeightPixels;
  static constexpr SInt32 kFrameRowBytes = CONFIG::kFrameRowBytes;
  static constexpr SInt32 kFrameInputFormat = CONFIG::kFrameInputFormat;
  static constexpr SInt32 kFrameSizeBytes = CONFIG::kFrameSizeBytes;
  static_assert(kFrameRowBytes == kFrameWidthPixels * kPixelSizeBytes, "rows of whole pixels");
  static_assert(kFrameSizeBytes == kFrameRowBytes * kFrameHeightPixels, "a frame of whole rows");

  static constexpr size_t kDeviceNameBytes = 68;  // a C string of at most 67 characters

  T_config_VDIG_device() { SetName(kDeviceName); }
  virtual ~T_config_VDIG_device() = default;
  T_config_VDIG_device(const T_config_VDIG_device&) = delete;
  T_config_VDIG_device& operator=(const T_config_VDIG_device&) = delete;

  bool Connect() {
    SetName(kDeviceName);
    mCompressionOnOff = 0;
    mFrameCounter = 0;
    return true;
  }
  void Disconnect() { mFrameCounter = 0; }

  void GetMaxSrcRectFromDevice(Rect* rect) const {
    if (!rect) return;
    rect->top = 0;
    rect->left = 0;
    rect->bottom = SInt16(kFrameHeightPixels);
    rect->right = SInt16(kFrameWidthPixels);
  }
  OSErr SetCompressionOnOff(int onOff) {
    mCompressionOnOff = UInt32(onOff);
    return noErr;
  }
  // Into the caller's 256-byte Pascal string; the long (the input) plays no part: one input.
  OSErr GetDeviceName(Str255 name, long) const {
    if (name) CoreCString::AssignTo(name, 255, mDeviceName);
    return noErr;
  }
  // Appends to the name, cut to what the buffer holds.
  void SetDeviceNameSuffix(const char* suffix) {
    if (!suffix) return;
    const size_t used = std::strlen(mDeviceName);
    std::strncat(mDeviceName, suffix, kDeviceNameBytes - 1 - used);
  }

  const char* DeviceName() const { return mDeviceName; }
  UInt32 CompressionOnOff() const { return mCompressionOnOff; }
  SInt32 FrameCounter() const { return mFrameCounter; }

protected:
  void SetName(const char* name) {
    std::strncpy(mDeviceName, name, kDeviceNameBytes - 1);
    mDeviceName[kDeviceNameBytes - 1] = 0;
  }

  char mDeviceName[kDeviceNameBytes] = {};
  UInt32 mCompressionOnOff = 0;
  SInt32 mFrameCounter = 0;
  char* mFrameBufferPtr = nullptr;  // the device's own frame, set by the derived device
  SInt32 mFrameSizeBytes = kFrameSizeBytes;
};
