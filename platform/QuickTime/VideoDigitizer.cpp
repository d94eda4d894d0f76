/*
 * Forwards digitizer calls for picture settings and IIDC features to the record behind a component
 * instance. Each brightness, contrast or saturation call names its control and goes through Get or
 * Set. The instance is checked before the pointer argument, so a call with both wrong returns
 * badComponentInstance.
 */
#include "VideoDigitizerRecord.h"

using namespace QuickTimeEngine;

namespace {

VideoDigitizerRecord* Digitizer(VideoDigitizerComponent ci) { return InstanceCast<VideoDigitizerRecord>(ci); }

VideoDigitizerError Get(VideoDigitizerComponent ci, VideoControl control, unsigned short* value) {
  VideoDigitizerRecord* digitizer = Digitizer(ci);
  if (!digitizer) return badComponentInstance;
  if (!value) return paramErr;
  UInt16 read = 0;
  const OSErr err = digitizer->GetControl(control, read);
  // The caller's value is written only on success; after an error it still holds what it held
  // before.
  if (err == noErr) *value = read;
  return err;
}

// The setting comes in by pointer but is only read: a value the device rounds is not written back,
// and a Get call is needed to see it.
VideoDigitizerError Set(VideoDigitizerComponent ci, VideoControl control, unsigned short* value) {
  VideoDigitizerRecord* digitizer = Digitizer(ci);
  if (!digitizer) return badComponentInstance;
  if (!value) return paramErr;
  return digitizer->SetControl(control, *value);
}

}  // namespace

VideoDigitizerError VDGetSaturation(VideoDigitizerComponent ci, unsigned short* v) {
  return Get(ci, VideoControl::kSaturation, v);
}
VideoDigitizerError VDSetSaturation(VideoDigitizerComponent ci, unsigned short* v) {
  return Set(ci, VideoControl::kSaturation, v);
}
VideoDigitizerError VDGetContrast(VideoDigitizerComponent ci, unsigned short* v) {
  return Get(ci, VideoControl::kContrast, v);
}
VideoDigitizerError VDSetContrast(VideoDigitizerComponent ci, unsigned short* v) {
  return Set(ci, VideoControl::kContrast, v);
}
VideoDigitizerError VDGetBrightness(VideoDigitizerComponent ci, unsigned short* v) {
  return Get(ci, VideoControl::kBrightness, v);
}
VideoDigitizerError VDSetBrightness(VideoDigitizerComponent ci, unsigned short* v) {
  return Set(ci, VideoControl::kBrightness, v);
}

VideoDigitizerError VDIIDCGetFeaturesForSpecifier(VideoDigitizerComponent ci, OSType specifier,
                                                  QTAtomContainer* container) {
  VideoDigitizerRecord* digitizer = Digitizer(ci);
  // Cleared ahead of the instance check, so that a caller who disposes the container after a
  // failure finds nil and not a stale handle.
  if (container) *container = nullptr;
  if (!digitizer) return badComponentInstance;
  if (!container) return paramErr;
  return digitizer->IIDCGetFeatures(specifier, container);
}

VideoDigitizerError VDIIDCSetFeatures(VideoDigitizerComponent ci, QTAtomContainer container) {
  VideoDigitizerRecord* digitizer = Digitizer(ci);
  if (!digitizer) return badComponentInstance;
  if (!container) return paramErr;
  return digitizer->IIDCSetFeatures(container);
}
