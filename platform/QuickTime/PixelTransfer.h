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

// Where libswscale writes: a frame whose memory FFmpeg allocates. Its vector code writes whole
// blocks, past the end of a row up to the row's alignment (a 4:2:2 row of 18 pixels gets 32), and
// some of its converters one byte past the last pixel; FFmpeg's own buffers have that room, caller
// memory (a PixMap, a vector of the exact size) has not. Rows are copied out of here.
class ScaledFrame {
public:
  ScaledFrame() = default;
  ScaledFrame(const ScaledFrame&) = delete;
  ScaledFrame& operator=(const ScaledFrame&) = delete;
  ~ScaledFrame();

  // Scales all of `source` into a width x height picture of `format` with `context` (made for
  // exactly these sizes and formats). noErr; memFullErr, or codecErr when the scaler fails.
  OSErr Scale(SwsContext* context, const FrameView& source, AVPixelFormat format, int width, int height);
  const uint8_t* Row(int y) const { return mFrame->data[0] + long(y) * mFrame->linesize[0]; }

private:
  AVFrame* mFrame = nullptr;  // kept while the size and format stay
};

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
  ScaledFrame mScaled;
};

}  // namespace QuickTimeEngine
