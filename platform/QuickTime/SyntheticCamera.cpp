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
#include <memory>
#include <string>
#include <vector>

namespace QuickTimeEngine {

namespace {

constexpr UInt32 kBars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                             0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
constexpr int kMaxCameras = 8;
// How far the pattern moves each frame: the bars to the right, the stripes down (pixels).
constexpr long kBarsStep = 8, kStripesStep = 4;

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

// How a frame's bytes are laid out: packed 4:2:2 in one plane, or planar 4:2:2 (Y, Cb, Cr) for the JPEG
// encoder, in full range.
enum class Layout { kYUYV, kUYVY, kPlanar };

int PlaneCount(Layout layout) { return layout == Layout::kPlanar ? 3 : 1; }
int BytesPerPair(Layout layout, int plane) { return layout != Layout::kPlanar ? 4 : plane == 0 ? 2 : 1; }

// Both pixels' luma and the first pixel's chroma: both pixels of a pair have one colour, except in the counter
// band of widths whose blocks split a pair.
void PutPair(Layout layout, UInt8* const rows[3], int pair, const YCbCr& first, UInt8 secondLuma) {
  if (layout == Layout::kPlanar) {
    rows[0][2 * pair] = first.y, rows[0][2 * pair + 1] = secondLuma;
    rows[1][pair] = first.cb, rows[2][pair] = first.cr;
    return;
  }
  UInt8* p = rows[0] + 4 * pair;
  if (layout == Layout::kUYVY) p[0] = first.cb, p[1] = first.y, p[2] = first.cr, p[3] = secondLuma;
  else p[0] = first.y, p[1] = first.cb, p[2] = secondLuma, p[3] = first.cr;
}

// Line y of a frame, pixel by pixel.
void DrawLine(Layout layout, int input, UInt32 frame, int y, int width, int height, UInt8* const rows[3]) {
  YCbCrOfRuns convert(layout == Layout::kPlanar);
  for (int x = 0; x < width; x += 2) {
    const YCbCr first = convert(SyntheticCameraPixel(input, frame, x, y, width, height));
    PutPair(layout, rows, x / 2, first, convert(SyntheticCameraPixel(input, frame, x + 1, y, width, height)).y);
  }
}

// The picture under the counter band is drawn once per size, input and layout, and moved for each frame:
// its distinct rows (one for the bars, one a bar for the stripes) are kept, each laid out twice over so that a
// row of bars shifted by any even number of pixels is one contiguous copy, and each line of the stripes takes
// the row its shifted line shows. Only the counter band is drawn anew for every frame.
class SyntheticPattern {
public:
  SyntheticPattern(Layout layout, int input, int width, int height)
      : mLayout(layout), mInput(input), mWidth(width), mHeight(height) {
    const int bodyHeight = height - kSyntheticCounterBandHeight;
    std::vector<UInt8> line[3];
    UInt8* rows[3] = {};
    for (int p = 0; p < PlaneCount(layout); ++p) {
      mRowBytes[p] = size_t(width / 2) * BytesPerPair(layout, p);
      line[p].resize(mRowBytes[p]);
      rows[p] = line[p].data();
    }
    mRowOfLine.reserve(size_t(bodyHeight));
    for (int j = 0; j < bodyHeight; ++j) {
      DrawLine(layout, input, 0, kSyntheticCounterBandHeight + j, width, height, rows);
      if (mRowCount == 0 || !SameAsLastRow(line)) {
        for (int p = 0; p < PlaneCount(layout); ++p) {
          mRows[p].insert(mRows[p].end(), line[p].begin(), line[p].end());
          mRows[p].insert(mRows[p].end(), line[p].begin(), line[p].end());
        }
        ++mRowCount;
      }
      mRowOfLine.push_back(mRowCount - 1);
    }
  }

  bool Fits(Layout layout, int input, int width, int height) const {
    return layout == mLayout && input == mInput && width == mWidth && height == mHeight;
  }

  // Frame `frame` into the planes, each row `strides[p]` bytes after the one above.
  void Draw(UInt32 frame, UInt8* const planes[3], const size_t strides[3]) const {
    const int planeCount = PlaneCount(mLayout);
    DrawLine(mLayout, mInput, frame, 0, mWidth, mHeight, planes);
    for (int y = 1; y < kSyntheticCounterBandHeight; ++y)
      for (int p = 0; p < planeCount; ++p) std::memcpy(planes[p] + y * strides[p], planes[p], mRowBytes[p]);
    const int bodyHeight = mHeight - kSyntheticCounterBandHeight;
    // Where the pattern's row starts: pixel (x - shift) mod width of the pattern shows at x.
    const int shift = mInput == 0 ? PositiveModulo(-kBarsStep * long(frame), mWidth) : 0;
    const int lineShift = mInput == 0 ? 0 : PositiveModulo(kStripesStep * long(frame), bodyHeight);
    for (int j = 0; j < bodyHeight; ++j) {
      const int line = j >= lineShift ? j - lineShift : j - lineShift + bodyHeight;
      const size_t row = size_t(mRowOfLine[size_t(line)]);
      for (int p = 0; p < planeCount; ++p) {
        const UInt8* from = mRows[p].data() + row * 2 * mRowBytes[p] + size_t(shift / 2) * BytesPerPair(mLayout, p);
        std::memcpy(planes[p] + size_t(kSyntheticCounterBandHeight + j) * strides[p], from, mRowBytes[p]);
      }
    }
  }

private:
  bool SameAsLastRow(const std::vector<UInt8> (&line)[3]) const {
    for (int p = 0; p < PlaneCount(mLayout); ++p)
      if (!std::equal(line[p].begin(), line[p].end(), mRows[p].end() - 2 * long(mRowBytes[p]))) return false;
    return true;
  }

  const Layout mLayout;
  const int mInput, mWidth, mHeight;
  size_t mRowBytes[3] = {};
  std::vector<UInt8> mRows[3];  // per plane: the distinct rows, each twice over
  int mRowCount = 0;
  std::vector<int> mRowOfLine;  // which distinct row each line under the band shows at frame 0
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

  Layout FrameLayout() const {
    return mCodecType == kMotionJPEGOpenDMLCodecType ? Layout::kPlanar
           : mCodecType == k2vuyPixelFormat          ? Layout::kUYVY
                                                     : Layout::kYUYV;
  }

  const SyntheticPattern& Pattern() {
    if (!mPattern || !mPattern->Fits(FrameLayout(), mInput, mFormat.width, mFormat.height))
      mPattern = std::make_unique<SyntheticPattern>(FrameLayout(), mInput, mFormat.width, mFormat.height);
    return *mPattern;
  }

  OSErr DrawPacked() {
    mSample.resize(size_t(mFormat.frameBytes));
    UInt8* const planes[3] = {mSample.data(), nullptr, nullptr};
    const size_t strides[3] = {size_t(mFormat.rowBytes), 0, 0};
    Pattern().Draw(mFrameNumber, planes, strides);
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
    UInt8* const planes[3] = {mFrame->data[0], mFrame->data[1], mFrame->data[2]};
    const size_t strides[3] = {size_t(mFrame->linesize[0]), size_t(mFrame->linesize[1]), size_t(mFrame->linesize[2])};
    Pattern().Draw(mFrameNumber, planes, strides);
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
  std::unique_ptr<SyntheticPattern> mPattern;  // drawn at the first frame of a size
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
    const int u = PositiveModulo(long(x) - kBarsStep * long(frame), width);
    return kBars[u * 8 / width];
  }
  const int bandHeight = height - kSyntheticCounterBandHeight;
  const int v = PositiveModulo(long(y - kSyntheticCounterBandHeight) - kStripesStep * long(frame), bandHeight);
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
