// Offscreen graphics worlds: a PixMap over pixel memory that the world owns, or over memory that the
// caller owns (NewGWorldFromPtr), which the world only borrows and never frees.
#pragma once

#include "QuickDraw.h"

typedef unsigned long GWorldFlags;
enum : GWorldFlags {
  pixPurge = 1UL << 0,
  noNewDevice = 1UL << 1,
  useTempMem = 1UL << 2,
  keepLocal = 1UL << 3,
  useDistantHdwrMem = 1UL << 4,
  useLocalHdwrMem = 1UL << 5,
  pixelsPurgeable = 1UL << 6,
  pixelsLocked = 1UL << 7,
  kNativeEndianPixMap = 1UL << 8,
  mapPix = 1UL << 16,
  newDepth = 1UL << 17,
  alignPix = 1UL << 18,
  newRowBytes = 1UL << 19,
  reallocPix = 1UL << 20,
  clipPix = 1UL << 28,
  stretchPix = 1UL << 29,
  ditherPix = 1UL << 30,
  gwFlagErr = 1UL << 31,
};

typedef OSErr QDErr;
enum : OSErr {
  cDepthErr = -157,
};

// Depth 0 is the main device's (32); 1..8 and 33..40 indexed, 16 and 32 direct.
QDErr NewGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                GDHandle aGDevice, GWorldFlags flags);
// An owned world of any packed pixel format; rows are padded to 16 bytes and cleared.
OSErr QTNewGWorld(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect, CTabHandle cTable,
                  GDHandle aGDevice, GWorldFlags flags);
// A world over caller memory: newBuffer must hold height x rowBytes bytes for the caller's lifetime of the world.
QDErr NewGWorldFromPtr(GWorldPtr* offscreenGWorld, UInt32 pixelFormat, const Rect* boundsRect, CTabHandle cTable,
                       GDHandle aGDevice, GWorldFlags flags, Ptr newBuffer, SInt32 rowBytes);
OSErr QTNewGWorldFromPtr(GWorldPtr* gw, OSType pixelFormat, const Rect* boundsRect, CTabHandle cTable,
                         GDHandle aGDevice, GWorldFlags flags, void* baseAddr, long rowBytes);
// Rebuilds an owned world for a new size or depth. With clipPix the overlapping pixels are kept.
// Answers what was done (reallocPix, newDepth, ...) or gwFlagErr with QDError set.
GWorldFlags UpdateGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                         GDHandle aGDevice, GWorldFlags flags);
// Frees the world; a world made over caller memory leaves that memory alone.
void DisposeGWorld(GWorldPtr offscreenGWorld);

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld);
// Pixels never move or purge here; locking is recorded for GetPixelsState.
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
GWorldFlags GetPixelsState(PixMapHandle pm);
void SetPixelsState(PixMapHandle pm, GWorldFlags state);
Boolean PixMap32Bit(PixMapHandle pm);

Ptr GetPixBaseAddr(PixMapHandle pm);
long GetPixRowBytes(PixMapHandle pm);
Rect* GetPixBounds(PixMapHandle pm, Rect* bounds);
short GetPixDepth(PixMapHandle pm);

// The gamma the pixels are asked to be in (Fixed); it is kept with the PixMap and changes no pixel.
// 0 when none was asked for.
OSErr QTSetPixMapHandleRequestedGammaLevel(PixMapHandle pixmap, Fixed desiredGammaLevel);
Fixed QTGetPixMapHandleRequestedGammaLevel(PixMapHandle pixmap);

// Fills the rectangle of the current port with its background, white: 0xFFFFFFFF in the ARGB-like
// formats, {128, 235, 128, 255} in 'v408' (Cb Y' Cr A), {255, 219, 0, 0} in 'r408' (A Y' Cb Cr,
// zero-biased). Other formats: paramErr in QDError.
void EraseRect(const Rect* r);

// A PixMap (or a port's) as CopyBits takes it: the PixMap's first fields, with the 0x8000 flag.
struct BitMap {
  Ptr baseAddr;
  SInt16 rowBytes;
  Rect bounds;
};
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);

// Copies srcRect of the source into dstRect of the destination, scaled to it by nearest pixel
// and cut at both PixMaps' bounds. srcCopy and ditherCopy only, between PixMaps of one format or of
// two 32-bit RGB orders (ARGB, BGRA, RGBA, ABGR); anything else leaves the destination alone and
// sets QDError to paramErr. The two may be the same PixMap.
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, short mode,
              RgnHandle maskRgn);
