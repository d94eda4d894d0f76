/*
 * Implements a sample buffer that ties together a block buffer, a format description, one timing
 * record, one sample size and a set of keyed attachments. Creation checks the arguments, retains
 * the objects and fills in the fields; these do not change afterwards, so the getters read them
 * without a lock. Attachments may change at any time, so the functions that set, get and remove
 * them hold the object's mutex. The destructor gives back the references still held.
 */
#include "CMSampleBuffer.h"

#include <CoreFoundation/CFRuntime.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace CM {

class SampleBuffer final : public CF::Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CMSampleBuffer");
    return type;
  }
  SampleBuffer() : Object(Type()) {}
  ~SampleBuffer() override {
    for (auto& [key, entry] : mAttachments) {
      CFRelease(entry.key);
      CFRelease(entry.value);
    }
    if (mDataBuffer) CFRelease(mDataBuffer);
    if (mFormat) CFRelease(mFormat);
  }

  // The map's own key is only text, so the CFString is kept here too. Both pointers hold a
  // reference for as long as the entry is in the map.
  struct Attachment {
    CFStringRef key;
    CFTypeRef value;
    CMAttachmentMode mode;
  };

  CMBlockBufferRef mDataBuffer = nullptr;
  CMFormatDescriptionRef mFormat = nullptr;
  CMItemCount mNumSamples = 0;
  // Stays invalid when creation gets no timing entry, so the time getters then answer invalid
  // times.
  CMSampleTimingInfo mTiming = kCMTimingInfoInvalid;
  size_t mSampleSize = 0;
  std::mutex mMutex;
  std::map<std::string, Attachment> mAttachments;
};

}  // namespace CM

namespace {
// Turns a key into UTF-8 so that the map compares keys by their text and not by pointer: two
// CFString objects with the same characters reach the same attachment.
std::string KeyText(CFStringRef key) {
  char buffer[256] = {};
  CFStringGetCString(key, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}
}  // namespace

CFTypeID CMSampleBufferGetTypeID() { return CM::SampleBuffer::Type(); }

OSStatus CMSampleBufferCreate(CFAllocatorRef, CMBlockBufferRef dataBuffer, Boolean, void*, void*,
                              CMFormatDescriptionRef formatDescription, CMItemCount numSamples,
                              CMItemCount numSampleTimingEntries, const CMSampleTimingInfo* sampleTimingArray,
                              CMItemCount numSampleSizeEntries, const size_t* sampleSizeArray,
                              CMSampleBufferRef* sampleBufferOut) {
  if (!sampleBufferOut) return kCMSampleBufferError_RequiredParameterMissing;
  *sampleBufferOut = nullptr;
  // At most one timing entry and one size entry are accepted, whatever the number of samples: 3
  // samples with 1 size pass, 3 samples with 3 sizes fail. An array may be null only when its
  // count is 0.
  if (numSamples < 0 || numSampleTimingEntries < 0 || numSampleSizeEntries < 0 ||
      (numSampleTimingEntries && !sampleTimingArray) || (numSampleSizeEntries && !sampleSizeArray) ||
      numSampleTimingEntries > 1 || numSampleSizeEntries > 1)
    return kCMSampleBufferError_BadArgument;
  auto* sbuf = new CM::SampleBuffer;
  // CFRetain answers a const pointer, so the const_cast is needed to get back the mutable handle
  // type.
  if (dataBuffer) sbuf->mDataBuffer = static_cast<CMBlockBufferRef>(const_cast<void*>(CFRetain(dataBuffer)));
  if (formatDescription) sbuf->mFormat = static_cast<CMFormatDescriptionRef>(CFRetain(formatDescription));
  sbuf->mNumSamples = numSamples;
  if (numSampleTimingEntries) sbuf->mTiming = sampleTimingArray[0];
  if (numSampleSizeEntries) sbuf->mSampleSize = sampleSizeArray[0];
  *sampleBufferOut = sbuf;
  return noErr;
}

CMBlockBufferRef CMSampleBufferGetDataBuffer(CMSampleBufferRef sbuf) { return sbuf ? sbuf->mDataBuffer : nullptr; }
CMFormatDescriptionRef CMSampleBufferGetFormatDescription(CMSampleBufferRef sbuf) {
  return sbuf ? sbuf->mFormat : nullptr;
}
CMItemCount CMSampleBufferGetNumSamples(CMSampleBufferRef sbuf) { return sbuf ? sbuf->mNumSamples : 0; }
size_t CMSampleBufferGetTotalSampleSize(CMSampleBufferRef sbuf) {
  // The single size applies to each sample: size 4 with 3 samples gives 12. Without a size entry
  // the result is 0, even if there is a data buffer.
  return sbuf ? sbuf->mSampleSize * size_t(sbuf->mNumSamples) : 0;
}
CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef sbuf) {
  return sbuf ? sbuf->mTiming.presentationTimeStamp : kCMTimeInvalid;
}
CMTime CMSampleBufferGetDecodeTimeStamp(CMSampleBufferRef sbuf) {
  return sbuf ? sbuf->mTiming.decodeTimeStamp : kCMTimeInvalid;
}
CMTime CMSampleBufferGetDuration(CMSampleBufferRef sbuf) { return sbuf ? sbuf->mTiming.duration : kCMTimeInvalid; }
OSStatus CMSampleBufferGetSampleTimingInfo(CMSampleBufferRef sbuf, CMItemCount index, CMSampleTimingInfo* out) {
  if (!sbuf || !out) return kCMSampleBufferError_RequiredParameterMissing;
  // With no samples, even index 0 is refused.
  if (index < 0 || index >= sbuf->mNumSamples) return kCMSampleBufferError_BadArgument;
  *out = sbuf->mTiming;
  return noErr;
}

void CMSetAttachment(CMAttachmentBearerRef target, CFStringRef key, CFTypeRef value, CMAttachmentMode mode) {
  if (!target || !key || !value) return;
  std::lock_guard lock(target->mMutex);
  // For a new key, operator[] inserts a zeroed entry, so a null slot.key below means there is
  // nothing old to release.
  auto& slot = target->mAttachments[KeyText(key)];
  // The new references are taken before the old ones are dropped; otherwise setting the same
  // object again could destroy it in between.
  CFRetain(key);
  CFRetain(value);
  if (slot.key) {
    CFRelease(slot.key);
    CFRelease(slot.value);
  }
  slot = {key, value, mode};
}

CFTypeRef CMGetAttachment(CMAttachmentBearerRef target, CFStringRef key, CMAttachmentMode* modeOut) {
  if (!target || !key) return nullptr;
  std::lock_guard lock(target->mMutex);
  auto it = target->mAttachments.find(KeyText(key));
  if (it == target->mAttachments.end()) return nullptr;
  if (modeOut) *modeOut = it->second.mode;
  // The lock ends with this return and no reference is added, so the value is good only while the
  // attachment stays in place.
  return it->second.value;
}

void CMRemoveAttachment(CMAttachmentBearerRef target, CFStringRef key) {
  if (!target || !key) return;
  std::lock_guard lock(target->mMutex);
  auto it = target->mAttachments.find(KeyText(key));
  if (it == target->mAttachments.end()) return;
  // Attachment has no destructor, so both references must be released by hand before the entry is
  // erased.
  CFRelease(it->second.key);
  CFRelease(it->second.value);
  target->mAttachments.erase(it);
}
