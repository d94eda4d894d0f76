// Inside the AVFoundation stand-in: a camera's samples (YUYV, UYVY, packed RGB or BGR, Motion JPEG) as
// 32-bit BGRA pixel buffers, on IOSurfaces when asked.
#pragma once

#include <CoreVideo/CVPixelBufferIOSurface.h>
#include <QuickTime/VideoCaptureDevice.h>

struct AVCodecContext;
struct AVFrame;
struct SwsContext;

namespace AVFoundationEngine {

class FrameConverter {
public:
  FrameConverter() = default;
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;
  ~FrameConverter();

  // A new BGRA buffer (owned by the caller) of the sample, or null when the sample cannot be read.
  CVPixelBufferRef Convert(const QuickTimeEngine::VideoFormat& format, const QuickTimeEngine::VideoSample& sample,
                           bool onSurface);

private:
  AVCodecContext* mDecoder = nullptr;  // Motion JPEG
  AVFrame* mDecoded = nullptr;
  SwsContext* mScaler = nullptr;
};

}  // namespace AVFoundationEngine
