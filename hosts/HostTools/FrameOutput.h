// What the frame hosts (CIUnitHost, VDIGCaptureHost, CMIOCaptureHost) share: the options that say how many
// frames to take and where they go, and the writing of a frame as a PNG snapshot or as raw bytes on standard
// output.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace HostTools {

struct FrameOptions {
  long frames = 1;
  double seconds = 10;   // the longest the host keeps at it
  double interval = 0;   // milliseconds between frames
  std::string pngFolder;
  bool raw = false;      // the frames to standard output, the report to standard error
};

// Takes argv[i] when it is one of --frames N, --seconds S, --interval MS, --png DIR or --raw (moving i past
// its value); false, with i unchanged, for anything else or an option whose value is missing.
bool TakeFrameOption(int argc, char** argv, int& i, FrameOptions& options);

// Reads the options from argv[first] on: the frame options, and the host's own "--name VALUE" pairs, which
// `own` takes (answering false for a name it does not know). False for anything else or a missing value.
bool ReadOptions(int argc, char** argv, int first, FrameOptions& options,
                 const std::function<bool(const std::string& name, const char* value)>& own);

// Reads a host's command line, "HOST COMMAND [options]": the command, then the options as ReadOptions does.
// False when the command is missing or ReadOptions fails.
bool ReadCommandLine(int argc, char** argv, std::string& command, FrameOptions& options,
                     const std::function<bool(const std::string& name, const char* value)>& own);

// Where a host's report lines go: standard error when --raw gives standard output to the frames.
inline FILE* ReportStream(const FrameOptions& options) { return options.raw ? stderr : stdout; }

// How a frame's pixels lie in memory.
enum class PixelLayout {
  kPremultipliedARGB,  // 32 bits A R G B, colours premultiplied by alpha
  kARGB,               // 32 bits A R G B, straight colours
  kOpaqueARGB,         // 32 bits A R G B, alpha ignored
  k2vuy,               // 16 bits U Y V Y pairs, video range BT.601
};

// Writes the picture as a PNG file (with alpha unless opaque or '2vuy').
bool WritePNG(const std::string& path, const uint8_t* data, int width, int height, size_t rowBytes,
              PixelLayout layout);

// "<folder>/frame-<index>.png", the index with `digits` digits.
std::string FramePNGPath(const std::string& folder, long index, int digits = 6);

// Writes frame `index` as the options ask: its `bytes` bytes to standard output, a PNG into the folder (a
// line on `report` when that fails).
void WriteFrame(const FrameOptions& options, FILE* report, long index, const uint8_t* data, size_t bytes,
                int width, int height, size_t rowBytes, PixelLayout layout);

// When the host stops taking frames at the latest.
inline auto Deadline(const FrameOptions& options) {
  return std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
}

// The pause the options ask for between two frames.
void PauseBetweenFrames(const FrameOptions& options);

}  // namespace HostTools
