/*
 * Scales a picture with libswscale into memory that FFmpeg allocated, then copies the visible rows
 * into a PixMap. FrameScaler::Draw works out the destination format and rectangle, gets a scaling
 * context to match, has ScaledFrame::Scale fill the intermediate frame, and clips only while
 * copying out. Context and frame are kept between calls, so a run of drawings of equal size and
 * format reuses both. Because of that state, two threads must not draw through one FrameScaler at
 * once.
 */
#include "PixelTransfer.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace QuickTimeEngine {
namespace {

// Larger drawings than this are refused rather than allocated (a rectangle of 8192 x 8192).
constexpr int64_t kMaxDrawPixels = int64_t(8192) * 8192;

bool Is422(AVPixelFormat format) { return format == AV_PIX_FMT_UYVY422 || format == AV_PIX_FMT_YUYV422; }

}  // namespace

void QuietFFmpegLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

AVPixelFormat AVPixelFormatForPixelFormat(OSType pixelFormat) {
  switch (pixelFormat) {
    case k32ARGBPixelFormat:
      return AV_PIX_FMT_ARGB;
    case k32BGRAPixelFormat:
      return AV_PIX_FMT_BGRA;
    case k32RGBAPixelFormat:
      return AV_PIX_FMT_RGBA;
    case k32ABGRPixelFormat:
      return AV_PIX_FMT_ABGR;
    case k24RGBPixelFormat:
      return AV_PIX_FMT_RGB24;
    case k24BGRPixelFormat:
      return AV_PIX_FMT_BGR24;
    case k2vuyPixelFormat:
      return AV_PIX_FMT_UYVY422;
    case kYUVSPixelFormat:
      return AV_PIX_FMT_YUYV422;
    default:
      return AV_PIX_FMT_NONE;
  }
}

OSType PixelFormatOfPixMap(PixMapHandle pm) {
  // The 0 for a nil handle becomes AV_PIX_FMT_NONE in AVPixelFormatForPixelFormat, so Draw answers
  // codecUnimpErr before it touches the PixMap.
  if (!pm || !*pm) return 0;
  return (**pm).pixelFormat ? (**pm).pixelFormat : OSType((**pm).pixelSize);
}

// The view borrows the frame's planes without taking a reference, so the frame must outlive it
// with its buffers in place.
FrameView ViewOf(const AVFrame* frame) {
  FrameView view;
  view.format = AVPixelFormat(frame->format);
  view.width = frame->width;
  view.height = frame->height;
  for (int i = 0; i < 4; ++i) {
    view.planes[i] = frame->data[i];
    view.strides[i] = frame->linesize[i];
  }
  return view;
}

ScaledFrame::~ScaledFrame() { av_frame_free(&mFrame); }

OSErr ScaledFrame::Scale(SwsContext* context, const FrameView& source, AVPixelFormat format, int width, int height) {
  if (!mFrame || mFrame->format != format || mFrame->width != width || mFrame->height != height) {
    av_frame_free(&mFrame);
    mFrame = av_frame_alloc();
    if (!mFrame) return memFullErr;
    mFrame->format = format;
    mFrame->width = width;
    mFrame->height = height;
    // On failure the half-made frame is freed, which also nulls mFrame, so the next call starts
    // over instead of scaling into a frame without a buffer.
    if (av_frame_get_buffer(mFrame, 0) < 0) {
      av_frame_free(&mFrame);
      return memFullErr;
    }
  }
  const int rows = sws_scale(context, source.planes, source.strides, 0, source.height, mFrame->data, mFrame->linesize);
  if (rows == AVERROR(ENOMEM)) return memFullErr;
  return rows == height ? OSErr(noErr) : OSErr(codecErr);
}

FrameScaler::~FrameScaler() { sws_freeContext(mContext); }

OSErr FrameScaler::Draw(const FrameView& source, PixMapHandle pm, Rect destRect) {
  QuietFFmpegLogs();
  const AVPixelFormat destFormat = AVPixelFormatForPixelFormat(PixelFormatOfPixMap(pm));
  if (destFormat == AV_PIX_FMT_NONE) return codecUnimpErr;
  if (source.width <= 0 || source.height <= 0 || source.format == AV_PIX_FMT_NONE) return paramErr;
  Rect bounds{};
  GetPixBounds(pm, &bounds);
  uint8_t* const base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  const long rowBytes = GetPixRowBytes(pm);
  if (!base || rowBytes <= 0) return paramErr;

  const bool pairs = Is422(destFormat);
  // Both edges move, so the width and the scale stay as asked: with bounds.left at 0, columns 5 to
  // 15 become 4 to 14.
  if (pairs && ((destRect.left - bounds.left) & 1)) {
    --destRect.left;
    --destRect.right;
  }
  Rect visible{};
  if (!SectRect(&destRect, &bounds, &visible)) return noErr;

  const int width = destRect.right - destRect.left, height = destRect.bottom - destRect.top;
  if (int64_t(width) * height > kMaxDrawPixels) return codecSizeErr;
  const int bytesPerPixel = av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(destFormat)) / 8;

  // The whole rectangle is scaled, in 4:2:2 as whole pairs, and its visible part copied.
  const int scaledWidth = pairs ? (width + 1) & ~1 : width;
  // The old context comes back while sizes and formats match; otherwise libswscale frees it and
  // makes another, so the result has to replace mContext at once.
  mContext = sws_getCachedContext(mContext, source.width, source.height, source.format, scaledWidth, height,
                                  destFormat, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!mContext) return codecErr;
  const OSErr err = mScaled.Scale(mContext, source, destFormat, scaledWidth, height);
  if (err != noErr) return err;
  const size_t copyBytes = size_t(visible.right - visible.left) * bytesPerPixel;
  for (int y = visible.top; y < visible.bottom; ++y) {
    // Where the rectangle hangs over the bounds, the copy starts inside the scaled picture: with
    // destRect.left at -10, visible.left at 0 and 4 bytes a pixel, 40 bytes of each row are
    // skipped.
    const uint8_t* from = mScaled.Row(y - destRect.top) + size_t(visible.left - destRect.left) * bytesPerPixel;
    uint8_t* to = base + long(y - bounds.top) * rowBytes + long(visible.left - bounds.left) * bytesPerPixel;
    std::memcpy(to, from, copyBytes);
  }
  return noErr;
}

}  // namespace QuickTimeEngine
