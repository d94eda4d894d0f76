// A frame of 4-byte pixels in memory: its size, pixel type, interlace state and rows. The record
// borrows its pixels; copying it copies the description, never the pixels.
#pragma once

#include <CoreFoundation/MacTypes.h>

struct XFrameSize {
  UInt32 Width = 0;
  UInt32 Height = 0;
};

struct XFrameBufferFormat : XFrameSize {
  UInt32 PixelType = '0000';  // 'RYUV', 'VYUV' (Y'CbCr with alpha), '8RGB' (ARGB); '0000' when empty
  UInt32 Fields = 0;          // 0: not stated (the size decides); bit 1: interlaced; 1: one field of a frame
};

struct XFrameBufferBase : XFrameBufferFormat {
  UInt8* Pixels = nullptr;  // row 0
  UInt32 RowBytes = 0;
  UInt32 BytesPerPixel = 0;
};

enum : UInt32 {
  kXFramePixelType_None = '0000',
  kXFramePixelType_RYUV = 'RYUV',
  kXFramePixelType_VYUV = 'VYUV',
  kXFramePixelType_VRGB = 'VRGB',
  kXFramePixelType_8RGB = '8RGB',
  kXFrameFields_SingleField = 0x0001,
  kXFrameFields_Interlaced = 0x0002,
};

class XFrameBuffer : public XFrameBufferBase {
public:
  XFrameBuffer() = default;
  XFrameBuffer(const XFrameBuffer&) = default;
  XFrameBuffer& operator=(const XFrameBuffer&) = default;
  virtual ~XFrameBuffer();

  // The standard video size's code (see the table in the source), 0 for any other size.
  UInt32 GetStandardFormatCode() const;
  bool IsInterlaced() const;
  // Views into the source's pixels: a rectangle inset by the four margins, or one field.
  void ConstructCrop(const XFrameBuffer& source, UInt32 left, UInt32 top, UInt32 right, UInt32 bottom);
  void GetEvenField(const XFrameBuffer& source);
  void GetOddField(const XFrameBuffer& source);
  void SplitFields(XFrameBuffer& even_field, XFrameBuffer& odd_field) const;
  void DebugDump(const char* label) const;

protected:
  void SetRecord(const XFrameBufferBase& record) { static_cast<XFrameBufferBase&>(*this) = record; }
};
