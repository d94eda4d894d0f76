/*
 * Holds one sequence-grabber component in mComponent and hands work on to it. Calls that need it
 * return paramErr when it is not open, and otherwise give back the error of the QuickTime function
 * they wrap. OpenInitialize therefore comes first. SetThisDataProc then registers this object, so
 * that samples travel from the component through StaticDataProc to the virtual OnThisDataProc. A
 * recording runs from StartRecord through repeated Idle calls to Stop, and CloseIF ends the
 * instance.
 */
#include "QSequenceGrabber.h"

#include <CoreX/CoreMachDebugLog.h>

QSequenceGrabber::~QSequenceGrabber() { CloseIF(); }

// The default drops the sample: noErr lets the grabber carry on, and *offset stays as it was.
OSErr QSequenceGrabber::OnThisDataProc(SGChannel channel, Ptr data, long length, long* offset, long chRefCon,
                                       TimeValue time, short writeType) {
  return noErr;
}

// False leaves the event to the dialog's normal handling; an override returns true for an event it
// has dealt with.
bool QSequenceGrabber::OnThisModalDialogFilter(DialogRef dialog, EventRecord* event, short* itemHit) { return false; }

SeqGrabComponent QSequenceGrabber::OpenComponent() {
  SeqGrabComponent component = OpenDefaultComponent(SeqGrabComponentType, 0);
  VERIFY(component);
  return component;
}

// Check the result rather than IsOpen(), which is already true when SGInitialize fails. A
// component that could not be opened at all is reported as paramErr.
OSErr QSequenceGrabber::OpenInitialize() {
  CloseIF();
  mComponent = OpenComponent();
  if (!mComponent) return paramErr;
  return VERIFY_OSERR(SGInitialize(mComponent));
}

// Nulling mComponent makes a second call harmless, so the destructor may follow an explicit close.
void QSequenceGrabber::CloseIF() {
  if (mComponent) VERIFY_OSERR(CloseComponent(mComponent));
  mComponent = nullptr;
}

// The component keeps the bare address of this object as its refCon, so the object must outlive
// the recording.
OSErr QSequenceGrabber::SetThisDataProc() {
  if (!VERIFY(IsOpen())) return paramErr;
  return VERIFY_OSERR(SGSetDataProc(mComponent, NewSGDataUPP(StaticDataProc), reinterpret_cast<long>(this)));
}

// refCon is the object given in SetThisDataProc, while chRefCon belongs to the channel and is only
// passed through.
OSErr QSequenceGrabber::StaticDataProc(SGChannel c, Ptr p, long len, long* offset, long chRefCon, TimeValue time,
                                       short writeType, long refCon) {
  auto* refCon_pThis = reinterpret_cast<QSequenceGrabber*>(refCon);
  if (!VERIFY(refCon_pThis)) return paramErr;
  return refCon_pThis->OnThisDataProc(c, p, len, offset, chRefCon, time, writeType);
}

// Whoever installs this filter must pass the QSequenceGrabber as refCon, just as SetThisDataProc
// does for samples.
bool QSequenceGrabber::StaticModalDialogFilter(DialogRef dialog, EventRecord* event, short* itemHit, long refCon) {
  auto* refCon_pThis = reinterpret_cast<QSequenceGrabber*>(refCon);
  if (!VERIFY(refCon_pThis)) return false;
  return refCon_pThis->OnThisModalDialogFilter(dialog, event, itemHit);
}

OSErr QSequenceGrabber::Stop() {
  if (!VERIFY(IsOpen())) return paramErr;
  return VERIFY_OSERR(SGStop(mComponent));
}

OSErr QSequenceGrabber::StartRecord() {
  if (!VERIFY(IsOpen())) return paramErr;
  return VERIFY_OSERR(SGStartRecord(mComponent));
}

// SGStop ends recording as well as preview, so no separate call is needed. Stop itself is not
// virtual: calling it directly bypasses an override of StopRecord.
OSErr QSequenceGrabber::StopRecord() { return Stop(); }

// The grabber does its work, including the calls to the data procedure, in the time given here, so
// call it often while recording.
OSErr QSequenceGrabber::Idle() {
  if (!VERIFY(IsOpen())) return paramErr;
  return VERIFY_OSERR(SGIdle(mComponent));
}

OSErr QSequenceGrabber::Prepare(bool prepareForPreview, bool prepareForRecord) {
  if (!VERIFY(IsOpen())) return paramErr;
  return VERIFY_OSERR(SGPrepare(mComponent, prepareForPreview, prepareForRecord));
}

OSErr QSequenceGrabber::SetGWorld(CGrafPtr gworld, GDHandle device) {
  if (!VERIFY(IsOpen()) || !VERIFY(gworld)) return paramErr;
  return VERIFY_OSERR(SGSetGWorld(mComponent, gworld, device));
}

// dataRef is passed on unchecked, null included.
OSErr QSequenceGrabber::SetDataRef(Handle dataRef, OSType dataRefType, long whereFlags) {
  if (!VERIFY(IsOpen())) return paramErr;
  return VERIFY_OSERR(SGSetDataRef(mComponent, dataRef, dataRefType, whereFlags));
}

OSErr QSequenceGrabber::SetChannelBounds(SGChannel channel, const Rect& bounds) {
  if (!VERIFY(IsOpen()) || !VERIFY(channel)) return paramErr;
  return VERIFY_OSERR(SGSetChannelBounds(channel, &bounds));
}

OSErr QSequenceGrabber::SetChannelUsage(SGChannel channel, long usage) {
  if (!VERIFY(IsOpen()) || !VERIFY(channel)) return paramErr;
  return VERIFY_OSERR(SGSetChannelUsage(channel, usage));
}

OSErr QSequenceGrabber::SetChannelDevice(SGChannel channel, StringPtr deviceName) {
  if (!VERIFY(IsOpen()) || !VERIFY(channel) || !VERIFY(deviceName)) return paramErr;
  return VERIFY_OSERR(SGSetChannelDevice(channel, deviceName));
}

OSErr QSequenceGrabber::SetChannelDeviceInput(SGChannel channel, short input) {
  if (!VERIFY(IsOpen()) || !VERIFY(channel)) return paramErr;
  return VERIFY_OSERR(SGSetChannelDeviceInput(channel, input));
}

OSErr QSequenceGrabber::BeginChannelSettingsChange(SGChannel channel) {
  if (!VERIFY(IsOpen()) || !VERIFY(channel)) return paramErr;
  return VERIFY_OSERR(SGSetChannelSettingsStateChanging(channel, 1));
}

OSErr QSequenceGrabber::EndChannelSettingsChange(SGChannel channel) {
  if (!VERIFY(IsOpen()) || !VERIFY(channel)) return paramErr;
  return VERIFY_OSERR(SGSetChannelSettingsStateChanging(channel, 2));
}

OSErr QSequenceGrabber::ChannelChangedSource(SGChannel channel) {
  if (!VERIFY(IsOpen()) || !VERIFY(channel)) return paramErr;
  return VERIFY_OSERR(SGChangedSource(mComponent, channel));
}

// The channel comes by value, so the caller's copy still holds the old reference afterwards and
// must not be used again.
OSErr QSequenceGrabber::DisposeChannel(SGChannel channel) {
  if (!VERIFY(IsOpen()) || !VERIFY(channel)) return paramErr;
  return VERIFY_OSERR(SGDisposeChannel(mComponent, channel));
}

// Emptying the list first means that after any failure the caller holds no list instead of an
// outdated one. A list received here must be disposed before CloseIF, because its disposal goes
// through this component.
OSErr QSequenceGrabber::GetChannelDeviceList(SGChannel channel, long selectionFlags, QSGDeviceList& list) {
  list.Dispose();
  if (!VERIFY(IsOpen()) || !VERIFY(channel)) return paramErr;
  SGDeviceList deviceList = nullptr;
  const OSErr err = VERIFY_OSERR(SGGetChannelDeviceList(channel, selectionFlags, &deviceList));
  if (err == noErr) list.Adopt(mComponent, deviceList);
  return err;
}

OSErr QSequenceGrabber::GetChannelDeviceAndInputNames(SGChannel channel, Str255 deviceName, Str255 inputName,
                                                      short* inputNumber) {
  if (!VERIFY(IsOpen()) || !VERIFY(channel)) return paramErr;
  return VERIFY_OSERR(SGGetChannelDeviceAndInputNames(channel, deviceName, inputName, inputNumber));
}

OSErr QSequenceGrabber::GetChannelSampleDescription(SGChannel channel, Handle sampleDesc) {
  if (!VERIFY(IsOpen()) || !VERIFY(channel) || !VERIFY(sampleDesc)) return paramErr;
  return VERIFY_OSERR(SGGetChannelSampleDescription(channel, sampleDesc));
}
