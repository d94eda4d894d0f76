// Inside the platform layer: the cameras the sequence grabber can open. Each is a device with a
// name and named inputs that, once prepared on one input at a size, hands out its newest frame
// without waiting.
//
// The devices are the V4L2 capture devices (/dev/video*, or the folder named by
// LUMIVEX_VIDEO_DEVICE_DIR), then, only when LUMIVEX_SYNTHETIC_CAMERA asks for them, synthetic
// cameras that draw a moving test pattern (see SyntheticCamera.h), then the video-digitizer components
// registered with the process (the window-grabbing Panecatch.VDIG: one input per program with windows).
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

// Picture settings a device may offer, as 16-bit values spread over the device's own range.
enum class VideoControl { kBrightness, kContrast, kSaturation };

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
  // While prepared; digiUnimpErr (-2201) for a setting the device does not have.
  virtual OSErr GetControl(VideoControl control, UInt16& outValue);
  virtual OSErr SetControl(VideoControl control, UInt16 value);
};

// A 16-bit setting in a device's range minimum..maximum, and back; an empty or reversed range gives
// the minimum (and 0 back), never a division by zero.
long VideoControlToDeviceValue(UInt16 value, long minimum, long maximum, long step);
UInt16 VideoControlFromDeviceValue(long value, long minimum, long maximum);

struct VideoCaptureDeviceInfo {
  std::string name;  // unique in one listing; at most 63 bytes
  std::vector<std::string> inputs;  // names of at most 63 bytes
  std::function<std::unique_ptr<VideoCaptureDevice>()> open;
};

// The devices present now: V4L2 devices first, in the order of their node numbers, then synthetic cameras,
// then digitizer components.
std::vector<VideoCaptureDeviceInfo> ListVideoCaptureDevices();

// The folder of the V4L2 nodes: LUMIVEX_VIDEO_DEVICE_DIR when set, else /dev.
std::string VideoCaptureDeviceFolder();

// Inside the listing: each source adds its devices. The V4L2 nodes of the folder are probed once
// and remembered; the folder is watched (inotify), and only nodes that appeared, went or changed
// since the last listing are probed again, when the devices are next listed.
void AddV4L2Devices(std::vector<VideoCaptureDeviceInfo>& devices);
void AddSyntheticDevices(std::vector<VideoCaptureDeviceInfo>& devices);
// Each registered 'vdig' component, opened once to ask its inputs' names; it is opened again to capture, and
// an input is chosen by name then.
void AddDigitizerComponentDevices(std::vector<VideoCaptureDeviceInfo>& devices);

// Opens a node to ask whether it is a capture device that streams, and its card and input names.
bool ProbeV4L2Node(const std::string& path, std::string* outName, std::vector<std::string>* outInputs);
std::unique_ptr<VideoCaptureDevice> NewV4L2Camera(const std::string& path);

// Tests: probes nodes in place of ProbeV4L2Node (which opens them) while set; nullptr restores it.
using VideoNodeProbe = std::function<bool(const std::string& path, std::string* outName,
                                          std::vector<std::string>* outInputs)>;
void SetVideoNodeProbeForTesting(VideoNodeProbe probe);

// A name cut to at most 63 bytes without splitting a UTF-8 character.
std::string ClampDeviceName(std::string name);

}  // namespace QuickTimeEngine
