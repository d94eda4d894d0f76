// Inside the platform layer: the object behind a video digitizer instance. The grabber makes one per
// video channel, answering for the channel's prepared device; the VD calls dispatch here. A channel's
// digitizer is not registered as a component of its own: asked for its description it has none, so it
// is never taken for an IIDC camera.
#pragma once

#include "ComponentRegistry.h"
#include "VideoCaptureDevice.h"
#include "VideoDigitizer.h"

namespace QuickTimeEngine {

struct VideoDigitizerRecord : ComponentInstanceRecord {
  virtual OSErr GetControl(VideoControl control, UInt16& outValue) = 0;
  virtual OSErr SetControl(VideoControl control, UInt16 value) = 0;
  // IIDC features: only digitizers of subtype 'iidc' have them.
  virtual OSErr IIDCGetFeatures(OSType specifier, QTAtomContainer* container) {
    if (container) *container = nullptr;
    return digiUnimpErr;
  }
  virtual OSErr IIDCSetFeatures(QTAtomContainer container) { return digiUnimpErr; }
};

}  // namespace QuickTimeEngine
