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

// ---- Digitizer components with a dispatch entry (ComponentDispatch.h) ----
// What a capture client asks of a digitizer component: the source size, the input's name, the
// image description of its frames, and frames one at a time. The selectors are this layer's own.
enum : SInt16 {
  kVDGetMaxSrcRectSelect = 0x0001,         // (short inputStd, Rect*)
  kVDGetInputNameSelect = 0x0002,          // (long videoInput, StringPtr: a 256-byte Pascal string)
  kVDGetImageDescriptionSelect = 0x0003,   // (ImageDescription*: the record, already sized)
  kVDSetCompressionOnOffSelect = 0x0004,   // (Boolean)
  kVDCompressOneFrameAsyncSelect = 0x0005, // ()
  kVDCompressDoneSelect = 0x0006,          // (UInt8* queuedFrameCount, Ptr* theData, long* dataSize, UInt8* similarity)
  kVDReleaseCompressBufferSelect = 0x0007, // (Ptr bufferAddr)
};

VideoDigitizerError VDGetMaxSrcRect(VideoDigitizerComponent ci, short inputStd, Rect* maxSrcRect);
VideoDigitizerError VDGetInputName(VideoDigitizerComponent ci, long videoInput, Str255 name);
// Sizes the handle to one record (no extensions) and has the component fill it.
VideoDigitizerError VDGetImageDescription(VideoDigitizerComponent ci, ImageDescriptionHandle desc);
VideoDigitizerError VDSetCompressionOnOff(VideoDigitizerComponent ci, Boolean state);
// Asks for the next frame; VDCompressDone hands it out. A frame handed out stays the caller's until
// VDReleaseCompressBuffer.
VideoDigitizerError VDCompressOneFrameAsync(VideoDigitizerComponent ci);
// queuedFrameCount 1 with the frame's data and size when a frame is ready, else 0.
VideoDigitizerError VDCompressDone(VideoDigitizerComponent ci, UInt8* queuedFrameCount, Ptr* theData, long* dataSize,
                                   UInt8* similarity);
VideoDigitizerError VDReleaseCompressBuffer(VideoDigitizerComponent ci, Ptr bufferAddr);
