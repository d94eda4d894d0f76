// The Mach service with real client processes: every registered client receives every published
// surface and its time; a client that never answers holds nobody back and goes when its process does; a
// client that was slow once gets frames again; the table is bounded; a client that registers again
// before it answers a frame does not lock the two server threads up.
#include <IOSurfaceSharing/IOSurfaceMachServer.h>

#include "SharingPeer.h"

#include <Testing/CapturedOutput.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

class Recorder : public IOSurfaceMachServerDelegate {
public:
  void surfaceServer_connectedClientWithID(IOSurfaceMachServer*, uint64_t clientID) override {
    std::lock_guard<std::mutex> lock(mLock);
    mConnected.push_back(clientID);
  }
  void surfaceServer_disconnectedClientWithPort(IOSurfaceMachServer*, NSMachPort* port) override {
    std::lock_guard<std::mutex> lock(mLock);
    mDisconnected.push_back(port);
  }
  std::mutex mLock;
  std::vector<uint64_t> mConnected;
  std::vector<id> mDisconnected;
};

IOSurfaceRef NewGlobalSurface() {
  const int width = 16, height = 16, bytes = 4, format = 'BGRA';
  CFNumberRef w = CFNumberCreate(nullptr, kCFNumberIntType, &width);
  CFNumberRef h = CFNumberCreate(nullptr, kCFNumberIntType, &height);
  CFNumberRef b = CFNumberCreate(nullptr, kCFNumberIntType, &bytes);
  CFNumberRef f = CFNumberCreate(nullptr, kCFNumberIntType, &format);
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(properties, kIOSurfaceWidth, w);
  CFDictionarySetValue(properties, kIOSurfaceHeight, h);
  CFDictionarySetValue(properties, kIOSurfaceBytesPerElement, b);
  CFDictionarySetValue(properties, kIOSurfacePixelFormat, f);
  CFDictionarySetValue(properties, kIOSurfaceIsGlobal, kCFBooleanTrue);
  IOSurfaceRef surface = IOSurfaceCreate(properties);
  for (CFTypeRef o : {CFTypeRef(w), CFTypeRef(h), CFTypeRef(b), CFTypeRef(f), CFTypeRef(properties)}) CFRelease(o);
  return surface;
}

using SharingTests::Frame;
using SharingTests::Peer;

size_t RegisteredClients(IOSurfaceMachServer* server) {
  NS::Synchronized monitor(server->remoteClients());
  return server->remoteClients()->count();
}

// A client's record of a frame matches the published one: its surface and time as announced, and the
// pixel of that frame or of a later one written to the same surface of the ring (a client that reads
// late, on a loaded machine, sees the newer frame).
bool IsReadOf(const Frame& received, const Frame& published) {
  return received.surfaceID == published.surfaceID && received.time == published.time &&
         received.pixel >= published.pixel && (received.pixel - published.pixel) % 3 == 0;
}

void ExpectReadAsPublished(const std::vector<Frame>& received, const std::vector<Frame>& published) {
  ASSERT_EQ(received.size(), published.size());
  for (size_t i = 0; i < received.size(); ++i)
    EXPECT_TRUE(IsReadOf(received[i], published[i])) << testing::PrintToString(received[i]) << " for "
                                                     << testing::PrintToString(published[i]);
}

class MachServer : public testing::Test {
protected:
  // The surface registry's folder is fixed when a process first uses it: one for the whole program.
  static void SetUpTestSuite() {
    static Testing::TemporaryFolder folder("lumivex-surfaces");
    setenv("LUMIVEX_IOSURFACE_DIR", folder.path().c_str(), 1);
  }
  void SetUp() override {
    ASSERT_TRUE(import_IOSurfaceMachServer());
    mServer = NS::Ref<IOSurfaceMachServer>::Adopt(IOSurfaceMachServer::alloc()->initWithDelegate(&mRecorder));
    ASSERT_TRUE(mServer->publishServerConnectionWithServerPortName(NSString::stringWithUTF8String(kName)));
    for (auto& s : mSurfaces) {
      s = NewGlobalSurface();
      ASSERT_NE(s, nullptr);
    }
  }
  void TearDown() override {
    mServer = nullptr;
    for (auto s : mSurfaces)
      if (s) CFRelease(s);
  }
  // Publishes `count` frames as the application does, one a frame period apart: the next
  // surface of a ring of three, written by the CPU, then announced with its time.
  std::vector<Frame> Publish(int count, int first = 0) {
    std::vector<Frame> published;
    for (int i = first; i < first + count; ++i) {
      IOSurfaceRef surface = mSurfaces[i % 3];
      const uint32_t pixel = 1000 + i;
      IOSurfaceLock(surface, 0, nullptr);
      std::memcpy(IOSurfaceGetBaseAddress(surface), &pixel, sizeof pixel);
      IOSurfaceUnlock(surface, 0, nullptr);
      const uint64_t time = 5000000000ull + i * 33333333ull;
      mServer->broadcastFrameSurface_surfaceTimeStamp(surface, time);
      published.push_back({IOSurfaceGetID(surface), time, pixel});
      std::this_thread::sleep_for(std::chrono::milliseconds(33));  // a 30 fps frame period
    }
    return published;
  }
  static constexpr const char* kName = "com.q-u-o-r-v-e-l.Lumivex.IOSurfaceSharing";
  Testing::TemporaryFolder mMachFolder{"lumivex-mach"};
  Testing::ScopedEnvironment mMachDir{"LUMIVEX_MACH_DIR", mMachFolder.path().c_str()};
  Recorder mRecorder;
  NS::Ref<IOSurfaceMachServer> mServer;
  IOSurfaceRef mSurfaces[3] = {};
};

TEST_F(MachServer, EveryClientReceivesEveryFrameAndAClientThatNeverAnswersHoldsNobodyBack) {
  constexpr int kFrames = 40;
  Peer first({"client", kName, "abc", std::to_string(kFrames)});
  ASSERT_EQ(first.ReadLine(), "index 1");
  Peer second({"client", kName, "second", std::to_string(kFrames)});
  ASSERT_EQ(second.ReadLine(), "index 2");
  Peer hidden({"hidden", kName});
  ASSERT_EQ(hidden.ReadLine(), "index 3");
  EXPECT_TRUE(mServer->hasClientWithUniqueIdentifierString("abc"_ns));
  EXPECT_TRUE(mServer->hasClientWithUniqueID(0x2C17398C));
  EXPECT_TRUE(mServer->hasClientWithUniqueID(0x4849444E));

  // Each frame waits for both clients to have it: a broadcast never waits, and on a loaded machine a client
  // four frames behind is skipped until it catches up (another test's case), which is not this one's point.
  std::vector<Frame> published, firstReceived, secondReceived;
  for (int i = 0; i < kFrames; ++i) {
    published.push_back(Publish(1, i).front());
    for (auto [peer, received] : {std::pair{&first, &firstReceived}, std::pair{&second, &secondReceived}}) {
      const std::vector<Frame> frames = peer->Frames(nullptr, &published.back());
      received->insert(received->end(), frames.begin(), frames.end());
    }
  }
  EXPECT_EQ(first.ReadLine(), "done");
  EXPECT_EQ(second.ReadLine(), "done");
  ExpectReadAsPublished(firstReceived, published);
  ExpectReadAsPublished(secondReceived, published);
  // The client that never answered stays registered while its process lives, costing nothing.
  EXPECT_TRUE(mServer->hasClientWithUniqueID(0x4849444E));
  EXPECT_EQ(RegisteredClients(mServer), 3u);
  // Once its process is gone (like the two others'), the next frame finds out and drops it, and the
  // delegate hears of it.
  hidden.CloseInput();
  EXPECT_EQ(hidden.Wait(), 0);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  Publish(1);
  EXPECT_EQ(RegisteredClients(mServer), 0u);
  std::lock_guard<std::mutex> lock(mRecorder.mLock);
  EXPECT_EQ(mRecorder.mConnected, (std::vector<uint64_t>{0x2C17398C,
                                                         IOSurfaceConnectionClientID::uniqueIdentifierWithString(
                                                             "second"_ns),
                                                         0x4849444E}));
  EXPECT_EQ(mRecorder.mDisconnected.size(), 3u);
}

// A client that takes far longer than a frame period over one frame (a loaded machine) misses its
// replies' time limit and is stalled; once it answers it gets every frame again.
TEST_F(MachServer, AClientThatWasSlowOnceGetsFramesAgain) {
  Peer slow({"slow", kName, "slow", "700", "10"});
  ASSERT_EQ(slow.ReadLine(), "index 1");
  const std::vector<Frame> published = Publish(60);  // two seconds
  // Once it has caught up it gets the newest frames: the last one published among them.
  const std::vector<Frame> received = slow.Frames(nullptr, &published.back());
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), published.back()) << "received " << received.size() << " frames";
  EXPECT_TRUE(mServer->hasClientWithUniqueIdentifierString("slow"_ns));
  // The frames it was sent came in the order published, the first before its pause.
  EXPECT_TRUE(IsReadOf(received.front(), published.front())) << testing::PrintToString(received.front());
  for (size_t i = 1; i < received.size(); ++i) EXPECT_GT(received[i].time, received[i - 1].time);
}

// At most kMaxRemoteClients are registered: further check-ins are refused, with one line in the log
// while the table stays full; a newcomer takes the place of a client that has long stopped answering.
TEST_F(MachServer, TheTableIsBoundedAndANewcomerDisplacesAStalledClient) {
  const size_t limit = IOSurfaceMachServer::kMaxRemoteClients;
  Testing::CapturedOutput log(STDERR_FILENO);
  Peer hidden({"hidden", kName});
  ASSERT_EQ(hidden.ReadLine(), "index 1");
  Peer flood({"flood", kName, "500"});
  EXPECT_EQ(flood.ReadLine(), "accepted " + std::to_string(limit - 1) + " refused " + std::to_string(500 - limit + 1));
  EXPECT_EQ(RegisteredClients(mServer), limit);
  {
    Peer refused({"client", kName, "late", "1", "5"});
    EXPECT_EQ(refused.ReadLine(), "") << "a check-in beyond the limit was accepted";
    EXPECT_EQ(refused.Wait(), 4);
  }
  // The flood's clients never answer: they are stalled after a few frames, and once they have been silent
  // long enough a newcomer gets in.
  const auto silent = std::chrono::steady_clock::now() +
                      std::chrono::duration<double>(IOSurfaceMachServer::kDisplaceableAfterSeconds + 0.5);
  while (std::chrono::steady_clock::now() < silent) Publish(1);
  Peer newcomer({"client", kName, "newcomer", "1"});
  EXPECT_EQ(newcomer.ReadLine(), "index " + std::to_string(limit));
  EXPECT_EQ(RegisteredClients(mServer), limit);
  Publish(1);
  EXPECT_EQ(newcomer.Frames().size(), 1u);
  const std::string text = log.Text(), line = "check-ins are refused";
  size_t lines = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << text;
}

TEST_F(MachServer, AClientRegisteringAgainBeforeItAnswersIsServedAndKeepsOneEntry) {
  constexpr int kFrames = 5;
  Peer client({"recheck", kName, "again", std::to_string(kFrames)});
  ASSERT_EQ(client.ReadLine(), "index 1");
  const std::vector<Frame> published = Publish(kFrames);
  std::vector<std::string> other;
  ExpectReadAsPublished(client.Frames(&other), published);
  EXPECT_EQ(other, std::vector<std::string>{"recheck 1 1"});
  EXPECT_EQ(RegisteredClients(mServer), 1u);
}

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A check-in that arrives on a port no connection serves is answered with an error, and the client
// port it carried is given back, not kept without an owner.
TEST_F(MachServer, ACheckInOnAPortNobodyServesIsRefusedAndKeepsNoRight) {
  mach_port_t unserved = MACH_PORT_NULL, client = MACH_PORT_NULL;
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &unserved), KERN_SUCCESS);
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &client), KERN_SUCCESS);
  const size_t before = OpenDescriptors();
  for (int i = 0; i < 8; ++i) {
    ClientCheckInRequest request = MakeClientCheckInRequest(unserved, MACH_PORT_NULL, client, 1, 2);
    ASSERT_EQ(mach_msg(&request.Head, MACH_SEND_MSG | MACH_SEND_TIMEOUT, sizeof request, 0, MACH_PORT_NULL, 100,
                       MACH_PORT_NULL),
              MACH_MSG_SUCCESS);
    union {
      ClientCheckInRequest request;
      uint8_t room[sizeof(ClientCheckInRequest) + sizeof(mach_msg_trailer_t)];
    } in{};
    ASSERT_EQ(mach_msg(&in.request.Head, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof in, unserved, 100, MACH_PORT_NULL),
              MACH_MSG_SUCCESS);
    ASSERT_NE(in.request.clientPort.name, MACH_PORT_NULL);
    union {
      ClientCheckInReply checkIn;
      IOSurfaceSharingReply simple;
    } reply{};
    EXPECT_TRUE(IOSurfaceSharingConnectServer_server(&in.request.Head, &reply.simple.Head));
    EXPECT_EQ(reply.simple.RetCode, KERN_INVALID_NAME);
    EXPECT_EQ(in.request.clientPort.name, MACH_PORT_NULL);  // taken by the routine
    mach_msg_destroy(&in.request.Head);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  mach_port_destroy(mach_task_self(), client);
  mach_port_destroy(mach_task_self(), unserved);
}

// Only the user's own processes reach the service: another user's process finds the folder closed and,
// were the folder and the socket opened to it, its check-in is still refused.
TEST_F(MachServer, AnotherUsersProcessCannotCheckIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string socket = (mMachFolder.path() / kName).string();
  {
    Peer stranger({"stranger", socket}, false);
    EXPECT_EQ(stranger.ReadLine(), "unreachable");
  }
  ASSERT_EQ(chmod(mMachFolder.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(socket.c_str(), 0777), 0);
  {
    Peer stranger({"stranger", socket}, false);
    const std::string line = stranger.ReadLine();
    EXPECT_EQ(line.rfind("result ", 0), 0u) << line;
    EXPECT_NE(line, "result 0");
  }
  chmod(mMachFolder.path().c_str(), 0700);
  EXPECT_FALSE(mServer->hasClientWithUniqueID(0x5354524E));
  EXPECT_EQ(RegisteredClients(mServer), 0u);
}

TEST_F(MachServer, AClientThatQuitsIsRemovedAndStoppingWithdrawsTheName) {
  {
    Peer client({"client", kName, "brief", "1"});
    ASSERT_EQ(client.ReadLine(), "index 1");
    Publish(1);
    EXPECT_EQ(client.Frames().size(), 1u);
    EXPECT_EQ(client.Wait(), 0);
  }
  Publish(1);  // finds the client's port dead
  EXPECT_EQ(RegisteredClients(mServer), 0u);
  const uint32_t servicePort = mServer->serverPortName();
  ASSERT_NE(MachMessageConnection::connectionForMachPort(servicePort), nil);
  mServer->stopServer();
  EXPECT_EQ(MachMessageConnection::connectionForMachPort(servicePort), nil);
  EXPECT_EQ(NSMachBootstrapServer::sharedInstance()->portForName(NSString::stringWithUTF8String(kName)), nil);
  // The name can be published again.
  EXPECT_TRUE(mServer->publishServerConnectionWithServerPortName(NSString::stringWithUTF8String(kName)));
}

}  // namespace
