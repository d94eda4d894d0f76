// QuickDraw PixMaps and GWorlds seen as XFrameBuffer records, so that the frame operations work on
// QuickTime images. Every frame-buffer PixMap stores 4 bytes a pixel.
#pragma once

#include "QImageDescription.h"

#include <CoreX/XFrameBuffer.h>
#include <CoreX/XFrameBufferMemory.h>

#include <QuickTime/QDOffscreen.h>

// 'RYUV' <-> 'r408', 'VYUV' <-> 'v408', anything else <-> 32-bit ARGB.
OSType QuickTimeFourCharCodeFromPelFormat(UInt32 pixelType);
UInt32 PelFormatFromQuickTimeFourCharCode(OSType pixelFormat);

// A locked PixMap described as a frame.
class MacPixMapFrameBuffer : public XFrameBuffer {
public:
  MacPixMapFrameBuffer() = default;
  explicit MacPixMapFrameBuffer(PixMapHandle hPixMap);
  MacPixMapFrameBuffer(const MacPixMapFrameBuffer&) = delete;
  MacPixMapFrameBuffer& operator=(const MacPixMapFrameBuffer&) = delete;
  ~MacPixMapFrameBuffer() override;

  // Refuses a PixMap without pixels, with a zero size, or with other than 4 bytes a pixel.
  bool Construct(PixMapHandle hPixMap);
  void SetRequestedGammaLevel();
  void Destroy();
  void SetFieldsFromImageDescription(const QImageDescription& description);
  bool GetBounds(Rect& out_bounds) const;
  void CopyTo(GWorldPtr destination, const Rect& destination_rect, short transfer_mode) const;
  PixMapHandle GetPixMap() const { return mPixMap; }

protected:
  PixMapHandle mPixMap = nullptr;
};

// Copies the rows both frames have, as many bytes of each as both rows hold.
bool QPixMap_MemCopyPixels(const MacPixMapFrameBuffer& source, const MacPixMapFrameBuffer& destination);
// The frame operations' resizes from one PixMap into another.
bool QPixMap_ResizeBilinear(PixMapHandle hDestination, PixMapHandle hSource);
bool QPixMap_ResizeBilinearFields(PixMapHandle hDestination, PixMapHandle hSource);
bool QPixMap_ResizeNearest(PixMapHandle hDestination, PixMapHandle hSource);

// A frame with a GWorld of its own: its own pixels, or an alias over another's.
class MacPixMapFrameWorld : public MacPixMapFrameBuffer {
public:
  MacPixMapFrameWorld() = default;
  MacPixMapFrameWorld(const Rect& rect, UInt32 pixelType);
  MacPixMapFrameWorld(UInt32 width, UInt32 height, UInt32 pixelType);
  explicit MacPixMapFrameWorld(const XFrameBuffer& copyOf);
  ~MacPixMapFrameWorld() override;

  bool IsEmpty() const { return !mPixMap && !mGWorld; }
  bool ConstructPtrAlias(const Rect& rect, void* pixels, long rowBytes, OSType pixelFormat);
  bool ConstructGWorld(const Rect& rect, UInt32 pixelType);
  bool Construct(const Rect& rect, UInt32 pixelType) { return ConstructGWorld(rect, pixelType); }
  bool Construct(UInt32 width, UInt32 height, UInt32 pixelType);
  bool Construct(const XFrameBuffer& copyOf) { return Construct(copyOf.Width, copyOf.Height, copyOf.PixelType); }
  virtual bool ConstructVirtual(const Rect& rect, UInt32 pixelType) { return ConstructGWorld(rect, pixelType); }
  // One field (0: even rows, 1: odd rows) of the world's frame.
  bool ConstructFieldAlias(GWorldPtr world, long field_order);
  bool ConstructFrameBufferAlias(const XFrameBuffer& frame);
  // A frame of another size, of the same pixel type.
  bool Resize(UInt32 width, UInt32 height);
  void Destroy();
  GWorldPtr GetGWorld() const { return mGWorld; }

protected:
  GWorldPtr mGWorld = nullptr;
  PixMapHandle mLockedPixMap = nullptr;
};

// A frame whose pixels are frame memory of its own, wrapped in a GWorld.
class MacAltivecFrameWorld : public MacPixMapFrameWorld {
public:
  MacAltivecFrameWorld() = default;
  MacAltivecFrameWorld(const Rect& rect, UInt32 pixelType);
  MacAltivecFrameWorld(UInt32 width, UInt32 height, UInt32 pixelType);
  explicit MacAltivecFrameWorld(const XFrameBuffer& copyOf);
  ~MacAltivecFrameWorld() override;

  bool ConstructVecFrame(const Rect& rect, UInt32 pixelType);
  bool Construct(const Rect& rect, UInt32 pixelType) { return ConstructVecFrame(rect, pixelType); }
  bool Construct(UInt32 width, UInt32 height, UInt32 pixelType);
  bool Construct(const XFrameBuffer& copyOf) { return Construct(copyOf.Width, copyOf.Height, copyOf.PixelType); }
  bool ConstructVirtual(const Rect& rect, UInt32 pixelType) override { return ConstructVecFrame(rect, pixelType); }

private:
  XFrameBufferMemory mMemory;
};
