// A camera on the sequence grabber: one video channel on a chosen device input, recorded into a
// frame buffer that derived classes supply, with camera switching and, while no camera can be
// opened, a retry of the opening every so many seconds on the caller's idle ticks.
#pragma once

#include "QImageDescription.h"
#include "QRect.h"
#include "QSequenceGrabber.h"

#include <CoreX/CoreElapsedTime.h>

// Values given to ChannelStateChanged.
enum : int {
  kCameraChannelClosed = 0,  // failed or closed
  kCameraChannelOpening = 1,  // a new channel, not yet prepared
  kCameraChannelPrepared = 2,
};

class QCameraGrabberBase : public QSequenceGrabber {
public:
  typedef QSGDeviceList::InputIterator InputIterator;

  QCameraGrabberBase();
  ~QCameraGrabberBase() override;

  OSErr OnThisDataProc(SGChannel channel, Ptr data, long length, long* offset, long chRefCon, TimeValue time,
                       short writeType) override;
  OSErr StartRecord() override;
  // Stops the grabber and closes the video channel (the component stays open).
  OSErr StopRecord() override;
  virtual void CloseCamera();
  // -50 when `input` is already the current camera.
  virtual OSErr SwitchToCamera(const InputIterator& input);
  // The next (previous) input of all devices, wrapping around at the end (start); false when
  // there is only one input or the switch failed.
  virtual bool UseNextCamera();
  virtual bool UsePrevCamera();
  virtual bool FindCameraInputNamed(InputIterator& iterator, const char* name);
  virtual bool GetFirstCamera(InputIterator& iterator);
  virtual bool GetLastCamera(InputIterator& iterator);
  // The input the open channel uses: the one whose device and input names are the channel's.
  virtual bool GetCurrentCamera(InputIterator& iterator);
  virtual bool GetNextCamera(InputIterator& iterator);
  virtual bool GetPrevCamera(InputIterator& iterator);
  virtual bool HasFrameBuffer();
  virtual GWorldPtr GetFrameBufferGWorldPtr();
  virtual bool GetFrameBufferImageDescription(QImageDescription& description);
  virtual void ChannelStateChanged(int state);
  virtual bool CreateFrameBuffer(const QRect& bounds, OSType pixelFormat);
  virtual bool OnFrameBufferCreated();
  virtual OSErr OpenVideoChannel(const QRect& frame, OSType pixelFormat, const InputIterator* input);
  virtual OSErr CloseVideoChannel();
  virtual OSErr OnPrepared();
  virtual OSErr InitializeVideoChannel(SGChannel channel, const InputIterator* input);
  virtual OSErr InitializeSequenceGrabToOffscreenWorld(const QRect& bounds, OSType pixelFormat);
  virtual OSErr DecompressSequenceBegin(ImageDescriptionHandle description, const QRect& sourceRect,
                                        const QRect& destinationRect);
  virtual OSErr DefaultDataProc(Ptr data, long length);

  // Opens everything: frame buffer, component, video channel, preparation.
  OSErr OpenInitialize(const QRect& frame, OSType pixelFormat, const InputIterator* input);
  // Opens what is missing and records; with everything open, switches to the input (when given).
  OSErr OpenCamera(const InputIterator* input);
  // Gives the grabber time (frames arrive during the call), or retries the opening.
  OSErr Idle();
  bool StopCamera();
  void SetAutoOpenCameraPluggedIn(bool on, float seconds);
  bool GetActiveCameraDeviceList(QSGDeviceList& list);
  bool GetCameraInputList(QSGDeviceList& list);
  SInt16 GetCameraInputCount();
  bool IsThisTheCurrentCamera(const InputIterator& input);
  OSErr GetVideoSampleDescription(QImageDescription& description);
  OSErr InitializeDecompressionToOffscreenWorld();
  OSErr SetChannelBounds(const QRect& rect);
  void DumpRelevantInfoToLog();
  void DebugDumpDeviceInputNames();

  QRect mVDIGRequestRect;
  QRect mFrameBufferRect;
  OSType mFrameBufferPixelFormat = 0;
  QImageDescription mCameraImageDesc;
  SGChannel mVideoChannel = nullptr;
  bool mAutoOpenCameraPluggedIn = true;
  float mAutoOpenRetrySeconds = 1.0f;
  CoreElapsedTime mAutoOpenRetryElapsed;

private:
  bool WithActiveList(bool (QSGDeviceList::*step)(InputIterator&) const, InputIterator& iterator, bool report);
};
