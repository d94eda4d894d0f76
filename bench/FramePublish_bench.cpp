// One published frame as the monitor panel asks for it on the main thread: the next surface of the ring
// of three 640 x 480 'BGRA' global surfaces rendered (a GL clear, on Mesa's llvmpipe, then written back
// into the surface) and announced over UDP loopback (one client socket) and Mach messages (two client
// processes that read a pixel of each surface under a read lock and answer). Beside it, the render alone
// and the publish with a third Mach client that checked in and never answers. The report ends with the
// ratios publish / render and the share of a 30 fps frame period.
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

// The client processes run until their input pipe ends. A hidden one checks in and never answers.
int RunClient(int input, bool hidden) {
  NS::AutoreleasePool pool;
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
  if (!receiver->__mach_call_ClientCheckIn_inClientType_outClientIndex(hidden ? 2 : 1, 7, &index)) return 4;
  char c;
  while (read(input, &c, 1) > 0) {
  }
  return 0;
}

struct Client {
  pid_t pid = -1;
  int pipe = -1;
};

Client StartClient(bool hidden) {
  int ends[2];
  if (::pipe(ends) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[1]);
    _exit(RunClient(ends[0], hidden));
  }
  close(ends[0]);
  return {pid, ends[1]};
}

void StopClient(Client& client) {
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
  state.counters["hidden_dropped"] = server->hasClientWithUniqueID(2) ? 0 : 1;
  StopClient(hidden);
}
BENCHMARK(BM_PublishFrameWithAHiddenClient)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) mMicroseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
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
  const double render = reporter.mMicroseconds["BM_RenderNextSurface/min_time:2.000"];
  const double publish = reporter.mMicroseconds["BM_PublishFrame/min_time:2.000"];
  const double hidden = reporter.mMicroseconds["BM_PublishFrameWithAHiddenClient/min_time:2.000"];
  if (render > 0 && publish > 0)
    std::printf("publish / render: %.2f; publish with a hidden client / publish: %.2f; publish: %.1f%% of a "
                "33.3 ms frame period\n",
                publish / render, hidden > 0 ? hidden / publish : 0.0, publish / 33333.0 * 100.0);

  sController->outputDisconnect();
  sController->release();
  for (Client& client : clients) StopClient(client);
  std::filesystem::remove_all(surfaces);
  std::filesystem::remove_all(mach);
  return 0;
}
