// Short movies for the tests, encoded on the spot: frame i is a flat picture of luma FrameLuma(i)
// (with a fixed chroma), so a reader can tell which frame it sees from any pixel.
#pragma once

#include <string>

namespace QuickTimeTest {

struct TestMovie {
  std::string codec = "mpeg4";  // an FFmpeg encoder name
  int width = 64;
  int height = 48;
  int rateNum = 10;              // frames per second as a fraction
  int rateDen = 1;
  int frames = 5;
  int gop = 4;                   // distance of key frames
  int bFrames = 0;
  int cb = 128;                  // chroma of every frame
  int cr = 128;
  bool zeroDurations = false;    // samples that last no time (a single frame gives a movie of length 0)
};

// Luma of frame i, far enough apart to tell frames apart after lossy coding.
int FrameLuma(int index);
// The frame index whose luma is nearest to `luma`.
int FrameIndexOfLuma(int luma);

// Writes the movie; the container follows the file extension (.mov, .mpg, .avi, .mkv ...).
bool WriteTestMovie(const std::string& path, const TestMovie& movie, std::string* error = nullptr);

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& Path() const { return mPath; }
  std::string File(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

}  // namespace QuickTimeTest
