// The other process of the IOSurface tests.
//   create <width> <height>   makes a global surface, fills it, prints its id, holds it until stdin closes
//   crash <width> <height>    the same, then dies without releasing it
//   find <id> ...             looks each surface up by id, prints "found" or "none" for each on one line
//   read <id>                 looks the surface up, checks the fill, rewrites it under a write lock, prints the seed
//   port                      receives a port on descriptor 3, checks the fill of its surface, prints "ok"
//   cut <id> <bytes>          cuts the file of the global surface short, through its name in the folder
//   hold <id> <r|w|k>         takes a read (r) or write (w, k) lock on the surface, prints the answer (0
//                             for success) and keeps the lock until stdin closes; with k it then dies
//                             holding it
//   copies <id> <count>       copies the surface <count> times under read locks; prints how many copies
//                             were taken and how many held more than one byte value (a torn frame)
//   probe                     with its errors on standard output: makes a global surface and looks it up,
//                             prints "ok" or "refused"
#include <IOSurface/IOSurface.h>

#include <Testing/TestSurface.h>

#include <csignal>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void Fill(IOSurfaceRef surface) {
  IOSurfaceLock(surface, 0, nullptr);
  auto* base = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface));
  for (size_t row = 0; row < IOSurfaceGetHeight(surface); ++row)
    for (size_t column = 0; column < IOSurfaceGetBytesPerRow(surface); ++column)
      base[row * IOSurfaceGetBytesPerRow(surface) + column] = Testing::FillByte(row, column);
  IOSurfaceUnlock(surface, 0, nullptr);
}

bool HasFill(IOSurfaceRef surface) {
  const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
  for (size_t row = 0; row < IOSurfaceGetHeight(surface); ++row)
    for (size_t column = 0; column < IOSurfaceGetBytesPerRow(surface); ++column)
      if (base[row * IOSurfaceGetBytesPerRow(surface) + column] != Testing::FillByte(row, column)) return false;
  return true;
}

int ReceivePort() {
  char data = 0;
  iovec part{&data, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  if (recvmsg(3, &message, 0) != 1) return -1;
  const cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (!header || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* command = argv[1];
  if ((!std::strcmp(command, "create") || !std::strcmp(command, "crash")) && argc == 4) {
    const uint32_t bgra = 0x42475241;
    IOSurfaceRef surface = Testing::CreateSurface(std::atoi(argv[2]), std::atoi(argv[3]), 4, bgra, true);
    if (!surface) return 1;
    Fill(surface);
    std::printf("%u\n", IOSurfaceGetID(surface));
    std::fflush(stdout);
    if (!std::strcmp(command, "crash")) raise(SIGKILL);
    char line[16];
    while (read(0, line, sizeof line) > 0) {
    }
    CFRelease(surface);
    return 0;
  }
  if (!std::strcmp(command, "find") && argc >= 3) {
    for (int i = 2; i < argc; ++i) {
      IOSurfaceRef surface = IOSurfaceLookup(IOSurfaceID(std::strtoul(argv[i], nullptr, 10)));
      std::printf("%s%s", i > 2 ? " " : "", surface ? "found" : "none");
      if (surface) CFRelease(surface);
    }
    std::printf("\n");
    return 0;
  }
  if (!std::strcmp(command, "read") && argc == 3) {
    IOSurfaceRef surface = IOSurfaceLookup(IOSurfaceID(std::strtoul(argv[2], nullptr, 10)));
    if (!surface || !HasFill(surface)) return 1;
    IOSurfaceLock(surface, 0, nullptr);
    std::memset(IOSurfaceGetBaseAddress(surface), 0x5A, IOSurfaceGetAllocSize(surface));
    uint32_t seed = 0;
    IOSurfaceUnlock(surface, 0, &seed);
    std::printf("%u\n", seed);
    CFRelease(surface);
    return 0;
  }
  if (!std::strcmp(command, "port") && argc == 2) {
    const int port = ReceivePort();
    if (port <= 0) return 1;
    IOSurfaceRef surface = IOSurfaceLookupFromMachPort(mach_port_t(port));
    mach_port_deallocate(mach_task_self(), mach_port_t(port));
    if (!surface || !HasFill(surface)) return 1;
    std::printf("ok\n");
    CFRelease(surface);
    return 0;
  }
  if (!std::strcmp(command, "cut") && argc == 4) {
    const char* folder = std::getenv("LUMIVEX_IOSURFACE_DIR");
    if (!folder) return 1;
    const std::string path =
        std::string(folder) + "/lumivex-iosurface-" + std::to_string(geteuid()) + "-" + argv[2];
    return truncate(path.c_str(), off_t(std::strtoll(argv[3], nullptr, 10))) == 0 ? 0 : 1;
  }
  if (!std::strcmp(command, "hold") && argc == 4) {
    IOSurfaceRef surface = IOSurfaceLookup(IOSurfaceID(std::strtoul(argv[2], nullptr, 10)));
    if (!surface) return 1;
    IOSurfaceLockOptions options = 0;
    if (argv[3][0] == 'r') options = kIOSurfaceLockReadOnly;
    const IOReturn answer = IOSurfaceLock(surface, options, nullptr);
    std::printf("%d\n", int(answer));
    std::fflush(stdout);
    char line[16];
    while (read(0, line, sizeof line) > 0) {
    }
    if (argv[3][0] == 'k') raise(SIGKILL);
    if (answer == kIOReturnSuccess) IOSurfaceUnlock(surface, options, nullptr);
    CFRelease(surface);
    return 0;
  }
  if (!std::strcmp(command, "copies") && argc == 4) {
    IOSurfaceRef surface = IOSurfaceLookup(IOSurfaceID(std::strtoul(argv[2], nullptr, 10)));
    if (!surface) return 1;
    std::string copy(IOSurfaceGetAllocSize(surface), '\0');
    int taken = 0, torn = 0;
    for (long i = 0, count = std::atol(argv[3]); i < count; ++i) {
      if (IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr) != kIOReturnSuccess) continue;
      std::memcpy(copy.data(), IOSurfaceGetBaseAddress(surface), copy.size());
      IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
      ++taken;
      if (copy.find_first_not_of(copy[0]) != std::string::npos) ++torn;
    }
    std::printf("%d %d\n", taken, torn);
    CFRelease(surface);
    return 0;
  }
  if (!std::strcmp(command, "probe") && argc == 2) {
    dup2(1, 2);
    IOSurfaceRef surface = Testing::CreateSurface(8, 8, 4, 0x42475241, true);
    IOSurfaceRef found = surface ? IOSurfaceLookup(IOSurfaceGetID(surface)) : nullptr;
    std::printf("%s\n", found ? "ok" : "refused");
    if (found) CFRelease(found);
    if (surface) CFRelease(surface);
    return 0;
  }
  return 2;
}
