// The application's side of the two-process test: publishes one global 640 x 480 'BGRA' surface
// painted in bands, prints its id, and announces it over the loopback protocol every 20 ms, as the
// frame-sharing server does each published frame, until its standard input closes.
#include <IOSurface/IOSurface.h>
#include <IOSurfaceSharing/UDPLoopbackMessageServer.h>

#include <Mach/mach_time.h>

#include <Testing/TestSurface.h>

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// B G R A of each horizontal quarter; the left half of each is darker.
void Paint(IOSurfaceRef surface) {
  const uint8_t bands[4][4] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {90, 90, 90, 128}};
  IOSurfaceLock(surface, 0, nullptr);
  auto* base = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface));
  const size_t width = IOSurfaceGetWidth(surface), height = IOSurfaceGetHeight(surface);
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      uint8_t* pixel = base + y * IOSurfaceGetBytesPerRow(surface) + x * 4;
      std::memcpy(pixel, bands[y * 4 / height], 4);
      if (x < width / 2)
        for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(pixel[c] / 2);
    }
  IOSurfaceUnlock(surface, 0, nullptr);
}

}  // namespace

int main() {
  IOSurfaceRef surface = Testing::CreateSurface(640, 480, 4, 0x42475241, true);  // 'BGRA'
  if (!surface) return 1;
  Paint(surface);
  UDPLoopbackMessageServer server(0);
  // Another process's server (a test run beside this one) holds the fixed port for a while at most.
  bool bound = server.SetServerPortNumber(30200);
  for (int wait = 0; !bound && wait < 1200; ++wait) {
    usleep(100000);
    bound = server.OpenServerSocket();
  }
  if (!bound) return 2;
  std::printf("%u\n", IOSurfaceGetID(surface));
  std::fflush(stdout);

  pollfd input{0, POLLIN, 0};
  while (poll(&input, 1, 20) == 0) {
    server.OpenServerSocket();
    server.HandleClientMessage();
    const UDPLoopBackMessageData cast(UDPLoopBackMessageData::MessageType_ServerDataCast, IOSurfaceGetID(surface),
                                      mach_absolute_time(), "from server:MessageType_ServerDataCast.");
    server.BroadcastMessageToActiveClients(cast);
  }
  CFRelease(surface);
  return 0;
}
