// Visual contexts: where a movie draws in place of a GWorld. A pixel-buffer context keeps each new
// frame of its movie in pixel memory of its own and hands it out as a pixel buffer; a buffer that
// is held keeps its frame (the next frame is drawn into other memory). A context serves one movie
// at a time and belongs, like the movie, to the thread that drives the movie.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CarbonCore/MacErrors.h>

#include "QuickDraw.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OpaqueQTVisualContext* QTVisualContextRef;
typedef struct OpaqueQTPixelBuffer* QTPixelBufferRef;

// Attributes of a new context: under kQTVisualContextPixelBufferAttributesKey a dictionary that may
// give the pixel format (a CFNumber: k32ARGBPixelFormat, the default, or k2vuyPixelFormat) and the
// frame's width and height (CFNumbers, both or neither; by default the size of the movie box).
// The keys' texts are "PixelFormatType", "Width" and "Height".
extern const CFStringRef kQTVisualContextPixelBufferAttributesKey;
extern const CFStringRef kQTPixelBufferPixelFormatTypeKey;
extern const CFStringRef kQTPixelBufferWidthKey;
extern const CFStringRef kQTPixelBufferHeightKey;

// paramErr for attributes that are not of the kinds above.
OSStatus QTPixelBufferContextCreate(CFAllocatorRef allocator, CFDictionaryRef attributes,
                                    QTVisualContextRef* newPixelBufferContext);
QTVisualContextRef QTVisualContextRetain(QTVisualContextRef visualContext);
void QTVisualContextRelease(QTVisualContextRef visualContext);

// Whether the movie drew a frame that was not handed out yet. Frames are the movie's current ones:
// the time stamp may be nil and is not looked at.
Boolean QTVisualContextIsNewImageAvailable(QTVisualContextRef visualContext, const void* timeStamp);
// Hands out the newest frame not handed out yet (retained: the caller releases it), or nil when
// there is none.
OSStatus QTVisualContextCopyImageForTime(QTVisualContextRef visualContext, CFAllocatorRef allocator,
                                         const void* timeStamp, QTPixelBufferRef* newImage);

QTPixelBufferRef QTPixelBufferRetain(QTPixelBufferRef buffer);
void QTPixelBufferRelease(QTPixelBufferRef buffer);
OSType QTPixelBufferGetPixelFormatType(QTPixelBufferRef buffer);
size_t QTPixelBufferGetWidth(QTPixelBufferRef buffer);
size_t QTPixelBufferGetHeight(QTPixelBufferRef buffer);
size_t QTPixelBufferGetBytesPerRow(QTPixelBufferRef buffer);
void* QTPixelBufferGetBaseAddress(QTPixelBufferRef buffer);

#ifdef __cplusplus
}
#endif
