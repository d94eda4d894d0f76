// The ALSA name hints list every route to a card (hw, plughw, dsnoop, front, ...) and every plug-in the
// configuration defines; a device list wants one entry per microphone, so only the default route and the
// cards' direct "hw" routes are kept, each under its stable card id rather than its card number.
#include "AVCaptureAudioDevices.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace AVFoundationEngine {

namespace {

std::string Hint(const void* hint, const char* field) {
  std::unique_ptr<char, decltype(&std::free)> value(snd_device_name_get_hint(hint, field), &std::free);
  return value ? std::string(value.get()) : std::string();
}

}  // namespace

std::vector<AudioCaptureDeviceInfo> ListAudioCaptureDevices() {
  // The hints read alsa-lib's shared configuration.
  static std::mutex lock;
  std::lock_guard guard(lock);
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return {};
  std::vector<AudioCaptureDeviceInfo> devices;
  for (void** hint = hints; *hint; ++hint) {
    const std::string name = Hint(*hint, "NAME");
    const std::string direction = Hint(*hint, "IOID");  // empty for both directions
    if (name.empty() || (!direction.empty() && direction != "Input")) continue;
    const bool isDefault = name == "default";
    if (!isDefault && name.rfind("hw:CARD=", 0) != 0) continue;
    std::string description = Hint(*hint, "DESC");
    description = description.substr(0, description.find('\n'));
    AudioCaptureDeviceInfo info{name, description.empty() ? name : description};
    if (isDefault)
      devices.insert(devices.begin(), std::move(info));
    else
      devices.push_back(std::move(info));
  }
  snd_device_name_free_hint(hints);
  return devices;
}

}  // namespace AVFoundationEngine
