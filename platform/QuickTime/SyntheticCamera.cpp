#include "SyntheticCamera.h"

#include "ImageCompression.h"
#include "PixelTransfer.h"
#include "VideoCaptureDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace QuickTimeEngine {

namespace {

constexpr UInt32 kBars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                             0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
constexpr int kMaxCameras = 8;

int PositiveModulo(long value, long modulus) { return int(((value % modulus) + modulus) % modulus); }

struct YCbCr {
  UInt8 y, cb, cr;
};

UInt8 Byte(double v) { return UInt8(std::clamp(std::lround(v), 0L, 255L)); }

// ITU-R BT.601: video range for the uncompressed formats, full range for JPEG.
YCbCr ToYCbCr(UInt32 argb, bool fullRange) {
  const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  if (fullRange)
    return {Byte(0.299 * r + 0.587 * g + 0.114 * b), Byte(128 - 0.168736 * r - 0.331264 * g + 0.5 * b),
            Byte(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)};
  return {Byte(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
          Byte(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
          Byte(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

// The pattern is runs of a few colours: convert each colour once per run, not once per pixel.
class YCbCrOfRuns {
public:
  explicit YCbCrOfRuns(bool fullRange) : mFullRange(fullRange) {}
  const YCbCr& operator()(UInt32 argb) {
    if (!mValid || argb != mARGB) {
      mYCbCr = ToYCbCr(argb, mFullRange);
      mARGB = argb;
      mValid = true;
    }
    return mYCbCr;
  }

private:
  const bool mFullRange;
  bool mValid = false;
  UInt32 mARGB = 0;
  YCbCr mYCbCr{};
};

class SyntheticCamera : public VideoCaptureDevice {
public:
  explicit SyntheticCamera(OSType codecType) : mCodecType(codecType) {}
  ~SyntheticCamera() override { Stop(); }

  OSErr Prepare(int input, int width, int height, VideoFormat& outFormat) override {
    Stop();
    if (input < 0 || input > 1) return paramErr;
    mInput = input;
    if (width <= 0 || height <= 0) width = 640, height = 480;
    mFormat.codecType = mCodecType;
    mFormat.width = std::clamp(width, 32, 1920) & ~15;
    mFormat.height = std::clamp(height, 32, 1080) & ~1;
    mFormat.rowBytes = mCodecType == kMotionJPEGOpenDMLCodecType ? 0 : long(mFormat.width) * 2;
    mFormat.frameBytes = mFormat.rowBytes * mFormat.height;
    mFrameNumber = 0;
    if (mCodecType == kMotionJPEGOpenDMLCodecType) {
      const OSErr err = OpenEncoder();
      if (err != noErr) return err;
    }
    mPrepared = true;
    outFormat = mFormat;
    return noErr;
  }

  OSErr Start() override {
    if (!mPrepared) return paramErr;
    mRunning = true;
    return noErr;
  }

  OSErr ReadSample(VideoSample& outSample) override {
    outSample = VideoSample{};
    if (!mRunning) return paramErr;
    const OSErr err = mCodecType == kMotionJPEGOpenDMLCodecType ? DrawJPEG() : DrawPacked();
    if (err != noErr) return err;
    ++mFrameNumber;
    outSample.data = mSample.data();
    outSample.size = mSample.size();
    return noErr;
  }

  // The settings are kept, not applied: the test pattern stays what SyntheticCameraPixel says.
  OSErr GetControl(VideoControl control, UInt16& outValue) override {
    outValue = mControls[int(control)];
    return noErr;
  }

  OSErr SetControl(VideoControl control, UInt16 value) override {
    mControls[int(control)] = value;
    return noErr;
  }

  void Stop() override {
    mRunning = mPrepared = false;
    avcodec_free_context(&mEncoder);
    av_frame_free(&mFrame);
    av_packet_free(&mPacket);
  }

private:
  UInt16 mControls[3] = {32768, 32768, 32768};

  UInt32 Pixel(int x, int y) const {
    return SyntheticCameraPixel(mInput, mFrameNumber, x, y, mFormat.width, mFormat.height);
  }

  // Both pixels of a pair always have one colour, so 4:2:2 loses nothing.
  OSErr DrawPacked() {
    mSample.resize(size_t(mFormat.frameBytes));
    const bool uyvy = mCodecType == k2vuyPixelFormat;
    YCbCrOfRuns convert(false);
    for (int y = 0; y < mFormat.height; ++y) {
      UInt8* row = mSample.data() + size_t(y) * mFormat.rowBytes;
      for (int x = 0; x < mFormat.width; x += 2, row += 4) {
        const YCbCr c = convert(Pixel(x, y));
        const UInt8 y1 = convert(Pixel(x + 1, y)).y;
        if (uyvy) {
          row[0] = c.cb, row[1] = c.y, row[2] = c.cr, row[3] = y1;
        } else {
          row[0] = c.y, row[1] = c.cb, row[2] = y1, row[3] = c.cr;
        }
      }
    }
    return noErr;
  }

  OSErr OpenEncoder() {
    QuietFFmpegLogs();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return noCodecErr;
    mEncoder = avcodec_alloc_context3(codec);
    mFrame = av_frame_alloc();
    mPacket = av_packet_alloc();
    if (!mEncoder || !mFrame || !mPacket) return memFullErr;
    mEncoder->width = mFormat.width;
    mEncoder->height = mFormat.height;
    mEncoder->pix_fmt = AV_PIX_FMT_YUVJ422P;
    mEncoder->color_range = AVCOL_RANGE_JPEG;
    mEncoder->time_base = AVRational{1, 30};
    mEncoder->flags |= AV_CODEC_FLAG_QSCALE;
    mEncoder->thread_count = 1;
    if (avcodec_open2(mEncoder, codec, nullptr) < 0) return codecErr;
    mFrame->format = AV_PIX_FMT_YUVJ422P;
    mFrame->width = mFormat.width;
    mFrame->height = mFormat.height;
    if (av_frame_get_buffer(mFrame, 0) < 0) return memFullErr;
    return noErr;
  }

  OSErr DrawJPEG() {
    if (av_frame_make_writable(mFrame) < 0) return memFullErr;
    YCbCrOfRuns convert(true);
    for (int y = 0; y < mFormat.height; ++y) {
      UInt8* luma = mFrame->data[0] + size_t(y) * mFrame->linesize[0];
      UInt8* cb = mFrame->data[1] + size_t(y) * mFrame->linesize[1];
      UInt8* cr = mFrame->data[2] + size_t(y) * mFrame->linesize[2];
      for (int x = 0; x < mFormat.width; x += 2) {
        const YCbCr c = convert(Pixel(x, y));
        luma[x] = c.y;
        luma[x + 1] = convert(Pixel(x + 1, y)).y;
        cb[x / 2] = c.cb;
        cr[x / 2] = c.cr;
      }
    }
    mFrame->pts = mFrameNumber;
    mFrame->quality = 2 * FF_QP2LAMBDA;  // fine quantisation: the pattern's flat areas survive almost exactly
    if (avcodec_send_frame(mEncoder, mFrame) < 0 || avcodec_receive_packet(mEncoder, mPacket) < 0) return codecErr;
    mSample.assign(mPacket->data, mPacket->data + mPacket->size);
    av_packet_unref(mPacket);
    return noErr;
  }

  const OSType mCodecType;
  VideoFormat mFormat;
  int mInput = 0;
  UInt32 mFrameNumber = 0;
  bool mPrepared = false;
  bool mRunning = false;
  std::vector<UInt8> mSample;
  AVCodecContext* mEncoder = nullptr;
  AVFrame* mFrame = nullptr;
  AVPacket* mPacket = nullptr;
};

// The codec type of each camera the variable asks for.
std::vector<OSType> RequestedCameras() {
  const char* value = std::getenv(kSyntheticCameraVariable);
  std::vector<OSType> cameras;
  if (!value || !*value) return cameras;
  std::string text(value);
  if (std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(UInt8(c)); })) {
    const int count = std::min(std::atoi(text.c_str()), kMaxCameras);
    cameras.assign(size_t(std::max(count, 0)), kYUVSPixelFormat);
    return cameras;
  }
  size_t start = 0;
  while (start <= text.size() && cameras.size() < size_t(kMaxCameras)) {
    const size_t end = std::min(text.find(',', start), text.size());
    std::string entry = text.substr(start, end - start);
    std::transform(entry.begin(), entry.end(), entry.begin(), [](char c) { return char(std::tolower(UInt8(c))); });
    if (entry == "yuyv") cameras.push_back(kYUVSPixelFormat);
    else if (entry == "uyvy") cameras.push_back(k2vuyPixelFormat);
    else if (entry == "mjpeg") cameras.push_back(kMotionJPEGOpenDMLCodecType);
    start = end + 1;
  }
  return cameras;
}

}  // namespace

UInt32 SyntheticCameraPixel(int input, UInt32 frame, int x, int y, int width, int height) {
  if (width <= 0 || height <= kSyntheticCounterBandHeight) return 0xFF000000;
  if (y < kSyntheticCounterBandHeight) {
    const int block = int(long(x) * kSyntheticCounterBits / width);
    return (frame >> (kSyntheticCounterBits - 1 - block)) & 1 ? 0xFFFFFFFF : 0xFF000000;
  }
  if (input == 0) {
    const int u = PositiveModulo(long(x) - 8L * frame, width);
    return kBars[u * 8 / width];
  }
  const int bandHeight = height - kSyntheticCounterBandHeight;
  const int v = PositiveModulo(long(y - kSyntheticCounterBandHeight) - 4L * frame, bandHeight);
  return kBars[7 - v * 8 / bandHeight];
}

void AddSyntheticDevices(std::vector<VideoCaptureDeviceInfo>& devices) {
  const std::vector<OSType> cameras = RequestedCameras();
  const char* model = std::getenv(kSyntheticCameraNameVariable);
  for (size_t i = 0; i < cameras.size(); ++i) {
    std::string name = i == 0 ? "Synthetic Camera" : "Synthetic Camera " + std::to_string(i + 1);
    if (model && *model) name = ClampDeviceName(model);
    const OSType codecType = cameras[i];
    devices.push_back(VideoCaptureDeviceInfo{
        name, {name + " Bars", name + " Stripes"}, [codecType] {
          return std::unique_ptr<VideoCaptureDevice>(new SyntheticCamera(codecType));
        }});
  }
}

}  // namespace QuickTimeEngine
