// The video decoder behind the Movie Toolbox: one local movie file, its first video stream, frames
// decoded in presentation order and converted into caller memory. FFmpeg stays behind this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace QuickTimeEngine {

// Byte layouts the decoder writes: A,R,G,B (k32ARGBPixelFormat) and Cb,Y0,Cr,Y1 ('2vuy').
enum class PixelLayout { ARGB32, UYVY422 };

struct Rational {
  int64_t num = 0;
  int64_t den = 1;
  double Value() const { return den != 0 ? double(num) / double(den) : 0.0; }
};

class MovieDecoder {
 public:
  // Opens a local regular file only, without waiting (a FIFO or a device is refused). Paths that name
  // another protocol ("http://...", "pipe:..."), and containers that refer to further resources
  // (playlists, concat lists) are refused.
  static std::unique_ptr<MovieDecoder> Open(const std::string& path, std::string* outError = nullptr);

  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // Coded picture size and the size it is shown at (the sample aspect ratio applied to the width).
  int Width() const;
  int Height() const;
  int DisplayWidth() const;

  // All times below count units of 1 / TimeScale() seconds from the first frame of the stream.
  int64_t TimeScale() const;
  int64_t Duration() const;           // 0 when the file does not tell
  int64_t FrameCount() const;         // from the container, else estimated from duration and rate
  Rational FrameRate() const;         // average rate of the stream, {0, 1} when unknown
  bool IsMpegVideo() const;           // MPEG-1 or MPEG-2 video
  std::string CodecName() const;
  std::string FormatName() const;

  // The frame that is current after the last decode or seek.
  bool HasFrame() const;
  int64_t FrameTime() const;
  int64_t FrameSerial() const;        // changes whenever another frame becomes current

  // Decodes the next frame in presentation order; false at the end of the stream or on an error.
  bool DecodeNextFrame();
  // Makes the frame shown at `time` current (the last frame that starts at or before it, the first
  // frame for earlier times), seeking when the time lies behind the current frame or far ahead.
  bool AdvanceTo(int64_t time);
  bool AtEnd() const;

  // Scales the current frame into width x height pixels at base.
  bool ConvertFrame(PixelLayout layout, uint8_t* base, size_t rowBytes, int width, int height);

  struct Impl;

 private:
  explicit MovieDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> mImpl;
};

}  // namespace QuickTimeEngine
