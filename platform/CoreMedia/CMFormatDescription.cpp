/*
 * Implements a reference-counted record of a video format. Creation validates the dimensions,
 * fills in the fields and takes its own copy of the extensions; after that the functions here only
 * read the record, so no lock is needed. The accessors answer zero or null for a null description.
 */
#include "CMFormatDescription.h"

#include <CoreFoundation/CFRuntime.h>

const CFStringRef kCMFormatDescriptionExtension_FormatName = CFSTR("FormatName");

namespace CM {

class FormatDescription final : public CF::Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CMFormatDescription");
    return type;
  }
  FormatDescription() : Object(Type()) {}
  ~FormatDescription() override {
    if (mExtensions) CFRelease(mExtensions);
  }
  bool Equals(const Object& other) const override {
    // The cast is unchecked, so other must already be known to be a FormatDescription.
    const auto& o = static_cast<const FormatDescription&>(other);
    if (mMediaType != o.mMediaType || mCodec != o.mCodec || mWidth != o.mWidth || mHeight != o.mHeight) return false;
    // A missing dictionary matches only another missing one, so null extensions differ from an
    // empty dictionary. This test also keeps null away from CFEqual.
    if (!mExtensions || !o.mExtensions) return mExtensions == o.mExtensions;
    return CFEqual(mExtensions, o.mExtensions);
  }

  // Creation leaves this default in place, so each description made here reports video.
  CMMediaType mMediaType = kCMMediaType_Video;
  FourCharCode mCodec = 0;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  CFDictionaryRef mExtensions = nullptr;
};

}  // namespace CM

CFTypeID CMFormatDescriptionGetTypeID() { return CM::FormatDescription::Type(); }

OSStatus CMVideoFormatDescriptionCreate(CFAllocatorRef, CMVideoCodecType codecType, int32_t width, int32_t height,
                                        CFDictionaryRef extensions, CMVideoFormatDescriptionRef* out) {
  // Zero is a valid width or height. On failure *out is left as it was, so callers must go by the
  // status.
  if (!out || width < 0 || height < 0) return kCMFormatDescriptionError_InvalidParameter;
  auto* desc = new CM::FormatDescription;
  desc->mCodec = codecType;
  desc->mWidth = width;
  desc->mHeight = height;
  // The copy keeps later changes to a caller's mutable dictionary out of the description; the
  // destructor releases it.
  if (extensions) desc->mExtensions = CFDictionaryCreateCopy(kCFAllocatorDefault, extensions);
  *out = desc;
  return noErr;
}

CMMediaType CMFormatDescriptionGetMediaType(CMFormatDescriptionRef desc) { return desc ? desc->mMediaType : 0; }
FourCharCode CMFormatDescriptionGetMediaSubType(CMFormatDescriptionRef desc) { return desc ? desc->mCodec : 0; }
CFDictionaryRef CMFormatDescriptionGetExtensions(CMFormatDescriptionRef desc) {
  return desc ? desc->mExtensions : nullptr;
}
CFPropertyListRef CMFormatDescriptionGetExtension(CMFormatDescriptionRef desc, CFStringRef key) {
  return desc && desc->mExtensions ? CFDictionaryGetValue(desc->mExtensions, key) : nullptr;
}
CMVideoDimensions CMVideoFormatDescriptionGetDimensions(CMVideoFormatDescriptionRef desc) {
  return desc ? CMVideoDimensions{desc->mWidth, desc->mHeight} : CMVideoDimensions{0, 0};
}
Boolean CMFormatDescriptionEqual(CMFormatDescriptionRef a, CMFormatDescriptionRef b) {
  // CFEqual must not be given null, so null is settled here: two nulls are equal, one is not.
  if (!a || !b) return a == b;
  return CFEqual(a, b);
}
