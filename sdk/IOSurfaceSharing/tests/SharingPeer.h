// The frame-sharing tests' client processes (tests/IOSurfaceMachServer_test_peer.cpp) as the tests see
// them: a peer that reaches the Mach service is checked to have reached this process's own, and the
// frames a client prints are read back.
#pragma once

#include <Testing/PipedProcess.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace SharingTests {

// One announced surface as a client saw it: its id, the frame time, the surface's first 32-bit value.
struct Frame {
  uint32_t surfaceID;
  uint64_t time;
  uint32_t pixel;
  bool operator==(const Frame&) const = default;
};
inline void PrintTo(const Frame& f, std::ostream* os) {
  *os << "{" << f.surfaceID << ", " << f.time << ", " << std::hex << f.pixel << std::dec << "}";
}

// A peer process. One that reaches the service (`serves` true) first says which process serves it,
// which must be the test's own.
class Peer : public Testing::PipedProcess {
public:
  explicit Peer(std::vector<std::string> arguments, bool serves = true)
      : PipedProcess(IOSURFACE_MACH_SERVER_TEST_PEER, std::move(arguments)) {
    if (serves) EXPECT_EQ(ReadLine(), "server " + std::to_string(getpid())) << "the peer reached another service";
  }

  // The frames it prints up to its "done" (other lines go to `other`), or until `last` is among them.
  std::vector<Frame> Frames(std::vector<std::string>* other = nullptr, const Frame* last = nullptr) {
    std::vector<Frame> frames;
    for (std::string line = ReadLine(); !line.empty() && line != "done"; line = ReadLine()) {
      Frame f{};
      if (ParseFrame(line, f))
        frames.push_back(f);
      else if (other)
        other->push_back(line);
      if (last && !frames.empty() && frames.back() == *last) break;
    }
    return frames;
  }
  // The next frame it prints; none once it said "done" or its output ended.
  std::optional<Frame> NextFrame() {
    for (std::string line = ReadLine(); !line.empty() && line != "done"; line = ReadLine()) {
      Frame f{};
      if (ParseFrame(line, f)) return f;
    }
    return std::nullopt;
  }

private:
  static bool ParseFrame(const std::string& line, Frame& f) {
    std::istringstream in(line);
    std::string word;
    return in >> word && word == "frame" && in >> f.surfaceID >> f.time >> f.pixel;
  }
};

}  // namespace SharingTests
