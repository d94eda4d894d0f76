/*
 * Provides property objects that a stream or device can attach to itself to answer for formats and
 * frame rates, a clock, data timeouts, deck state, sync discontinuity and an SMPTE callback. The
 * owner finds one by selector and then asks it for size, data or a change. Changing a format,
 * rate, timeout or discontinuity through a property goes to the owner first, then updates the
 * cached value, then tells listeners, so a throw from the owner leaves the cache as it was. Core
 * Foundation objects read through GetPropertyData are the caller's to release. Nothing here takes
 * a lock, so callers must serialize access.
 */
#include "CMIODPProperties.h"

#include "CMIODPDevice.h"
#include "CMIODPStream.h"

#include <algorithm>

namespace CMIO::DP::Property {

// Format list

FormatList::FormatList(Stream& owner) : Base(owner), mStream(owner) {}

// Gives back the references held on the listed formats and on the current one.
FormatList::~FormatList() { RemoveAllAvailableFormats(); }

// The new entry starts with no frame rates, which SetFrameRates fills in afterwards. Null is
// ignored, but a repeated format is added again as a second entry.
void FormatList::AddAvailableFormat(CMFormatDescriptionRef format) {
  if (!format) return;
  CFRetain(format);
  mFormats.push_back({format, {}});
}

// Clears the current format too, so one must be chosen again after the list is rebuilt. The
// current frame rate keeps its value.
void FormatList::RemoveAllAvailableFormats() {
  for (auto& entry : mFormats) CFRelease(entry.format);
  mFormats.clear();
  if (mCurrentFormat) CFRelease(mCurrentFormat);
  mCurrentFormat = nullptr;
}

// The returned format is borrowed: the list keeps its reference, so a caller that holds on to it
// must retain it.
CMFormatDescriptionRef FormatList::GetAvailableFormatByIndex(UInt32 index) const {
  return index < mFormats.size() ? mFormats[index].format : nullptr;
}

// Compares pointers first and contents second, so a client's separately created but equal
// description still matches. The result points into the vector and is invalid once formats are
// added or removed.
const FormatList::Entry* FormatList::Find(CMFormatDescriptionRef format) const {
  for (const auto& entry : mFormats)
    if (entry.format == format || CMFormatDescriptionEqual(entry.format, format)) return &entry;
  return nullptr;
}

// Replaces the rates of each matching entry, so repeated formats stay in step; a count of 0
// empties them. A format not in the list is ignored.
void FormatList::SetFrameRates(CMFormatDescriptionRef format, UInt32 count, const Float64* rates) {
  for (auto& entry : mFormats)
    if (entry.format == format || CMFormatDescriptionEqual(entry.format, format))
      entry.rates.assign(rates, rates + count);
}

std::vector<Float64> FormatList::GetFrameRates(CMFormatDescriptionRef format) const {
  const Entry* entry = Find(format);
  return entry ? entry->rates : std::vector<Float64>{};
}

// With tellHardware false this records a format already in effect: the hardware is not asked and
// listeners are not told. The format must be in the list either way.
void FormatList::SetCurrentFormat(CMFormatDescriptionRef format, bool tellHardware) {
  const Entry* entry = Find(format);
  ThrowIfNot(entry != nullptr, kCMIODeviceUnsupportedFormatError);
  // Hardware that declines ends the call without an error or an announcement, and the current
  // format stays.
  if (tellHardware && !mStream.TellHardwareToSetFormatDescription(format)) return;
  // Keeps the list's own instance rather than the caller's equal one. Retaining before the release
  // below keeps the count from dipping when the same format is chosen again.
  CFRetain(entry->format);
  if (mCurrentFormat) CFRelease(mCurrentFormat);
  mCurrentFormat = entry->format;
  // The available rates are those of the current format, so they change along with it.
  if (tellHardware) Announce({kCMIOStreamPropertyFormatDescription, kCMIOStreamPropertyFrameRates});
}

void FormatList::SetCurrentFrameRate(Float64 rate, bool tellHardware) {
  if (tellHardware) {
    const std::vector<Float64> rates = GetFrameRates(mCurrentFormat);
    // The match is exact, with no tolerance: if the list holds 30000.0 / 1001, a request for 29.97
    // is refused. Clients should pass back a value read from the rates property. The check is
    // skipped when tellHardware is false.
    ThrowIfNot(std::find(rates.begin(), rates.end(), rate) != rates.end(), kCMIODeviceUnsupportedFormatError);
    if (!mStream.TellHardwareToSetFrameRate(rate)) return;
  }
  mCurrentFrameRate = rate;
  if (tellHardware) Announce({kCMIOStreamPropertyFrameRate});
}

// Sends the selectors as one notification, so listeners hear of related changes together.
void FormatList::Announce(std::initializer_list<CMIOObjectPropertySelector> selectors) const {
  std::vector<CMIOObjectPropertyAddress> addresses;
  for (auto selector : selectors) addresses.push_back(GlobalAddress(selector));
  mStream.PropertiesChanged(UInt32(addresses.size()), addresses.data());
}

// When frame rates are unsupported, the owner's lookup skips this object for both rate selectors,
// and they look like unknown properties while the format selectors go on working.
bool FormatList::IsActive(const CMIOObjectPropertyAddress& address) const {
  if (address.mSelector == kCMIOStreamPropertyFrameRate || address.mSelector == kCMIOStreamPropertyFrameRates)
    return mFrameRatesSupported;
  return true;
}

bool FormatList::IsPropertySettable(const CMIOObjectPropertyAddress& address) const {
  return address.mSelector == kCMIOStreamPropertyFormatDescription ||
         address.mSelector == kCMIOStreamPropertyFrameRate;
}

UInt32 FormatList::GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32, const void*) const {
  switch (address.mSelector) {
    case kCMIOStreamPropertyFormatDescription: return sizeof(CMFormatDescriptionRef);
    case kCMIOStreamPropertyFormatDescriptions: return sizeof(CFArrayRef);
    case kCMIOStreamPropertyFrameRate: return sizeof(Float64);
    // Covers the list of rates, whose size follows the current format: three rates give 24 bytes.
    default: return UInt32(GetFrameRates(mCurrentFormat).size() * sizeof(Float64));
  }
}

void FormatList::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32 dataSize,
                                 UInt32& dataUsed, void* data) const {
  switch (address.mSelector) {
    case kCMIOStreamPropertyFormatDescription: {
      // Checked before the retain below, because a throw from WritePropertyValue after it would
      // leak a reference.
      ThrowIfNot(data && dataSize >= sizeof(CMFormatDescriptionRef), kCMIOHardwareBadPropertySizeError);
      CMFormatDescriptionRef current = mCurrentFormat;
      if (current) CFRetain(current);
      return WritePropertyValue(dataSize, dataUsed, data, current);
    }
    case kCMIOStreamPropertyFormatDescriptions: {
      // Checked before the array is created, for the same reason.
      ThrowIfNot(data && dataSize >= sizeof(CFArrayRef), kCMIOHardwareBadPropertySizeError);
      // The array retains each format added to it and is handed over with its creation reference,
      // so the caller releases just the array.
      CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
      for (const auto& entry : mFormats) CFArrayAppendValue(list, entry.format);
      CFArrayRef answer = list;
      return WritePropertyValue(dataSize, dataUsed, data, answer);
    }
    case kCMIOStreamPropertyFrameRate:
      return WritePropertyValue(dataSize, dataUsed, data, mCurrentFrameRate);
    default: {
      const std::vector<Float64> rates = GetFrameRates(mCurrentFormat);
      // Writes as many whole rates as fit: with three rates and 20 bytes, 20 / 8 gives two rates
      // and dataUsed becomes 16.
      const size_t count = std::min<size_t>(rates.size(), dataSize / sizeof(Float64));
      ThrowIfNot(count == 0 || data != nullptr, kCMIOHardwareBadPropertySizeError);
      std::copy_n(rates.begin(), count, static_cast<Float64*>(data));
      dataUsed = UInt32(count * sizeof(Float64));
    }
  }
}

void FormatList::SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32 dataSize,
                                 const void* data) {
  // The value must have exactly the size of its type, since ReadPropertyValue refuses a larger
  // buffer as well as a smaller one. A change from a client goes through the hardware, hence the
  // true.
  if (address.mSelector == kCMIOStreamPropertyFormatDescription)
    return SetCurrentFormat(ReadPropertyValue<CMFormatDescriptionRef>(dataSize, data), true);
  if (address.mSelector == kCMIOStreamPropertyFrameRate)
    return SetCurrentFrameRate(ReadPropertyValue<Float64>(dataSize, data), true);
  throw CAException(kCMIOHardwareIllegalOperationError);
}

void FormatList::GetImplementedAddressByIndex(UInt32 index, CMIOObjectPropertyAddress& address) const {
  static const CMIOObjectPropertySelector selectors[] = {
      kCMIOStreamPropertyFormatDescription, kCMIOStreamPropertyFormatDescriptions, kCMIOStreamPropertyFrameRate,
      kCMIOStreamPropertyFrameRates};
  // An index past the end is clamped to the last selector. The 3 is the highest index and must
  // grow with the table, as must the count this property reports.
  address = GlobalAddress(selectors[std::min<UInt32>(index, 3)]);
}

// Clock

Clock::Clock(Stream& owner) : Base(owner) {}

// The new clock is retained before the old one is released; in the other order, setting the same
// clock again could destroy it in between. Null removes the clock.
void Clock::SetClock(CFTypeRef clock) {
  if (clock) CFRetain(clock);
  if (mClock) CFRelease(mClock);
  mClock = clock;
}

void Clock::GetPropertyData(const CMIOObjectPropertyAddress&, UInt32, const void*, UInt32 dataSize,
                            UInt32& dataUsed, void* data) const {
  // Tested before the retain, so a buffer that is too small does not leak a reference. With no
  // clock set the caller receives null.
  ThrowIfNot(data && dataSize >= sizeof(CFTypeRef), kCMIOHardwareBadPropertySizeError);
  CFTypeRef clock = mClock;
  if (clock) CFRetain(clock);
  WritePropertyValue(dataSize, dataUsed, data, clock);
}

// No data

NoData::NoData(Stream& owner, UInt32 noDataTimeout, UInt32 deviceSyncTimeout, UInt32 noDataEventCount)
    : Base(owner),
      mStream(owner),
      mNoDataTimeout(noDataTimeout),
      mDeviceSyncTimeout(deviceSyncTimeout),
      mNoDataEventCount(noDataEventCount) {}

// The event count is read-only to clients; both timeouts can be set.
bool NoData::IsPropertySettable(const CMIOObjectPropertyAddress& address) const {
  return address.mSelector != kCMIOStreamPropertyNoDataEventCount;
}

void NoData::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32 dataSize,
                             UInt32& dataUsed, void* data) const {
  switch (address.mSelector) {
    case kCMIOStreamPropertyNoDataTimeoutInMSec: return WritePropertyValue(dataSize, dataUsed, data, mNoDataTimeout);
    case kCMIOStreamPropertyDeviceSyncTimeoutInMSec:
      return WritePropertyValue(dataSize, dataUsed, data, mDeviceSyncTimeout);
    default: return WritePropertyValue(dataSize, dataUsed, data, mNoDataEventCount);
  }
}

void NoData::SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32 dataSize,
                             const void* data) {
  const UInt32 value = ReadPropertyValue<UInt32>(dataSize, data);
  if (address.mSelector == kCMIOStreamPropertyNoDataTimeoutInMSec) {
    // The stream is told first, so if it throws, the stored timeout keeps its old value and
    // nothing is announced.
    mStream.SetNoDataTimeout(value);
    mNoDataTimeout = value;
  } else if (address.mSelector == kCMIOStreamPropertyDeviceSyncTimeoutInMSec) {
    mStream.SetDeviceSyncTimeout(value);
    mDeviceSyncTimeout = value;
  } else {
    throw CAException(kCMIOHardwareIllegalOperationError);
  }
  // Announces just the selector that was set, with global scope and master element whatever the
  // caller's address held.
  const auto changed = GlobalAddress(address.mSelector);
  mStream.PropertiesChanged(1, &changed);
}

void NoData::GetImplementedAddressByIndex(UInt32 index, CMIOObjectPropertyAddress& address) const {
  static const CMIOObjectPropertySelector selectors[] = {kCMIOStreamPropertyNoDataTimeoutInMSec,
                                                         kCMIOStreamPropertyDeviceSyncTimeoutInMSec,
                                                         kCMIOStreamPropertyNoDataEventCount};
  address = GlobalAddress(selectors[std::min<UInt32>(index, 2)]);
}

// Deck

Deck::Deck(Stream& owner, StreamDeckOneShot deck, TimeCodeOneShot timecode, UInt32OneShot dropness,
           UInt32OneShot threaded, UInt32OneShot local, UInt32OneShot cueing, void* refCon)
    : Base(owner),
      mDeckOneShot(deck),
      mTimecodeOneShot(timecode),
      mDropnessOneShot(dropness),
      mThreadedOneShot(threaded),
      mLocalOneShot(local),
      mCueingOneShot(cueing),
      mRefCon(refCon) {
  // Fills the cached values once, so that reads have something to return when polling is off.
  Refresh();
}

// A value without a callback keeps what it had. The method is const because reads call it, so it
// writes to cached fields from const code.
void Deck::Refresh() const {
  if (mDeckOneShot) mDeck = mDeckOneShot(mRefCon);
  if (mTimecodeOneShot) mTimecode = mTimecodeOneShot(mRefCon);
  if (mDropnessOneShot) mDropness = mDropnessOneShot(mRefCon);
  if (mThreadedOneShot) mThreaded = mThreadedOneShot(mRefCon);
  if (mLocalOneShot) mLocal = mLocalOneShot(mRefCon);
  if (mCueingOneShot) mCueing = mCueingOneShot(mRefCon);
}

// Polls the timecode alone, which spares the other five callbacks that a full Refresh would run.
Float64 Deck::GetTimecode() const {
  if (mNeedsPolling && mTimecodeOneShot) mTimecode = mTimecodeOneShot(mRefCon);
  return mTimecode;
}

UInt32 Deck::GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32, const void*) const {
  switch (address.mSelector) {
    case kCMIOStreamPropertyDeck: return sizeof(CMIOStreamDeck);
    case kCMIOStreamPropertyDeckFrameNumber: return sizeof(Float64);
    default: return sizeof(UInt32);
  }
}

void Deck::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32 dataSize,
                           UInt32& dataUsed, void* data) const {
  // With polling on, a read of one value runs all the callbacks, so they need to be quick and must
  // not read this property in turn.
  if (mNeedsPolling) Refresh();
  switch (address.mSelector) {
    case kCMIOStreamPropertyDeck: return WritePropertyValue(dataSize, dataUsed, data, mDeck);
    case kCMIOStreamPropertyDeckFrameNumber: return WritePropertyValue(dataSize, dataUsed, data, mTimecode);
    case kCMIOStreamPropertyDeckDropness: return WritePropertyValue(dataSize, dataUsed, data, mDropness);
    case kCMIOStreamPropertyDeckThreaded: return WritePropertyValue(dataSize, dataUsed, data, mThreaded);
    case kCMIOStreamPropertyDeckLocal: return WritePropertyValue(dataSize, dataUsed, data, mLocal);
    default: return WritePropertyValue(dataSize, dataUsed, data, mCueing);
  }
}

void Deck::GetImplementedAddressByIndex(UInt32 index, CMIOObjectPropertyAddress& address) const {
  static const CMIOObjectPropertySelector selectors[] = {
      kCMIOStreamPropertyDeck,        kCMIOStreamPropertyDeckFrameNumber, kCMIOStreamPropertyDeckDropness,
      kCMIOStreamPropertyDeckThreaded, kCMIOStreamPropertyDeckLocal,      kCMIOStreamPropertyDeckCueing};
  // The clamp to 5 matches the six selectors and has to change with them.
  address = GlobalAddress(selectors[std::min<UInt32>(index, 5)]);
}

// Client sync discontinuity

ClientSyncDiscontinuity::ClientSyncDiscontinuity(Device& owner, bool forceDiscontinuity)
    : Base(owner), mDevice(owner), mForceDiscontinuity(forceDiscontinuity) {}

void ClientSyncDiscontinuity::GetPropertyData(const CMIOObjectPropertyAddress&, UInt32, const void*, UInt32 dataSize,
                                              UInt32& dataUsed, void* data) const {
  WritePropertyValue(dataSize, dataUsed, data, mForceDiscontinuity);
}

void ClientSyncDiscontinuity::SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*,
                                              UInt32 dataSize, const void* data) {
  const Boolean value = ReadPropertyValue<Boolean>(dataSize, data);
  // The device is told before the value is stored and announced, so listeners that read it back
  // see the new one.
  mDevice.SetForceDiscontinuity(value);
  mForceDiscontinuity = value;
  const auto changed = GlobalAddress(address.mSelector);
  mDevice.PropertiesChanged(1, &changed);
}

// SMPTE time callback

SMPTETimeCallback::SMPTETimeCallback(Device& owner, void* proc, void* refCon)
    : Base(owner), mCallback{proc, refCon} {}

void SMPTETimeCallback::GetPropertyData(const CMIOObjectPropertyAddress&, UInt32, const void*, UInt32 dataSize,
                                        UInt32& dataUsed, void* data) const {
  WritePropertyValue(dataSize, dataUsed, data, mCallback);
}

// Replaces the proc and its refCon together, so the two cannot be mismatched by a partial write.
// The pair is stored as given: the device is not called and no change is announced.
void SMPTETimeCallback::SetPropertyData(const CMIOObjectPropertyAddress&, UInt32, const void*, UInt32 dataSize,
                                        const void* data) {
  mCallback = ReadPropertyValue<Callback>(dataSize, data);
}

}  // namespace CMIO::DP::Property
