// Bitmap contexts over pixel memory that the caller can read and write at any time. The memory keeps
// exactly the layout the caller asked for, and after every drawing call it holds the result: there
// is no deferred rendering and no flush to wait for. Supported layouts (8 bits a component):
//   grey space, kCGImageAlphaNone, 8 bits a pixel            grey
//   no space, kCGImageAlphaOnly, 8 bits a pixel              alpha (coverage)
//   RGB space, 32 bits a pixel, default or 32Big byte order  A,R,G,B (PremultipliedFirst) x,R,G,B (NoneSkipFirst)
//                                                            R,G,B,A (PremultipliedLast)  R,G,B,x (NoneSkipLast)
//   RGB space, 32 bits a pixel, kCGBitmapByteOrder32Little   B,G,R,A / B,G,R,x / A,B,G,R / x,B,G,R
// Drawing writes 255 into the skipped byte of the pixels it touches. Row 0 of the memory is the top
// row, that is user-space y = height - 1.
#pragma once

#include "CGContext.h"

typedef void (*CGBitmapContextReleaseDataCallback)(void* releaseInfo, void* data);

// With null data the context allocates cleared memory itself (and frees it); bytesPerRow 0 means
// width x bytes per pixel. Null for a layout not listed above or too few bytes per row.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo);
// As above; the callback is called with the caller's memory when the context is freed.
CGContextRef CGBitmapContextCreateWithData(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                           size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo,
                                           CGBitmapContextReleaseDataCallback releaseCallback, void* releaseInfo);

void* CGBitmapContextGetData(CGContextRef c);
size_t CGBitmapContextGetWidth(CGContextRef c);
size_t CGBitmapContextGetHeight(CGContextRef c);
size_t CGBitmapContextGetBitsPerComponent(CGContextRef c);
size_t CGBitmapContextGetBitsPerPixel(CGContextRef c);
size_t CGBitmapContextGetBytesPerRow(CGContextRef c);
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c);
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c);
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c);
// An image of the current pixels (a copy: later drawing does not change it).
CGImageRef CGBitmapContextCreateImage(CGContextRef c);
