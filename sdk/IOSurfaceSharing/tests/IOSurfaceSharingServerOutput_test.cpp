// The announcement outputs: which kind of output a connection id makes, and the output set that drives
// a UDP and a Mach output together, with a client socket at a client port of the loopback protocol.
#include <IOSurfaceSharing/IOSurfaceSharingServerOutputMachMessage.h>
#include <IOSurfaceSharing/IOSurfaceSharingServerOutputNetworkUDP.h>
#include <IOSurfaceSharing/IOSurfaceSharingServerOutputSet.h>

#include <Testing/CapturedOutput.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/SocketOwner.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace {

// Declared before the setting because the setting reads its path. Objects at namespace scope in
// one source are built in order and destroyed in reverse, so the variable is set before a test
// runs and the folder outlives it.
const Testing::TemporaryFolder sSurfaceFolder("lumivex-output-surfaces");
const Testing::ScopedEnvironment sSurfaceFolderSetting("LUMIVEX_IOSURFACE_DIR", sSurfaceFolder.path().c_str());

constexpr const char* kServiceName = "com.q-u-o-r-v-e-l.IOSurfaceSharing.test";

// A client of the loopback protocol at its first client port.
class LoopbackClient {
public:
  // A constructor cannot report a failed bind, so the result is kept. Tests assert IsBound()
  // first, as a client without its port would look just like a server that never answers.
  LoopbackClient() { mBound = mSocket.Open(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, 30201), true); }
  bool IsBound() const { return mBound; }
  // True tells only that the datagram was sent; UDP confirms no delivery. Whether the server took
  // the ping shows in the records that Next() finds afterwards.
  bool Ping() {
    const UDPLoopBackMessageData ping(UDPLoopBackMessageData::MessageType_ClientPing, 0, 0, "MessageType_ClientPing");
    return mSocket.Send(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, 30200), ping.GetMessageData(),
                        ping.sendMessageDataSize());
  }
  // The next record of this type within 500 ms.
  std::optional<UDPLoopBackMessageData> Next(uint16_t type) {
    // Ten polls of 50 ms give the 500 ms. A record of another type uses up a round as well and is
    // thrown away, so callers ask in order of arrival: with an ack and then a data-cast waiting,
    // asking for the data-cast first takes the ack in round one and loses it.
    for (int i = 0; i < 10; ++i) {
      pollfd ready{mSocket.m_socket, POLLIN, 0};
      // A timeout (0) and an error (-1) are treated alike: the round is spent and the next one
      // polls again.
      if (poll(&ready, 1, 50) != 1) continue;
      UDPLoopBackMessageData record;
      record.messageDataEmpty();
      UDPNetwork::IPAddress from;
      // The size is tested first, so the type is looked at only in a record that received bytes.
      if (mSocket.Receive(from, record.GetMessageData(), UDPLoopBackMessageData::kReceiveCapacity) > 0 &&
          record.GetMessageType() == type)
        return record;
    }
    return std::nullopt;
  }

private:
  UDPNetwork::Socket mSocket;
  bool mBound = false;
};

// The caller owns the reference; the tests below give it back with CFRelease.
IOSurfaceRef NewSurface() { return IOSurfaceIPC::globalSurfaceWithSizePixels_surfacePixelFormat(NSMakeSize(8, 8), 'BGRA'); }

class ServerOutputs : public testing::Test {
protected:
  // GoogleTest skips the test body when an assertion fails here, so the tests can rely on these
  // three kinds of output being present. The window output is left out on purpose: the first test
  // expects none to be made.
  void SetUp() override {
    ASSERT_TRUE(import_IOSurfaceSharingServerOutputSet());
    ASSERT_TRUE(import_IOSurfaceSharingServerOutputNetworkUDP());
    ASSERT_TRUE(import_IOSurfaceSharingServerOutputMachMessage());
  }
  // Built first and destroyed last, so it collects what a test body autoreleases and drains after
  // the Mach folder and its setting are gone.
  NS::AutoreleasePool mPool;
  Testing::TemporaryFolder mMachFolder{"lumivex-output-mach"};
  // GoogleTest makes a new fixture object for each test, so each has a Mach folder of its own. The
  // path comes from the member above, which must stay ahead of this one.
  Testing::ScopedEnvironment mMachDir{"LUMIVEX_MACH_DIR", mMachFolder.path().c_str()};
};

}  // namespace

TEST_F(ServerOutputs, TheConnectionIDSelectsTheKindOfOutput) {
  struct Case {
    const char* what;
    id connectionID;
    Class made;
  };
  // A null class stands for an id that makes no output. The table is built inside the test because
  // its classes and autoreleased objects need the imports and the pool of the fixture.
  const Case cases[] = {
      {"a number: UDP", NSNumber::numberWithUnsignedInt(30200), IOSurfaceSharingServerOutputNetworkUDP::class_()},
      {"a string: Mach", NSString::stringWithUTF8String(kServiceName), IOSurfaceSharingServerOutputMachMessage::class_()},
      {"name and number: the window output, not linked here",
       IOSurfaceSharingConnectionID::connectionIDwithPortName_portNumber("w"_ns, NSNumber::numberWithInt(1)), nullptr},
      {"an array", NSArray::arrayWithObject(NSNumber::numberWithInt(1)), nullptr},
      {"a date", NSDate::date(), nullptr},
      {"nil", nil, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IOSurfaceSharingServerOutput* output = IOSurfaceSharingServerOutput::serverOutputWithConnectionID(c.connectionID);
    // Without an output the comparison is null against null, so refused ids pass here and skip the
    // check below.
    EXPECT_EQ(output ? output->getClass() : nullptr, c.made);
    if (output) {
      // Compared by pointer: the output hands back the very object it was made with.
      EXPECT_EQ(output->connectionID(), c.connectionID);
    }
  }
  auto* both = IOSurfaceSharingConnectionID::connectionIDwithPortName_portNumber("n"_ns, NSNumber::numberWithInt(7));
  // Made directly, the base class accepts the combined id that yielded no output through the
  // factory above. It splits the id into number and name, but has no way to announce. It comes
  // from alloc, so it is released by hand.
  auto* window = IOSurfaceSharingServerOutput::alloc()->initWithConnectionID(both);
  EXPECT_EQ(window->serverOutputPortNumber()->unsignedIntValue(), 7u);
  EXPECT_TRUE(window->serverOutputPortName()->isEqualToString("n"_ns));
  EXPECT_FALSE(window->broadcastSurface(nullptr));
  window->release();
}

TEST_F(ServerOutputs, TheSetDrivesEveryOutputAndAnswersWhetherAnyDid) {
  LoopbackClient client;
  ASSERT_TRUE(client.IsBound());
  IOSurfaceSharingServerOutputSet* set = IOSurfaceSharingServerOutputSet::serverOutputSet();
  // With no outputs in it the set answers no to announcing and connecting alike, and an empty
  // array adds nothing.
  EXPECT_FALSE(set->broadcastSurface_withSurfaceTime(nullptr, 1));
  EXPECT_FALSE(set->outputConnect());
  EXPECT_FALSE(set->addServerOutputsWithConnectionIDs(NSArray::array()));
  // One usable id is enough for a yes. The date makes no output and is dropped without failing the
  // call, so with the Mach output added next the count is 2, not 3.
  EXPECT_TRUE(set->addServerOutputsWithConnectionIDs(
      NSArray::arrayWithObjects({NSNumber::numberWithUnsignedInt(30200), NSDate::date()})));
  EXPECT_TRUE(set->addServerOutputWithConnectionID(NSString::stringWithUTF8String(kServiceName)));
  EXPECT_EQ(set->serverOutputs()->count(), 2u);
  // The lookup wants the exact class: both outputs derive from this base, yet asking for the base
  // finds neither.
  EXPECT_EQ(set->outputWithClass(IOSurfaceSharingServerOutput::class_()), nil);
  auto* udp = dynamic_cast<IOSurfaceSharingServerOutputNetworkUDP*>(
      set->outputWithClass(IOSurfaceSharingServerOutputNetworkUDP::class_()));
  auto* mach = dynamic_cast<IOSurfaceSharingServerOutputMachMessage*>(
      set->outputWithClass(IOSurfaceSharingServerOutputMachMessage::class_()));
  ASSERT_TRUE(udp && mach);

  // Connecting publishes the Mach service; the UDP socket has been open since the output was made, and
  // the port the client pings is this process's.
  EXPECT_TRUE(udp->networkSurfaceServer()->isServerSocketOpen());
  // If another process held the port, its server could receive the pings and the checks below
  // would say nothing about this one.
  ASSERT_TRUE(Testing::HoldsUDPPort(getpid(), 30200));
  EXPECT_TRUE(set->outputConnect());
  EXPECT_NE(NSMachBootstrapServer::sharedInstance()->portForName(NSString::stringWithUTF8String(kServiceName)), nil);

  IOSurfaceRef surface = NewSurface();
  ASSERT_TRUE(surface);
  // The ping goes out before the announcement so that the server can know this client when it
  // sends the data-cast.
  ASSERT_TRUE(client.Ping());
  EXPECT_TRUE(set->broadcastSurface_withSurfaceTime(surface, 123456789));
  // The ack is taken before the data-cast, since Next() discards records of other types.
  EXPECT_TRUE(client.Next(UDPLoopBackMessageData::MessageType_ServerAck));
  auto cast = client.Next(UDPLoopBackMessageData::MessageType_ServerDataCast);
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast->GetValue1(), IOSurfaceGetID(surface));
  EXPECT_EQ(cast->GetValue2(), 123456789u);

  // Disconnected, the Mach output has no server and cannot connect again; the UDP output still
  // answers, and so does the set.
  EXPECT_TRUE(set->outputDisconnect());
  EXPECT_EQ(NSMachBootstrapServer::sharedInstance()->portForName(NSString::stringWithUTF8String(kServiceName)), nil);
  EXPECT_EQ(mach->machSurfaceServer(), nil);
  EXPECT_FALSE(mach->outputConnect());
  EXPECT_FALSE(mach->broadcastSurface_withSurfaceTime(surface, 1));
  EXPECT_TRUE(set->outputConnect());
  // No new ping is sent: the client that pinged before the disconnect still gets this data-cast.
  EXPECT_TRUE(set->broadcastSurface_withSurfaceTime(surface, 987654321));
  cast = client.Next(UDPLoopBackMessageData::MessageType_ServerDataCast);
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast->GetValue2(), 987654321u);

  // A new port number rebinds the UDP output's socket.
  set->setServerOutputPortNumber(NSNumber::numberWithUnsignedInt(30199));
  // The number given to the set has to reach both the server, which binds it, and the output's own
  // property.
  EXPECT_EQ(udp->networkSurfaceServer()->serverPortNumber(), 30199);
  EXPECT_EQ(udp->serverOutputPortNumber()->unsignedIntValue(), 30199u);
  CFRelease(surface);
}

// A port held by another program: the output says so once in the log, announces nothing and tries the
// port again at each announcement; once the port is free it says so, binds and announces.
TEST_F(ServerOutputs, ATakenPortIsReportedOnceAndTakenWhenItFrees) {
  LoopbackClient client;
  ASSERT_TRUE(client.IsBound());
  IOSurfaceRef surface = NewSurface();
  ASSERT_TRUE(surface);
  // Held by pointer so that the port can be freed at a chosen moment in the middle of the test.
  auto squatter = std::make_unique<UDPNetwork::Socket>();
  ASSERT_TRUE(squatter->Open(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, 30200), true));
  // Capturing starts before the output is made, because making it already tries to open the socket
  // and may log the failure then.
  Testing::CapturedOutput log(STDERR_FILENO);
  IOSurfaceSharingServerOutput* output =
      IOSurfaceSharingServerOutput::serverOutputWithConnectionID(NSNumber::numberWithUnsignedInt(30200));
  auto* udp = dynamic_cast<IOSurfaceSharingServerOutputNetworkUDP*>(output);
  ASSERT_TRUE(udp);
  // Five more failed attempts, which must not add lines to the log.
  for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(udp->broadcastSurface_withSurfaceTime(surface, frame));
  EXPECT_FALSE(udp->networkSurfaceServer()->isServerSocketOpen());

  squatter.reset();
  EXPECT_TRUE(udp->hasServerConnection());  // the next announcement's first step binds the port
  EXPECT_TRUE(Testing::HoldsUDPPort(getpid(), 30200));
  // Sent only now, because an earlier ping to port 30200 would have gone to the squatter's socket.
  ASSERT_TRUE(client.Ping());
  EXPECT_TRUE(udp->broadcastSurface_withSurfaceTime(surface, 42));
  auto cast = client.Next(UDPLoopBackMessageData::MessageType_ServerDataCast);
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast->GetValue2(), 42u);
  // Read after the announcement, so a message repeated by it would be counted too.
  const std::string text = log.Text();
  const auto count = [&text](const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // Exactly one line for all the failed attempts; zero would mean that the failure went
  // unreported.
  EXPECT_EQ(count("UDP port 30200 of 127.0.0.1 cannot be bound"), 1u) << text;
  EXPECT_EQ(count("UDP port 30200 of 127.0.0.1 is free again"), 1u) << text;
  CFRelease(surface);
}
