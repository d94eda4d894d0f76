// Inside AVFoundation: the ALSA capture devices offered as audio devices.
#pragma once

#include <string>
#include <vector>

namespace AVFoundationEngine {

struct AudioCaptureDeviceInfo {
  std::string uniqueID;  // the ALSA PCM name: "default", or "hw:CARD=<card id>,DEV=<n>"
  std::string name;      // the first line of ALSA's description
};

// The system's default capture route when the configuration offers it, then each capture PCM of each
// sound card. Empty without sound cards (and without a default route that names itself).
std::vector<AudioCaptureDeviceInfo> ListAudioCaptureDevices();

}  // namespace AVFoundationEngine
