// QuickDraw's value types, pixel-format codes and the current port.
// Rectangles and points are in QuickDraw order: {top, left, bottom, right} and {v, h}, y growing downward.
#pragma once

#include <CoreFoundation/MacTypes.h>

#include "MacMemory.h"

struct Point {
  SInt16 v;
  SInt16 h;
};
typedef Point* PointPtr;

struct Rect {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
};
typedef Rect* RectPtr;

// Regions are only passed along (as a nil mask); none is ever made here.
struct MacRegion;
typedef MacRegion* RgnPtr;
typedef RgnPtr* RgnHandle;

// Transfer modes.
enum : short {
  srcCopy = 0,
  ditherCopy = 64,
};

void SetRect(Rect* r, short left, short top, short right, short bottom);
void MacSetRect(Rect* r, short left, short top, short right, short bottom);
void OffsetRect(Rect* r, short dh, short dv);
void InsetRect(Rect* r, short dh, short dv);
// The intersection; an empty result is {0, 0, 0, 0} and answers false.
Boolean SectRect(const Rect* a, const Rect* b, Rect* result);
void UnionRect(const Rect* a, const Rect* b, Rect* result);
Boolean EmptyRect(const Rect* r);
Boolean EqualRect(const Rect* a, const Rect* b);
Boolean PtInRect(Point p, const Rect* r);

// Pixel formats: the classic depths are small numbers, the rest four-character codes.
enum : OSType {
  k1MonochromePixelFormat = 0x00000001,
  k2IndexedPixelFormat = 0x00000002,
  k4IndexedPixelFormat = 0x00000004,
  k8IndexedPixelFormat = 0x00000008,
  k16BE555PixelFormat = 0x00000010,
  k24RGBPixelFormat = 0x00000018,
  k32ARGBPixelFormat = 0x00000020,
  k1IndexedGrayPixelFormat = 0x00000021,
  k2IndexedGrayPixelFormat = 0x00000022,
  k4IndexedGrayPixelFormat = 0x00000024,
  k8IndexedGrayPixelFormat = 0x00000028,
  k16LE555PixelFormat = 'L555',
  k16LE5551PixelFormat = '5551',
  k16BE565PixelFormat = 'B565',
  k16LE565PixelFormat = 'L565',
  k24BGRPixelFormat = '24BG',
  k32BGRAPixelFormat = 'BGRA',
  k32ABGRPixelFormat = 'ABGR',
  k32RGBAPixelFormat = 'RGBA',
  kYUVSPixelFormat = 'yuvs',
  kYUVUPixelFormat = 'yuvu',
  kYVU9PixelFormat = 'YVU9',
  kYUV411PixelFormat = 'Y411',
  kYVYU422PixelFormat = 'YVYU',
  kUYVY422PixelFormat = 'UYVY',
  kYUV211PixelFormat = 'Y211',
  k2vuyPixelFormat = '2vuy',
  k4444YpCbCrA8PixelFormat = 'v408',
  k4444YpCbCrA8RPixelFormat = 'r408',
  k48RGBPixelFormat = 'b48r',
  k64ARGBPixelFormat = 'b64a',
  kCMYKPixelFormat = 'cmyk',
};

// Bits per pixel of a pixel format, 0 for formats without a fixed packed size (planar, unknown).
short QDPixelFormatBitsPerPixel(OSType pixelFormat);

struct ColorTable;
typedef ColorTable* CTabPtr;
typedef CTabPtr* CTabHandle;

struct PixMap {
  Ptr baseAddr;
  SInt16 rowBytes;  // low 14 bits of the row bytes with the PixMap flag 0x8000; GetPixRowBytes has the full value
  Rect bounds;
  SInt16 pmVersion;
  SInt16 packType;
  SInt32 packSize;
  Fixed hRes;
  Fixed vRes;
  SInt16 pixelType;  // 0 indexed, 16 direct (RGBDirect)
  SInt16 pixelSize;  // bits per pixel
  SInt16 cmpCount;
  SInt16 cmpSize;
  OSType pixelFormat;
  CTabHandle pmTable;
  void* pmExt;
};
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

enum : SInt16 { RGBDirect = 16 };

// Ports: every port here is an offscreen graphics world.
struct OpaqueGrafPtr;
typedef OpaqueGrafPtr* CGrafPtr;
typedef CGrafPtr GrafPtr;
typedef CGrafPtr GWorldPtr;
struct OpaqueGDevice;
typedef OpaqueGDevice* GDHandle;

// The one (offscreen-only) device; its depth is 32.
GDHandle GetMainDevice();
GDHandle GetGDevice();

// The current port and device of the calling thread.
void GetGWorld(CGrafPtr* port, GDHandle* gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);
void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);

Rect* GetPortBounds(CGrafPtr port, Rect* rect);
PixMapHandle GetPortPixMap(CGrafPtr port);

// The status of the calling thread's last QuickDraw call.
OSErr QDError();
