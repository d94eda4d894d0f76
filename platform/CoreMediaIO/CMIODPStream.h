// Device-plug-in framework: the stream base. It owns the format-list and clock properties and the streaming flag,
// answers the standard stream properties from virtual getters, and runs its calls under its device's state mutex.
#pragma once

#include <CoreMediaIO/CMIODPObject.h>

namespace CMIO::DP {

class Device;
namespace Property {
class FormatList;
class Clock;
}  // namespace Property

class Stream : public Object {
public:
  Stream(CMIOStreamID streamID, PlugIn& plugIn, Device& owningDevice, bool isInput, UInt32 startingChannel);
  ~Stream() override;

  void Initialize() override;
  void Teardown() override;
  CAMutex* GetObjectStateMutex() override;

  bool HasProperty(const CMIOObjectPropertyAddress& address) const override;
  bool IsPropertySettable(const CMIOObjectPropertyAddress& address) const override;
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData) const override;
  void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                       const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const override;

  Device& GetOwningDevice() const { return mOwningDevice; }
  bool IsInput() const { return mIsInput; }
  UInt32 GetStartingChannel() const { return mStartingChannel; }
  CMIOStreamID GetStreamID() const { return GetObjectID(); }

  virtual CFStringRef CopyStreamName() const { return nullptr; }
  virtual UInt32 GetTerminalType() const { return 0; }
  virtual UInt32 GetLatency() const { return 0; }
  virtual void SetNoDataTimeout(UInt32) {}
  virtual void SetDeviceSyncTimeout(UInt32) {}
  virtual void SetEndOfData(UInt32) {}
  virtual void DeckPlay() {}
  virtual void DeckStop() {}
  virtual void DeckJog(SInt32) {}
  virtual void DeckCueTo(Float64, Boolean) {}
  virtual bool TellHardwareToSetFormatDescription(CMFormatDescriptionRef) { return false; }
  virtual bool TellHardwareToSetFrameRate(Float64) { return false; }

  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Streaming() const { return mStreaming; }
  // The queue retained for the caller; the callback runs whenever a buffer is queued.
  virtual CMSimpleQueueRef CopyBufferQueue(CMIODeviceStreamQueueAlteredProc queueAlteredProc,
                                           void* queueAlteredRefCon) = 0;

  Property::FormatList& GetFormatList() const { return *mFormatList; }
  Property::Clock& GetClock() const { return *mClock; }

protected:
  void SetStreaming(bool streaming) { mStreaming = streaming; }

private:
  Device& mOwningDevice;
  const bool mIsInput;
  const UInt32 mStartingChannel;
  Property::FormatList* mFormatList;
  Property::Clock* mClock;
  bool mStreaming = false;
};

}  // namespace CMIO::DP
