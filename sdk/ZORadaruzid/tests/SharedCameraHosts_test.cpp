// The shared camera's readers in processes of their own, as users run them: the digitizer host (a
// capture client of the digitizer component) and the Core Image host (the unit inside an image-
// processing host), reading what the output chain writes in a third process.
#include "OutputTestSupport.h"
#include "SharedCameraFrames.h"

#include <algorithm>
#include <set>

namespace {

using test::CameraSandbox;
using test::Process;
namespace fs = test::fs;

constexpr int kLongWait = 240;  // against a hung test only
constexpr size_t kFrameBytes = 614400;              // 640 x 480 '2vuy'
constexpr size_t kImageBytes = 640 * 480 * 4;      // the Core Image host's ARGB

// The readers find the 64-bit component in the system's QuickTime folder and the unit in the user's
// Image Units folder, as an installer leaves them.
void Install(const CameraSandbox& sandbox) {
  fs::create_symlink(LUMIVEX_VDIG64_BUNDLE, sandbox.folders.system / "QuickTime" / "Lumivex64.component");
  const fs::path units = sandbox.folders.user / "Graphics" / "Image Units";
  fs::create_directories(units);
  fs::create_symlink(CILUMIVEXINPUT_BUNDLE, units / "CILumivexInput.plugin");
}

// The host's raw frames, after it has finished; empty when it failed.
std::vector<std::vector<unsigned char>> Frames(Process& host, size_t frameBytes) {
  EXPECT_EQ(host.Wait(kLongWait), 0) << host.Err();
  const std::string out = host.Out();
  EXPECT_EQ(out.size() % frameBytes, 0u);
  std::vector<std::vector<unsigned char>> frames;
  for (size_t at = 0; at + frameBytes <= out.size(); at += frameBytes)
    frames.emplace_back(out.begin() + long(at), out.begin() + long(at + frameBytes));
  return frames;
}

std::vector<std::vector<unsigned char>> Capture(const CameraSandbox& sandbox, int frames) {
  Process host(sandbox, VDIG_CAPTURE_HOST,
               {"capture", "--frames", std::to_string(frames), "--seconds", std::to_string(kLongWait), "--raw"});
  return Frames(host, kFrameBytes);
}

std::vector<std::vector<unsigned char>> Render(const CameraSandbox& sandbox, int frames) {
  Process host(sandbox, CI_UNIT_HOST,
               {"render", "--filter", "CILumivexInput", "--frames", std::to_string(frames), "--seconds",
                std::to_string(kLongWait), "--raw"});
  return Frames(host, kImageBytes);
}

// A writer of the output chain that has published its first frame.
bool StartedPublishing(const CameraSandbox& sandbox, Process& writer) {
  if (!writer.WaitForOutput("writing", kLongWait)) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLongWait);
  while (sandbox.PublishedSlot() < 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return sandbox.PublishedSlot() >= 0;
}

// One flat grey, opaque: the value of its pixels, or -1 when they are not all one grey.
int FlatGrey(const std::vector<unsigned char>& argb) {
  for (size_t i = 0; i < argb.size(); i += 4)
    if (argb[i] != 255 || argb[i + 1] != argb[1] || argb[i + 2] != argb[1] || argb[i + 3] != argb[1]) return -1;
  return argb[1];
}

TEST(SharedCameraHosts, TheDigitizerHostDeliversWholeFramesOfTheOutputChain) {
  CameraSandbox sandbox;
  Install(sandbox);
  Process writer(sandbox, SHARED_CAMERA_WRITER, {});
  ASSERT_TRUE(StartedPublishing(sandbox, writer)) << writer.Err();

  const auto frames = Capture(sandbox, 40);
  ASSERT_EQ(frames.size(), 40u);
  std::set<uint32_t> counters;
  for (const auto& frame : frames) {
    uint32_t counter = 0;
    EXPECT_TRUE(test::CounterOfWholeFrame(frame.data(), frame.size(), counter)) << "a torn frame";
    counters.insert(counter);
  }
  EXPECT_GE(counters.size(), 2u) << "the frames follow the writer";
  writer.Signal(SIGTERM);
  EXPECT_EQ(writer.Wait(kLongWait), 0) << writer.Err();
}

TEST(SharedCameraHosts, TheCoreImageHostDeliversWholeFramesOfTheOutputChain) {
  CameraSandbox sandbox;
  Install(sandbox);
  Process writer(sandbox, SHARED_CAMERA_WRITER, {"grey"});
  ASSERT_TRUE(StartedPublishing(sandbox, writer)) << writer.Err();

  const auto images = Render(sandbox, 30);
  ASSERT_EQ(images.size(), 30u);
  std::set<int> greys;
  for (const auto& image : images) {
    const int grey = FlatGrey(image);
    EXPECT_GE(grey, 0) << "a torn frame, or not the camera's";
    greys.insert(grey);
  }
  EXPECT_GE(greys.size(), 2u) << "the frames follow the writer";
  writer.Signal(SIGTERM);
  EXPECT_EQ(writer.Wait(kLongWait), 0) << writer.Err();
}

TEST(SharedCameraHosts, BothHostsDeliverTheirCardWhileConnectionsAreOff) {
  CameraSandbox sandbox;
  Install(sandbox);
  // Before any writer: no file, so the cards.
  const auto cards = Capture(sandbox, 1);
  const auto noCamera = Render(sandbox, 1);
  ASSERT_EQ(cards.size(), 1u);
  ASSERT_EQ(noCamera.size(), 1u);
  EXPECT_EQ(FlatGrey(noCamera[0]), -1) << "the picture has its text";

  Process writer(sandbox, SHARED_CAMERA_WRITER, {"grey", "connections-off"});
  ASSERT_TRUE(StartedPublishing(sandbox, writer)) << writer.Err();
  for (const auto& frame : Capture(sandbox, 5)) EXPECT_TRUE(frame == cards[0]) << "the card, not a frame";
  for (const auto& image : Render(sandbox, 5)) EXPECT_TRUE(image == noCamera[0]) << "the picture, not a frame";
  EXPECT_GE(sandbox.PublishedSlot(), 0) << "frames were there to withhold";
  writer.Signal(SIGTERM);
  EXPECT_EQ(writer.Wait(kLongWait), 0) << writer.Err();
}

}  // namespace
