/*
 * Turns the bytes of a still image file into one decoded frame through libavcodec. The leading
 * bytes select an entry of a fixed format table, which supplies the codec, and the whole file goes
 * to that decoder as a single packet. The frame can then be classified by bit depth, alpha and
 * palette to find the matching QuickTime pixel layout.
 */
#include "ImageFileDecoder.h"

#include "PixelTransfer.h"
#include "QuickDraw.h"

#include <CarbonCore/MacErrors.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace QuickTimeEngine {

// SniffImageFileFormat returns these entries by position, so their order must match its indices.
const ImageFileFormat kImageFileFormats[5] = {
    {'PNGf', 'png ', AV_CODEC_ID_PNG, "PNG"},
    {'JPEG', 'jpeg', AV_CODEC_ID_MJPEG, "JPEG"},
    {'TIFF', 'tiff', AV_CODEC_ID_TIFF, "TIFF"},
    {'GIFf', 'gif ', AV_CODEC_ID_GIF, "GIF"},
    {'BMPf', 'WRLE', AV_CODEC_ID_BMP, "BMP"},
};

namespace {

// The length is passed in because the TIFF signatures contain a zero byte, at which strlen would
// stop.
bool StartsWith(const uint8_t* bytes, size_t size, const char* signature, size_t length) {
  return size >= length && std::memcmp(bytes, signature, length) == 0;
}

}  // namespace

const ImageFileFormat* SniffImageFileFormat(const uint8_t* bytes, size_t size) {
  if (!bytes) return nullptr;
  if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8)) return &kImageFileFormats[0];
  if (StartsWith(bytes, size, "\xff\xd8\xff", 3)) return &kImageFileFormats[1];
  if (StartsWith(bytes, size, "II*\0", 4) || StartsWith(bytes, size, "MM\0*", 4)) return &kImageFileFormats[2];
  if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6)) return &kImageFileFormats[3];
  // "BM" alone is too weak a signature: the header must also say where its pixels start.
  if (StartsWith(bytes, size, "BM", 2) && size >= 26) return &kImageFileFormats[4];
  return nullptr;
}

const ImageFileFormat* ImageFileFormatForFileType(OSType fileType) {
  for (const ImageFileFormat& format : kImageFileFormats)
    if (format.fileType == fileType) return &format;
  return nullptr;
}

OSErr DecodeImageFile(const ImageFileFormat& format, const uint8_t* bytes, size_t size, AVFrame** outFrame) {
  *outFrame = nullptr;
  QuietFFmpegLogs();
  // FFmpeg takes the packet size as an int and adds padding behind the data, so the sum of both
  // must fit in INT32_MAX.
  if (!bytes || size == 0 || size > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return codecBadDataErr;
  const AVCodec* codec = avcodec_find_decoder(AVCodecID(format.codecID));
  if (!codec) return noCodecErr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  OSErr err = context && packet && frame ? OSErr(noErr) : OSErr(memFullErr);
  if (err == noErr) {
    context->max_pixels = kMaxImagePixels;
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) err = noCodecErr;
  }
  // The whole file is one packet: each of these decoders reads a complete file, header included.
  if (err == noErr && av_new_packet(packet, int(size)) < 0) err = memFullErr;
  if (err == noErr) {
    std::memcpy(packet->data, bytes, size);
    int status = avcodec_send_packet(context, packet);
    if (status >= 0) {
      status = avcodec_receive_frame(context, frame);
      // A decoder may hold the picture back until it knows the input has ended; the null packet
      // tells it so, and the frame is asked for again.
      if (status == AVERROR(EAGAIN)) {
        status = avcodec_send_packet(context, nullptr);
        if (status >= 0) status = avcodec_receive_frame(context, frame);
      }
    }
    if (status == AVERROR(ENOMEM)) err = memFullErr;
    else if (status < 0) err = codecBadDataErr;
  }
  if (err == noErr) {
    // max_pixels limits only the area: 40000 x 100 is 4,000,000 pixels and passes it, yet that
    // width does not fit an SInt16.
    if (frame->width <= 0 || frame->height <= 0) err = codecBadDataErr;
    else if (frame->width > 32767 || frame->height > 32767 || int64_t(frame->width) * frame->height > kMaxImagePixels)
      err = codecSizeErr;
  }
  // The frame holds its own references to its pixel buffers, so it outlives the context. Both
  // calls accept a null pointer, as left by a failed allocation.
  av_packet_free(&packet);
  avcodec_free_context(&context);
  if (err != noErr) {
    av_frame_free(&frame);
    return err;
  }
  *outFrame = frame;
  return noErr;
}

OSType ColorSpaceOfFrame(const AVFrame* frame) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  if (!desc) return k24RGBPixelFormat;
  const bool alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  const bool palette = (desc->flags & AV_PIX_FMT_FLAG_PAL) != 0;
  const bool deep = !palette && desc->comp[0].depth > 8;
  const bool grey = desc->nb_components <= 2 && !palette;
  // 16-bit grey with alpha also meets the next test, so it must be told apart first. Deep grey
  // without alpha matches no deep case and ends as k24RGBPixelFormat.
  if (deep && grey && alpha) return 'b32a';
  if (deep && alpha) return k64ARGBPixelFormat;
  if (deep && !grey) return k48RGBPixelFormat;
  if (alpha) return k32ARGBPixelFormat;
  return k24RGBPixelFormat;
}

}  // namespace QuickTimeEngine
