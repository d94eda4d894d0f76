// One QuickDraw offscreen world, owned: either with its own pixels or as an alias over pixels that
// another object owns (a bitmap, a '2vuy' frame, a camera buffer). Disposal frees the world, never
// aliased pixels.
#pragma once

#include "QAspectRatio.h"
#include "QImageDescription.h"
#include "QRect.h"

#include <QuickTime/QDOffscreen.h>

#include <cstddef>

// Pixels described from outside QuickDraw.
struct QPixelBuffer {
  OSType pixelFormat;
  SInt16 width;
  SInt16 height;
  long rowBytes;
  void* baseAddress;
};

class QGWorld {
public:
  QGWorld() = default;
  // These throw CoreException("Nil exception pointer") when the world cannot be made.
  QGWorld(Point size, OSType pixelFormat);
  QGWorld(SInt16 width, SInt16 height, OSType pixelFormat);
  QGWorld(const QGWorld& other);  // same size and pixel format; the pixels are not copied
  QGWorld(void* baseAddress, ImageDescriptionHandle hImageDescription);
  // An owning wrapper cannot be assigned: two objects would dispose one world.
  QGWorld& operator=(const QGWorld&) = delete;
  ~QGWorld();

  bool IsConstructed() const { return mGWorld != nullptr; }
  void Dispose();

  bool Construct(Point size, OSType pixelFormat);
  bool Construct(SInt16 width, SInt16 height, OSType pixelFormat);
  bool ConstructLike(const QGWorld& other);
  bool ConstructAlias(void* inBaseAddr, long inRowBytes, Point size, OSType pixelFormat);
  bool ConstructAlias(PixMapHandle pixMap);
  bool ConstructAlias(const QGWorld& inAliasThisWorld);
  // The part of the source inside rect, which must lie within the source's bounds and start on a
  // whole byte (and, for 4:2:2 pixels, on a whole pixel pair).
  bool ConstructAliasOverRect(const QGWorld& source, const QRect& rect);
  // The description borrowed for its codec type, size and row bytes ('rowb' or from the data size).
  bool ConstructAlias(void* baseAddress, ImageDescriptionHandle hImageDescription);
  bool ConstructAlias(const QPixelBuffer& buffer);
  // The largest centred rectangle of the source with the given ratio (for 4:2:2 pixels the side
  // bars are rounded down to whole pixel pairs).
  bool ConstructAliasWithAspectRatio(const QGWorld& source, const QAspectRatio& movieRatio);

  GWorldPtr GetGWorldPtr() const { return mGWorld; }
  PixMapHandle GetPixMap() const { return mGWorld ? GetGWorldPixMap(mGWorld) : nullptr; }
  UInt32 GetPixelFormat() const;
  // These three throw CoreException("Nil exception pointer") without a PixMap.
  QRect GetBounds() const;
  Point Dimensions() const;  // {height, width}
  QSize Size() const;
  bool Matches(const QRect& rect, OSType pixelFormat) const;

  bool GetImageDescription(QImageDescription& imageDescription, bool addRowBytes) const;
  bool GetImageDescriptionAndPixels(QImageDescription& imageDescription, void*& outBaseAddress,
                                    size_t& outSize) const;

  bool FillTransparentBlack();
  bool FillOpaqueBlack();

private:
  GWorldPtr mGWorld = nullptr;
};
