#include <QuickTime/SyntheticCamera.h>
#include <QuickTime/VideoCaptureDevice.h>

#include <Testing/ScopedEnvironment.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using QuickTimeEngine::SyntheticCameraPixel;

struct YCbCr {
  int y, cb, cr;
};

int Round(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

// BT.601 of an opaque 0xAARRGGBB: video range for the uncompressed formats, full range for JPEG.
YCbCr Expected(UInt32 argb, bool fullRange) {
  const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  if (fullRange)
    return {Round(0.299 * r + 0.587 * g + 0.114 * b), Round(128 - 0.168736 * r - 0.331264 * g + 0.5 * b),
            Round(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)};
  return {Round(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
          Round(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
          Round(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

std::unique_ptr<QuickTimeEngine::VideoCaptureDevice> OpenCamera(const char* format) {
  Testing::ScopedEnvironment cameras(QuickTimeEngine::kSyntheticCameraVariable, format);
  std::vector<QuickTimeEngine::VideoCaptureDeviceInfo> devices;
  QuickTimeEngine::AddSyntheticDevices(devices);
  return devices.size() == 1 ? devices[0].open() : nullptr;
}

// A decoded picture, planar 4:2:2 as the frames carry it: a pair of pixels shares one Cb and one Cr.
struct Picture {
  int width = 0, height = 0;
  std::vector<int> luma, cb, cr;  // luma width x height; chroma width / 2 x height
};

Picture FromPacked(const UInt8* data, int width, int height, bool uyvy) {
  Picture p{width, height, std::vector<int>(size_t(width) * height), std::vector<int>(size_t(width) / 2 * height),
            std::vector<int>(size_t(width) / 2 * height)};
  for (int y = 0; y < height; ++y)
    for (int pair = 0; pair < width / 2; ++pair) {
      const UInt8* q = data + (size_t(y) * width + 2 * pair) * 2;
      const size_t at = size_t(y) * width + 2 * pair, c = size_t(y) * (width / 2) + pair;
      p.luma[at] = uyvy ? q[1] : q[0];
      p.luma[at + 1] = uyvy ? q[3] : q[2];
      p.cb[c] = uyvy ? q[0] : q[1];
      p.cr[c] = uyvy ? q[2] : q[3];
    }
  return p;
}

Picture FromJPEG(const UInt8* data, size_t size) {
  Picture p;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (decoder && packet && frame && avcodec_open2(decoder, codec, nullptr) == 0 &&
      av_new_packet(packet, int(size)) == 0) {
    std::copy(data, data + size, packet->data);
    if (avcodec_send_packet(decoder, packet) == 0 && avcodec_receive_frame(decoder, frame) == 0 &&
        (frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUV422P)) {
      p.width = frame->width;
      p.height = frame->height;
      for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) p.luma.push_back(frame->data[0][size_t(y) * frame->linesize[0] + x]);
        for (int x = 0; x < p.width / 2; ++x) {
          p.cb.push_back(frame->data[1][size_t(y) * frame->linesize[1] + x]);
          p.cr.push_back(frame->data[2][size_t(y) * frame->linesize[2] + x]);
        }
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  return p;
}

// How far the picture is from frame `frame` of the pattern, over every byte; a pair's chroma is its first
// pixel's.
struct Difference {
  int largest = 0;
  double mean = 0;
};

Difference DifferenceFrom(const Picture& p, int input, UInt32 frame, bool fullRange) {
  Difference d;
  double sum = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; x += 2) {
      const YCbCr first = Expected(SyntheticCameraPixel(input, frame, x, y, p.width, p.height), fullRange);
      const YCbCr second = Expected(SyntheticCameraPixel(input, frame, x + 1, y, p.width, p.height), fullRange);
      const size_t at = size_t(y) * p.width + x, c = size_t(y) * (p.width / 2) + x / 2;
      for (int e : {std::abs(p.luma[at] - first.y), std::abs(p.luma[at + 1] - second.y), std::abs(p.cb[c] - first.cb),
                    std::abs(p.cr[c] - first.cr)}) {
        d.largest = std::max(d.largest, e);
        sum += e;
      }
    }
  d.mean = sum / (2.0 * p.width * p.height);
  return d;
}

// Every frame is the pattern at its number, byte for byte in the uncompressed formats and near it in JPEG,
// including sizes whose counter blocks split a pixel pair and numbers whose movement has wrapped around the
// picture. A pattern moved by one step more or less is far off in every format.
TEST(SyntheticCamera, EachFrameIsThePatternAtItsNumber) {
  struct Case {
    const char* format;
    int width, height;
    int frames;  // read in turn from the first
  };
  const Case cases[] = {
      {"yuyv", 640, 480, 3},
      {"uyvy", 640, 480, 3},
      {"yuyv", 48, 40, 40},  // counter blocks 3 pixels wide; bars wrap every 6 frames, stripes every 6
      {"uyvy", 80, 50, 40},  // 50 rows: the stripes' 34 rows are not a multiple of the 8 bars
      {"yuyv", 1920, 1080, 2},
      {"mjpeg", 320, 240, 3},
      {"mjpeg", 48, 40, 14},
  };
  // The mean difference a frame of JPEG keeps from the pattern; a pattern one step off is further.
  const double kJPEGMean = 1.5;
  const auto check = [&](const Picture& picture, int input, UInt32 frame, bool jpeg) {
    const Difference d = DifferenceFrom(picture, input, frame, jpeg);
    if (jpeg) {
      EXPECT_LE(d.mean, kJPEGMean) << "frame " << frame;
      EXPECT_GT(DifferenceFrom(picture, input, frame + 1, jpeg).mean, 2 * kJPEGMean) << "the tolerance hides a step";
    } else {
      EXPECT_EQ(d.largest, 0) << "frame " << frame;
    }
  };
  for (const Case& c : cases)
    for (int input = 0; input < 2; ++input) {
      SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                   " input " + std::to_string(input));
      std::unique_ptr<QuickTimeEngine::VideoCaptureDevice> camera = OpenCamera(c.format);
      ASSERT_TRUE(camera);
      QuickTimeEngine::VideoFormat format;
      ASSERT_EQ(camera->Prepare(input, c.width, c.height, format), noErr);
      ASSERT_EQ(format.width, c.width);
      ASSERT_EQ(format.height, c.height);
      ASSERT_EQ(camera->Start(), noErr);
      const bool jpeg = std::string(c.format) == "mjpeg";
      for (int frame = 0; frame < c.frames; ++frame) {
        QuickTimeEngine::VideoSample sample;
        ASSERT_EQ(camera->ReadSample(sample), noErr);
        ASSERT_NE(sample.data, nullptr);
        if (!jpeg) ASSERT_EQ(sample.size, size_t(c.width) * 2 * c.height);
        const Picture picture = jpeg ? FromJPEG(sample.data, sample.size)
                                     : FromPacked(sample.data, c.width, c.height, std::string(c.format) == "uyvy");
        ASSERT_EQ(picture.width, c.width) << "frame " << frame;
        check(picture, input, UInt32(frame), jpeg);
      }
      // Prepared again, the camera counts from 0 at another size.
      camera->Stop();
      ASSERT_EQ(camera->Prepare(input, 64, 32, format), noErr);
      ASSERT_EQ(camera->Start(), noErr);
      QuickTimeEngine::VideoSample sample;
      ASSERT_EQ(camera->ReadSample(sample), noErr);
      const Picture picture = jpeg ? FromJPEG(sample.data, sample.size)
                                   : FromPacked(sample.data, 64, 32, std::string(c.format) == "uyvy");
      ASSERT_EQ(picture.width, 64);
      check(picture, input, 0, jpeg);
    }
}

// The pattern moves: bars to the right, stripes down, and the two inputs tell each other apart.
TEST(SyntheticCamera, BarsMoveRightAndStripesMoveDown) {
  const int w = 64, h = 48;
  const int top = QuickTimeEngine::kSyntheticCounterBandHeight;
  for (UInt32 frame : {0u, 1u, 7u, 100u}) {
    EXPECT_EQ(SyntheticCameraPixel(0, frame + 1, 8 + 8, top, w, h), SyntheticCameraPixel(0, frame, 8, top, w, h));
    EXPECT_EQ(SyntheticCameraPixel(1, frame + 1, 5, top + 4 + 3, w, h),
              SyntheticCameraPixel(1, frame, 5, top + 3, w, h));
  }
  EXPECT_NE(SyntheticCameraPixel(0, 0, 0, top, w, h), SyntheticCameraPixel(0, 0, w - 1, top, w, h));
  EXPECT_EQ(SyntheticCameraPixel(1, 0, 0, top, w, h), SyntheticCameraPixel(1, 0, w - 1, top, w, h));
}

}  // namespace
