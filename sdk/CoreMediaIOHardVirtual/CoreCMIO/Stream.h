// The device's one input stream: its formats and rates, the sample queue that clients drain, the stream clock,
// the deck, and the camera input that feeds it.
#pragma once

#include "CameraInput.h"
#include "HardwareVirtual.h"

#include <CoreMediaIO/CMIODPProperties.h>
#include <CoreMediaIO/CMIODPStream.h>
#include <CoreMediaIO/CoreAudioTypes.h>

#include <atomic>
#include <map>
#include <utility>
#include <vector>

namespace CMIO::DP::HardVirtual {

// Turns camera frames into timed samples that a client takes from a queue. A frame comes in
// through FrameArrived, with helpers that settle its presentation time and handle a full queue,
// and the client takes samples from the queue it gets through CopyBufferQueue. The sequence
// number, last presentation time and discontinuity flags are members because they have to carry
// over from one frame to the next.
class Device;

class Stream : public CMIO::DP::Stream {
public:
  static constexpr int32_t kQueueCapacity = 30;

  Stream(CMIOStreamID streamID, CMIO::DP::PlugIn& plugIn, Device& owningDevice, bool isInput, UInt32 startingChannel);
  ~Stream() override;

  void Initialize() override;
  void Teardown() override;
  virtual void Finalize();
  virtual void Unplug();

  bool HasProperty(const CMIOObjectPropertyAddress& address) const override;
  bool IsPropertySettable(const CMIOObjectPropertyAddress& address) const override;
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData) const override;
  void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                       const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const override;
  void SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                       const void* qualifierData, UInt32 dataSize, const void* data) override;
  void PropertyListenerAdded(const CMIOObjectPropertyAddress& address) override;
  void PropertyListenerRemoved(const CMIOObjectPropertyAddress& address) override;

  CFStringRef CopyStreamName() const override;
  UInt32 GetTerminalType() const override;
  UInt32 GetLatency() const override;
  void SetNoDataTimeout(UInt32 milliseconds) override;
  void SetDeviceSyncTimeout(UInt32 milliseconds) override;
  void SetEndOfData(UInt32 endOfData) override;
  void DeckPlay() override;
  void DeckStop() override;
  void DeckJog(SInt32 speed) override;
  void DeckCueTo(Float64 frameNumber, Boolean playOnCue) override;
  bool TellHardwareToSetFormatDescription(CMFormatDescriptionRef format) override;
  bool TellHardwareToSetFrameRate(Float64 rate) override;

  virtual void AddAvailableFormatDescriptions();
  virtual void RefreshAvailableFormatDescriptions();

  void Start() override;
  void Stop() override;
  // The caller owns the returned reference and must release it. The callback may be null, as it is
  // for a client that only polls, so mQueueAlteredProc needs a check before it is called.
  CMSimpleQueueRef CopyBufferQueue(CMIODeviceStreamQueueAlteredProc proc, void* refCon) override;

  // The frame is borrowed for this call only: a caller may build it on its own stack, so no
  // pointer to it may be kept afterwards.
  void FrameArrived(CameraFrameBase& frame);

  Device& GetHardVirtualDevice() const { return mDevice; }
  CameraInput_Lumivex& GetCameraInput() { return mCameraInput; }
  // mDeck starts null, and the test before the dereference makes that case answer false.
  bool IsDeckPolling() const { return mDeck && mDeck->NeedsPolling(); }
  size_t GetDeckListenerCount() const { return mDeckListeners.size(); }

private:
  struct TimingRecord {
    CMTime mPresentationTime;
    uint64_t mHostTime;  // nanoseconds
    std::atomic<bool> mValid;
  };

  void FrameArrivedDoExtendTimingInformation(CameraFrameBase& frame);
  void FrameArrivedButQueueIsFull(CameraFrameBase& frame);
  // Times are expected on the grid of the frame rate: at 29.97 the capture test wants a duration
  // of 1001/30000 and every time a multiple of 1001.
  CMTime PresentationTimeForFrame(const CameraFrameBase& frame, bool discontinuous);
  void ResetTimingRecords();
  CMTime AudioSyncTime(const AudioTimeStamp& audio) const;

  static CMIOStreamDeck StreamDeckOneShot(void* stream);
  static Float64 TimeCodeOneShot(void* stream);
  static UInt32 DropnessOneShot(void* stream);
  static UInt32 ThreadedOneShot(void* stream);
  static UInt32 LocalOneShot(void* stream);
  static UInt32 CueingOneShot(void* stream);

  Device& mDevice;
  CFStringRef mStreamName;
  uint32_t mDiscontinuityFlags = 0;
  uint64_t mDroppedHostTime = 0;
  CMSampleTimingInfo mDroppedTiming = kCMTimingInfoInvalid;
  Property::NoData* mNoData = nullptr;
  Property::Deck* mDeck = nullptr;
  // The map holds plain Core Foundation references, so erasing an entry releases nothing: each
  // retained description must be released by hand first.
  std::map<DPA::HardVirtual::FrameType, std::pair<CMFormatDescriptionRef, DPA::HardVirtual::FrameFormat>> mFormats;
  CameraInput_Lumivex mCameraInput;
  std::vector<CMIOObjectPropertyAddress> mDeckListeners;
  CMSimpleQueueRef mQueue = nullptr;
  CMIODeviceStreamQueueAlteredProc mQueueAlteredProc = nullptr;
  void* mQueueAlteredRefCon = nullptr;
  // All bits set, so that adding one wraps to 0, the number the capture test expects on the first
  // frame.
  uint64_t mSequenceNumber = ~uint64_t(0);
  CMSampleTimingInfo mTimingInfo = kCMTimingInfoInvalid;
  CMTime mLastPresentationTime = kCMTimeInvalid;  // kept across restarts, so times never go back
  bool mResync = true;
  TimingRecord mTimingRecords[2];
  // Only this index and mValid are atomic. The times inside a record are plain fields, so a record
  // must not be rewritten while another thread may be reading it.
  std::atomic<uint32_t> mTimingIndex{0};
};

}  // namespace CMIO::DP::HardVirtual
