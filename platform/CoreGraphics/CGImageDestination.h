// Image files written from CGImages. One type is offered: JPEG (kUTTypeJPEG, "public.jpeg"), written with
// libjpeg at quality 90 (kCGImageDestinationLossyCompressionQuality in the properties, 0..1, sets another);
// alpha is dropped. A destination takes exactly `count` images and writes the file when finalised.
#pragma once

#include "CGImage.h"

#include <CoreFoundation/CoreFoundation.h>

struct CGImageDestination;
typedef CGImageDestination* CGImageDestinationRef;

extern const CFStringRef kUTTypeJPEG;
extern const CFStringRef kCGImageDestinationLossyCompressionQuality;

CFTypeID CGImageDestinationGetTypeID();
// Null for a type that is not offered, a URL that is not a file path, or a count of 0.
CGImageDestinationRef CGImageDestinationCreateWithURL(CFURLRef url, CFStringRef type, size_t count,
                                                      CFDictionaryRef options);
void CGImageDestinationAddImage(CGImageDestinationRef destination, CGImageRef image, CFDictionaryRef properties);
// Writes the file; false when an image is missing, cannot be drawn or the file cannot be written.
bool CGImageDestinationFinalize(CGImageDestinationRef destination);
