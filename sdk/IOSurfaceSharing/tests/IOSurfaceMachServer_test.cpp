// The Mach service with real client processes: every registered client receives every published
// surface and its time; a client that never answers is dropped without holding the others back; a
// client that registers again before it answers a frame does not lock the two server threads up.
#include <IOSurfaceSharing/IOSurfaceMachServer.h>

#include <Testing/PipedProcess.h>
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

struct Frame {
  uint32_t surfaceID;
  uint64_t time;
  uint32_t pixel;
  bool operator==(const Frame&) const = default;
};

// The frames a client printed, up to its "done".
std::vector<Frame> FramesOf(Testing::PipedProcess& client, std::vector<std::string>* other = nullptr) {
  std::vector<Frame> frames;
  for (std::string line = client.ReadLine(); !line.empty() && line != "done"; line = client.ReadLine()) {
    std::istringstream in(line);
    std::string word;
    Frame f{};
    if (in >> word && word == "frame" && in >> f.surfaceID >> f.time >> f.pixel)
      frames.push_back(f);
    else if (other)
      other->push_back(line);
  }
  return frames;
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
  // Publishes `count` frames as the application does, one a master-clock period or so apart: the next
  // surface of a ring of three, written by the CPU, then announced with its time.
  std::vector<Frame> Publish(int count) {
    std::vector<Frame> published;
    for (int i = 0; i < count; ++i) {
      IOSurfaceRef surface = mSurfaces[i % 3];
      const uint32_t pixel = 1000 + i;
      IOSurfaceLock(surface, 0, nullptr);
      std::memcpy(IOSurfaceGetBaseAddress(surface), &pixel, sizeof pixel);
      IOSurfaceUnlock(surface, 0, nullptr);
      const uint64_t time = 5000000000ull + i * 33333333ull;
      mServer->broadcastFrameSurface_surfaceTimeStamp(surface, time);
      published.push_back({IOSurfaceGetID(surface), time, pixel});
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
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

TEST_F(MachServer, EveryClientReceivesEveryFrameAndAHiddenClientIsDropped) {
  constexpr int kFrames = 40;
  Testing::PipedProcess first(IOSURFACE_MACH_SERVER_TEST_PEER, {"client", kName, "abc", std::to_string(kFrames)});
  ASSERT_EQ(first.ReadLine(), "index 1");
  Testing::PipedProcess second(IOSURFACE_MACH_SERVER_TEST_PEER, {"client", kName, "second", std::to_string(kFrames)});
  ASSERT_EQ(second.ReadLine(), "index 2");
  Testing::PipedProcess hidden(IOSURFACE_MACH_SERVER_TEST_PEER, {"hidden", kName});
  ASSERT_EQ(hidden.ReadLine(), "index 3");
  EXPECT_TRUE(mServer->hasClientWithUniqueIdentifierString("abc"_ns));
  EXPECT_TRUE(mServer->hasClientWithUniqueID(0x2C17398C));
  EXPECT_TRUE(mServer->hasClientWithUniqueID(0x4849444E));

  const std::vector<Frame> published = Publish(kFrames);
  EXPECT_EQ(FramesOf(first), published);
  EXPECT_EQ(FramesOf(second), published);
  // The client that never answered was dropped after its missed replies, and reported.
  EXPECT_FALSE(mServer->hasClientWithUniqueID(0x4849444E));
  EXPECT_TRUE(mServer->hasClientWithUniqueID(0x2C17398C));
  {
    NS::Synchronized monitor(mServer->remoteClients());
    EXPECT_EQ(mServer->remoteClients()->count(), 2u);
  }
  std::lock_guard<std::mutex> lock(mRecorder.mLock);
  EXPECT_EQ(mRecorder.mConnected, (std::vector<uint64_t>{0x2C17398C,
                                                         IOSurfaceConnectionClientID::uniqueIdentifierWithString(
                                                             "second"_ns),
                                                         0x4849444E}));
  EXPECT_EQ(mRecorder.mDisconnected.size(), 1u);
  hidden.CloseInput();
}

TEST_F(MachServer, AClientRegisteringAgainBeforeItAnswersIsServedAndKeepsOneEntry) {
  constexpr int kFrames = 5;
  Testing::PipedProcess client(IOSURFACE_MACH_SERVER_TEST_PEER, {"recheck", kName, "again", std::to_string(kFrames)});
  ASSERT_EQ(client.ReadLine(), "index 1");
  const std::vector<Frame> published = Publish(kFrames);
  std::vector<std::string> other;
  EXPECT_EQ(FramesOf(client, &other), published);
  EXPECT_EQ(other, std::vector<std::string>{"recheck 1 1"});
  NS::Synchronized monitor(mServer->remoteClients());
  EXPECT_EQ(mServer->remoteClients()->count(), 1u);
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
    Testing::PipedProcess stranger(IOSURFACE_MACH_SERVER_TEST_PEER, {"stranger", socket});
    EXPECT_EQ(stranger.ReadLine(), "unreachable");
  }
  ASSERT_EQ(chmod(mMachFolder.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(socket.c_str(), 0777), 0);
  {
    Testing::PipedProcess stranger(IOSURFACE_MACH_SERVER_TEST_PEER, {"stranger", socket});
    const std::string line = stranger.ReadLine();
    EXPECT_EQ(line.rfind("result ", 0), 0u) << line;
    EXPECT_NE(line, "result 0");
  }
  chmod(mMachFolder.path().c_str(), 0700);
  EXPECT_FALSE(mServer->hasClientWithUniqueID(0x5354524E));
  NS::Synchronized monitor(mServer->remoteClients());
  EXPECT_EQ(mServer->remoteClients()->count(), 0u);
}

TEST_F(MachServer, AClientThatQuitsIsRemovedAndStoppingWithdrawsTheName) {
  {
    Testing::PipedProcess client(IOSURFACE_MACH_SERVER_TEST_PEER, {"client", kName, "brief", "1"});
    ASSERT_EQ(client.ReadLine(), "index 1");
    Publish(1);
    EXPECT_EQ(FramesOf(client).size(), 1u);
    EXPECT_EQ(client.Wait(), 0);
  }
  Publish(1);  // finds the client's port dead
  {
    NS::Synchronized monitor(mServer->remoteClients());
    EXPECT_EQ(mServer->remoteClients()->count(), 0u);
  }
  const uint32_t servicePort = mServer->serverPortName();
  ASSERT_NE(MachMessageConnection::connectionForMachPort(servicePort), nil);
  mServer->stopServer();
  EXPECT_EQ(MachMessageConnection::connectionForMachPort(servicePort), nil);
  EXPECT_EQ(NSMachBootstrapServer::sharedInstance()->portForName(NSString::stringWithUTF8String(kName)), nil);
  // The name can be published again.
  EXPECT_TRUE(mServer->publishServerConnectionWithServerPortName(NSString::stringWithUTF8String(kName)));
}

}  // namespace
