// A client that speaks only the UDP loopback datagrams: from the first free client port it pings the
// server, and for every data-cast it looks up the announced surface and prints its centre pixel, the mean
// of its middle row and the pixels at the middles of its four quarters (in the surface's row order: first
// rows left, right, then last rows left, right), each as its B G R A bytes in a little-endian number:
//   frame <surface id> <time> <centre pixel> <middle row> <quarter> <quarter> <quarter> <quarter>
// It stops after `frames` data-casts, or after `seconds` (default 20), and prints "done".
#include <IOSurface/IOSurface.h>
#include <IOSurfaceSharing/UDPLoopBackMessageData.h>
#include <IOSurfaceSharing/UDPNetwork.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 1;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 20;
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  // The first free port of the protocol's client ports.
  UDPNetwork::Socket socket;
  for (uint16_t port = 30201; port <= 30230 && !socket.IsOpen(); ++port)
    socket.Open(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, port), true);
  if (!socket.IsOpen()) {
    std::printf("no socket\ndone\n");
    return 2;
  }
  const UDPNetwork::IPAddress server(UDPNetwork::IPAddress::kLoopbackAddress, 30200);
  const UDPLoopBackMessageData ping(UDPLoopBackMessageData::MessageType_ClientPing, 0, 0, "MessageType_ClientPing");
  auto lastPing = Clock::now() - std::chrono::seconds(1);
  std::printf("ready\n");
  std::fflush(stdout);
  int seen = 0;
  while (seen < frames && Clock::now() < end) {
    if (Clock::now() - lastPing > std::chrono::milliseconds(200)) {
      socket.Send(server, ping.GetMessageData(), ping.sendMessageDataSize());
      lastPing = Clock::now();
    }
    pollfd ready{socket.m_socket, POLLIN, 0};
    if (poll(&ready, 1, 20) != 1) continue;
    UDPLoopBackMessageData record;
    record.messageDataEmpty();
    UDPNetwork::IPAddress from;
    if (socket.Receive(from, record.GetMessageData(), UDPLoopBackMessageData::kReceiveCapacity) == 0) continue;
    if (record.GetMessageType() != UDPLoopBackMessageData::MessageType_ServerDataCast) continue;
    const uint32_t surfaceID = uint32_t(record.GetValue1());
    uint32_t pixel = 0, rowMean = 0, quarters[4] = {};
    if (IOSurfaceRef surface = IOSurfaceLookup(surfaceID)) {
      if (IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr) == kIOReturnSuccess) {
        const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
        const size_t width = IOSurfaceGetWidth(surface), height = IOSurfaceGetHeight(surface);
        const size_t rowBytes = IOSurfaceGetBytesPerRow(surface);
        const uint8_t* row = base + height / 2 * rowBytes;
        std::memcpy(&pixel, row + width / 2 * 4, sizeof pixel);
        for (int q = 0; q < 4; ++q) {
          const size_t y = q < 2 ? height / 4 : height * 3 / 4, x = q % 2 ? width * 3 / 4 : width / 4;
          std::memcpy(&quarters[q], base + y * rowBytes + x * 4, sizeof quarters[q]);
        }
        for (size_t channel = 0; channel < 4; ++channel) {
          uint64_t sum = 0;
          for (size_t x = 0; x < width; ++x) sum += row[x * 4 + channel];
          rowMean |= uint32_t(width ? sum / width : 0) << (8 * channel);
        }
        IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
      }
      CFRelease(surface);
    }
    std::printf("frame %u %llu %u %u %u %u %u %u\n", surfaceID, (unsigned long long)record.GetValue2(), pixel, rowMean,
                quarters[0], quarters[1], quarters[2], quarters[3]);
    std::fflush(stdout);
    ++seen;
  }
  std::printf("done\n");
  return 0;
}
