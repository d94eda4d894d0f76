#include "MovieDecoder.h"

#include "PixelTransfer.h"

#include <CoreFoundation/RegularFile.h>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace QuickTimeEngine {

namespace {

// Demuxers for self-contained movie files. Playlist and list formats (hls, dash, concat, image
// sequences, ...) are left out: they would make a dropped file or a preset reach other resources.
constexpr const char* kFormatWhitelist =
    "mov,avi,matroska,mpeg,mpegts,mpegvideo,m4v,h264,hevc,flv,ogg,asf,dv,gif,mjpeg,nut,ivf,"
    "yuv4mpegpipe";

// Beyond this distance ahead, seeking to the nearest key frame is cheaper than decoding through.
constexpr double kSeekAheadSeconds = 2.0;

// Consecutive undecodable packets after which the stream is treated as ended.
constexpr int kMaxDecodeFailures = 64;

// The reading buffer between the file and the demuxer.
constexpr int kInputBufferBytes = 64 * 1024;

void QuietLibraryLog() {
  static std::once_flag once;
  // Failures reach the caller as results; the library's own console lines would only add noise.
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string ErrorText(int status) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(status, text, sizeof text);
  return text;
}

void SetError(std::string* outError, std::string text) {
  if (outError) *outError = std::move(text);
}

// Pixel formats that only differ from their plain twin by the full-range flag.
AVPixelFormat PlainFormat(AVPixelFormat format, bool* fullRange) {
  *fullRange = true;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: *fullRange = false; return format;
  }
}

// The demuxer reads the descriptor opened and checked here, never the path again: a name that is
// swapped for a FIFO after the check cannot make it wait.
int ReadInput(void* opaque, uint8_t* buffer, int size) {
  const int fd = *static_cast<const int*>(opaque);
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    return n == 0 ? AVERROR_EOF : int(n);
  }
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<const int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
  }
  const off_t position = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(errno) : int64_t(position);
}

}  // namespace

struct MovieDecoder::Impl {
  int fd = -1;
  AVIOContext* input = nullptr;  // reads fd
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  int streamIndex = -1;
  AVPacket* packet = nullptr;
  AVFrame* current = nullptr;
  AVFrame* next = nullptr;
  SwsContext* scaler = nullptr;
  ScaledFrame scaled;  // swscale writes here, never into the caller's rows

  int64_t timeScale = 1;
  int64_t unitsPerTick = 1;  // stream time-base numerator, in units of 1 / timeScale
  int64_t startPts = 0;
  int64_t duration = 0;
  int64_t frameCount = 0;
  Rational frameRate;
  int displayWidth = 0;

  bool hasCurrent = false;
  bool hasNext = false;
  // The current frame is the first one after opening or seeking to seekTarget: earlier times
  // show it too, without seeking again.
  bool firstAfterSeek = false;
  bool seekPending = true;
  int64_t seekTarget = 0;
  bool readEnded = false;  // every packet was handed to the decoder
  bool drained = false;    // the decoder has given its last frame
  int64_t currentTime = 0;
  int64_t nextTime = 0;
  int64_t lastTime = -1;
  int64_t serial = 0;

  ~Impl() {
    sws_freeContext(scaler);
    av_frame_free(&current);
    av_frame_free(&next);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (input) av_freep(&input->buffer);
    avio_context_free(&input);
    if (fd >= 0) ::close(fd);
  }

  int64_t DefaultFrameDuration() const {
    if (frameRate.num > 0) return std::max<int64_t>(1, timeScale * frameRate.den / frameRate.num);
    return std::max<int64_t>(1, timeScale / 30);
  }

  int64_t TimeOf(const AVFrame* frame) const {
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame->pts;
    if (pts == AV_NOPTS_VALUE) return lastTime < 0 ? 0 : lastTime + DefaultFrameDuration();
    return std::max<int64_t>(0, (pts - startPts) * unitsPerTick);
  }

  // Receives one decoded frame into `into`, feeding packets as the decoder asks for them.
  bool Receive(AVFrame* into) {
    if (drained) return false;
    int failures = 0;
    for (;;) {
      int status = avcodec_receive_frame(codec, into);
      if (status == 0) {
        int64_t time = TimeOf(into);
        lastTime = time;
        into->pts = time;  // from here on pts holds the movie time
        return true;
      }
      if (status == AVERROR_EOF) {
        drained = true;
        return false;
      }
      if (status != AVERROR(EAGAIN)) {
        // A frame that cannot be decoded is skipped; a decoder that keeps failing has ended.
        if (++failures > kMaxDecodeFailures) {
          drained = true;
          return false;
        }
        continue;
      }
      if (readEnded) {
        // The flush packet was sent and the decoder still asks for input: nothing more will come.
        drained = true;
        return false;
      }
      status = av_read_frame(format, packet);
      if (status < 0) {
        readEnded = true;
        status = avcodec_send_packet(codec, nullptr);
        if (status < 0 && status != AVERROR_EOF) {
          drained = true;
          return false;
        }
        continue;
      }
      if (packet->stream_index == streamIndex) {
        status = avcodec_send_packet(codec, packet);
        if (status < 0 && status != AVERROR(EAGAIN) && ++failures > kMaxDecodeFailures) {
          av_packet_unref(packet);
          drained = true;
          return false;
        }
      }
      av_packet_unref(packet);
    }
  }

  bool Promote() {
    if (hasNext) {
      std::swap(current, next);
      hasNext = false;
      currentTime = nextTime;
    } else {
      // Into the spare frame: receiving clears the frame first, and the current one must stay
      // whole when no other follows.
      if (!Receive(next)) return false;
      std::swap(current, next);
      currentTime = current->pts;
    }
    hasCurrent = true;
    firstAfterSeek = seekPending;
    seekPending = false;
    ++serial;
    return true;
  }

  bool PeekNext() {
    if (!hasNext && Receive(next)) {
      hasNext = true;
      nextTime = next->pts;
    }
    return hasNext;
  }

  bool SeekOnce(int64_t time) {
    const int64_t target = startPts + time / unitsPerTick;
    int status = av_seek_frame(format, streamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (status < 0) status = avformat_seek_file(format, streamIndex, INT64_MIN, target, target, 0);
    if (status < 0 && time == 0) status = av_seek_frame(format, streamIndex, 0, AVSEEK_FLAG_BYTE);
    if (status < 0) return false;
    avcodec_flush_buffers(codec);
    hasCurrent = hasNext = readEnded = drained = false;
    lastTime = -1;
    return true;
  }

  // Seeks so that the first frame decoded starts at or before `time`. Containers index key frames by
  // decoding time, so with reordered frames the key frame found may still show later: step back.
  bool Seek(int64_t time) {
    int64_t back = 0;
    for (;;) {
      const int64_t target = std::max<int64_t>(0, time - back);
      if (!SeekOnce(target)) return false;
      seekPending = true;
      seekTarget = target;
      if (!Promote()) {
        if (target == 0) return false;
        back = time;  // nothing decodable after that key frame: try from the start
        continue;
      }
      if (currentTime <= time || target == 0) return true;
      // Half a second back at first (at least one unit: some files count time in units of hours), then
      // twice as far each time, so the start is reached after a few tries.
      back = back == 0 ? std::max<int64_t>(1, timeScale / 2) : back * 2;
    }
  }

  // Counts the packets of the stream and finds where its last one ends, for containers that keep
  // no index to tell; then returns to the start.
  bool ScanPackets() {
    int64_t count = 0;
    bool everyPts = true;
    int64_t ptsEnd = INT64_MIN, dtsStart = INT64_MAX, dtsEnd = INT64_MIN;
    const int64_t defaultLength = std::max<int64_t>(1, DefaultFrameDuration() / unitsPerTick);
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == streamIndex) {
        ++count;
        const int64_t length = packet->duration > 0 ? packet->duration : defaultLength;
        if (packet->pts != AV_NOPTS_VALUE)
          ptsEnd = std::max(ptsEnd, packet->pts + length);
        else
          everyPts = false;
        if (packet->dts != AV_NOPTS_VALUE) {
          dtsStart = std::min(dtsStart, packet->dts);
          dtsEnd = std::max(dtsEnd, packet->dts + length);
        }
      }
      av_packet_unref(packet);
    }
    if (count > 0) frameCount = count;
    // Decoding times run behind the presentation times, so without every presentation time the
    // span of the decoding times is the length.
    if (everyPts && ptsEnd > startPts)
      duration = (ptsEnd - startPts) * unitsPerTick;
    else if (dtsEnd > dtsStart && dtsStart != INT64_MAX)
      duration = (dtsEnd - dtsStart) * unitsPerTick;
    return SeekOnce(0);
  }
};

MovieDecoder::MovieDecoder(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::Open(const std::string& path, std::string* outError) {
  QuietLibraryLog();
  if (path.empty()) {
    SetError(outError, "empty path");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();

  // Regular files only, opened without waiting; FFmpeg reads them through the descriptor. Movies are
  // streamed, never read whole, so their size is not limited.
  CF::FileProblem problem = CF::FileProblem::None;
  impl->fd = CF::OpenRegularFile(path.c_str(), SIZE_MAX, &problem);
  if (impl->fd < 0) {
    SetError(outError, "the file " + CF::FileProblemText(problem, SIZE_MAX));
    return nullptr;
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(kInputBufferBytes));
  impl->input = buffer ? avio_alloc_context(buffer, kInputBufferBytes, 0, &impl->fd, &ReadInput, nullptr, &SeekInput)
                       : nullptr;
  impl->format = impl->input ? avformat_alloc_context() : nullptr;
  if (!impl->format) {
    if (!impl->input) av_free(buffer);
    SetError(outError, "out of memory");
    return nullptr;
  }
  impl->format->pb = impl->input;

  // The explicit "file:" prefix keeps the path from being read as another protocol's URL; the
  // whitelist also binds every resource a demuxer might open on its own.
  AVDictionary* options = nullptr;
  // Without every one of these limits the file is not opened at all.
  int status = av_dict_set(&options, "protocol_whitelist", "file", 0);
  if (status >= 0) status = av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
  if (status >= 0) status = av_dict_set(&options, "enable_drefs", "0", 0);
  if (status >= 0) status = avformat_open_input(&impl->format, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status < 0) {
    SetError(outError, "cannot open movie: " + ErrorText(status));
    return nullptr;
  }
  status = avformat_find_stream_info(impl->format, nullptr);
  if (status < 0) {
    SetError(outError, "cannot read stream information: " + ErrorText(status));
    return nullptr;
  }

  int index = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index >= 0 && (impl->format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    index = -1;
    for (unsigned i = 0; i < impl->format->nb_streams; ++i) {
      const AVStream* candidate = impl->format->streams[i];
      if (candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          !(candidate->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        index = int(i);
        break;
      }
    }
  }
  if (index < 0) {
    SetError(outError, "no video stream");
    return nullptr;
  }
  impl->streamIndex = index;
  impl->stream = impl->format->streams[index];
  for (unsigned i = 0; i < impl->format->nb_streams; ++i)
    if (int(i) != index) impl->format->streams[i]->discard = AVDISCARD_ALL;

  const AVCodecParameters* parameters = impl->stream->codecpar;
  if (parameters->width <= 0 || parameters->height <= 0) {
    SetError(outError, "video stream without a picture size");
    return nullptr;
  }
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (!decoder) {
    SetError(outError, "no decoder for the video stream");
    return nullptr;
  }
  impl->codec = avcodec_alloc_context3(decoder);
  if (!impl->codec || avcodec_parameters_to_context(impl->codec, parameters) < 0) {
    SetError(outError, "cannot set up the decoder");
    return nullptr;
  }
  impl->codec->pkt_timebase = impl->stream->time_base;
  impl->codec->thread_count = 0;  // as many as the machine has
  status = avcodec_open2(impl->codec, decoder, nullptr);
  if (status < 0) {
    SetError(outError, "cannot open the decoder: " + ErrorText(status));
    return nullptr;
  }
  impl->packet = av_packet_alloc();
  impl->current = av_frame_alloc();
  impl->next = av_frame_alloc();
  if (!impl->packet || !impl->current || !impl->next) {
    SetError(outError, "out of memory");
    return nullptr;
  }

  // Times: the stream's own clock, reduced to whole units per second.
  const AVRational base = impl->stream->time_base;
  if (base.num <= 0 || base.den <= 0) {
    SetError(outError, "video stream without a time base");
    return nullptr;
  }
  if (base.den % base.num == 0) {
    impl->timeScale = base.den / base.num;
    impl->unitsPerTick = 1;
  } else {
    impl->timeScale = base.den;
    impl->unitsPerTick = base.num;
  }
  impl->startPts = impl->stream->start_time != AV_NOPTS_VALUE ? impl->stream->start_time : 0;
  if (impl->stream->duration != AV_NOPTS_VALUE && impl->stream->duration > 0)
    impl->duration = impl->stream->duration * impl->unitsPerTick;
  else if (impl->format->duration != AV_NOPTS_VALUE && impl->format->duration > 0)
    impl->duration = av_rescale(impl->format->duration, impl->timeScale, AV_TIME_BASE);

  AVRational rate = impl->stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = impl->stream->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) impl->frameRate = {rate.num, rate.den};

  if (impl->stream->nb_frames > 0) {
    impl->frameCount = impl->stream->nb_frames;
  } else if (impl->format->duration_estimation_method != AVFMT_DURATION_FROM_STREAM) {
    if (!impl->ScanPackets()) {
      SetError(outError, "cannot return to the start of the movie");
      return nullptr;
    }
  } else if (impl->frameRate.num > 0) {
    impl->frameCount = std::llround(double(impl->duration) / double(impl->timeScale) * impl->frameRate.Value());
  }

  impl->displayWidth = parameters->width;
  const AVRational aspect = av_guess_sample_aspect_ratio(impl->format, impl->stream, nullptr);
  if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
    impl->displayWidth = int(std::lround(double(parameters->width) * aspect.num / aspect.den));

  return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(impl)));
}

int MovieDecoder::Width() const { return mImpl->stream->codecpar->width; }
int MovieDecoder::Height() const { return mImpl->stream->codecpar->height; }
int MovieDecoder::DisplayWidth() const { return mImpl->displayWidth; }
int64_t MovieDecoder::TimeScale() const { return mImpl->timeScale; }
int64_t MovieDecoder::Duration() const { return mImpl->duration; }
int64_t MovieDecoder::FrameCount() const { return mImpl->frameCount; }
Rational MovieDecoder::FrameRate() const { return mImpl->frameRate; }

bool MovieDecoder::IsMpegVideo() const {
  const AVCodecID id = mImpl->stream->codecpar->codec_id;
  return id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO;
}

std::string MovieDecoder::CodecName() const { return avcodec_get_name(mImpl->stream->codecpar->codec_id); }
std::string MovieDecoder::FormatName() const { return mImpl->format->iformat->name; }

bool MovieDecoder::HasFrame() const { return mImpl->hasCurrent; }
int64_t MovieDecoder::FrameTime() const { return mImpl->hasCurrent ? mImpl->currentTime : 0; }
int64_t MovieDecoder::FrameSerial() const { return mImpl->serial; }
bool MovieDecoder::AtEnd() const { return mImpl->drained && !mImpl->hasNext; }

bool MovieDecoder::DecodeNextFrame() { return mImpl->Promote(); }

bool MovieDecoder::AdvanceTo(int64_t time) {
  Impl& d = *mImpl;
  const int64_t seekAhead = int64_t(kSeekAheadSeconds * double(d.timeScale));
  if (time < 0) time = 0;
  const bool behind = d.hasCurrent && time < d.currentTime && !(d.firstAfterSeek && d.seekTarget <= time);
  const bool farAhead = d.hasCurrent && time - d.currentTime > seekAhead;
  if ((behind || farAhead) && !d.Seek(time) && behind) {
    // No index to seek with: read again from the start.
    if (!d.Seek(0)) return false;
  }
  if (!d.hasCurrent && !d.Promote()) return false;
  while (d.PeekNext() && d.nextTime <= time) d.Promote();
  return true;
}

bool MovieDecoder::ConvertFrame(PixelLayout layout, uint8_t* base, size_t rowBytes, int width, int height) {
  Impl& d = *mImpl;
  if (!d.hasCurrent || !base || width <= 0 || height <= 0) return false;
  const AVFrame* frame = d.current;
  if (frame->format < 0 || frame->width <= 0 || frame->height <= 0) return false;
  const AVPixelFormat target = layout == PixelLayout::ARGB32 ? AV_PIX_FMT_ARGB : AV_PIX_FMT_UYVY422;
  const size_t minimumRow = size_t(width) * (layout == PixelLayout::ARGB32 ? 4 : 2);
  if (rowBytes < minimumRow || rowBytes > size_t(INT32_MAX)) return false;

  bool fullRange = false;
  const AVPixelFormat source = PlainFormat(AVPixelFormat(frame->format), &fullRange);
  const bool scaling = frame->width != width || frame->height != height;
  d.scaler = sws_getCachedContext(d.scaler, frame->width, frame->height, source, width, height, target,
                                  scaling ? SWS_BILINEAR : SWS_POINT, nullptr, nullptr, nullptr);
  if (!d.scaler) return false;
  if (fullRange) {
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(d.scaler, &inverse, &sourceRange, &table, &targetRange, &brightness,
                                 &contrast, &saturation) < 0)
      return false;
    if (sourceRange != 1 &&
        sws_setColorspaceDetails(d.scaler, inverse, 1, table, targetRange, brightness, contrast, saturation) < 0)
      return false;
  }
  FrameView view = ViewOf(frame);
  view.format = source;
  if (d.scaled.Scale(d.scaler, view, target, width, height) != noErr) return false;
  for (int y = 0; y < height; ++y) std::memcpy(base + size_t(y) * rowBytes, d.scaled.Row(y), minimumRow);
  return true;
}

}  // namespace QuickTimeEngine
