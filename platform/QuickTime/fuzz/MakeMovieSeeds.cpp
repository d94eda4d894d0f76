// Writes the movie fuzz target's first inputs: a few short movies of the containers and codecs read,
// each behind a byte that picks the layout and size they are converted to.
#include "TestMovieWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const struct {
    const char* name;
    const char* codec;
    int width;
    unsigned char selector;
  } seeds[] = {
      {"mpeg4.mov", "mpeg4", 36, 0x35}, {"mjpeg.avi", "mjpeg", 32, 0x52}, {"mpeg1.mpg", "mpeg1video", 48, 0x77},
  };
  QuickTimeTest::TemporaryFolder folder;
  for (const auto& seed : seeds) {
    QuickTimeTest::TestMovie movie;
    movie.codec = seed.codec;
    movie.width = seed.width;
    movie.height = 24;
    movie.frames = 3;
    movie.rateNum = 25;  // a rate every one of these codecs can store
    const std::string path = folder.File(seed.name);
    std::string error;
    if (!QuickTimeTest::WriteTestMovie(path, movie, &error)) {
      std::fprintf(stderr, "%s: %s\n", seed.name, error.c_str());
      return 1;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
    out.put(char(seed.selector));
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  return 0;
}
