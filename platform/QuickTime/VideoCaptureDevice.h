// Inside the platform layer: the cameras the sequence grabber can open. Each is a device with a
// name and named inputs that, once prepared on one input at a size, hands out its newest frame
// without waiting.
//
// The devices are the V4L2 capture devices (/dev/video*, or the folder named by
// LUMIVEX_VIDEO_DEVICE_DIR) and, only when LUMIVEX_SYNTHETIC_CAMERA asks for them, synthetic
// cameras that draw a moving test pattern (see SyntheticCamera.h).
#pragma once

#include <CoreFoundation/MacTypes.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QuickTimeEngine {

// What a prepared device delivers.
struct VideoFormat {
  OSType codecType = 0;  // 'yuvs' (YUYV), '2vuy' (UYVY), 'dmb1' (Motion JPEG), 24 (RGB), '24BG' (BGR)
  int width = 0;
  int height = 0;
  long rowBytes = 0;   // uncompressed formats; 0 for JPEG
  long frameBytes = 0;  // uncompressed formats: rowBytes x height; 0 for JPEG
};

struct VideoSample {
  const UInt8* data = nullptr;  // null when no new frame has arrived
  size_t size = 0;
};

class VideoCaptureDevice {
public:
  virtual ~VideoCaptureDevice() = default;
  // Opens the device on the input and agrees a format as near width x height as it can.
  virtual OSErr Prepare(int input, int width, int height, VideoFormat& outFormat) = 0;
  virtual OSErr Start() = 0;
  // The newest frame since the last call, or none; it stays valid until the next call or Stop.
  virtual OSErr ReadSample(VideoSample& outSample) = 0;
  // Stops capturing and closes the device.
  virtual void Stop() = 0;
};

struct VideoCaptureDeviceInfo {
  std::string name;  // unique in one listing; at most 63 bytes
  std::vector<std::string> inputs;  // names of at most 63 bytes
  std::function<std::unique_ptr<VideoCaptureDevice>()> open;
};

// The devices present now, V4L2 devices first, in the order of their node numbers.
std::vector<VideoCaptureDeviceInfo> ListVideoCaptureDevices();

// Inside the listing: each source adds its devices.
void AddV4L2Devices(std::vector<VideoCaptureDeviceInfo>& devices);
void AddSyntheticDevices(std::vector<VideoCaptureDeviceInfo>& devices);

// A name cut to at most 63 bytes without splitting a UTF-8 character.
std::string ClampDeviceName(std::string name);

}  // namespace QuickTimeEngine
