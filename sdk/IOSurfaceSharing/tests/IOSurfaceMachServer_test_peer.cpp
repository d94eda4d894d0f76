// The client processes of the frame-sharing tests. Every mode that reaches the Mach service first prints
// "server PID", the process that serves the name it looked up, so a test knows it talks to its own
// server. Every mode ends when its standard input ends (or, for clients, after FRAMES or SECONDS).
//   client NAME TAG FRAMES [SECONDS]
//                              registers with the service published under NAME (client id: the CRC of
//                              TAG), prints "index N", then "frame ID TIME PIXEL" for each surface it
//                              receives (PIXEL: the surface's first 32-bit value, read under a read
//                              lock) and "done" after FRAMES or SECONDS (default 60)
//   recheck NAME TAG FRAMES    the same, but registers again from inside its first frame's handler,
//                              before that frame is answered, and prints "recheck RESULT INDEX"
//   slow NAME TAG MS SECONDS   the same for SECONDS, but takes MS milliseconds over its first frame
//   hidden NAME                registers a port that it never serves, prints "index N"
//   crowd NAME COUNT           connects to the service COUNT times and never sends anything; prints
//                              "connected"
//   flood NAME COUNT           checks in COUNT times, each with a port of its own that it keeps only
//                              while the check-in is accepted; prints "accepted A refused R"
//   answering NAME COUNT       registers COUNT served ports that answer every frame; prints "accepted A
//                              refused R", then once a second "frames N" (all they received so far)
//   udp FRAMES SECONDS         a client of the UDP loopback protocol at the first free client port: pings
//                              the server, prints "ready", pings now and then and prints "frame ID TIME
//                              PIXEL" for each data-cast (as a Mach client does), "done" after FRAMES or
//                              SECONDS
//   stranger PATH              as user nobody (the test runs as root): connects to the service's socket
//                              at PATH and checks in; prints "unreachable" or "result CODE"
//   hold ID...                 takes a read lock on each global surface named, prints "held" and keeps
//                              the locks until its input ends
#include <IOSurfaceSharing/IOSurfaceMachConnection.h>
#include <IOSurfaceSharing/UDPLoopBackMessageData.h>
#include <IOSurfaceSharing/UDPLoopbackMessageProtocol.h>
#include <IOSurfaceSharing/UDPNetwork.h>

#include <Mach/MachPortSpace.h>
#include <Mach/bootstrap.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <poll.h>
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

bool InputEnded() {
  pollfd input{0, POLLIN, 0};
  char c;
  return poll(&input, 1, 0) == 1 && read(0, &c, 1) <= 0;
}

void WaitForInputToEnd() {
  char c;
  while (read(0, &c, 1) > 0) {
  }
}

// A send right to the service, and "server PID" of the process at its other end.
mach_port_t LookUp(const char* name) {
  mach_port_t service = MACH_PORT_NULL;
  if (bootstrap_look_up(bootstrap_port, name, &service) != KERN_SUCCESS) return MACH_PORT_NULL;
  ucred peer{};
  socklen_t length = sizeof peer;
  getsockopt(int(service), SOL_SOCKET, SO_PEERCRED, &peer, &length);
  Print("server %d\n", int(peer.pid));
  return service;
}

// The first 32-bit value of a global surface, read under a read lock; 0 when it cannot be read.
uint32_t FirstPixel(uint32_t surfaceID) {
  uint32_t pixel = 0;
  if (IOSurfaceRef surface = IOSurfaceLookup(surfaceID)) {
    if (IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr) == kIOReturnSuccess) {
      std::memcpy(&pixel, IOSurfaceGetBaseAddress(surface), sizeof pixel);
      IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
    }
    CFRelease(surface);
  }
  return pixel;
}

class Receiver : public IOSurfaceMachConnection {
  NS_DECLARE_CLASS(Receiver, IOSurfaceMachConnection)

public:
  kern_return_t __mach_message_BroadcastFrameSurfaceTime_frameSurfaceID(uint64_t time, uint32_t surfaceID) override {
    ++sAllFrames;
    if (mQuiet) return KERN_SUCCESS;
    const uint32_t pixel = FirstPixel(surfaceID);
    if (mRecheck && mFrames == 0) {
      uint32_t index = 0;
      const BOOL answered = __mach_call_ClientCheckIn_inClientType_outClientIndex(mClientID, 7, &index);
      Print("recheck %d %u\n", int(answered), index);
    }
    if (mFrames == 0 && mFirstFramePause > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(mFirstFramePause));
    Print("frame %u %llu %u\n", surfaceID, (unsigned long long)time, pixel);
    ++mFrames;
    return KERN_SUCCESS;
  }
  std::atomic<int> mFrames{0};
  bool mRecheck = false;
  bool mQuiet = false;
  int mFirstFramePause = 0;
  uint64_t mClientID = 0;
  static std::atomic<long> sAllFrames;
};

std::atomic<long> Receiver::sAllFrames{0};

NS_DEFINE_CLASS(Receiver, c) {}

// A receiver connected to the service and serving its own port; nil when that fails.
Receiver* ServedReceiver(mach_port_t service, uint64_t clientID) {
  Receiver* receiver = Receiver::alloc();
  receiver->initWithDelegate(nullptr);
  receiver->mClientID = clientID;
  NSMachPort* port = NSMachPort::portWithMachPort(service);
  if (!receiver->connectWithServerMachPort(port) || !receiver->runLocalConnectionOnMachPort(receiver->localPort())) {
    receiver->release();
    return nil;
  }
  return receiver;
}

struct ClientOptions {
  int frames = 1 << 30;
  double seconds = 60;
  bool recheck = false;
  int firstFramePause = 0;
};

// A check-in the server did not answer within the call's time limit (a loaded machine) is made again, as a
// client that wants frames would; the server keeps one entry for a client that checks in twice.
bool CheckInPatiently(const std::function<bool()>& checkIn) {
  for (int attempt = 0; attempt < 50; ++attempt)
    if (checkIn()) return true;
  return false;
}

int Client(const char* name, const char* tag, const ClientOptions& options) {
  NS::AutoreleasePool pool;
  const mach_port_t service = LookUp(name);
  if (service == MACH_PORT_NULL) return 2;
  NSString* text = NSString::stringWithUTF8String(tag);
  Receiver* receiver = ServedReceiver(service, IOSurfaceConnectionClientID::uniqueIdentifierWithString(text));
  if (!receiver) return 3;
  receiver->mRecheck = options.recheck;
  receiver->mFirstFramePause = options.firstFramePause;
  uint32_t index = 0;
  if (!CheckInPatiently([&] {
        return receiver->__mach_call_ClientCheckIn_inClientType_outClientIndex(receiver->mClientID, 7, &index);
      }))
    return 4;
  Print("index %u\n", index);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
  while (receiver->mFrames < options.frames && std::chrono::steady_clock::now() < limit && !InputEnded())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Print("done\n");
  receiver->release();
  return 0;
}

int Hidden(const char* name) {
  const mach_port_t service = LookUp(name);
  if (service == MACH_PORT_NULL) return 2;
  mach_port_t mine = MACH_PORT_NULL;
  mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &mine);
  uint32_t index = 0;
  if (!CheckInPatiently([&] { return ClientCheckIn(service, mine, 0x4849444Eu, 7, &index) == KERN_SUCCESS; })) return 4;
  Print("index %u\n", index);
  WaitForInputToEnd();
  return 0;
}

int Crowd(const char* name, int count) {
  if (LookUp(name) == MACH_PORT_NULL) return 2;
  for (int i = 1; i < count; ++i) {
    mach_port_t connection = MACH_PORT_NULL;
    if (bootstrap_look_up(bootstrap_port, name, &connection) != KERN_SUCCESS) return 3;
  }
  Print("connected\n");
  WaitForInputToEnd();
  return 0;
}

int Flood(const char* name, int count) {
  const mach_port_t service = LookUp(name);
  if (service == MACH_PORT_NULL) return 2;
  int accepted = 0, refused = 0;
  for (int i = 0; i < count; ++i) {
    mach_port_t mine = MACH_PORT_NULL;
    if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &mine) != KERN_SUCCESS) return 3;
    uint32_t index = 0;
    if (ClientCheckIn(service, mine, 0x464C4F44u + uint64_t(i), 7, &index) == KERN_SUCCESS) {
      ++accepted;  // kept, never served
    } else {
      ++refused;
      mach_port_mod_refs(mach_task_self(), mine, MACH_PORT_RIGHT_RECEIVE, -1);
    }
  }
  Print("accepted %d refused %d\n", accepted, refused);
  WaitForInputToEnd();
  return 0;
}

int Answering(const char* name, int count) {
  NS::AutoreleasePool pool;
  const mach_port_t service = LookUp(name);
  if (service == MACH_PORT_NULL) return 2;
  int accepted = 0, refused = 0;
  std::vector<Receiver*> receivers;
  for (int i = 0; i < count; ++i) {
    Receiver* receiver = ServedReceiver(service, 0x414E5357u + uint64_t(i));
    if (!receiver) return 3;
    receiver->mQuiet = true;
    uint32_t index = 0;
    if (receiver->__mach_call_ClientCheckIn_inClientType_outClientIndex(receiver->mClientID, 7, &index))
      ++accepted;
    else
      ++refused;
    receivers.push_back(receiver);  // they share the service's port object: all go at the end
  }
  Print("accepted %d refused %d\n", accepted, refused);
  while (!InputEnded()) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Print("frames %ld\n", Receiver::sAllFrames.load());
  }
  for (Receiver* receiver : receivers) receiver->release();
  return 0;
}

int UDP(int frames, double seconds) {
  using Clock = std::chrono::steady_clock;
  const UDPLoopbackMessageProtocol protocol(30200);
  UDPNetwork::Socket socket;
  for (uint16_t port = protocol.GetClientFirstPort(); port <= protocol.GetClientLastPort() && !socket.IsOpen(); ++port)
    socket.Open(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, port), true);
  if (!socket.IsOpen()) return 2;
  const UDPLoopBackMessageData ping(UDPLoopBackMessageData::MessageType_ClientPing, 0, 0, "MessageType_ClientPing");
  const auto limit = Clock::now() + std::chrono::duration<double>(seconds);
  socket.Send(protocol.GetServerIPAddress(), ping.GetMessageData(), ping.sendMessageDataSize());
  auto lastPing = Clock::now();
  Print("ready\n");
  int seen = 0;
  while (seen < frames && Clock::now() < limit && !InputEnded()) {
    if (Clock::now() - lastPing > std::chrono::milliseconds(200)) {
      socket.Send(protocol.GetServerIPAddress(), ping.GetMessageData(), ping.sendMessageDataSize());
      lastPing = Clock::now();
    }
    pollfd ready{socket.m_socket, POLLIN, 0};
    if (poll(&ready, 1, 20) != 1) continue;
    UDPLoopBackMessageData record;
    record.messageDataEmpty();
    UDPNetwork::IPAddress from;
    if (socket.Receive(from, record.GetMessageData(), UDPLoopBackMessageData::kReceiveCapacity) == 0 ||
        record.GetMessageType() != UDPLoopBackMessageData::MessageType_ServerDataCast)
      continue;
    const uint32_t surfaceID = uint32_t(record.GetValue1());
    Print("frame %u %llu %u\n", surfaceID, (unsigned long long)record.GetValue2(), FirstPixel(surfaceID));
    ++seen;
  }
  Print("done\n");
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
  WaitForInputToEnd();
  for (IOSurfaceRef surface : held) {
    IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
    CFRelease(surface);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 3 && mode == "stranger") return Stranger(argv[2]);
  if (argc >= 3 && mode == "hold") return Hold(argc - 2, argv + 2);
  if ((argc == 5 || argc == 6) && mode == "client")
    return Client(argv[2], argv[3], {std::atoi(argv[4]), argc == 6 ? std::atof(argv[5]) : 60});
  if (argc == 5 && mode == "recheck") return Client(argv[2], argv[3], {std::atoi(argv[4]), 60, true});
  if (argc == 6 && mode == "slow")
    return Client(argv[2], argv[3], {1 << 30, std::atof(argv[5]), false, std::atoi(argv[4])});
  if (argc == 3 && mode == "hidden") return Hidden(argv[2]);
  if (argc == 4 && mode == "crowd") return Crowd(argv[2], std::atoi(argv[3]));
  if (argc == 4 && mode == "flood") return Flood(argv[2], std::atoi(argv[3]));
  if (argc == 4 && mode == "answering") return Answering(argv[2], std::atoi(argv[3]));
  if (argc == 4 && mode == "udp") return UDP(std::atoi(argv[2]), std::atof(argv[3]));
  return 1;
}
