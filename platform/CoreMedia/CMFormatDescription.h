// CMFormatDescription: the media type, codec, dimensions and extensions of a stream's samples.
#pragma once

#include <CoreMedia/CMBase.h>

namespace CM { class FormatDescription; }
// The pointee is const, so holders share a description without being able to change it through
// this handle.
typedef const CM::FormatDescription* CMFormatDescriptionRef;
typedef CMFormatDescriptionRef CMVideoFormatDescriptionRef;
typedef FourCharCode CMMediaType;

// A four-character code packs its letters into 32 bits, here 0x76696465 with the usual compilers.
enum : CMMediaType { kCMMediaType_Video = 'vide' };

extern const CFStringRef kCMFormatDescriptionExtension_FormatName;

CFTypeID CMFormatDescriptionGetTypeID();
// The extensions are copied.
OSStatus CMVideoFormatDescriptionCreate(CFAllocatorRef allocator, CMVideoCodecType codecType, int32_t width,
                                        int32_t height, CFDictionaryRef extensions,
                                        CMVideoFormatDescriptionRef* formatDescriptionOut);
CMMediaType CMFormatDescriptionGetMediaType(CMFormatDescriptionRef desc);
// For a video description this is the codec type passed at creation.
FourCharCode CMFormatDescriptionGetMediaSubType(CMFormatDescriptionRef desc);
// Borrowed from the description, and null when it was created without extensions. Retain it to
// keep it longer than the description.
CFDictionaryRef CMFormatDescriptionGetExtensions(CMFormatDescriptionRef desc);
CFPropertyListRef CMFormatDescriptionGetExtension(CMFormatDescriptionRef desc, CFStringRef extensionKey);
// A null description gives 0 by 0, which a real description may also have.
CMVideoDimensions CMVideoFormatDescriptionGetDimensions(CMVideoFormatDescriptionRef videoDesc);
// Same media type, codec, dimensions and extensions.
Boolean CMFormatDescriptionEqual(CMFormatDescriptionRef desc1, CMFormatDescriptionRef desc2);
