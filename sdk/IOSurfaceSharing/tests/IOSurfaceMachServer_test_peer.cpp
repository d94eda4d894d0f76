// The client processes of the Mach server's tests.
//   client NAME TAG FRAMES [SECONDS]
//                              registers with the service published under NAME (client id: the CRC of
//                              TAG), prints "index N", then "frame ID TIME PIXEL" for each surface it
//                              receives (PIXEL: the surface's first 32-bit value, read under a read lock) and "done" after FRAMES
//                              or SECONDS (default 60)
//   recheck NAME TAG FRAMES    the same, but registers again from inside its first frame's handler,
//                              before that frame is answered, and prints "recheck RESULT INDEX"
//   hidden NAME                registers a port that it never serves, prints "index N" and waits for
//                              its input to end
//   stranger PATH              as user nobody (the test runs as root): connects to the service's socket
//                              at PATH and checks in; prints "unreachable" or "result CODE"
//   hold ID...                 takes a read lock on each global surface named, prints "held" and keeps
//                              the locks until its input ends
#include <IOSurfaceSharing/IOSurfaceMachConnection.h>

#include <Mach/MachPortSpace.h>
#include <Mach/bootstrap.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex sOutput;

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
  std::lock_guard<std::mutex> lock(sOutput);
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::fflush(stdout);
}

class Receiver : public IOSurfaceMachConnection {
  NS_DECLARE_CLASS(Receiver, IOSurfaceMachConnection)

public:
  kern_return_t __mach_message_BroadcastFrameSurfaceTime_frameSurfaceID(uint64_t time, uint32_t surfaceID) override {
    uint32_t pixel = 0;
    if (IOSurfaceRef surface = IOSurfaceLookup(surfaceID)) {
      if (IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr) == kIOReturnSuccess) {
        std::memcpy(&pixel, IOSurfaceGetBaseAddress(surface), sizeof pixel);
        IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
      }
      CFRelease(surface);
    }
    if (mRecheck && mFrames == 0) {
      uint32_t index = 0;
      const BOOL answered = __mach_call_ClientCheckIn_inClientType_outClientIndex(mClientID, 7, &index);
      Print("recheck %d %u\n", int(answered), index);
    }
    Print("frame %u %llu %u\n", surfaceID, (unsigned long long)time, pixel);
    ++mFrames;
    return KERN_SUCCESS;
  }
  std::atomic<int> mFrames{0};
  bool mRecheck = false;
  uint64_t mClientID = 0;
};

NS_DEFINE_CLASS(Receiver, c) {}

int Client(const char* name, const char* tag, int frames, bool recheck, double seconds = 60) {
  NS::AutoreleasePool pool;
  auto* port = dynamic_cast<NSMachPort*>(NSMachBootstrapServer::sharedInstance()->portForName(NSString::stringWithUTF8String(name)));
  if (!port) return 2;
  Receiver* receiver = Receiver::alloc();
  receiver->initWithDelegate(nullptr);
  receiver->mRecheck = recheck;
  receiver->mClientID = IOSurfaceConnectionClientID::uniqueIdentifierWithString(NSString::stringWithUTF8String(tag));
  if (!receiver->connectWithServerMachPort(port) || !receiver->runLocalConnectionOnMachPort(receiver->localPort()))
    return 3;
  uint32_t index = 0;
  if (!receiver->__mach_call_ClientCheckIn_inClientType_outClientIndex(receiver->mClientID, 7, &index)) return 4;
  Print("index %u\n", index);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (receiver->mFrames < frames && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Print("done\n");
  receiver->release();
  return 0;
}

int Hidden(const char* name) {
  mach_port_t service = MACH_PORT_NULL, mine = MACH_PORT_NULL;
  if (bootstrap_look_up(bootstrap_port, name, &service) != KERN_SUCCESS) return 2;
  mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &mine);
  uint32_t index = 0;
  const kern_return_t result = ClientCheckIn(service, mine, 0x4849444Eu, 7, &index);
  if (result != KERN_SUCCESS) return 4;
  Print("index %u\n", index);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}

int Stranger(const char* path) {
  if (setgid(65534) != 0 || setuid(65534) != 0) return 5;
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Print("unreachable\n");
    return 0;
  }
  const mach_port_t service = MachRuntime::AdoptSendRight(fd);
  mach_port_t mine = MACH_PORT_NULL;
  mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &mine);
  uint32_t index = 0;
  Print("result %d\n", int(ClientCheckIn(service, mine, 0x5354524Eu, 7, &index)));
  return 0;
}

int Hold(int count, char** ids) {
  std::vector<IOSurfaceRef> held;
  for (int i = 0; i < count; ++i) {
    IOSurfaceRef surface = IOSurfaceLookup(IOSurfaceID(std::strtoul(ids[i], nullptr, 10)));
    if (!surface || IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr) != kIOReturnSuccess) return 2;
    held.push_back(surface);
  }
  Print("held\n");
  char c;
  while (read(0, &c, 1) > 0) {
  }
  for (IOSurfaceRef surface : held) {
    IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
    CFRelease(surface);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "stranger") == 0) return Stranger(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "hold") == 0) return Hold(argc - 2, argv + 2);
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "client") == 0)
    return Client(argv[2], argv[3], std::atoi(argv[4]), false, argc == 6 ? std::atof(argv[5]) : 60);
  if (argc == 5 && std::strcmp(argv[1], "recheck") == 0) return Client(argv[2], argv[3], std::atoi(argv[4]), true);
  if (argc == 3 && std::strcmp(argv[1], "hidden") == 0) return Hidden(argv[2]);
  return 1;
}
