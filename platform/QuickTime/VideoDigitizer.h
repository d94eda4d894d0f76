// Video digitizers: the device behind a grabber's video channel. Picture settings are 16-bit values
// (0..65535) mapped onto the camera's own controls where it has them (V4L2 brightness, contrast,
// saturation); a camera without the control answers digiUnimpErr. IIDC (FireWire) features are
// asked as atom containers; only digitizers of subtype 'iidc' offer them.
#pragma once

#include "QTAtoms.h"
#include "SequenceGrabber.h"

typedef ComponentInstance VideoDigitizerComponent;
typedef ComponentResult VideoDigitizerError;

enum : OSType {
  videoDigitizerComponentType = 'vdig',
  vdSubtypeIIDC = 'iidc',
};

enum : OSErr { digiUnimpErr = -2201 };

// IIDC feature atoms: a 'feat' atom per feature holding its 'fstg' settings record.
enum : OSType {
  vdIIDCAtomTypeFeature = 'feat',
  vdIIDCAtomTypeFeatureSettings = 'fstg',
  vdIIDCFeatureSaturation = 'satu',
  vdIIDCFeatureGamma = 'gmma',
  vdIIDCFeatureBrightness = 'brit',
};

// The digitizer of a video channel; nil without one.
VideoDigitizerComponent SGGetVideoDigitizerComponent(SGChannel c);

VideoDigitizerError VDGetSaturation(VideoDigitizerComponent ci, unsigned short* saturation);
VideoDigitizerError VDSetSaturation(VideoDigitizerComponent ci, unsigned short* saturation);
VideoDigitizerError VDGetContrast(VideoDigitizerComponent ci, unsigned short* contrast);
VideoDigitizerError VDSetContrast(VideoDigitizerComponent ci, unsigned short* contrast);
VideoDigitizerError VDGetBrightness(VideoDigitizerComponent ci, unsigned short* brightness);
VideoDigitizerError VDSetBrightness(VideoDigitizerComponent ci, unsigned short* brightness);

// The caller disposes the container.
VideoDigitizerError VDIIDCGetFeaturesForSpecifier(VideoDigitizerComponent ci, OSType specifier,
                                                  QTAtomContainer* container);
VideoDigitizerError VDIIDCSetFeatures(VideoDigitizerComponent ci, QTAtomContainer container);
