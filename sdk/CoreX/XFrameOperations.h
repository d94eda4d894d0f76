// Operations on frames of 4-byte pixels: copy, de-interlace, resize, blanking. Source first,
// destination second. Rows are width x bytes-per-pixel bytes, RowBytes apart.
#pragma once

#include "XFrameBuffer.h"

enum : UInt32 {
  kXFrameDeinterlace_Refused1 = 1,
  kXFrameDeinterlace_Refused2 = 2,
  kXFrameDeinterlace_Refused4 = 4,
  kXFrameDeinterlace_VerticalBlend = 8,
  kXFrameDeinterlace_LinePairAverage = 16,
  kXFrameDeinterlace_KeepEvenField = 32,
  kXFrameDeinterlace_KeepOddField = 64,
};

struct XFrameInsets {
  UInt16 left;
  UInt16 top;
  UInt16 right;
  UInt16 bottom;
};

bool XFrame_CopyBufferMemory(const XFrameBuffer& source, XFrameBuffer& destination);
bool XFrame_Deinterlace(const XFrameBuffer& source, XFrameBuffer& destination, UInt32 flags);
// Both frames need pixels and the same bytes per pixel; an empty one is refused.
bool XFrame_ResizeBilinear(const XFrameBuffer& source, XFrameBuffer& destination);
bool XFrame_ResizeNearest(const XFrameBuffer& source, XFrameBuffer& destination);
bool XFrame_ResizeFields(const XFrameBuffer& source, XFrameBuffer& destination);
bool XFrame_Resize(const XFrameBuffer& source, XFrameBuffer& destination, bool progressive);
bool XFrame_Blank(XFrameBuffer& frame);
bool XFrame_BlankField(XFrameBuffer& frame, UInt32 first_row);
// Insets past the frame's edges are cut at them; a side with no inset is not feathered.
bool XFrame_BlankBorders(XFrameBuffer& frame, const XFrameInsets& insets);
