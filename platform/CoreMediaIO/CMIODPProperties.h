// Device-plug-in framework: property objects added to streams and devices.
#pragma once

#include <CoreMediaIO/CMIODPObject.h>

#include <vector>

namespace CMIO::DP {

class Device;
class Stream;

namespace Property {

// The formats a stream offers, the frame rates of each, and the current format and rate ('pft ', 'pfta',
// and, once turned on, 'nfrt' and 'nfr#'). A client's choice is passed to the stream's TellHardwareTo... and
// made current only when that answers true.
class FormatList : public Base {
public:
  // The list keeps a reference to its stream, so it must not outlive it. The stream ensures this
  // by creating the list in its constructor and deleting it in its destructor.
  explicit FormatList(Stream& owner);
  ~FormatList() override;

  // Only the flag changes here: nothing is announced to clients, and rates already stored stay in
  // their entries.
  void SetFrameRatesSupported(bool supported) { mFrameRatesSupported = supported; }
  void AddAvailableFormat(CMFormatDescriptionRef format);
  void RemoveAllAvailableFormats();
  UInt32 GetNumberAvailableFormats() const { return UInt32(mFormats.size()); }
  CMFormatDescriptionRef GetAvailableFormatByIndex(UInt32 index) const;
  void SetFrameRates(CMFormatDescriptionRef format, UInt32 count, const Float64* rates);
  // Returned by value, so the caller's copy is unaffected when formats or rates change later.
  std::vector<Float64> GetFrameRates(CMFormatDescriptionRef format) const;

  // Null until a format has been made current. No retain is added for the caller, so code that
  // holds on to the reference must retain it itself.
  CMFormatDescriptionRef GetCurrentFormat() const { return mCurrentFormat; }
  // With tellHardware false the choice is only noted (the hardware made it).
  void SetCurrentFormat(CMFormatDescriptionRef format, bool tellHardware);
  // Reads 0.0 until a rate has been made current.
  Float64 GetCurrentFrameRate() const { return mCurrentFrameRate; }
  void SetCurrentFrameRate(Float64 rate, bool tellHardware);

  bool IsActive(const CMIOObjectPropertyAddress& address) const override;
  bool IsPropertySettable(const CMIOObjectPropertyAddress& address) const override;
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32, const void*) const override;
  void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32 dataSize,
                       UInt32& dataUsed, void* data) const override;
  void SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32 dataSize,
                       const void* data) override;
  // Stays 4 even while frame rates are turned off, so a walk by index covers 0 to 3 and IsActive
  // has to tell which addresses apply at the moment.
  UInt32 GetNumberAddressesImplemented() const override { return 4; }
  void GetImplementedAddressByIndex(UInt32 index, CMIOObjectPropertyAddress& address) const override;

private:
  // Rates are stored per format, so a rate offered with one format need not be offered with
  // another, and dropping an entry drops its rates with it.
  struct Entry {
    CMFormatDescriptionRef format;
    std::vector<Float64> rates;
  };
  // A pointer into mFormats goes stale when the vector grows or is cleared, so don't hold one
  // across AddAvailableFormat or RemoveAllAvailableFormats.
  const Entry* Find(CMFormatDescriptionRef format) const;
  // Takes a list so that selectors which change together can be reported in one call.
  void Announce(std::initializer_list<CMIOObjectPropertySelector> selectors) const;

  Stream& mStream;
  std::vector<Entry> mFormats;
  CMFormatDescriptionRef mCurrentFormat = nullptr;
  Float64 mCurrentFrameRate = 0.0;
  bool mFrameRatesSupported = false;
};

// The stream's clock ('pclk'), retained.
class Clock : public Base {
public:
  explicit Clock(Stream& owner);
  // Passing null through SetClock keeps the release of the held clock in one place instead of
  // repeating it here.
  ~Clock() override { SetClock(nullptr); }
  // Handed out without an extra retain: the reference is only sure to last while this property
  // still holds the same clock.
  CFTypeRef GetClock() const { return mClock; }
  void SetClock(CFTypeRef clock);

  // Clients can only read the clock. It changes when plug-in code calls SetClock.
  bool IsPropertySettable(const CMIOObjectPropertyAddress&) const override { return false; }
  // The size of the reference, not of the clock object behind it.
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress&, UInt32, const void*) const override {
    return sizeof(CFTypeRef);
  }
  void GetPropertyData(const CMIOObjectPropertyAddress&, UInt32, const void*, UInt32 dataSize, UInt32& dataUsed,
                       void* data) const override;
  UInt32 GetNumberAddressesImplemented() const override { return 1; }
  // With one address implemented, the index is ignored and the same address is given for every
  // value.
  void GetImplementedAddressByIndex(UInt32, CMIOObjectPropertyAddress& address) const override {
    address = GlobalAddress(kCMIOStreamPropertyClock);
  }

private:
  CFTypeRef mClock = nullptr;
};

// No-data and device-sync timeouts (milliseconds, settable) and the no-data event count.
class NoData : public Base {
public:
  // Three neighbouring UInt32 arguments: the compiler won't notice if two are swapped.
  NoData(Stream& owner, UInt32 noDataTimeout, UInt32 deviceSyncTimeout, UInt32 noDataEventCount);
  UInt32 GetNoDataTimeout() const { return mNoDataTimeout; }
  UInt32 GetDeviceSyncTimeout() const { return mDeviceSyncTimeout; }

  bool IsPropertySettable(const CMIOObjectPropertyAddress& address) const override;
  // All three values are UInt32, so the size doesn't depend on the address.
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress&, UInt32, const void*) const override {
    return sizeof(UInt32);
  }
  void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32 dataSize,
                       UInt32& dataUsed, void* data) const override;
  void SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32 dataSize,
                       const void* data) override;
  UInt32 GetNumberAddressesImplemented() const override { return 3; }
  void GetImplementedAddressByIndex(UInt32 index, CMIOObjectPropertyAddress& address) const override;

private:
  Stream& mStream;
  UInt32 mNoDataTimeout;
  UInt32 mDeviceSyncTimeout;
  // Has no accessor in this class, unlike the two timeouts, so it is reached through the property
  // calls.
  UInt32 mNoDataEventCount;
};

// The deck of a stream, answered by six callbacks. While polling, every query asks its callback afresh;
// otherwise the values read last are answered.
class Deck : public Base {
public:
  // Plain function pointers can't carry state, so whatever a callback needs must be reachable
  // through refCon.
  typedef CMIOStreamDeck (*StreamDeckOneShot)(void* refCon);
  typedef Float64 (*TimeCodeOneShot)(void* refCon);
  typedef UInt32 (*UInt32OneShot)(void* refCon);

  // One refCon serves all six callbacks. The last four share a type, so a mix-up in their order
  // compiles without complaint. What refCon points to must stay valid as long as the deck may call
  // back.
  Deck(Stream& owner, StreamDeckOneShot deck, TimeCodeOneShot timecode, UInt32OneShot dropness,
       UInt32OneShot threaded, UInt32OneShot local, UInt32OneShot cueing, void* refCon);

  bool NeedsPolling() const { return mNeedsPolling; }
  // Only switches the mode and asks no callback. If nothing was read before polling is turned off,
  // the cached values are still their initial zeros.
  void SetNeedsPolling(bool polling) { mNeedsPolling = polling; }
  Float64 GetTimecode() const;

  bool IsPropertySettable(const CMIOObjectPropertyAddress&) const override { return false; }
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32, const void*) const override;
  void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32 dataSize,
                       UInt32& dataUsed, void* data) const override;
  UInt32 GetNumberAddressesImplemented() const override { return 6; }
  void GetImplementedAddressByIndex(UInt32 index, CMIOObjectPropertyAddress& address) const override;

private:
  // Const because the const getters need it. It can store its results only because the cached
  // values are mutable.
  void Refresh() const;

  StreamDeckOneShot mDeckOneShot;
  TimeCodeOneShot mTimecodeOneShot;
  UInt32OneShot mDropnessOneShot, mThreadedOneShot, mLocalOneShot, mCueingOneShot;
  void* mRefCon;
  bool mNeedsPolling = true;
  // Mutable, so a const query may still write here. Two const calls on different threads therefore
  // need the same locking as writers do.
  mutable CMIOStreamDeck mDeck{};
  mutable Float64 mTimecode = 0.0;
  mutable UInt32 mDropness = 0, mThreaded = 0, mLocal = 0, mCueing = 0;
};

// Whether the device's next buffer must carry a discontinuity ('pmcs', settable).
class ClientSyncDiscontinuity : public Base {
public:
  ClientSyncDiscontinuity(Device& owner, bool forceDiscontinuity);
  bool IsPropertySettable(const CMIOObjectPropertyAddress&) const override { return true; }
  // A Boolean is one byte, so a client that assumes a UInt32 here has the wrong size.
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress&, UInt32, const void*) const override {
    return sizeof(Boolean);
  }
  void GetPropertyData(const CMIOObjectPropertyAddress&, UInt32, const void*, UInt32 dataSize, UInt32& dataUsed,
                       void* data) const override;
  void SetPropertyData(const CMIOObjectPropertyAddress&, UInt32, const void*, UInt32 dataSize,
                       const void* data) override;
  UInt32 GetNumberAddressesImplemented() const override { return 1; }
  void GetImplementedAddressByIndex(UInt32, CMIOObjectPropertyAddress& address) const override {
    address = GlobalAddress(kCMIODevicePropertyClientSyncDiscontinuity);
  }

private:
  Device& mDevice;
  Boolean mForceDiscontinuity;
};

// A client's SMPTE time callback ('sptc', settable).
class SMPTETimeCallback : public Base {
public:
  // Both members travel as one value, so a client sets the procedure together with the refCon that
  // belongs to it. With 8-byte pointers the property is 16 bytes long.
  struct Callback {
    // Held as an untyped pointer, so it must be cast back to the right function type before it is
    // called.
    void* mGetSMPTETimeProc;
    void* mRefCon;
  };
  SMPTETimeCallback(Device& owner, void* proc, void* refCon);
  bool IsPropertySettable(const CMIOObjectPropertyAddress&) const override { return true; }
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress&, UInt32, const void*) const override {
    return sizeof(Callback);
  }
  void GetPropertyData(const CMIOObjectPropertyAddress&, UInt32, const void*, UInt32 dataSize, UInt32& dataUsed,
                       void* data) const override;
  void SetPropertyData(const CMIOObjectPropertyAddress&, UInt32, const void*, UInt32 dataSize,
                       const void* data) override;
  UInt32 GetNumberAddressesImplemented() const override { return 1; }
  void GetImplementedAddressByIndex(UInt32, CMIOObjectPropertyAddress& address) const override {
    address = GlobalAddress(kCMIODevicePropertySMPTETimeCallback);
  }

private:
  Callback mCallback;
};

}  // namespace Property
}  // namespace CMIO::DP
