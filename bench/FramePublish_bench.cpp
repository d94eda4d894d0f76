// One published frame as the monitor panel asks for it on the main thread: the next surface of the ring
// of three 640 x 480 'BGRA' global surfaces rendered (a GL clear, on Mesa's llvmpipe, then written back
// into the surface) and announced over UDP loopback (one client socket) and Mach messages (two client
// processes that read a pixel of each surface under a read lock and answer). Beside it, the render alone,
// the publish with a third Mach client that checked in and never answers, and the publish to a full client
// table (as many answering clients as the service takes, which is what any number of hostile answering
// clients comes to). The report ends with the ratios to the publish and the share of a 30 fps frame period.
#include <IOSurfaceSharing/IOSurfaceSharingOutputFBOController.h>

#include <Mach/bootstrap.h>
#include <OpenGL/gl.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kServiceName = "com.q-u-o-r-v-e-l.Lumivex.IOSurfaceSharing.bench";

class BenchController : public IOSurfaceSharingFBONetworkAndMachMessageController {
  NS_DECLARE_CLASS(BenchController, IOSurfaceSharingFBONetworkAndMachMessageController)

public:
  static NSNumber* connectionIDDefaultNetworkPortNumber() { return NSNumber::numberWithUnsignedInt(30200); }
  static NSString* connectionIDDefaultServerPublishedPortName() { return NSString::stringWithUTF8String(kServiceName); }
};

// A Mach client: reads the first pixel of each surface it is told of, under a read lock, and answers.
class Receiver : public IOSurfaceMachConnection {
  NS_DECLARE_CLASS(Receiver, IOSurfaceMachConnection)

public:
  kern_return_t __mach_message_BroadcastFrameSurfaceTime_frameSurfaceID(uint64_t, uint32_t surfaceID) override {
    if (IOSurfaceRef surface = IOSurfaceLookup(surfaceID)) {
      if (IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr) == kIOReturnSuccess) {
        std::memcpy(&mPixel, IOSurfaceGetBaseAddress(surface), sizeof mPixel);
        IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
      }
      CFRelease(surface);
    }
    return KERN_SUCCESS;
  }
  uint32_t mPixel = 0;
};

}  // namespace

NS_DEFINE_CLASS(BenchController, c) {
  c.classMethod("connectionIDDefaultNetworkPortNumber", &BenchController::connectionIDDefaultNetworkPortNumber);
  c.classMethod("connectionIDDefaultServerPublishedPortName", &BenchController::connectionIDDefaultServerPublishedPortName);
}
NS_DEFINE_CLASS(Receiver, c) {}

namespace {

// The client processes run until their input pipe ends. A hidden one checks in and never answers; a
// waiting one checks in when the first byte comes down its pipe.
int RunClient(int input, bool hidden, bool waiting) {
  NS::AutoreleasePool pool;
  char c;
  if (waiting && read(input, &c, 1) != 1) return 0;
  NSString* name = NSString::stringWithUTF8String(kServiceName);
  NSMachPort* service = nullptr;
  for (int i = 0; i < 1000 && !service; ++i) {
    service = dynamic_cast<NSMachPort*>(NSMachBootstrapServer::sharedInstance()->portForName(name));
    if (!service) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!service) return 2;
  Receiver* receiver = Receiver::alloc();
  receiver->initWithDelegate(nullptr);
  if (!receiver->connectWithServerMachPort(service)) return 3;
  if (!hidden && !receiver->runLocalConnectionOnMachPort(receiver->localPort())) return 3;
  uint32_t index = 0;
  // The call waits 100 ms for its reply; many clients checking in at once on a loaded machine try again.
  bool checkedIn = false;
  for (int i = 0; i < 50 && !checkedIn; ++i)
    checkedIn = receiver->__mach_call_ClientCheckIn_inClientType_outClientIndex(hidden ? 2 : 1, 7, &index);
  if (!checkedIn) return 4;
  while (read(input, &c, 1) > 0) {
  }
  return 0;
}

struct Client {
  pid_t pid = -1;
  int pipe = -1;
};

// The write ends of the clients' pipes: a client forked later must not hold another's open.
std::vector<int> sClientPipes;

Client StartClient(bool hidden, bool waiting = false) {
  int ends[2];
  if (::pipe(ends) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[1]);
    for (int fd : sClientPipes) close(fd);
    _exit(RunClient(ends[0], hidden, waiting));
  }
  close(ends[0]);
  sClientPipes.push_back(ends[1]);
  return {pid, ends[1]};
}

void StopClient(Client& client) {
  std::erase(sClientPipes, client.pipe);
  close(client.pipe);
  waitpid(client.pid, nullptr, 0);
}

class ClearFrames : public protocol_NSOGLRenderSceneDelegate {
public:
  BOOL renderScene_drawableRect(id, NSRect) override {
    ++mFrame;
    glClearColor(float(mFrame % 256) / 255.0f, 0.5f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return YES;
  }
  uint32_t mFrame = 0;
};

// A UDP client of the loopback protocol: pings now and then, never reads (the kernel drops what overflows).
class LoopbackClient {
public:
  LoopbackClient() { mSocket.Open(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, 30201), true); }
  void PingWhenDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - mLastPing < std::chrono::milliseconds(500)) return;
    mLastPing = now;
    const UDPLoopBackMessageData ping(UDPLoopBackMessageData::MessageType_ClientPing, 0, 0, "MessageType_ClientPing");
    mSocket.Send(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, 30200), ping.GetMessageData(),
                 ping.sendMessageDataSize());
  }

private:
  UDPNetwork::Socket mSocket;
  std::chrono::steady_clock::time_point mLastPing{};
};

BenchController* sController = nullptr;
ClearFrames sFrames;
LoopbackClient* sUDP = nullptr;

void BM_RenderNextSurface(benchmark::State& state) {
  for (auto _ : state) sController->broadcastNextSurface_render(NO, YES);
}
BENCHMARK(BM_RenderNextSurface)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_PublishFrame(benchmark::State& state) {
  for (auto _ : state) {
    sUDP->PingWhenDue();
    sController->broadcastNextSurface_render(YES, YES);
  }
}
BENCHMARK(BM_PublishFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_PublishFrameWithAHiddenClient(benchmark::State& state) {
  Client hidden = StartClient(true);
  IOSurfaceMachServer* server = sController->serverOutputMachMessage()->machSurfaceServer();
  while (!server->hasClientWithUniqueID(2)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (auto _ : state) {
    sUDP->PingWhenDue();
    sController->broadcastNextSurface_render(YES, YES);
  }
  // It stays registered (stalled, sent a frame a second at most) while its process lives.
  state.counters["hidden_registered"] = server->hasClientWithUniqueID(2) ? 1 : 0;
  StopClient(hidden);
  // Gone before the full table is filled, or it would keep one of those clients out.
  for (int i = 0; i < 2000 && server->hasClientWithUniqueID(2); ++i) {
    sController->broadcastNextSurface_render(YES, YES);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
BENCHMARK(BM_PublishFrameWithAHiddenClient)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Clients forked at the start (before any thread) that check in when told to, filling the table.
std::vector<Client> sWaitingClients;

size_t RegisteredClients(IOSurfaceMachServer* server) {
  NS::Synchronized monitor(server->remoteClients());
  return server->remoteClients()->count();
}

void BM_PublishFrameToAFullTable(benchmark::State& state) {
  IOSurfaceMachServer* server = sController->serverOutputMachMessage()->machSurfaceServer();
  for (Client& client : sWaitingClients)
    if (write(client.pipe, "g", 1) != 1) std::abort();
  for (int i = 0; i < 2000 && RegisteredClients(server) < IOSurfaceMachServer::kMaxRemoteClients; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  state.counters["clients"] = double(RegisteredClients(server));
  for (auto _ : state) {
    sUDP->PingWhenDue();
    sController->broadcastNextSurface_render(YES, YES);
  }
}
BENCHMARK(BM_PublishFrameToAFullTable)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) mMicroseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> mMicroseconds;
};

std::string TemporaryFolder(const char* stem) {
  std::string path = std::string("/tmp/") + stem + "-XXXXXX";
  if (!mkdtemp(path.data())) std::abort();
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // Folders of this run only, shared with the client processes.
  const std::string surfaces = TemporaryFolder("lumivex-bench-surfaces"), mach = TemporaryFolder("lumivex-bench-mach");
  setenv("LUMIVEX_IOSURFACE_DIR", surfaces.c_str(), 1);
  setenv("LUMIVEX_MACH_DIR", mach.c_str(), 1);
  // The clients are forked before this process starts any thread.
  std::vector<Client> clients = {StartClient(false), StartClient(false)};
  for (size_t i = clients.size(); i < IOSurfaceMachServer::kMaxRemoteClients; ++i)
    sWaitingClients.push_back(StartClient(false, true));

  benchmark::Initialize(&argc, argv);
  NS::AutoreleasePool pool;
  if (!import_IOSurfaceSharingFBONetworkAndMachMessageController()) return 1;
  sController = BenchController::new_();
  sController->awakeFromNib();
  sController->setRenderSceneDelegate(&sFrames);
  if (!sController->outputConnect()) return 1;
  LoopbackClient udp;
  sUDP = &udp;
  IOSurfaceMachServer* server = sController->serverOutputMachMessage()->machSurfaceServer();
  for (int i = 0; i < 1000; ++i) {
    NS::Synchronized monitor(server->remoteClients());
    if (server->remoteClients()->count() == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double render = reporter.mMicroseconds["BM_RenderNextSurface"];
  const double publish = reporter.mMicroseconds["BM_PublishFrame"];
  const double hidden = reporter.mMicroseconds["BM_PublishFrameWithAHiddenClient"];
  const double full = reporter.mMicroseconds["BM_PublishFrameToAFullTable"];
  if (render > 0 && publish > 0)
    std::printf("publish / render: %.2f; publish with a hidden client / publish: %.2f; publish to a full table "
                "/ publish: %.2f; publish: %.1f%% and to a full table %.1f%% of a 33.3 ms frame period\n",
                publish / render, hidden > 0 ? hidden / publish : 0.0, full > 0 ? full / publish : 0.0,
                publish / 33333.0 * 100.0, full / 33333.0 * 100.0);
  std::fflush(stdout);

  sController->outputDisconnect();
  sController->release();
  for (Client& client : clients) StopClient(client);
  for (Client& client : sWaitingClients) StopClient(client);
  std::filesystem::remove_all(surfaces);
  std::filesystem::remove_all(mach);
  return 0;
}
