/*
 * Encodes a short movie with FFmpeg, one flat picture per frame, and can name a frame again from
 * its luma. WriteTestMovie sets up muxer and encoder, writes the header, then fills, sends and
 * drains one frame at a time, flushes, and writes the trailer; that order is fixed by the
 * libraries. A Writer holds the FFmpeg objects for the whole call, so an early return on failure
 * frees whatever exists by then. TemporaryFolder gives such files a place that goes away with the
 * object.
 */
#include "TestMovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace QuickTimeTest {

// The values run from 32 to 212 in steps of 20 and repeat after ten frames: frame 3 has 92, frame
// 10 has 32 again, just like frame 0.
int FrameLuma(int index) { return 32 + (index % 10) * 20; }

// Rounds to the nearest step, so coding errors below 10 do no harm: 75 gives 43 / 20 = 2.15, frame
// 2. Values outside the scale are clamped: 240 would be step 10 and gives 9.
int FrameIndexOfLuma(int luma) {
  const int index = int(std::lround((luma - 32) / 20.0));
  return index < 0 ? 0 : index > 9 ? 9 : index;
}

namespace {

// Every pointer starts null and FFmpeg's free functions accept that, so the destructor works after
// a setup that stopped halfway. The output file is closed before the format context goes, because
// pb lives in it.
struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Writer() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Moves the packets that are ready from the encoder to the muxer. EAGAIN (more input wanted) and
// EOF (flushed) are the normal ends; other errors give false.
bool Drain(Writer& w, AVStream* stream, bool zeroDurations) {
  for (;;) {
    int status = avcodec_receive_packet(w.codec, w.packet);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
    if (status < 0) return false;
    if (zeroDurations) w.packet->duration = 0;
    // The muxer may choose another stream time base when the header is written, so the encoder's
    // frame counts are converted here.
    av_packet_rescale_ts(w.packet, w.codec->time_base, stream->time_base);
    w.packet->stream_index = stream->index;
    // The call takes over the packet's reference and leaves it blank, so the same packet serves
    // the next round.
    if (av_interleaved_write_frame(w.format, w.packet) < 0) return false;
  }
}

}  // namespace

bool WriteTestMovie(const std::string& path, const TestMovie& movie, std::string* error) {
  Writer w;
  if (avformat_alloc_output_context2(&w.format, nullptr, nullptr, path.c_str()) < 0 || !w.format)
    return Fail(error, "no muxer for " + path);
  const AVCodec* encoder = avcodec_find_encoder_by_name(movie.codec.c_str());
  if (!encoder) return Fail(error, "no encoder " + movie.codec);
  AVStream* stream = avformat_new_stream(w.format, nullptr);
  w.codec = avcodec_alloc_context3(encoder);
  if (!stream || !w.codec) return Fail(error, "out of memory");

  w.codec->width = movie.width;
  w.codec->height = movie.height;
  // One tick is one frame, which lets pts be the plain frame index: at 10/1 a tick is 1/10 s and
  // five frames last half a second.
  w.codec->time_base = AVRational{movie.rateDen, movie.rateNum};
  // Without a frame rate the muxer has nothing to give the last sample a length from.
  if (!movie.zeroDurations) w.codec->framerate = AVRational{movie.rateNum, movie.rateDen};
  w.codec->gop_size = movie.gop;
  w.codec->max_b_frames = movie.bFrames;
  w.codec->pix_fmt = encoder->pix_fmts ? encoder->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  if (movie.codec == "mjpeg") w.codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
  if (movie.codec == "mjpeg") w.codec->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  // Fixed quality instead of a bit rate: a quantiser of 2 keeps the decoded luma close to what was
  // drawn.
  w.codec->flags |= AV_CODEC_FLAG_QSCALE;
  w.codec->global_quality = FF_QP2LAMBDA * 2;
  // Such containers keep the codec's headers apart from the samples. The flag must be set before
  // the encoder is opened.
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.codec, encoder, nullptr) < 0) return Fail(error, "cannot open encoder");
  stream->time_base = w.codec->time_base;
  if (!movie.zeroDurations) stream->avg_frame_rate = w.codec->framerate;
  // Copied after opening, since the encoder fills in its extradata then.
  if (avcodec_parameters_from_context(stream->codecpar, w.codec) < 0) return Fail(error, "parameters");

  if (!(w.format->oformat->flags & AVFMT_NOFILE) && avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
    return Fail(error, "cannot create " + path);
  if (avformat_write_header(w.format, nullptr) < 0) return Fail(error, "cannot write header");

  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (!w.frame || !w.packet) return Fail(error, "out of memory");
  w.frame->format = w.codec->pix_fmt;
  w.frame->width = movie.width;
  w.frame->height = movie.height;
  if (av_frame_get_buffer(w.frame, 0) < 0) return Fail(error, "frame buffer");

  const bool fullRange = w.codec->pix_fmt == AV_PIX_FMT_YUVJ420P;
  for (int i = 0; i < movie.frames; ++i) {
    // The encoder may still hold the last picture's buffers; this gives the frame fresh ones in
    // that case, so the fill below cannot change a picture already queued.
    if (av_frame_make_writable(w.frame) < 0) return Fail(error, "frame not writable");
    int luma = FrameLuma(i);
    // Stretches video range 16..235 to the 0..255 of the JPEG format: frame 0 goes from 32 to 19,
    // frame 9 from 212 to 228.
    if (fullRange) luma = int(std::lround((luma - 16) * 255.0 / 219.0));
    const bool planar420 = w.codec->pix_fmt == AV_PIX_FMT_YUV420P || fullRange;
    // 4:2:0 halves chroma both ways and 4:2:2 only in width; odd sizes round up, so 5 gives 3. The
    // fills write bytes to three planes, so the encoder's format has to be 8-bit planar YUV.
    const int chromaHeight = planar420 ? (movie.height + 1) / 2 : movie.height;
    const int chromaWidth = planar420 || w.codec->pix_fmt == AV_PIX_FMT_YUV422P ? (movie.width + 1) / 2 : movie.width;
    for (int y = 0; y < movie.height; ++y)
      std::fill_n(w.frame->data[0] + y * w.frame->linesize[0], movie.width, uint8_t(luma));
    for (int y = 0; y < chromaHeight; ++y) {
      std::fill_n(w.frame->data[1] + y * w.frame->linesize[1], chromaWidth, uint8_t(movie.cb));
      std::fill_n(w.frame->data[2] + y * w.frame->linesize[2], chromaWidth, uint8_t(movie.cr));
    }
    w.frame->pts = i;
    w.frame->quality = w.codec->global_quality;
    if (avcodec_send_frame(w.codec, w.frame) < 0 || !Drain(w, stream, movie.zeroDurations))
      return Fail(error, "encoding failed");
  }
  // A null frame ends the input and releases pictures held back, such as those waiting for
  // B-frames.
  if (avcodec_send_frame(w.codec, nullptr) < 0 || !Drain(w, stream, movie.zeroDurations))
    return Fail(error, "flush failed");
  if (av_write_trailer(w.format) < 0) return Fail(error, "cannot write trailer");
  return true;
}

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-movie-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place. On failure mPath stays empty, and the destructor then
  // removes nothing.
  if (char* made = mkdtemp(pattern.data())) mPath = made;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // The overload with an error code reports failure without throwing, which a destructor must not
  // do.
  if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
}

}  // namespace QuickTimeTest
