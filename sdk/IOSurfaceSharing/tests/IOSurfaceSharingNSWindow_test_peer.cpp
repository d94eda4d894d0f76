// The other process of the window transport's tests.
//   serve NAME NUMBER   announces a new global surface through the window output, prints "surface <id>",
//                       and does so again for every line it reads; ends at the end of its input.
//   forge NAME NUMBER ID  shows a window of the output's title whose pixels carry a valid packet for
//                       surface ID, prints "ready" and waits for the end of its input.
#include <IOSurfaceSharing/IOSurfaceSharingNSWindowServer.h>

#include <CoreGraphics/CGWindowServer.h>
#include <Testing/TestSurface.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Serve(const char* name, uint32_t number) {
  auto* connection = IOSurfaceSharingConnectionID::connectionIDwithPortName_portNumber(
      NSString::stringWithUTF8String(name), NSNumber::numberWithUnsignedInt(number));
  IOSurfaceSharingServerOutput* output = IOSurfaceSharingServerOutput::serverOutputWithConnectionID(connection);
  if (!output || !output->hasServerConnection()) return 2;
  std::vector<IOSurfaceRef> surfaces;
  std::string line;
  do {
    IOSurfaceRef surface = Testing::CreateSurface(16, 16, 4, 'BGRA', true);
    if (!surface || !output->broadcastSurface_withSurfaceTime(surface, 1000 + surfaces.size())) return 3;
    surfaces.push_back(surface);
    std::printf("surface %u\n", IOSurfaceGetID(surface));
    std::fflush(stdout);
  } while (std::getline(std::cin, line));
  for (IOSurfaceRef surface : surfaces) CFRelease(surface);
  return 0;
}

int Forge(const char* name, uint32_t number, uint32_t surfaceID) {
  tagIOSurfaceMessagePacket packet;
  IOSurfaceMessagePacket_Initialize(&packet);
  packet.sequenceNumber = 1;
  packet.surfaceID = surfaceID;
  CGImageRef image = IOSurfaceMessagePacket_CreateImage(&packet);
  const std::string title = std::string(name) + ":" + std::to_string(number) + ".NSWindow";
  auto window = CGWindowServerWindow::Create(24, 40, title, kCGWindowSharingReadOnly);
  if (!image || !window) return 2;
  // The window's pixels: the packet image's bytes as they lie (grey, so any channel order reads the same).
  CFDataRef bytes = CGDataProviderCopyData(CGImageGetDataProvider(image));
  if (!window->Write(CFDataGetBytePtr(bytes), CGImageGetBytesPerRow(image), 24, 40)) return 3;
  CFRelease(bytes);
  CGImageRelease(image);
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  import_IOSurfaceSharingNSWindowServer();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc == 4) return Serve(argv[2], uint32_t(std::strtoul(argv[3], nullptr, 10)));
  if (mode == "forge" && argc == 5)
    return Forge(argv[2], uint32_t(std::strtoul(argv[3], nullptr, 10)), uint32_t(std::strtoul(argv[4], nullptr, 10)));
  return 1;
}
