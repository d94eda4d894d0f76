/*
 * Classifies a frame by its size and makes views that share another frame's pixels. Each view
 * copies the source's whole record with SetRecord and then changes only what differs, so the
 * source's memory must outlive the view. The odd field is built from the even one, moved down a
 * row.
 */
#include "XFrameBuffer.h"

#include "CoreMachDebugLog.h"

namespace {

struct StandardSize {
  UInt16 width;
  UInt16 height;
  UInt32 code;
};

// The first matching row wins.
constexpr StandardSize kStandardSizes[23] = {
    {352, 240, 1},  {352, 288, 2},  {640, 480, 3},  {640, 486, 3},   {352, 480, 5},   {704, 480, 6},
    {704, 486, 6},  {720, 480, 6},  {720, 486, 6},  {768, 480, 7},   {768, 486, 7},   {352, 576, 8},
    {704, 576, 9},  {704, 576, 9},  {720, 576, 9},  {720, 576, 9},   {768, 576, 10},  {768, 576, 10},
    {800, 600, 11}, {1280, 720, 14}, {1920, 1080, 15}, {1920, 1088, 15}, {1920, 1152, 16},
};

}  // namespace

XFrameBuffer::~XFrameBuffer() = default;

UInt32 XFrameBuffer::GetStandardFormatCode() const {
  for (const StandardSize& size : kStandardSizes)
    if (size.width == Width && size.height == Height) return size.code;
  return 0;
}

bool XFrameBuffer::IsInterlaced() const {
  // A stated value decides alone: a single field (1) is not interlaced, however tall it is.
  if (Fields != 0) return (Fields & kXFrameFields_Interlaced) != 0;
  if (Height >= 480 && Height % 2 == 0) return true;
  switch (GetStandardFormatCode()) {
    case 3: case 4: case 6: case 7: case 9: case 10: case 15: return true;
    default: return false;
  }
}

void XFrameBuffer::ConstructCrop(const XFrameBuffer& source, UInt32 left, UInt32 top, UInt32 right, UInt32 bottom) {
  SetRecord(source);
  Width = source.Width - left - right;
  Height = source.Height - top - bottom;
  // RowBytes stays the source's, so rows still step through the full frame. With 7,680-byte rows,
  // top 2 and left 10 start at 2 * 7680 + 10 * 4 = 15,400 bytes. The margins must fit inside the
  // source, because the unsigned subtractions above would wrap.
  Pixels = source.Pixels + size_t(top) * RowBytes + size_t(left) * BytesPerPixel;
}

void XFrameBuffer::GetEvenField(const XFrameBuffer& source) {
  SetRecord(source);
  Fields = kXFrameFields_SingleField;
  Height = source.Height / 2;
  // Doubling the step skips the other field: 480 rows 2,880 bytes apart become 240 rows 5,760
  // apart.
  RowBytes = source.RowBytes * 2;
}

void XFrameBuffer::GetOddField(const XFrameBuffer& source) {
  GetEvenField(source);
  Pixels = source.Pixels ? source.Pixels + source.RowBytes : nullptr;
}

void XFrameBuffer::SplitFields(XFrameBuffer& even_field, XFrameBuffer& odd_field) const {
  even_field.GetEvenField(*this);
  odd_field.GetOddField(*this);
}

void XFrameBuffer::DebugDump(const char* label) const {
  CoreMachDebugLog("-----------\n%s XFrameBuffer Properties\n", label ? label : "");
  CoreMachDebugLog("Width,Height = (%d,%d)\n", int(Width), int(Height));
  CoreMachDebugLog("Fields  = %04x\n", unsigned(Fields));
}
