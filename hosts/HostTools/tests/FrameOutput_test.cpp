/*
 * Checks the option parsing and the frame writing through tables of cases and a few step-by-step
 * calls. The parsing tests build an argument array, run one reader on it and compare the result,
 * the index or the collected values. The writing tests send small hand-made frames through the PNG
 * and raw paths, then read the results back from disk, from captured standard output and from a
 * report stream held in memory. ReadPNG undoes cairo's premultiplying so that expected colours can
 * be written straight.
 */
#include <HostTools/FrameOutput.h>

#include <Testing/CapturedOutput.h>
#include <Testing/TemporaryFolder.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using HostTools::FrameOptions;
using HostTools::PixelLayout;

// Compares every field after each call, so an option that changed a field other than its own would
// be noticed.
TEST(FrameOptions, TakesItsOwnOptionsAndLeavesTheRest) {
  struct Case {
    std::vector<const char*> args;
    bool taken;
    int next;  // i after the call
    FrameOptions expected;
  };
  // Starts from the default options, so a case names just the field it expects to change.
  const auto with = [](auto change) {
    FrameOptions options;
    change(options);
    return options;
  };
  // "--raw" followed by "--frames" shows that the next word is not swallowed as a value. The lone
  // "--frames" and "--png" must leave both the index and the defaults alone.
  const Case cases[] = {
      {{"--frames", "5"}, true, 1, with([](FrameOptions& o) { o.frames = 5; })},
      {{"--seconds", "2.5"}, true, 1, with([](FrameOptions& o) { o.seconds = 2.5; })},
      {{"--interval", "40"}, true, 1, with([](FrameOptions& o) { o.interval = 40; })},
      {{"--png", "/tmp/out"}, true, 1, with([](FrameOptions& o) { o.pngFolder = "/tmp/out"; })},
      {{"--raw", "--frames"}, true, 0, with([](FrameOptions& o) { o.raw = true; })},
      {{"--frames"}, false, 0, FrameOptions{}},
      {{"--png"}, false, 0, FrameOptions{}},
      {{"--unit", "a.plugin"}, false, 0, FrameOptions{}},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    FrameOptions options;
    int i = 0;
    EXPECT_EQ(HostTools::TakeFrameOption(int(argv.size()), argv.data(), i, options), c.taken) << c.args[0];
    EXPECT_EQ(i, c.next) << c.args[0];
    EXPECT_EQ(options.frames, c.expected.frames) << c.args[0];
    EXPECT_EQ(options.seconds, c.expected.seconds) << c.args[0];
    EXPECT_EQ(options.interval, c.expected.interval) << c.args[0];
    EXPECT_EQ(options.pngFolder, c.expected.pngFolder) << c.args[0];
    EXPECT_EQ(options.raw, c.expected.raw) << c.args[0];
  }
}

// The callback knows just "--unit" and collects its values, which shows that a host option may be
// repeated and mixed with the shared ones.
TEST(FrameOptions, ReadsTheHostsOwnOptionsBesideThem) {
  struct Case {
    std::vector<const char*> args;  // after the program and its command
    bool read;
    std::vector<std::string> units;
    long frames;
  };
  // The refusals differ in cause: "--unit", "--frames" and "loose" end the line with no value
  // after them, while "--name x" reaches the callback and is declined there.
  const Case cases[] = {
      {{"--unit", "a.plugin", "--frames", "3", "--raw", "--unit", "b.plugin"}, true, {"a.plugin", "b.plugin"}, 3},
      {{}, true, {}, 1},
      {{"--unit"}, false, {}, 1},
      {{"--frames"}, false, {}, 1},
      {{"--name", "x"}, false, {}, 1},
      {{"loose"}, false, {}, 1},
  };
  for (const Case& c : cases) {
    // Two leading entries take the places of program and command, which is why reading starts at
    // index 2.
    std::vector<char*> argv = {const_cast<char*>("Host"), const_cast<char*>("render")};
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    FrameOptions options;
    std::vector<std::string> units;
    const bool read = HostTools::ReadOptions(int(argv.size()), argv.data(), 2, options,
                                             [&](const std::string& name, const char* value) {
                                               if (name != "--unit") return false;
                                               units.push_back(value);
                                               return true;
                                             });
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(read, c.read) << label;
    // A refused line may have been read in part, so its options and units are not compared.
    if (!c.read) continue;
    EXPECT_EQ(units, c.units) << label;
    EXPECT_EQ(options.frames, c.frames) << label;
  }
}

// Works on one argument array that grows between the calls: too short, then complete, then with an
// incomplete option at its end.
TEST(FrameOptions, ACommandLineIsTheCommandThenTheOptions) {
  const auto own = [](const std::string& name, const char*) { return name == "--unit"; };
  std::vector<char*> argv = {const_cast<char*>("Host")};
  std::string command = "unchanged";
  FrameOptions options;
  // With the program name alone the call fails before it assigns the command.
  EXPECT_FALSE(HostTools::ReadCommandLine(int(argv.size()), argv.data(), command, options, own));

  for (const char* arg : {"render", "--unit", "a.plugin", "--raw"}) argv.push_back(const_cast<char*>(arg));
  ASSERT_TRUE(HostTools::ReadCommandLine(int(argv.size()), argv.data(), command, options, own));
  EXPECT_EQ(command, "render");
  EXPECT_TRUE(options.raw);
  EXPECT_EQ(HostTools::ReportStream(options), stderr);  // standard output carries the frames
  EXPECT_EQ(HostTools::ReportStream(FrameOptions{}), stdout);

  // As the last word "--name" has no value, so the line is refused without asking the callback.
  argv.push_back(const_cast<char*>("--name"));
  EXPECT_FALSE(HostTools::ReadCommandLine(int(argv.size()), argv.data(), command, options, own));
}

using ARGB = std::array<int, 4>;

// The pixels of a PNG file, straight, in rows; opaque files read as alpha 255.
std::vector<ARGB> ReadPNG(const std::string& path, int& width, int& height) {
  // Cairo returns a surface object even when reading fails, so the status decides and the destroy
  // below is right on both paths.
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  std::vector<ARGB> pixels;
  // A file that cannot be read gives 0 by 0 and no pixels, which the caller's size checks catch.
  width = height = 0;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    const bool alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t word = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
        // An opaque PNG has no meaningful top byte in cairo's word, so it must not be taken as
        // alpha.
        const int a = alpha ? int(word >> 24) : 255;
        // Divides by alpha with rounding: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128.
        // Alpha 0 gives 0, which avoids dividing by zero.
        const auto straight = [&](int shift) { return a ? (int((word >> shift) & 0xFF) * 255 + a / 2) / a : 0; };
        pixels.push_back({a, straight(16), straight(8), straight(0)});
      }
  }
  cairo_surface_destroy(surface);
  return pixels;
}

// Each case goes out through WritePNG and back through ReadPNG, so layouts are compared as
// pictures and not as bytes.
TEST(FrameOutput, WritesEachPixelLayoutAsThePictureItHolds) {
  struct Case {
    const char* name;
    PixelLayout layout;
    int width, height;
    size_t rowBytes;
    std::vector<uint8_t> data;
    std::vector<ARGB> expected;  // straight colours
  };
  // The first two cases hold the same picture, once with scaled and once with straight colours.
  // The opaque case has alpha bytes 0x00 and 0x40 that must not show. In the last '2vuy' pixel, Y
  // 145 with U 90 gives blue (38442 - 19608 + 128) >> 8 = 74. The padded case steps 12 bytes per
  // row, and its last row ends without padding.
  const Case cases[] = {
      {"premultiplied", PixelLayout::kPremultipliedARGB, 2, 1, 8,
       {0xFF, 0x11, 0x22, 0x33, 0x80, 0x80, 0x40, 0x00},
       {{255, 0x11, 0x22, 0x33}, {128, 255, 128, 0}}},
      {"straight", PixelLayout::kARGB, 2, 1, 8,
       {0xFF, 0x11, 0x22, 0x33, 0x80, 0xFF, 0x80, 0x00},
       {{255, 0x11, 0x22, 0x33}, {128, 255, 128, 0}}},
      {"opaque", PixelLayout::kOpaqueARGB, 2, 1, 8,
       {0x00, 0x11, 0x22, 0x33, 0x40, 0xFF, 0x80, 0x00},
       {{255, 0x11, 0x22, 0x33}, {255, 255, 128, 0}}},
      // Black and white, then red at two brightnesses, in video range.
      {"2vuy", PixelLayout::k2vuy, 2, 2, 4,
       {128, 16, 128, 235, 90, 81, 240, 145},
       {{255, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 0, 0}, {255, 255, 74, 74}}},
      // Rows apart from each other: the padding is not picture.
      {"padded rows", PixelLayout::kOpaqueARGB, 1, 2, 12,
       {0, 1, 2, 3, 9, 9, 9, 9, 9, 9, 9, 9, 0, 4, 5, 6},
       {{255, 1, 2, 3}, {255, 4, 5, 6}}},
  };
  Testing::TemporaryFolder folder;
  for (const Case& c : cases) {
    const std::string path = (folder.path() / (std::string(c.name) + ".png")).string();
    ASSERT_TRUE(HostTools::WritePNG(path, c.data.data(), c.width, c.height, c.rowBytes, c.layout)) << c.name;
    int width, height;
    const std::vector<ARGB> pixels = ReadPNG(path, width, height);
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
    // Has to stop the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(pixels.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < pixels.size(); ++i)
      for (int channel = 0; channel < 4; ++channel)  // premultiplying on the way loses at most a step
        EXPECT_NEAR(pixels[i][channel], c.expected[i][channel], 1) << c.name << " pixel " << i << " channel " << channel;
  }
}

// Asks for both outputs at once, then for a PNG that cannot be written.
TEST(FrameOutput, WritesRawBytesAndNumberedSnapshotsAsAsked) {
  Testing::TemporaryFolder folder;
  const std::vector<uint8_t> frame = {0xFF, 'a', 'b', 'c', 0xFF, 'd', 'e', 'f'};
  FrameOptions options;
  options.raw = true;
  options.pngFolder = folder.path().string();
  char* reportText = nullptr;
  size_t reportSize = 0;
  // The stream allocates its buffer and sets both variables when it is flushed or closed.
  FILE* report = open_memstream(&reportText, &reportSize);
  {
    Testing::CapturedOutput out(1);
    // The report has its own stream, so standard output must hold exactly the frame's bytes,
    // unconverted.
    HostTools::WriteFrame(options, report, 12, frame.data(), frame.size(), 2, 1, 8, PixelLayout::kARGB);
    EXPECT_EQ(out.Text(), std::string(frame.begin(), frame.end()));
  }
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "frame-000012.png"));
  EXPECT_EQ(HostTools::FramePNGPath("/x", 7, 4), "/x/frame-0007.png");

  // A folder that is not there: the frame is lost, and said so.
  options.raw = false;
  // WriteFrame does not create the folder, so cairo cannot open the file.
  options.pngFolder = (folder.path() / "missing").string();
  HostTools::WriteFrame(options, report, 3, frame.data(), frame.size(), 2, 1, 8, PixelLayout::kARGB);
  // Closing first makes the text and its size final for the comparison below.
  std::fclose(report);
  // Comparing the whole report also proves that the earlier, successful frame wrote no line.
  EXPECT_EQ(std::string(reportText, reportSize), "cannot write " + options.pngFolder + "/frame-000003.png\n");
  // The buffer outlives the stream and belongs to the caller.
  std::free(reportText);
}

}  // namespace
