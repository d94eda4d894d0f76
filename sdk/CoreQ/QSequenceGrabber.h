// One sequence-grabber component instance and the data procedure through which it hands frames
// to this object.
#pragma once

#include "QSGDeviceList.h"

#include <QuickTime/SequenceGrabber.h>

struct EventRecord;
typedef struct OpaqueDialogPtr* DialogRef;

class QSequenceGrabber {
public:
  QSequenceGrabber() = default;
  // One object owns one component instance.
  QSequenceGrabber(const QSequenceGrabber&) = delete;
  QSequenceGrabber& operator=(const QSequenceGrabber&) = delete;
  virtual ~QSequenceGrabber();

  // Hooks. The data procedure forwards every sample here.
  virtual OSErr OnThisDataProc(SGChannel channel, Ptr data, long length, long* offset, long chRefCon, TimeValue time,
                               short writeType);
  virtual bool OnThisModalDialogFilter(DialogRef dialog, EventRecord* event, short* itemHit);
  virtual OSErr StartRecord();
  virtual OSErr StopRecord();

  static SeqGrabComponent OpenComponent();
  bool IsOpen() const { return mComponent != nullptr; }
  // Closes any open component, opens a new one and initialises it (which may fail, leaving it open).
  OSErr OpenInitialize();
  void CloseIF();
  OSErr SetThisDataProc();

  static OSErr StaticDataProc(SGChannel c, Ptr p, long len, long* offset, long chRefCon, TimeValue time,
                              short writeType, long refCon);
  static bool StaticModalDialogFilter(DialogRef dialog, EventRecord* event, short* itemHit, long refCon);

  OSErr Stop();
  OSErr Idle();
  OSErr Prepare(bool prepareForPreview, bool prepareForRecord);
  OSErr SetGWorld(CGrafPtr gworld, GDHandle device);
  OSErr SetDataRef(Handle dataRef, OSType dataRefType, long whereFlags);
  OSErr SetChannelBounds(SGChannel channel, const Rect& bounds);
  OSErr SetChannelUsage(SGChannel channel, long usage);
  OSErr SetChannelDevice(SGChannel channel, StringPtr deviceName);
  OSErr SetChannelDeviceInput(SGChannel channel, short input);
  OSErr BeginChannelSettingsChange(SGChannel channel);
  OSErr EndChannelSettingsChange(SGChannel channel);
  OSErr ChannelChangedSource(SGChannel channel);
  OSErr DisposeChannel(SGChannel channel);
  // The list keeps the component, which disposes it.
  OSErr GetChannelDeviceList(SGChannel channel, long selectionFlags, QSGDeviceList& list);
  OSErr GetChannelDeviceAndInputNames(SGChannel channel, Str255 deviceName, Str255 inputName, short* inputNumber);
  OSErr GetChannelSampleDescription(SGChannel channel, Handle sampleDesc);

  SeqGrabComponent mComponent = nullptr;
};
