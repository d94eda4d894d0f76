// Decompression sequences: uncompressed samples are converted and scaled by libswscale, JPEG
// samples decoded by libavcodec first.
#include "ImageCompression.h"
#include "PixelTransfer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace QuickTimeEngine;

namespace {

// What libswscale may read past the last byte of its input (measured: under 32 bytes).
constexpr size_t kScalerReadSlack = 64;

// Picks the path of a sequence: these types go through DecodeJPEG, while others need a layout from
// RawFormat or are refused with noCodecErr.
bool IsJPEG(OSType codecType) {
  return codecType == kJPEGCodecType || codecType == kMotionJPEGOpenDMLCodecType ||
         codecType == kMotionJPEGACodecType;
}

// The pixel layout of an uncompressed codec type; AV_PIX_FMT_NONE when it is not one.
AVPixelFormat RawFormat(OSType codecType, SInt16 depth) {
  // The raw type leaves the byte order to the depth: 24 means R, G, B and 32 means alpha first.
  // Another depth, such as 16, gives AV_PIX_FMT_NONE, which DecompressSequenceBegin turns into
  // noCodecErr.
  if (codecType == kRawCodecType) return depth == 24 ? AV_PIX_FMT_RGB24 : depth == 32 ? AV_PIX_FMT_ARGB : AV_PIX_FMT_NONE;
  return AVPixelFormatForPixelFormat(codecType);
}

// The state of one open sequence. rawFormat decides how a frame is drawn: AV_PIX_FMT_NONE means
// JPEG samples. The mutex below guards the map and not these fields, so frames of one sequence
// must come one at a time.
struct Sequence {
  OSType codecType = 0;
  AVPixelFormat rawFormat = AV_PIX_FMT_NONE;  // for uncompressed samples
  int width = 0;
  int height = 0;
  long rowBytes = 0;  // of uncompressed samples
  // Not owned: the port must outlive the sequence, since each frame asks for its pixel map again.
  CGrafPtr port = nullptr;
  Rect destRect{};
  FrameScaler scaler;
  std::vector<uint8_t> padded;  // uncompressed samples, with room after them for the scaler's reads
  AVCodecContext* decoder = nullptr;  // for JPEG samples
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;

  // The three calls accept null pointers, so a sequence of uncompressed samples, which creates
  // none of these objects, needs no special case.
  ~Sequence() {
    avcodec_free_context(&decoder);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
};

// Guards sSequences and sLastID; it is not held while a frame is decoded or drawn.
std::mutex sMutex;
std::map<ImageSequence, std::shared_ptr<Sequence>> sSequences;
ImageSequence sLastID = 0;

// The returned shared_ptr keeps the sequence alive while a frame is drawn, even if CDSequenceEnd
// removes it from the map meanwhile.
std::shared_ptr<Sequence> Find(ImageSequence seqID) {
  std::lock_guard lock(sMutex);
  auto it = sSequences.find(seqID);
  return it == sSequences.end() ? nullptr : it->second;
}

// Row bytes of uncompressed samples: the 'rowb' extension, else for YUV 4:2:2 the data size over
// the height, else packed rows.
long SampleRowBytes(ImageDescriptionHandle desc, AVPixelFormat format, int width, int height) {
  const long packed = long(av_image_get_linesize(format, width, 0));
  SInt32 rowb = 0;
  ByteCount used = 0;
  // A stated row length shorter than a packed row is passed over, since rows would then overlap.
  if (ICMImageDescriptionGetProperty(desc, kQTPropertyClass_ImageDescription, kICMImageDescriptionPropertyID_RowBytes,
                                     sizeof rowb, &rowb, &used) == noErr &&
      rowb >= packed)
    return rowb;
  const bool yuv422 = format == AV_PIX_FMT_UYVY422 || format == AV_PIX_FMT_YUYV422;
  const SInt32 dataSize = (**desc).dataSize;
  // For example, 640 x 480 UYVY has packed rows of 1280 bytes; a dataSize of 645120 gives 645120 /
  // 480 = 1344, so each row ends with 64 bytes of padding.
  if (yuv422 && dataSize > 0 && height > 0 && dataSize / height >= packed) return dataSize / height;
  return packed;
}

// Leaves the picture in sequence.frame, where it stays until the next call. The decoder is made at
// the first sample and kept for later ones.
OSErr DecodeJPEG(Sequence& sequence, const uint8_t* data, long dataSize) {
  if (!sequence.decoder) {
    QuietFFmpegLogs();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec) return noCodecErr;
    sequence.decoder = avcodec_alloc_context3(codec);
    sequence.frame = av_frame_alloc();
    sequence.packet = av_packet_alloc();
    if (!sequence.decoder || !sequence.frame || !sequence.packet) return memFullErr;
    // With frame threads the decoder could hold pictures back, and the receive that follows each
    // send would find none.
    sequence.decoder->thread_count = 1;
    sequence.decoder->max_pixels = int64_t(8192) * 8192;
    if (avcodec_open2(sequence.decoder, codec, nullptr) < 0) return noCodecErr;
  }
  // The packet's size and its padding must together fit in an int.
  if (dataSize <= 0 || dataSize > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return codecBadDataErr;
  av_packet_unref(sequence.packet);
  if (av_new_packet(sequence.packet, int(dataSize)) < 0) return memFullErr;
  // The packet holds its own copy, followed by the padding that libavcodec may read past the data;
  // the caller's buffer need not have it.
  std::memcpy(sequence.packet->data, data, size_t(dataSize));
  av_frame_unref(sequence.frame);
  int status = avcodec_send_packet(sequence.decoder, sequence.packet);
  if (status >= 0) status = avcodec_receive_frame(sequence.decoder, sequence.frame);
  if (status < 0) {
    // A damaged frame must not hold back the next one.
    avcodec_flush_buffers(sequence.decoder);
    return codecBadDataErr;
  }
  return noErr;
}

}  // namespace

// Refuses at the start what the frames could not honour: a mask, a transfer mode other than plain
// or dithered copy, a source rectangle smaller than the image, or a port whose pixel format has no
// FFmpeg counterpart.
OSErr DecompressSequenceBegin(ImageSequence* seqID, ImageDescriptionHandle desc, CGrafPtr port, GDHandle gdh,
                              const Rect* srcRect, MatrixRecordPtr matrix, short mode, RgnHandle mask,
                              CodecFlags flags, CodecQ accuracy, DecompressorComponent codec) {
  if (!seqID) return paramErr;
  *seqID = 0;
  if (!desc || !*desc || GetHandleSize(reinterpret_cast<Handle>(desc)) < long(sizeof(ImageDescription)) || !port)
    return paramErr;
  const ImageDescription& d = **desc;
  if (d.width <= 0 || d.height <= 0) return badImageDescription;
  if ((mode != srcCopy && mode != ditherCopy) || mask) return codecUnimpErr;
  // A Rect runs top, left, bottom, right, so the height comes before the width.
  const Rect bounds{0, 0, d.height, d.width};
  if (srcRect && !EqualRect(srcRect, &bounds)) return codecUnimpErr;
  PixMapHandle pm = GetGWorldPixMap(port);
  if (!pm || AVPixelFormatForPixelFormat(PixelFormatOfPixMap(pm)) == AV_PIX_FMT_NONE) return codecUnimpErr;

  auto sequence = std::make_shared<Sequence>();
  sequence->codecType = d.cType;
  sequence->width = d.width;
  sequence->height = d.height;
  if (!IsJPEG(d.cType)) {
    sequence->rawFormat = RawFormat(d.cType, d.depth);
    if (sequence->rawFormat == AV_PIX_FMT_NONE) return noCodecErr;
    sequence->rowBytes = SampleRowBytes(desc, sequence->rawFormat, d.width, d.height);
  }
  sequence->port = port;
  sequence->destRect = bounds;
  MatrixRecord identity;
  SetIdentityMatrix(&identity);
  // The destination is worked out once from the image's bounds; changing the caller's matrix later
  // does not move the frames.
  TransformRect(matrix ? matrix : &identity, &sequence->destRect, nullptr);

  // Registering comes last, so a refused call uses up no ID and leaves *seqID at 0.
  std::lock_guard lock(sMutex);
  *seqID = ++sLastID;
  sSequences[*seqID] = std::move(sequence);
  return noErr;
}

// Draws before it returns, which is why a completion procedure is refused.
OSErr DecompressSequenceFrameS(ImageSequence seqID, Ptr data, long dataSize, CodecFlags inFlags,
                               CodecFlags* outFlags, ICMCompletionProcRecordPtr asyncCompletionProc) {
  if (outFlags) *outFlags = 0;
  std::shared_ptr<Sequence> sequence = Find(seqID);
  if (!sequence) return paramErr;
  if (!data || asyncCompletionProc) return paramErr;
  PixMapHandle pm = GetGWorldPixMap(sequence->port);
  if (!pm) return paramErr;

  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  if (sequence->rawFormat != AV_PIX_FMT_NONE) {
    const long packed = long(av_image_get_linesize(sequence->rawFormat, sequence->width, 0));
    // The last row needs no padding after it: at 640 x 480 with rows of 1344 bytes, 1344 * 479 +
    // 1280 = 645056 bytes are enough, not 645120.
    const size_t used = size_t(sequence->rowBytes * (sequence->height - 1) + packed);
    if (size_t(dataSize) < used) return codecBadDataErr;
    // libswscale reads its input in whole blocks, past the end of the last row: a camera buffer that
    // ends at the end of its mapping would fault there.
    sequence->padded.resize(used + kScalerReadSlack);
    // Copies just the bytes the image needs, leaving the slack after them. The size is the same
    // for each frame of a sequence, so the buffer is allocated once and reused.
    std::memcpy(sequence->padded.data(), bytes, used);
    FrameView view;
    view.format = sequence->rawFormat;
    view.width = sequence->width;
    view.height = sequence->height;
    view.planes[0] = sequence->padded.data();
    view.strides[0] = int(sequence->rowBytes);
    return sequence->scaler.Draw(view, pm, sequence->destRect);
  }
  // On an error nothing is drawn and the port keeps its earlier picture.
  const OSErr err = DecodeJPEG(*sequence, bytes, dataSize);
  if (err != noErr) return err;
  return sequence->scaler.Draw(ViewOf(sequence->frame), pm, sequence->destRect);
}

OSErr CDSequenceEnd(ImageSequence seqID) {
  std::shared_ptr<Sequence> ended;
  {
    std::lock_guard lock(sMutex);
    auto it = sSequences.find(seqID);
    if (it == sSequences.end()) return paramErr;
    // Moved out of the map so that the decoder and buffers are freed after the lock is released.
    // If a frame is still being drawn, that call's shared_ptr frees them instead.
    ended = std::move(it->second);
    sSequences.erase(it);
  }
  return noErr;
}
