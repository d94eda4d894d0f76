// The sequence grabber: the component ('barg') that captures from cameras. Video channels choose
// a device and an input by name; recording hands each new frame, as the camera gives it, to the
// grabber's data procedure from inside SGIdle. No movie file is ever written: recording needs
// seqGrabDontMakeMovie. The devices are those of VideoCaptureDevice.h (V4L2 cameras, and the
// synthetic cameras of SyntheticCamera.h when asked for).
#pragma once

#include "Components.h"
#include "ImageCompression.h"
#include "Movies.h"  // TimeValue, VideoMediaType

typedef ComponentInstance SeqGrabComponent;
typedef ComponentInstance SGChannel;

enum : OSType {
  SeqGrabComponentType = 'barg',
  SeqGrabChannelType = 'sgch',
};

// Data references (SGSetDataRef).
enum : long {
  seqGrabToDisk = 1,
  seqGrabToMemory = 2,
  seqGrabDontUseTempMemory = 4,
  seqGrabAppendToFile = 8,
  seqGrabDontAddMovieResource = 16,
  seqGrabDontMakeMovie = 32,
  seqGrabPreExtendFile = 64,
};

// Channel usage.
enum : long {
  seqGrabRecord = 1,
  seqGrabPreview = 2,
  seqGrabPlayDuringRecord = 4,
};

// The data procedure's write types.
enum : short {
  seqGrabWriteAppend = 0,
  seqGrabWriteReserve = 1,
  seqGrabWriteFill = 2,
};

// Device lists.
enum : long {
  sgDeviceListWithIcons = 1,
  sgDeviceListDontCheckAvailability = 2,
  sgDeviceListIncludeInputs = 4,
};
enum : long {
  sgDeviceNameFlagDeviceUnavailable = 1,
  sgDeviceNameFlagShowInputsAsDevices = 2,
};
enum : long { sgDeviceInputNameFlagInputUnavailable = 1 };

struct SGDeviceInputName {
  Str63 name;
  Handle icon;
  long flags;
  long reserved;
};
struct SGDeviceInputListRecord {
  short count;
  short selectedIndex;
  long reserved;
  SGDeviceInputName entry[1];
};
typedef SGDeviceInputListRecord* SGDeviceInputListPtr;
typedef SGDeviceInputListPtr* SGDeviceInputList;

struct SGDeviceName {
  Str63 name;
  Handle icon;
  long flags;
  long refCon;
  SGDeviceInputList inputs;  // nil unless asked for
};
struct SGDeviceListRecord {
  short count;
  short selectedIndex;
  long reserved;
  SGDeviceName entry[1];
};
typedef SGDeviceListRecord* SGDeviceListPtr;
typedef SGDeviceListPtr* SGDeviceList;

// Called with each sample: p and len are the sample, time its time on a 600-a-second scale since
// recording began. A non-zero result is returned by the SGIdle that called it.
typedef OSErr (*SGDataProcPtr)(SGChannel c, Ptr p, long len, long* offset, long chRefCon, TimeValue time,
                               short writeType, long refCon);
typedef SGDataProcPtr SGDataUPP;
inline SGDataUPP NewSGDataUPP(SGDataProcPtr userRoutine) { return userRoutine; }
inline void DisposeSGDataUPP(SGDataUPP) {}

// Every call checks its grabber or channel: badComponentInstance for anything that is not a live
// grabber, badSGChannel for a channel that is not one of the grabber's.
ComponentResult SGInitialize(SeqGrabComponent s);
ComponentResult SGSetDataProc(SeqGrabComponent s, SGDataUPP proc, long refCon);
// Only seqGrabDontMakeMovie (with no data reference) is supported; anything else is paramErr.
ComponentResult SGSetDataRef(SeqGrabComponent s, Handle dataRef, OSType dataRefType, long whereFlags);
ComponentResult SGSetGWorld(SeqGrabComponent s, CGrafPtr gp, GDHandle gd);
ComponentResult SGGetGWorld(SeqGrabComponent s, CGrafPtr* gp, GDHandle* gd);
// A video channel on the first device and its first input: noDeviceForChannel when there is no
// device, couldntGetRequiredComponent for other channel types, cantDoThatInCurrentMode while
// prepared or recording.
ComponentResult SGNewChannel(SeqGrabComponent s, OSType channelType, SGChannel* ref);
ComponentResult SGDisposeChannel(SeqGrabComponent s, SGChannel c);
// Opens every channel's device on its input at the size of its bounds and agrees a format.
ComponentResult SGPrepare(SeqGrabComponent s, Boolean prepareForPreview, Boolean prepareForRecord);
ComponentResult SGRelease(SeqGrabComponent s);
// Starts capturing (preparing first when needed).
ComponentResult SGStartRecord(SeqGrabComponent s);
// Delivers each channel's newest frame to the data procedure, without waiting for one. A camera
// that fails (unplugged) answers its error.
ComponentResult SGIdle(SeqGrabComponent s);
// Stops capturing and closes the devices.
ComponentResult SGStop(SeqGrabComponent s);

ComponentResult SGSetChannelBounds(SGChannel c, const Rect* bounds);
ComponentResult SGGetChannelBounds(SGChannel c, Rect* bounds);
ComponentResult SGSetChannelUsage(SGChannel c, long usage);
ComponentResult SGSetChannelRefCon(SGChannel c, long refCon);
// 1 begins a change of settings, 2 ends it.
ComponentResult SGSetChannelSettingsStateChanging(SGChannel c, UInt32 inFlags);
ComponentResult SGChangedSource(SeqGrabComponent s, SGChannel c);
// Chooses the device by name (its first input); noDeviceForChannel when there is none of that name.
ComponentResult SGSetChannelDevice(SGChannel c, StringPtr name);
ComponentResult SGSetChannelDeviceInput(SGChannel c, short input);
// The devices present now, with their inputs when asked; selectedIndex is the channel's device.
ComponentResult SGGetChannelDeviceList(SGChannel c, long selectionFlags, SGDeviceList* list);
ComponentResult SGDisposeDeviceList(SeqGrabComponent s, SGDeviceList list);
// Any of the three may be nil.
ComponentResult SGGetChannelDeviceAndInputNames(SGChannel c, Str255 outDeviceName, Str255 outInputName,
                                                short* outInputNumber);
// Fills the handle with the description of the samples; seqGrabInfoNotAvailable before the
// grabber is prepared. Uncompressed formats carry their row bytes in dataSize (rows x height).
ComponentResult SGGetChannelSampleDescription(SGChannel c, Handle sampleDesc);
