// Plain pixel operations on PixMap handles. A 32-bit pixel is four bytes A, R, G, B; row r starts at
// the base address + r x row bytes. Operations that need 32-bit pixels throw
// CoreException("Nil exception pointer") for a PixMap of another depth.
#pragma once

#include <CoreGraphics/CGContext.h>
#include <QuickTime/QDOffscreen.h>

// Bytes of a packed row: '2vuy' 2 x width, 'b48r' 6 x, 'b64a' 8 x, 'cmyk' 1 x, others 4 x width.
long QPixMap_RowBytesForFormat(OSType pixelFormat, long width);

// Bilinear samples at real coordinates clamped into the bounds (0 without a PixMap). The 32-bit form
// packs A << 24 | B << 16 | G << 8 | R.
float QPixMap_SampleBilinear8(PixMapHandle pixMap, float x, float y);
UInt32 QPixMap_SampleBilinearARGB32(PixMapHandle pixMap, float x, float y);

// value is A in the high byte down to B in the low byte; the point is clamped into the bounds.
void QPixMap_SetPixelARGB32(PixMapHandle pixMap, Point point, UInt32 value);
bool QPixMap_FillPixelARGB32(PixMapHandle pixMap, UInt32 value);
void QPixMap_FillARGB32(PixMapHandle pixMap, UInt32 value);
// Every 3-byte pixel gets the value's low, middle and high byte in that order.
void QPixMap_FillPixelRGB24(PixMapHandle pixMap, UInt32 value);
// Rows of width x 3 bytes into a 32-bit PixMap, alpha 0.
void QPixMap_CopyRGB24ToARGB32(PixMapHandle pixMap, const UInt8* source);
void QPixMap_CopyFrom(PixMapHandle pixMap, const void* source);

bool QPixMap_DrawCGContext(PixMapHandle pixMap, CGContextRef context, CGRect rect, bool useAlpha);
OSErr QPixMap_Copy_2vuy_to_r408(PixMapHandle destination, PixMapHandle source);

// Blends the 32-bit ARGB alpha PixMap onto a 32-bit (QPM_44) or 24-bit (QPM_34) destination with
// its top left at `point`, each pixel weighted by its alpha times opacity; QPM_4 picks by depth.
void QPM_44(PixMapHandle destination, Point point, PixMapHandle alphaPixMap, float opacity);
void QPM_44(PixMapHandle destination, PixMapHandle alphaPixMap);
void QPM_34(PixMapHandle destination, Point point, PixMapHandle alphaPixMap, float opacity);
void QPM_34(PixMapHandle destination, PixMapHandle alphaPixMap);
void QPM_4(PixMapHandle destination, Point point, PixMapHandle alphaPixMap, float opacity);
void QPM_4(PixMapHandle destination, PixMapHandle alphaPixMap);

bool QPixMap_HasTransparency(PixMapHandle pixMap);
// colour: R in the low byte, G in the next, B in the third. Pixels darker than R + G + B = 744 keep
// their luma and take the colour's chroma.
void QPixMap_TintARGB32(PixMapHandle pixMap, UInt32 colour);
void QPixMap_Grey(PixMapHandle pixMap);
void QPixMap_Resize_ARGB32_Bilinear(PixMapHandle destination, PixMapHandle source);
// Every byte = A x a + B x b, clamped to 0..255; both sources must cover the destination's size.
void QPixMap_MixARGB32(PixMapHandle sourceA, float a, PixMapHandle sourceB, float b, PixMapHandle destination);
// R, G and B through min(i x factor, 255); alpha unchanged.
void QPixMap_ScaleRGB(PixMapHandle pixMap, float factor);
