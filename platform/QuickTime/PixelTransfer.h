// Inside the platform layer: pixels held in one of FFmpeg's formats and how they are drawn,
// scaled, into a PixMap. Used by the decompression sequences, the graphics importers and the
// synthetic camera.
#pragma once

#include "QDOffscreen.h"

#include <CarbonCore/MacErrors.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace QuickTimeEngine {

// Pixels that someone else owns: up to four planes with their strides.
struct FrameView {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  int width = 0;
  int height = 0;
  const uint8_t* planes[4] = {};
  int strides[4] = {};
};

// FFmpeg's own messages stay quiet: damaged camera frames and user files are answered with
// result codes, not with lines on standard error.
void QuietFFmpegLogs();

// FFmpeg's name for a QuickDraw pixel format (or a codec type of uncompressed samples);
// AV_PIX_FMT_NONE when it has none here.
AVPixelFormat AVPixelFormatForPixelFormat(OSType pixelFormat);
// The pixel format of a PixMap: its pixelFormat field, else its depth.
OSType PixelFormatOfPixMap(PixMapHandle pm);
FrameView ViewOf(const AVFrame* frame);

// Draws frames scaled into PixMaps, keeping its scaler from one frame to the next.
class FrameScaler {
public:
  FrameScaler() = default;
  FrameScaler(const FrameScaler&) = delete;
  FrameScaler& operator=(const FrameScaler&) = delete;
  ~FrameScaler();

  // Draws `source` stretched over `destRect` (in the PixMap's coordinates), clipped to its bounds.
  // In 4:2:2 PixMaps the rectangle's left edge moves to an even column, so that pixel pairs stay
  // whole. A rectangle outside the bounds draws nothing; codecUnimpErr for PixMaps of a format
  // not listed, codecSizeErr for rectangles too large to draw.
  OSErr Draw(const FrameView& source, PixMapHandle pm, Rect destRect);

private:
  SwsContext* mContext = nullptr;
};

}  // namespace QuickTimeEngine
