// Inside AVFoundation: watches the camera layer's device folder for video nodes that come and go.
#pragma once

#include <string>

namespace AVFoundationEngine {

// Points the watch at `folder` (the first call starts it); after a video node of the folder appeared,
// went or changed, or the folder itself went, `changed` runs once on the main queue. A folder that
// cannot be watched now is tried again at the next call.
void WatchDeviceFolder(const std::string& folder, void (*changed)());

}  // namespace AVFoundationEngine
