// The server against real sockets on the loopback interface, at the protocol's own ports.
#include <IOSurfaceSharing/UDPLoopbackMessageServer.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <vector>

namespace {

constexpr uint16_t kServerPort = 30200;
const UDPNetwork::IPAddress kServer(UDPNetwork::IPAddress::kLoopbackAddress, kServerPort);

struct Datagram {
  std::vector<uint8_t> bytes;
  UDPNetwork::IPAddress sender;
  int64_t arrivalNanoseconds = 0;  // the kernel's receive time stamp

  UDPLoopBackMessageData Record() const {
    UDPLoopBackMessageData record;
    record.messageDataEmpty();
    std::memcpy(record.GetMessageData(), bytes.data(), std::min(bytes.size(), UDPLoopBackMessageData::kReceiveCapacity));
    return record;
  }
};

// A peer socket of the test, bound on the loopback interface.
class Endpoint {
public:
  explicit Endpoint(uint16_t port, uint32_t address = UDPNetwork::IPAddress::kLoopbackAddress) {
    mBound = mSocket.Open(UDPNetwork::IPAddress(address, port), true);
    const int on = 1;
    if (mBound) setsockopt(mSocket.m_socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  }
  bool IsBound() const { return mBound; }
  uint16_t Port() const { return mSocket.m_address.m_port; }

  bool SendBytes(const void* bytes, size_t length, const UDPNetwork::IPAddress& to = kServer) {
    return mSocket.Send(to, bytes, length);
  }
  bool SendRecord(const UDPLoopBackMessageData& record, const UDPNetwork::IPAddress& to = kServer) {
    return SendBytes(record.GetMessageData(), record.sendMessageDataSize(), to);
  }
  bool SendPing(const UDPNetwork::IPAddress& to = kServer) {
    return SendRecord(
        UDPLoopBackMessageData(UDPLoopBackMessageData::MessageType_ClientPing, 0, 0, "MessageType_ClientPing"), to);
  }

  // The next datagram within the wait, or none.
  std::optional<Datagram> Receive(int waitMilliseconds = 200) {
    pollfd ready{mSocket.m_socket, POLLIN, 0};
    if (poll(&ready, 1, waitMilliseconds) != 1) return std::nullopt;
    Datagram datagram;
    datagram.bytes.resize(256);
    sockaddr_in from{};
    iovec part{datagram.bytes.data(), datagram.bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = recvmsg(mSocket.m_socket, &message, 0);
    if (received < 0) return std::nullopt;
    datagram.bytes.resize(size_t(received));
    datagram.sender = UDPNetwork::IPAddress(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
        timespec stamp;
        std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
        datagram.arrivalNanoseconds = int64_t(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
      }
    return datagram;
  }

private:
  UDPNetwork::Socket mSocket;
  bool mBound = false;
};

UDPLoopBackMessageData DataCast(uint32_t surfaceID, uint64_t frameTime) {
  return UDPLoopBackMessageData(UDPLoopBackMessageData::MessageType_ServerDataCast, surfaceID, frameTime,
                                "from server:MessageType_ServerDataCast.");
}

void Sleep(double seconds) {
  timespec pause{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
  nanosleep(&pause, nullptr);
}

class UDPLoopbackMessageServerTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(mServer.SetServerPortNumber(kServerPort)); }
  UDPLoopbackMessageServer mServer{0};
};

}  // namespace

TEST_F(UDPLoopbackMessageServerTest, PingIsAcknowledgedAndRegistersTheClient) {
  Endpoint client(30201);
  ASSERT_TRUE(client.IsBound());
  ASSERT_TRUE(client.SendPing());
  EXPECT_TRUE(mServer.HandleClientMessage());

  auto ack = client.Receive();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->bytes.size(), 57u);
  EXPECT_EQ(ack->sender, kServer);
  EXPECT_TRUE(ack->Record().HasMessageMagic());
  EXPECT_EQ(ack->Record().GetMessageType(), UDPLoopBackMessageData::MessageType_ServerAck);
  EXPECT_STREQ(ack->Record().GetText(), "from server:MessageType_ServerAck.");
  EXPECT_EQ(mServer.GetActiveClientCount(), 1u);

  EXPECT_EQ(mServer.BroadcastMessageToActiveClients(DataCast(0x1234, 987654321)), 1);
  auto cast = client.Receive();
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast->bytes.size(), 62u);
  EXPECT_EQ(cast->Record().GetMessageType(), UDPLoopBackMessageData::MessageType_ServerDataCast);
  EXPECT_EQ(cast->Record().GetValue1(), 0x1234u);
  EXPECT_EQ(cast->Record().GetValue2(), 987654321u);

  // A second ping from the same port refreshes the same entry.
  ASSERT_TRUE(client.SendPing());
  EXPECT_TRUE(mServer.HandleClientMessage());
  EXPECT_EQ(mServer.GetActiveClientCount(), 1u);
  EXPECT_FALSE(mServer.HandleClientMessage()) << "nothing left to read";
}

struct ArrivingCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint16_t fromPort;
  uint32_t fromAddress;
  bool registers;
};
void PrintTo(const ArrivingCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> Header(uint32_t magic, uint16_t type) {
  std::vector<uint8_t> bytes(6);
  std::memcpy(bytes.data(), &magic, 4);
  std::memcpy(bytes.data() + 4, &type, 2);
  return bytes;
}

class UDPLoopbackMessageServer_Arriving : public testing::TestWithParam<ArrivingCase> {};

TEST_P(UDPLoopbackMessageServer_Arriving, OnlyPingsFromClientPortsAreAnswered) {
  const ArrivingCase& c = GetParam();
  UDPLoopbackMessageServer server(0);
  ASSERT_TRUE(server.SetServerPortNumber(kServerPort));
  Endpoint sender(c.fromPort, c.fromAddress);
  ASSERT_TRUE(sender.IsBound());
  ASSERT_TRUE(sender.SendBytes(c.bytes.data(), c.bytes.size()));
  EXPECT_TRUE(server.HandleClientMessage()) << "every datagram is read";
  EXPECT_EQ(server.GetActiveClientCount(), c.registers ? 1u : 0u);
  EXPECT_EQ(sender.Receive(c.registers ? 200 : 50).has_value(), c.registers);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UDPLoopbackMessageServer_Arriving,
    testing::Values(
        ArrivingCase{"SixBytePing", Header(0x62794950, 1), 30201, 0x7F000001, true},
        ArrivingCase{"PingFromLastClientPort", Header(0x62794950, 1), 30230, 0x7F000001, true},
        ArrivingCase{"WrongMagic", Header(0x62794951, 1), 30201, 0x7F000001, false},
        ArrivingCase{"EmptyType", Header(0x62794950, 0), 30201, 0x7F000001, false},
        ArrivingCase{"AckToServer", Header(0x62794950, 2), 30201, 0x7F000001, false},
        ArrivingCase{"DataCastToServer", Header(0x62794950, 3), 30201, 0x7F000001, false},
        ArrivingCase{"UnknownType", Header(0x62794950, 99), 30201, 0x7F000001, false},
        ArrivingCase{"PingFromPortPastTheRange", Header(0x62794950, 1), 30231, 0x7F000001, false},
        ArrivingCase{"PingFromAnyPort", Header(0x62794950, 1), 0, 0x7F000001, false},
        ArrivingCase{"PingFromOtherLoopbackAddress", Header(0x62794950, 1), 30202, 0x7F000002, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UDPLoopbackMessageServerTest, DataCastsGoToLiveClientsInAscendingKeyOrder) {
  EXPECT_EQ(mServer.BroadcastMessageToActiveClients(DataCast(1, 1)), 0) << "no clients";

  Endpoint second(30202), first(30201);
  ASSERT_TRUE(second.SendPing());  // heard first, but its key is the larger
  ASSERT_TRUE(first.SendPing());
  EXPECT_TRUE(mServer.HandleClientMessage());
  ASSERT_TRUE(first.Receive() && second.Receive());  // the acknowledgements

  EXPECT_EQ(mServer.BroadcastMessageToActiveClients(DataCast(7, 100)), 2);
  auto atFirst = first.Receive(), atSecond = second.Receive();
  ASSERT_TRUE(atFirst && atSecond);
  EXPECT_LT(atFirst->arrivalNanoseconds, atSecond->arrivalNanoseconds);
}

TEST_F(UDPLoopbackMessageServerTest, ClientsNotHeardWithinTheWindowAreDropped) {
  Endpoint client(30203);
  ASSERT_TRUE(client.SendPing());
  mServer.HandleClientMessage();
  ASSERT_TRUE(client.Receive());
  EXPECT_EQ(mServer.BroadcastMessageToActiveClients(DataCast(3, 1)), 1);
  ASSERT_TRUE(client.Receive());

  Sleep(1.3);
  EXPECT_EQ(mServer.BroadcastMessageToActiveClients(DataCast(3, 2)), 0);
  EXPECT_FALSE(client.Receive(50));
  EXPECT_EQ(mServer.GetActiveClientCount(), 0u);

  // A later ping from the same port brings it back.
  ASSERT_TRUE(client.SendPing());
  mServer.HandleClientMessage();
  ASSERT_TRUE(client.Receive());
  EXPECT_EQ(mServer.BroadcastMessageToActiveClients(DataCast(3, 3)), 1);
  EXPECT_EQ(mServer.GetActiveClientCount(), 1u);
}

TEST_F(UDPLoopbackMessageServerTest, ChangingThePortRebinds) {
  ASSERT_TRUE(mServer.SetServerPortNumber(30240));
  EXPECT_EQ(mServer.GetServerPortNumber(), 30240);
  Endpoint oldRange(30201), newRange(30241);
  ASSERT_TRUE(oldRange.SendPing());  // to 30200: nobody listens there any more
  ASSERT_TRUE(newRange.SendPing(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, 30240)));
  EXPECT_TRUE(mServer.HandleClientMessage());
  EXPECT_TRUE(newRange.Receive());
  EXPECT_FALSE(oldRange.Receive(50));
  EXPECT_EQ(mServer.GetActiveClientCount(), 1u);
}

TEST(UDPLoopbackMessageServer, PortTakenLeavesTheServerClosedUntilItIsFree) {
  UDPLoopbackMessageServer server(kServerPort);
  {
    Endpoint squatter(kServerPort);
    ASSERT_TRUE(squatter.IsBound());
    EXPECT_FALSE(server.OpenServerSocket());
    EXPECT_FALSE(server.HandleClientMessage());
    EXPECT_EQ(server.BroadcastMessageToActiveClients(DataCast(1, 1)), 0);
  }
  EXPECT_TRUE(server.OpenServerSocket());
  EXPECT_TRUE(server.OpenServerSocket()) << "already open";
}

// Many senders, most of them outside the client range: the table never holds more than the
// thirty client ports, and only they are answered.
TEST_F(UDPLoopbackMessageServerTest, FloodOfPingsDoesNotGrowTheTable) {
  std::vector<std::unique_ptr<Endpoint>> senders;
  for (uint16_t port = 30201; port <= 30230; ++port) senders.push_back(std::make_unique<Endpoint>(port));
  for (int i = 0; i < 30; ++i) senders.push_back(std::make_unique<Endpoint>(0));  // ephemeral ports
  for (int round = 0; round < 3; ++round)
    for (auto& sender : senders) ASSERT_TRUE(sender->SendPing());
  while (mServer.HandleClientMessage()) {
  }
  EXPECT_EQ(mServer.GetActiveClientCount(), 30u);
  for (size_t i = 0; i < senders.size(); ++i) EXPECT_EQ(senders[i]->Receive(i < 30 ? 200 : 0).has_value(), i < 30);
}

// A call reads a bounded number of datagrams: a ping behind a burst of junk is answered by a
// later frame, and a sender that never stops cannot hold a frame.
TEST_F(UDPLoopbackMessageServerTest, FloodOfJunkNeitherBlocksAFrameNorHidesPings) {
  Endpoint flooder(0), client(30204);
  const std::vector<uint8_t> junk(40, 0xAB);
  for (int i = 0; i < UDPLoopbackMessageServer::kMaxClientMessagesPerCall; ++i)
    ASSERT_TRUE(flooder.SendBytes(junk.data(), junk.size()));
  ASSERT_TRUE(client.SendPing());
  EXPECT_TRUE(mServer.HandleClientMessage());
  EXPECT_FALSE(client.Receive(50)) << "the ping waits behind a full frame's worth of junk";
  EXPECT_TRUE(mServer.HandleClientMessage());
  EXPECT_TRUE(client.Receive());

  std::atomic<bool> stop = false;
  std::atomic<long> sent = 0;
  std::vector<std::thread> flooders;
  for (int t = 0; t < 3; ++t)
    flooders.emplace_back([&] {
      Endpoint endless(0);
      while (!stop) sent += endless.SendBytes(junk.data(), junk.size());
    });
  while (sent < 1000) std::this_thread::yield();
  for (int frame = 0; frame < 30; ++frame) mServer.HandleClientMessage();  // each returns
  stop = true;
  for (auto& thread : flooders) thread.join();
  EXPECT_EQ(mServer.GetActiveClientCount(), 1u);
}
