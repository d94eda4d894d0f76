/*
 * Builds the list of cameras from three sources and scales picture settings between 16 bits and a
 * device's own range. Each source appends to one vector, and the naming pass runs after all of
 * them, so a name shared across sources is also made unique. The base class answers digiUnimpErr
 * for settings, which a device without them can simply inherit.
 */
#include "VideoCaptureDevice.h"

#include "VideoDigitizer.h"

#include <algorithm>
#include <cmath>

namespace QuickTimeEngine {

namespace {

std::string CutUTF8(std::string text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t cut = maxBytes;
  while (cut > 0 && (UInt8(text[cut]) & 0xC0) == 0x80) --cut;  // never inside a character
  text.resize(cut);
  return text;
}

}  // namespace

std::string ClampDeviceName(std::string name) { return CutUTF8(std::move(name), 63); }

std::vector<VideoCaptureDeviceInfo> ListVideoCaptureDevices() {
  std::vector<VideoCaptureDeviceInfo> devices;
  AddV4L2Devices(devices);
  AddSyntheticDevices(devices);
  AddDigitizerComponentDevices(devices);
  // Names choose devices, so two cameras of one model must not share one: the later ones get
  // " #2", " #3", ...
  for (size_t i = 0; i < devices.size(); ++i) {
    const std::string base = ClampDeviceName(devices[i].name);
    std::string name = base;
    auto taken = [&](const std::string& n) {
      return std::any_of(devices.begin(), devices.begin() + long(i), [&](const auto& d) { return d.name == n; });
    };
    for (int copy = 2; taken(name); ++copy) {
      // The suffix counts towards the 63 bytes: for " #2" the base is cut to 60. Only devices
      // before this one are compared, as their names are already final.
      const std::string suffix = " #" + std::to_string(copy);
      name = CutUTF8(base, 63 - suffix.size()) + suffix;
    }
    devices[i].name = name;
    for (std::string& input : devices[i].inputs) input = ClampDeviceName(input);
  }
  return devices;
}

OSErr VideoCaptureDevice::GetControl(VideoControl, UInt16& outValue) {
  outValue = 0;
  return digiUnimpErr;
}

OSErr VideoCaptureDevice::SetControl(VideoControl, UInt16) { return digiUnimpErr; }

long VideoControlToDeviceValue(UInt16 value, long minimum, long maximum, long step) {
  if (maximum <= minimum) return minimum;
  const double span = double(maximum) - double(minimum);
  long offset = long(std::lround(double(value) * span / 65535.0));
  // Steps count from the minimum and round down, so the maximum is not exceeded: on 0..255 with
  // step 8, 65535 gives 248.
  if (step > 1) offset = offset / step * step;
  return minimum + offset;
}

UInt16 VideoControlFromDeviceValue(long value, long minimum, long maximum) {
  if (maximum <= minimum) return 0;
  const double share = (double(std::clamp(value, minimum, maximum)) - double(minimum)) / (double(maximum) - double(minimum));
  return UInt16(std::lround(share * 65535.0));
}

}  // namespace QuickTimeEngine
