/*
 * Turns one camera sample into a new BGRA pixel buffer of the same size. Packed samples are read
 * in place and Motion JPEG is decoded first; both paths end in plane pointers, strides and a
 * source format, which one swscale call converts. The decoder, its frame and the scaler are kept
 * between calls without a lock, so calls on one converter must not overlap.
 */
#include "AVCaptureFrameConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace AVFoundationEngine {

namespace {

// AV_PIX_FMT_NONE only means "not packed": Convert() then tries Motion JPEG before it gives up.
AVPixelFormat PackedFormat(OSType codecType) {
  switch (codecType) {
    case 'yuvs': return AV_PIX_FMT_YUYV422;
    case '2vuy': return AV_PIX_FMT_UYVY422;
    case 24: return AV_PIX_FMT_RGB24;
    case '24BG': return AV_PIX_FMT_BGR24;
  }
  return AV_PIX_FMT_NONE;
}

}  // namespace

FrameConverter::~FrameConverter() {
  sws_freeContext(mScaler);
  av_frame_free(&mDecoded);
  avcodec_free_context(&mDecoder);
}

CVPixelBufferRef FrameConverter::Convert(const QuickTimeEngine::VideoFormat& format,
                                         const QuickTimeEngine::VideoSample& sample, bool onSurface) {
  if (!sample.data || format.width <= 0 || format.height <= 0) return nullptr;
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  AVPixelFormat source = PackedFormat(format.codecType);
  int width = format.width, height = format.height;
  if (source != AV_PIX_FMT_NONE) {
    // swscale is not told the sample's size, so a short one must be refused here: 480 rows of 1280
    // bytes need 614400 bytes.
    if (format.rowBytes <= 0 || sample.size < size_t(format.rowBytes) * size_t(height)) return nullptr;
    planes[0] = sample.data;
    strides[0] = int(format.rowBytes);
  } else if (format.codecType == 'dmb1') {
    if (!mDecoder) {
      const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
      mDecoder = codec ? avcodec_alloc_context3(codec) : nullptr;
      if (!mDecoder || avcodec_open2(mDecoder, codec, nullptr) < 0) return nullptr;
      mDecoded = av_frame_alloc();
    }
    AVPacket* packet = av_packet_alloc();
    if (!packet) return nullptr;
    // The packet only borrows the sample; as it has no buffer reference, av_packet_free leaves
    // these bytes alone.
    packet->data = const_cast<uint8_t*>(sample.data);
    packet->size = int(sample.size);
    bool decoded = avcodec_send_packet(mDecoder, packet) >= 0 && avcodec_receive_frame(mDecoder, mDecoded) >= 0;
    av_packet_free(&packet);
    // The conversion below reads width by height pixels from the decoded planes, so a frame of
    // another size cannot be used.
    if (!decoded || mDecoded->width != width || mDecoded->height != height) return nullptr;
    source = AVPixelFormat(mDecoded->format);
    for (int i = 0; i < 4; ++i) {
      planes[i] = mDecoded->data[i];
      strides[i] = mDecoded->linesize[i];
    }
  } else {
    return nullptr;
  }

  CFMutableDictionaryRef attributes =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (onSurface) {
    // An empty dictionary under this key is enough to ask for an IOSurface with default
    // properties.
    CFDictionaryRef none = CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(attributes, kCVPixelBufferIOSurfacePropertiesKey, none);
    CFRelease(none);
  }
  CVPixelBufferRef buffer = nullptr;
  CVReturn made = CVPixelBufferCreate(nullptr, size_t(width), size_t(height), kCVPixelFormatType_32BGRA, attributes,
                                      &buffer);
  CFRelease(attributes);
  if (made != kCVReturnSuccess) return nullptr;

  // Returns the same context while size and formats stay the same, otherwise frees it and makes
  // another, so the result must replace mScaler.
  mScaler = sws_getCachedContext(mScaler, width, height, source, width, height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                 nullptr, nullptr);
  bool converted = false;
  if (mScaler && CVPixelBufferLockBaseAddress(buffer, 0) == kCVReturnSuccess) {
    // Rows may be padded, so the stride comes from the buffer and not from width * 4.
    int rowBytes = int(CVPixelBufferGetBytesPerRow(buffer));
    uint8_t* out[4] = {static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer))};
    int outStrides[4] = {rowBytes};
    converted = sws_scale(mScaler, planes, strides, 0, height, out, outStrides) == height;
    CVPixelBufferUnlockBaseAddress(buffer, 0);
  }
  if (!converted) {
    CVPixelBufferRelease(buffer);
    return nullptr;
  }
  return buffer;
}

}  // namespace AVFoundationEngine
