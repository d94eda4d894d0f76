// What goes on air, seen from outside as other programs see it: Lumivex.app runs headless in a sandbox with
// two synthetic cameras (A vertical bars, B horizontal stripes), a separate reader process takes the shared
// camera's slot locks, documents and command texts reach the application through a second `Lumivex FILE`,
// and a SIGKILL ends it as a crash would.
#include "ApplicationSandbox.h"

#include <Testing/ReadFile.h>

#include <TestMovieWriter.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Far beyond what the work needs on a loaded machine; only a fault runs into it.
constexpr auto kPatience = std::chrono::seconds(120);

bool PollUntil(const std::function<bool()>& done) {
  const auto end = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// One 640 x 480 '2vuy' frame (Cb Y0 Cr Y1) as a reader got it.
struct Frame {
  std::vector<unsigned char> bytes;
  bool Valid() const { return bytes.size() == 640 * 480 * 2; }
  // The mean Cb and Cr of the rows between the cameras' counter band at the top and the title band at the
  // bottom.
  std::pair<double, double> MiddleChroma() const {
    double cb = 0, cr = 0;
    for (int y = 40; y < 300; ++y)
      for (int x = 0; x < 640; x += 2) {
        cb += bytes[size_t(y) * 1280 + size_t(x) * 2];
        cr += bytes[size_t(y) * 1280 + size_t(x) * 2 + 2];
      }
    const double pairs = 260.0 * 320;
    return {cb / pairs, cr / pairs};
  }
};

// What a reader saw holding slot locks: holds whose slot changed under the lock, and how many different
// frames it held.
struct Holds {
  int count = 0, changed = 0;
  std::set<std::string> frames;
};

class OnAir : public ::testing::Test {
protected:
  bool Hand(const std::vector<std::string>& names) { return mSandbox.Hand(names); }
  // The command text that moves the cross-fader.
  std::string Fader(const char* position) {
    const std::string name = std::string("fader-") + position + ".txt";
    std::ofstream(mSandbox.root() / name) << "mixer.fade.slider=" << position << ";";
    return name;
  }

  // The application, once it publishes frames.
  std::unique_ptr<Testing::PipedProcess> Start() {
    auto app = std::make_unique<Testing::PipedProcess>(LUMIVEX_APP);
    EXPECT_NE(app->ReadLine().find("running headless"), std::string::npos);
    EXPECT_TRUE(ReadUntil([](const Frame&) { return true; }).Valid()) << "no frame published";
    return app;
  }

  // A flat green movie of 60 frames a second, so that a new frame is due at almost every tick of the movie's
  // 0.01 s task and camera A writes the output more often than the synthetic cameras can.
  bool WriteGreenMovie() {
    QuickTimeTest::TestMovie green;
    green.width = 160;
    green.height = 120;
    green.rateNum = 60;
    green.frames = 240;
    green.cb = 60;  // Cr low, as in green
    green.cr = 40;
    std::string error;
    const bool written = QuickTimeTest::WriteTestMovie((mSandbox.root() / "green.mov").string(), green, &error);
    EXPECT_TRUE(written) << error;
    return written;
  }
  static bool MovieAlone(const Frame& f) { return f.MiddleChroma().second < 70; }
  static int Quit(Testing::PipedProcess& app) {
    app.Signal(SIGTERM);
    return app.Wait();
  }

  // The published frame, copied under its slot's lock by a reader process.
  Frame Read() {
    const fs::path file = mSandbox.root() / "frame.yuv";
    fs::remove(file);
    Testing::PipedProcess reader(LUMIVEX_CAMERA_PROBE, {file.string()});
    if (reader.Wait() != 0) return {};
    std::ifstream in(file, std::ios::binary);
    return Frame{std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {})};
  }
  // Waits until the published frame passes `test`; the last frame read.
  Frame ReadUntil(const std::function<bool(const Frame&)>& test) {
    Frame frame;
    PollUntil([&] {
      frame = Read();
      return frame.Valid() && test(frame);
    });
    return frame;
  }

  // A reader holding slot locks (each 40 ms, copying the slot at both ends) while `during` runs, or for
  // `wanted` holds.
  static Holds HoldWhile(const std::function<void()>& during, int wanted = 0) {
    Testing::PipedProcess reader(LUMIVEX_CAMERA_PROBE, {"--holds"});
    Holds holds;
    const auto take = [&](const std::string& line) {
      std::istringstream in(line);
      std::string word, state, hash;
      if (!(in >> word >> state >> hash) || word != "hold") return false;
      ++holds.count;
      holds.changed += state == "changed";
      holds.frames.insert(hash);
      return true;
    };
    while (holds.count < wanted && take(reader.ReadLine())) {
    }
    if (during) during();
    reader.CloseInput();
    for (std::string line = reader.ReadLine(); !line.empty() && line != "done"; line = reader.ReadLine()) take(line);
    EXPECT_EQ(reader.Wait(), 0);
    return holds;
  }

  apptest::ApplicationSandbox mSandbox{
      "lumivex-onair",
      {{"LUMIVEX_CAMERA_A", "Synthetic Camera Bars"}, {"LUMIVEX_CAMERA_B", "Synthetic Camera 2 Stripes"}}};
};

// Camera A alone (a movie), the mix, camera B alone: a reader that holds a slot's lock never sees the slot
// change, whichever writer fills the master output (a camera source straight, or the mixer).
TEST_F(OnAir, AReaderHoldingASlotLockNeverSeesTheSlotChange) {
  ASSERT_TRUE(WriteGreenMovie());
  auto app = Start();
  ASSERT_TRUE(Hand({Fader("0"), "green.mov"}));
  ASSERT_TRUE(MovieAlone(ReadUntil(MovieAlone))) << "the movie did not go on air";
  for (const char* position : {"0", "0.5", "1"}) {
    SCOPED_TRACE(std::string("fader at ") + position);
    ASSERT_TRUE(Hand({Fader(position)}));
    const Holds holds = HoldWhile(nullptr, 25);
    // The reader may finish one more hold before it sees its input end, as late as a loaded machine runs it.
    EXPECT_GE(holds.count, 25);
    EXPECT_EQ(holds.changed, 0) << "holds in which the slot changed under the lock";
    EXPECT_GE(holds.frames.size(), 2u) << "the output did not move while it was read";
  }
  EXPECT_EQ(Quit(*app), 0);
}

// Camera A goes from a playing movie to a PDF page, and the mix begins: the page is on air at once, never
// the movie's last frame, again and again; and no slot changes under a reader's lock meanwhile.
TEST_F(OnAir, AfterAMovieThePageOpenedInItsPlaceIsWhatGoesOnAir) {
  ASSERT_TRUE(WriteGreenMovie());
  apptest::WriteRedPDF(mSandbox.root() / "red.pdf");

  auto app = Start();
  ASSERT_TRUE(Hand({Fader("1")}));
  const double stripesCr = ReadUntil([](const Frame&) { return true; }).MiddleChroma().second;
  // Half of camera A's red over camera B's stripes, or half of the movie's green.
  const auto pageInTheMix = [&](const Frame& f) { return f.MiddleChroma().second > stripesCr / 2 + 65; };

  const Holds holds = HoldWhile([&] {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ASSERT_TRUE(Hand({Fader("0"), "green.mov"}));
      ASSERT_TRUE(MovieAlone(ReadUntil(MovieAlone))) << "the movie did not go on air";
      ASSERT_TRUE(Hand({"red.pdf", Fader("0.5")}));
      const Frame mixed = ReadUntil(pageInTheMix);
      ASSERT_TRUE(pageInTheMix(mixed)) << "Cr " << mixed.MiddleChroma().second << ": the movie's frame stayed on air";
    }
  });
  EXPECT_GT(holds.count, 0);
  EXPECT_EQ(holds.changed, 0) << "holds in which the slot changed under the lock";
  EXPECT_EQ(Quit(*app), 0);
}

// The mix of two live cameras goes on air frame after frame: over three seconds a reader in another process
// sees new frames and never an older frame put back. The rate itself (30 a second, which the mixer's schedule
// keeps) is bench/ApplicationCPU_bench.py's business: a sanitised mixer on a loaded machine makes fewer.
TEST_F(OnAir, TheMixGoesOnAirFrameAfterFrameAndNeverPutsAnOlderOneBack) {
  auto app = Start();
  ASSERT_TRUE(Hand({Fader("0.5")}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the mixer has taken the fader's place
  Testing::PipedProcess counter(LUMIVEX_CAMERA_PROBE, {"--count", "3"});
  std::istringstream line(counter.ReadLine());
  std::string word1, word2;
  int frames = -1, repeats = -1;
  line >> word1 >> frames >> word2 >> repeats;
  EXPECT_EQ(counter.Wait(), 0);
  ASSERT_EQ(word1, "frames");
  EXPECT_GE(frames, 3) << "new frames in three seconds";
  EXPECT_EQ(repeats, 0) << "older frames put back on air";
  EXPECT_EQ(Quit(*app), 0);
}

// Two movies mixed by the wipe at half-way, one on each side of the frame, go on air frame after frame: over
// four seconds a reader in another process sees frames of both movies come, and never a frame of either movie
// older than one it already showed. (How many come a second is the CPU benchmark's to measure.)
TEST_F(OnAir, TwoMoviesInTheMixKeepComingAndNeitherEverGoesBack) {
  struct Side {
    const char* name;
    int cb, cr;
  };
  const Side sides[] = {{"a.mov", 60, 40}, {"b.mov", 200, 150}};
  for (const Side& side : sides) {
    QuickTimeTest::TestMovie movie;
    movie.width = 640;
    movie.height = 480;
    // Five frames a second: a step of up to four frames (0.8 s) is told from one back even when a loaded
    // machine holds the mixer or the reader up; a multiple of the ten lumas, so that the loop steps forward too.
    movie.rateNum = 5;
    movie.frames = 30;
    movie.gop = 10;
    movie.cb = side.cb;
    movie.cr = side.cr;
    std::string error;
    ASSERT_TRUE(QuickTimeTest::WriteTestMovie((mSandbox.root() / side.name).string(), movie, &error)) << error;
  }
  mSandbox.Set("LUMIVEX_DOCUMENT_A", (mSandbox.root() / sides[0].name).c_str());
  mSandbox.Set("LUMIVEX_DOCUMENT_B", (mSandbox.root() / sides[1].name).c_str());
  std::ofstream(mSandbox.root() / "wipe.txt") << "mixer.fade.transition=2;\nmixer.fade.slider=0.5;";
  constexpr int kLeft = 100, kRight = 540, kRow = 120;  // above the title band
  // The movie a pixel pair shows, by its chroma; -1 for neither.
  const auto movieOf = [&](int cb, int cr) {
    for (int m = 0; m < 2; ++m)
      if (std::abs(cb - sides[m].cb) + std::abs(cr - sides[m].cr) < 40) return m;
    return -1;
  };
  const auto pairAt = [](const Frame& f, int x) { return &f.bytes[size_t(kRow) * 1280 + size_t(x & ~1) * 2]; };

  auto app = Start();
  ASSERT_TRUE(Hand({"wipe.txt"}));
  const Frame both = ReadUntil([&](const Frame& f) {
    const unsigned char *left = pairAt(f, kLeft), *right = pairAt(f, kRight);
    const int l = movieOf(left[0], left[2]), r = movieOf(right[0], right[2]);
    return l >= 0 && r >= 0 && l != r;
  });
  ASSERT_NE(movieOf(pairAt(both, kLeft)[0], pairAt(both, kLeft)[2]), -1) << "the two movies did not go on air";

  Testing::PipedProcess reader(LUMIVEX_CAMERA_PROBE,
                               {"--points", "4", std::to_string(kLeft), std::to_string(kRight), std::to_string(kRow)});
  int last[2] = {-1, -1}, forward[2] = {}, back[2] = {};
  std::string shown[2];  // the frame indices in turn, for the message
  for (std::string line = reader.ReadLine(); !line.empty() && line != "done"; line = reader.ReadLine()) {
    std::istringstream in(line);
    std::string word;
    int values[6];
    in >> word;
    for (int& v : values) in >> v;
    ASSERT_TRUE(in && word == "points") << line;
    for (const int* point : {values, values + 3}) {
      const int m = movieOf(point[1], point[2]);
      ASSERT_NE(m, -1) << line;
      const int index = QuickTimeTest::FrameIndexOfLuma(point[0]);
      // Ten lumas in turn: up to four frames on is forward, up to four back is back (five is a stall either way).
      if (last[m] >= 0) {
        const int step = (index - last[m] + 10) % 10;
        forward[m] += step >= 1 && step <= 4;
        back[m] += step >= 6;
      }
      last[m] = index;
      shown[m] += std::to_string(index);
    }
  }
  EXPECT_EQ(reader.Wait(), 0);
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(sides[m].name);
    EXPECT_GE(forward[m], 3) << "frames of the movie in four seconds";
    EXPECT_EQ(back[m], 0) << "frames older than one already shown: " << shown[m];
  }
  EXPECT_EQ(Quit(*app), 0);
}

// Settings changed by command are written as they change: a crash right after loses none of them, and the
// next start restores them (and so writes the same again at its quit).
TEST_F(OnAir, SettingsChangedBeforeACrashAreThereAtTheNextStart) {
  auto first = Start();
  std::ofstream(mSandbox.root() / "session.txt")
      << "camera.A.title.text=Crash Proof;\r\ncamera.B.title.enabled=0;\r\nmixer.fade.transition=3;";
  ASSERT_TRUE(Hand({"session.txt"}));
  const auto written = [&] {
    const std::string saved = Testing::ReadFile(mSandbox.Preferences());
    return saved.find("<string>Crash Proof</string>") != std::string::npos &&
           saved.find("<key>_reflectCamViewB-&gt;_titleEnable</key>\n\t<integer>0</integer>") != std::string::npos &&
           saved.find("<key>mixTransition</key>\n\t<integer>3</integer>") != std::string::npos;
  };
  EXPECT_TRUE(PollUntil(written)) << Testing::ReadFile(mSandbox.Preferences());
  first->Signal(SIGKILL);
  first->Wait();
  // Written whole and renamed into place: nothing half-written is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(mSandbox.Preferences().parent_path()), fs::directory_iterator()), 1);

  auto second = Start();
  EXPECT_EQ(Quit(*second), 0);
  EXPECT_TRUE(written()) << Testing::ReadFile(mSandbox.Preferences());
}

}  // namespace
