/*
 * Answers a fixed set of stream properties from the stream's own fields and virtual getters, and
 * passes other selectors on to Object, where the added property objects are registered. The
 * constructor creates the format list and clock, Initialize registers them, Teardown takes them
 * out, and the destructor deletes them, so calls must come in that order. Locking goes through the
 * owning device, whose state mutex its streams share.
 */
#include "CMIODPStream.h"

#include "CMIODPDevice.h"
#include "CMIODPProperties.h"

namespace CMIO::DP {

namespace {
// The switch in GetPropertyData repeats these six selectors. Keep the two in step: a selector
// added only here would be reported as present with a size of four bytes, yet its read would go to
// Object.
bool AnsweredByStream(CMIOObjectPropertySelector selector) {
  switch (selector) {
    case kCMIOObjectPropertyName:
    case kCMIOStreamPropertyDirection:
    case kCMIOStreamPropertyStartingChannel:
    case kCMIOStreamPropertyTerminalType:
    case kCMIOStreamPropertyLatency:
    case kCMIOStreamPropertyCanProcessDeckCommand:
      return true;
    default:
      return false;
  }
}
}  // namespace

Stream::Stream(CMIOStreamID streamID, PlugIn& plugIn, Device& owningDevice, bool isInput, UInt32 startingChannel)
    : Object(streamID, kCMIOStreamClassID, plugIn),
      mOwningDevice(owningDevice),
      mIsInput(isInput),
      mStartingChannel(startingChannel),
      mFormatList(new Property::FormatList(*this)),
      mClock(new Property::Clock(*this)) {}

// Deletes objects that Initialize handed to AddProperty as raw pointers, so Teardown must have
// removed them first.
Stream::~Stream() {
  delete mFormatList;
  delete mClock;
}

void Stream::Initialize() {
  AddProperty(mFormatList);
  AddProperty(mClock);
}

void Stream::Teardown() {
  RemoveProperty(mFormatList);
  RemoveProperty(mClock);
}

// A stream has no lock of its own; using the device's keeps device and stream state consistent
// under one mutex.
CAMutex* Stream::GetObjectStateMutex() { return &mOwningDevice.GetStateMutex(); }

bool Stream::HasProperty(const CMIOObjectPropertyAddress& address) const {
  return AnsweredByStream(address.mSelector) || Object::HasProperty(address);
}

bool Stream::IsPropertySettable(const CMIOObjectPropertyAddress& address) const {
  return AnsweredByStream(address.mSelector) ? false : Object::IsPropertySettable(address);
}

UInt32 Stream::GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                   const void* qualifierData) const {
  // Must come before the general test, which also accepts the name but would give the size of a
  // UInt32 instead of a reference.
  if (address.mSelector == kCMIOObjectPropertyName) return sizeof(CFStringRef);
  if (AnsweredByStream(address.mSelector)) return sizeof(UInt32);
  return Object::GetPropertyDataSize(address, qualifierDataSize, qualifierData);
}

void Stream::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const {
  switch (address.mSelector) {
    case kCMIOObjectPropertyName: {
      // Checked before CopyStreamName runs, so that a short buffer throws before there is a string
      // reference nobody would release.
      ThrowIfNot(dataSize >= sizeof(CFStringRef), kCMIOHardwareBadPropertySizeError);
      return WritePropertyValue(dataSize, dataUsed, data, CopyStreamName());
    }
    case kCMIOStreamPropertyDirection:
      return WritePropertyValue(dataSize, dataUsed, data, UInt32(mIsInput ? 1 : 0));
    case kCMIOStreamPropertyStartingChannel:
      return WritePropertyValue(dataSize, dataUsed, data, mStartingChannel);
    case kCMIOStreamPropertyTerminalType:
      return WritePropertyValue(dataSize, dataUsed, data, GetTerminalType());
    case kCMIOStreamPropertyLatency:
      return WritePropertyValue(dataSize, dataUsed, data, GetLatency());
    case kCMIOStreamPropertyCanProcessDeckCommand:
      return WritePropertyValue(dataSize, dataUsed, data, UInt32(1));
    default:
      Object::GetPropertyData(address, qualifierDataSize, qualifierData, dataSize, dataUsed, data);
  }
}

}  // namespace CMIO::DP
