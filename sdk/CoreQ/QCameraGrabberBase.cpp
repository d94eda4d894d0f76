/*
 * Runs a sequence-grabber camera whose samples go to a data procedure, not into a movie. Opening
 * makes the frame buffer, opens the component, then makes and prepares a video channel;
 * StartRecord sets up decompression and starts the flow of samples to DefaultDataProc.
 * mVideoChannel is the state most methods test: stopping disposes and clears it while the
 * component stays open, so a stopped camera is reopened with a new channel. Switching cameras is
 * such a stop and reopen with another input. Derived classes supply the buffer and the
 * decompression through virtual methods, and Idle must be called repeatedly.
 */
#include "QCameraGrabberBase.h"

#include <CoreX/CoreMachDebugLog.h>
#include <CoreX/CorePString.h>

#include <cstring>

namespace {

typedef QSequenceGrabber superclass_t;

// These are Pascal strings: byte 0 is the length and the text follows it. The lengths are compared
// first, so memcmp never reads past the shorter name, and two empty names are equal.
bool SameName(const unsigned char* a, const unsigned char* b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

}  // namespace

QCameraGrabberBase::QCameraGrabberBase() = default;

QCameraGrabberBase::~QCameraGrabberBase() {
  // The channel belongs to the component, so it is disposed here only while the component is still
  // open.
  if (mVideoChannel && IsOpen()) VERIFY_OSERR(SGDisposeChannel(mComponent, mVideoChannel));
  mVideoChannel = nullptr;
  mCameraImageDesc.Dispose();
}

// ---- recording

OSErr QCameraGrabberBase::OnThisDataProc(SGChannel channel, Ptr data, long length, long* offset, long chRefCon,
                                         TimeValue time, short writeType) {
  OSErr err;
  VERIFY_OSERR(err = DefaultDataProc(data, length));
  return err;
}

OSErr QCameraGrabberBase::StartRecord() {
  OSErr err;
  // Decompression is set up before recording starts, because samples may arrive as soon as it
  // does. This step reads the channel's sample description, so the channel must be open.
  if (VERIFY_OSERR(err = InitializeDecompressionToOffscreenWorld())) return err;
  VERIFY_OSERR(err = superclass_t::StartRecord());
  return err;
}

OSErr QCameraGrabberBase::StopRecord() {
  // Stopping with no channel is an error to the caller but is not reported, unlike a channel whose
  // component is closed.
  if (!mVideoChannel) return paramErr;
  if (!VERIFY(IsOpen())) return paramErr;
  // The channel is closed even when the grabber fails to stop, so that a stopped camera can
  // always be opened again; the first failure is returned.
  const OSErr stopErr = VERIFY_OSERR(SGStop(mComponent));
  const OSErr closeErr = CloseVideoChannel();
  return stopErr != noErr ? stopErr : closeErr;
}

OSErr QCameraGrabberBase::DefaultDataProc(Ptr data, long length) { return noErr; }

OSErr QCameraGrabberBase::DecompressSequenceBegin(ImageDescriptionHandle description, const QRect& sourceRect,
                                                  const QRect& destinationRect) {
  return noErr;
}

// ---- opening and closing

OSErr QCameraGrabberBase::OpenInitialize(const QRect& in_frame, OSType inFrameBufferPixelFormat,
                                         const InputIterator* input) {
  if (!VERIFY(CreateFrameBuffer(in_frame, inFrameBufferPixelFormat))) return paramErr;
  // The request rectangle defaults to the frame only when both its width and its height are zero;
  // one already set is kept across reopening.
  if (mVDIGRequestRect.left == mVDIGRequestRect.right && mVDIGRequestRect.top == mVDIGRequestRect.bottom)
    mVDIGRequestRect = in_frame;
  // The component is opened anew; a channel of the old one goes with it.
  if (mVideoChannel) CloseVideoChannel();
  OSErr err;
  if (VERIFY_OSERR(err = superclass_t::OpenInitialize())) return err;
  // With seqGrabDontMakeMovie no movie file is written, so samples are only of use through the
  // data procedure.
  if (VERIFY_OSERR(err = SetDataRef(nullptr, 0, seqGrabDontMakeMovie))) return err;
  return OpenVideoChannel(in_frame, inFrameBufferPixelFormat, input);
}

// There are three cases: component closed, component open without a channel (the state after
// StopRecord), and channel open. The first two open what is needed and start recording. In the
// third, a null input means that any camera will do, and nothing changes.
OSErr QCameraGrabberBase::OpenCamera(const InputIterator* input) {
  OSErr err;
  if (!IsOpen()) {
    if ((err = OpenInitialize(mFrameBufferRect, mFrameBufferPixelFormat, input)) != noErr) return err;
    // Opened, so recorded too: a camera that is prepared but never records stays black.
    VERIFY_OSERR(err = StartRecord());
    return err;
  }
  if (!mVideoChannel) {
    // ChannelStateChanged(0) has told of the failure; the caller hears of it as well.
    if ((err = OpenVideoChannel(mFrameBufferRect, mFrameBufferPixelFormat, input)) != noErr) return err;
    VERIFY_OSERR(err = StartRecord());
    return err;
  }
  // Asking for the camera already in use gives paramErr, since SwitchToCamera refuses to switch to
  // the current one.
  return input ? SwitchToCamera(*input) : OSErr(noErr);
}

OSErr QCameraGrabberBase::OpenVideoChannel(const QRect& frame, OSType pixelFormat, const InputIterator* input) {
  OSErr err = noErr;
  if (mVideoChannel) CloseVideoChannel();
  if (!mVideoChannel) {
    if (!IsOpen()) {
      ChannelStateChanged(kCameraChannelClosed);
      return paramErr;
    }
    // The new channel stays in a local until its device is chosen, so a camera that cannot be had
    // never shows up in mVideoChannel.
    SGChannel channel = nullptr;
    err = OSErr(SGNewChannel(mComponent, VideoMediaType, &channel));
    if (err != noErr || !channel) {
      VERIFY_OSERR(err);
      ChannelStateChanged(kCameraChannelClosed);
      return err != noErr ? err : OSErr(badSGChannel);  // no channel is never a success
    }
    ChannelStateChanged(kCameraChannelOpening);
    if ((err = InitializeVideoChannel(channel, input)) != noErr) {
      // The camera asked for cannot be had: the grabber keeps no channel on another one.
      VERIFY_OSERR(SGDisposeChannel(mComponent, channel));
      ChannelStateChanged(kCameraChannelClosed);
      return err;
    }
    mVideoChannel = channel;
  }
  if (!IsOpen()) {
    ChannelStateChanged(kCameraChannelClosed);
    return err != noErr ? err : OSErr(paramErr);
  }
  // Bounds, GWorld, usage and data procedure are set before Prepare, which readies the channel as
  // it is then configured. The prepared state is announced only after OnPrepared has agreed.
  if (VERIFY_OSERR(err = InitializeSequenceGrabToOffscreenWorld(frame, pixelFormat))) return err;
  if (VERIFY_OSERR(err = Prepare(false, true))) return err;
  if (VERIFY_OSERR(err = OnPrepared())) return err;
  ChannelStateChanged(kCameraChannelPrepared);
  return noErr;
}

OSErr QCameraGrabberBase::CloseVideoChannel() {
  // Having no channel counts as success, so this can be called without a test.
  if (!mVideoChannel) return noErr;
  OSErr err = noErr;
  if (!VERIFY(IsOpen()))
    err = paramErr;
  else
    VERIFY_OSERR(err = OSErr(SGDisposeChannel(mComponent, mVideoChannel)));
  // The pointer is cleared even when disposal fails, so the next open makes a new channel and does
  // not reuse a doubtful one.
  mVideoChannel = nullptr;
  return err;
}

OSErr QCameraGrabberBase::OnPrepared() { return noErr; }

OSErr QCameraGrabberBase::InitializeVideoChannel(SGChannel channel, const InputIterator* input) {
  if (!input) return noErr;  // the grabber's default device
  // The device change is bracketed by a begin and an end call. The steps after a failure still
  // run, so that the end call is reached, and result keeps the first error.
  OSErr result = VERIFY_OSERR(BeginChannelSettingsChange(channel));
  Str63 deviceName;
  std::memcpy(deviceName, input->deviceName, sizeof deviceName);
  OSErr err = VERIFY_OSERR(SetChannelDevice(channel, deviceName));
  // An input number has meaning only within its device, so it is not set when the device could not
  // be.
  if (err == noErr) err = VERIFY_OSERR(SetChannelDeviceInput(channel, input->input));
  if (result == noErr) result = err;
  err = VERIFY_OSERR(ChannelChangedSource(channel));
  if (result == noErr) result = err;
  err = VERIFY_OSERR(EndChannelSettingsChange(channel));
  // A camera that cannot be chosen is a failure, not the default camera.
  return result != noErr ? result : err;
}

OSErr QCameraGrabberBase::InitializeSequenceGrabToOffscreenWorld(const QRect& bounds, OSType pixelFormat) {
  // This repeats the request made in OpenInitialize because a channel can also be opened without
  // going through there. The GWorld used below comes from this buffer.
  if (!VERIFY(CreateFrameBuffer(bounds, pixelFormat))) return paramErr;
  OSErr err;
  if (VERIFY_OSERR(err = SetChannelBounds(mVDIGRequestRect))) return err;
  if (VERIFY_OSERR(err = SetGWorld(GetFrameBufferGWorldPtr(), GetMainDevice()))) return err;
  if (VERIFY_OSERR(err = SetChannelBounds(mVDIGRequestRect))) return err;
  // The channel is used for recording alone, with no preview.
  if (VERIFY_OSERR(err = SetChannelUsage(mVideoChannel, seqGrabRecord))) return err;
  VERIFY_OSERR(err = SetThisDataProc());
  return err;
}

void QCameraGrabberBase::CloseCamera() {
  CloseIF();  // disposes the channel with the component
  mVideoChannel = nullptr;
}

OSErr QCameraGrabberBase::Idle() {
  // An open channel just gets its time; the code below is for reopening a camera that is not
  // there.
  if (mVideoChannel && IsOpen()) return superclass_t::Idle();
  // With a retry time of 2 seconds, 1,900,000 microseconds elapsed is 1.9 and too soon, while
  // 2,100,000 is 2.1 and leads to an attempt. Without a frame buffer no attempt is made.
  if (HasFrameBuffer() && mAutoOpenCameraPluggedIn &&
      mAutoOpenRetryElapsed.ElapsedMicroseconds() / 1000000.0 > mAutoOpenRetrySeconds) {
    // The clock restarts before the attempt, so a failed one also waits the full time before the
    // next.
    mAutoOpenRetryElapsed.Start();
    const OSErr err = OpenCamera(nullptr);
    if (err != noErr) return err;
    if (!VERIFY(IsOpen())) return paramErr;
    return superclass_t::Idle();
  }
  return noErr;
}

bool QCameraGrabberBase::StopCamera() { return StopRecord() == noErr; }

void QCameraGrabberBase::SetAutoOpenCameraPluggedIn(bool on, float seconds) {
  mAutoOpenCameraPluggedIn = on;
  mAutoOpenRetrySeconds = seconds;
  // The wait begins now, so the first attempt comes after the given seconds and not at once.
  mAutoOpenRetryElapsed.Start();
}

// ---- frame buffer (the derived classes supply it)

bool QCameraGrabberBase::HasFrameBuffer() { return GetFrameBufferGWorldPtr() != nullptr; }
// With no GWorld here, HasFrameBuffer() is false in the base class, which also keeps Idle from
// reopening by itself.
GWorldPtr QCameraGrabberBase::GetFrameBufferGWorldPtr() { return nullptr; }
bool QCameraGrabberBase::GetFrameBufferImageDescription(QImageDescription& description) { return false; }
void QCameraGrabberBase::ChannelStateChanged(int state) {}
// The base class makes no buffer and lets the hook's answer decide.
bool QCameraGrabberBase::CreateFrameBuffer(const QRect& bounds, OSType pixelFormat) { return OnFrameBufferCreated(); }
bool QCameraGrabberBase::OnFrameBufferCreated() { return true; }

// ---- the channel's description

OSErr QCameraGrabberBase::GetVideoSampleDescription(QImageDescription& description) {
  if (!mVideoChannel || !IsOpen()) return paramErr;
  // The handle starts empty and the grabber sizes it to the description. On failure it is freed
  // here; on success it passes to the description and is not disposed in this method.
  Handle sampleDesc = NewHandle(0);
  if (!VERIFY(sampleDesc)) return memFullErr;
  const OSErr err = GetChannelSampleDescription(mVideoChannel, sampleDesc);
  if (err != noErr) {
    DisposeHandle(sampleDesc);
    return err;
  }
  description.Construct(reinterpret_cast<ImageDescriptionHandle>(sampleDesc), true);
  return noErr;
}

OSErr QCameraGrabberBase::InitializeDecompressionToOffscreenWorld() {
  OSErr err = GetVideoSampleDescription(mCameraImageDesc);
  if (err != noErr) return err;
  // Height comes before width, as bottom comes before right in a QuickDraw Rect: a 640 by 480
  // camera gives (0, 0, 480, 640).
  const QRect sourceRect(0, 0, mCameraImageDesc.GetHeight(), mCameraImageDesc.GetWidth());
  return DecompressSequenceBegin(mCameraImageDesc.GetHandle(), sourceRect, mFrameBufferRect);
}

OSErr QCameraGrabberBase::SetChannelBounds(const QRect& rect) {
  if (!VERIFY(mComponent) || !VERIFY(mVideoChannel)) return paramErr;
  return superclass_t::SetChannelBounds(mVideoChannel, rect);
}

// ---- cameras

bool QCameraGrabberBase::GetActiveCameraDeviceList(QSGDeviceList& list) {
  // Inputs are asked for explicitly because the iterators walk inputs, not just devices.
  if (GetChannelDeviceList(mVideoChannel, sgDeviceListIncludeInputs, list) != noErr) return false;
  SInt16 deviceCount = 0;
  list.GetDeviceNameCount(deviceCount);
  // A list with no devices counts as a failure, so callers need not test for an empty one.
  return VERIFY(deviceCount>0);
}

bool QCameraGrabberBase::GetCameraInputList(QSGDeviceList& list) {
  if (mVideoChannel) return GetActiveCameraDeviceList(list);
  if (!IsOpen()) return false;
  SGChannel channel = nullptr;
  // A device list can only be asked of a channel, so a temporary one is made and disposed again
  // whether or not the list was read.
  if (VERIFY_OSERR(SGNewChannel(mComponent, VideoMediaType, &channel)) != noErr) return false;
  bool fOk = GetChannelDeviceList(channel, sgDeviceListIncludeInputs, list) == noErr;
  SInt16 deviceCount = 0;
  if (fOk) list.GetDeviceNameCount(deviceCount);
  fOk = fOk && VERIFY(deviceCount>0);
  VERIFY_OSERR(SGDisposeChannel(mComponent, channel));
  return fOk;
}

// This counts inputs over all devices: one device with 1 input and another with 3 give 4. Any
// failure gives 0.
SInt16 QCameraGrabberBase::GetCameraInputCount() {
  QSGDeviceList list;
  if (!mVideoChannel || !GetActiveCameraDeviceList(list)) return 0;
  SInt16 count = 0;
  InputIterator iterator;
  for (bool more = list.GetFirstInput(iterator); more; more = list.GetNextInput(iterator)) ++count;
  return count;
}

// Runs one step of a list walk on a newly read list, so only the iterator carries the position
// from call to call. The report flag separates a list with no first or last input, which is
// unexpected, from running off an end, which is how a walk finishes.
bool QCameraGrabberBase::WithActiveList(bool (QSGDeviceList::*step)(InputIterator&) const, InputIterator& iterator,
                                        bool report) {
  QSGDeviceList list;
  if (!GetActiveCameraDeviceList(list)) return false;
  const bool fOk = (list.*step)(iterator);
  return report ? VERIFY(fOk) : fOk;
}

bool QCameraGrabberBase::GetFirstCamera(InputIterator& iterator) {
  return WithActiveList(&QSGDeviceList::GetFirstInput, iterator, true);
}

bool QCameraGrabberBase::GetLastCamera(InputIterator& iterator) {
  return WithActiveList(&QSGDeviceList::GetLastInput, iterator, true);
}

bool QCameraGrabberBase::GetNextCamera(InputIterator& iterator) {
  return WithActiveList(&QSGDeviceList::GetNextInput, iterator, false);
}

bool QCameraGrabberBase::GetPrevCamera(InputIterator& iterator) {
  return WithActiveList(&QSGDeviceList::GetPrevInput, iterator, false);
}

bool QCameraGrabberBase::GetCurrentCamera(InputIterator& iterator) {
  // The iterator is cleared first, so the early returns leave no stale camera in it.
  iterator.Clear();
  if (!mVideoChannel || !IsOpen()) return false;
  QSGDeviceList list;
  if (!VERIFY(GetActiveCameraDeviceList(list))) return false;
  Str255 deviceName = {0}, inputName = {0};
  short inputNumber = 0;
  if (VERIFY_OSERR(GetChannelDeviceAndInputNames(mVideoChannel, deviceName, inputName, &inputNumber))) return false;
  if (!VERIFY(deviceName[0]>0)) return false;
  // The current camera is the input with the channel's device name and input name.
  bool found = false;
  // Both names must match, because one device can offer several inputs. The loop stops with the
  // iterator on the match; if there is none, it is cleared below.
  for (bool more = list.GetFirstInput(iterator); more; more = list.GetNextInput(iterator))
    if ((found = SameName(iterator.deviceName, deviceName) && SameName(iterator.inputName, inputName))) break;
  if (!VERIFY(found)) iterator.Clear();
  return found;
}

bool QCameraGrabberBase::IsThisTheCurrentCamera(const InputIterator& input) {
  InputIterator current;
  // If the current camera cannot be determined, the answer is no, and SwitchToCamera goes ahead.
  if (!VERIFY(GetCurrentCamera(current))) return false;
  return current == input;
}

// Only the input name is compared, so when two devices have an input of the same name, the first
// in list order is found.
bool QCameraGrabberBase::FindCameraInputNamed(InputIterator& iterator, const char* name) {
  const CorePString wanted(name);
  for (bool more = GetFirstCamera(iterator); more; more = GetNextCamera(iterator))
    if (SameName(iterator.inputName, wanted.p_str())) return true;
  return false;
}

OSErr QCameraGrabberBase::SwitchToCamera(const InputIterator& input) {
  if (IsThisTheCurrentCamera(input)) return paramErr;
  {
    // The choice is checked while the present camera still runs, so an invalid input is refused
    // without stopping it. The block releases the list before the channel it came from is closed.
    QSGDeviceList list;
    if (!VERIFY(GetActiveCameraDeviceList(list)) || !VERIFY(list.IsValidDeviceInput(input)) ||
        !VERIFY(!input.IsDeviceEmpty()))
      return paramErr;
  }
  OSErr result;
  // A successful stop also clears mVideoChannel, which is what lets the next test go on to reopen.
  if (VERIFY_OSERR(result = StopRecord())) return result;
  if (!mVideoChannel || !IsOpen()) {
    // The stored rectangle and format are passed again, so the new camera draws into a frame
    // buffer of the same size.
    if (VERIFY_OSERR(result = OpenInitialize(mFrameBufferRect, mFrameBufferPixelFormat, &input))) {
      input.Log("QCameraGrabberBase::SwitchCameraInputTo ERROR SWITCHING");
      return result;
    }
    VERIFY_OSERR(result = StartRecord());
    return result;
  }
  return paramErr;
}

bool QCameraGrabberBase::UseNextCamera() {
  // With one input or none there is nothing to change to; the count is also 0 when no channel is
  // open.
  if (GetCameraInputCount() <= 1) return false;
  InputIterator iterator;
  // If the current camera is unknown, the walk starts from the last input, so the step below wraps
  // round to the first.
  if (!GetCurrentCamera(iterator) && !GetLastCamera(iterator)) return false;
  // Past the last input comes the first again.
  if (!GetNextCamera(iterator) && !GetFirstCamera(iterator)) return false;
  return VERIFY(SwitchToCamera(iterator) == noErr);
}

bool QCameraGrabberBase::UsePrevCamera() {
  if (GetCameraInputCount() <= 1) return false;
  InputIterator iterator;
  // Starting from the first input when the current one is unknown makes the step below wrap to the
  // last.
  if (!GetCurrentCamera(iterator) && !GetFirstCamera(iterator)) return false;
  // Before the first input comes the last.
  if (!GetPrevCamera(iterator) && !GetLastCamera(iterator)) return false;
  return VERIFY(SwitchToCamera(iterator) == noErr);
}

// ---- logging

void QCameraGrabberBase::DumpRelevantInfoToLog() {
  Str255 deviceName = {0}, inputName = {0};
  short inputNumber = 0;
  if (GetChannelDeviceAndInputNames(mVideoChannel, deviceName, inputName, &inputNumber) != noErr) return;
  // The names come as Pascal strings and are converted for the %s fields of the log call.
  const CorePString device(deviceName), inputText(inputName);
  CoreMachDebugLog("QCameraGrabberBase::GetVideoSampleDescription deviceName:%s inputName%s inputNumber:%d\n",
                   device.c_str(), inputText.c_str(), inputNumber);
}

void QCameraGrabberBase::DebugDumpDeviceInputNames() {
  QSGDeviceList list;
  if (!GetActiveCameraDeviceList(list)) return;
  SInt16 deviceCount = 0;
  list.GetDeviceNameCount(deviceCount);
  for (SInt16 device = 0; device < deviceCount; ++device) {
    // One buffer takes the device name and then each input name in turn, so the device name is
    // gone once an input has been read. Device and input indexes both start at 0.
    Str63 name;
    VERIFY(list.GetDeviceName(device, name));
    SInt16 inputCount = 0;
    VERIFY(list.GetDeviceInputNameCount(device, inputCount));
    for (SInt16 input = 0; input < inputCount; ++input) VERIFY(list.GetDeviceInputName(device, name, input));
  }
}
