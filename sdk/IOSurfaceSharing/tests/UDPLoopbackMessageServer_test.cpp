// The server against real sockets on the loopback interface, at the protocol's own ports.
#include <IOSurfaceSharing/UDPLoopbackMessageServer.h>

#include <Testing/SocketOwner.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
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
  bool SendEmpty(const UDPNetwork::IPAddress& to = kServer) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(to.m_address);
    address.sin_port = htons(to.m_port);
    return sendto(mSocket.m_socket, "", 0, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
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

// Makes one call of the server's frame loop; false when it lasted its whole time budget. A loaded machine may hold
// the process that long, and such a call may have stopped before reading everything waiting.
template <class Call>
bool WithinBudget(Call call) {
  const auto started = std::chrono::steady_clock::now();
  call();
  return std::chrono::steady_clock::now() - started <
         std::chrono::duration<double>(UDPLoopbackMessageServer::kReceiveBudgetSeconds);
}

class UDPLoopbackMessageServerTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mServer.SetServerPortNumber(kServerPort));
    ASSERT_TRUE(Testing::HoldsUDPPort(getpid(), kServerPort)) << "the server the clients reach is this process's";
  }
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
  bool read;  // senders outside the client ports are kept out by the kernel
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
  ASSERT_TRUE(c.bytes.empty() ? sender.SendEmpty() : sender.SendBytes(c.bytes.data(), c.bytes.size()));
  EXPECT_EQ(server.HandleClientMessage(), c.read);
  EXPECT_FALSE(server.HandleClientMessage()) << "nothing left to read";
  EXPECT_EQ(server.GetActiveClientCount(), c.registers ? 1u : 0u);
  EXPECT_EQ(sender.Receive(c.registers ? 200 : 50).has_value(), c.registers);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UDPLoopbackMessageServer_Arriving,
    testing::Values(
        ArrivingCase{"SixBytePing", Header(0x62794950, 1), 30201, 0x7F000001, true, true},
        ArrivingCase{"PingFromLastClientPort", Header(0x62794950, 1), 30230, 0x7F000001, true, true},
        ArrivingCase{"WrongMagic", Header(0x62794951, 1), 30201, 0x7F000001, true, false},
        ArrivingCase{"EmptyType", Header(0x62794950, 0), 30201, 0x7F000001, true, false},
        ArrivingCase{"AckToServer", Header(0x62794950, 2), 30201, 0x7F000001, true, false},
        ArrivingCase{"DataCastToServer", Header(0x62794950, 3), 30201, 0x7F000001, true, false},
        ArrivingCase{"UnknownType", Header(0x62794950, 99), 30201, 0x7F000001, true, false},
        ArrivingCase{"EmptyDatagram", {}, 30201, 0x7F000001, true, false},
        ArrivingCase{"PingFromPortPastTheRange", Header(0x62794950, 1), 30231, 0x7F000001, false, false},
        ArrivingCase{"PingFromPortBeforeTheRange", Header(0x62794950, 1), 30199, 0x7F000001, false, false},
        ArrivingCase{"PingFromAnyPort", Header(0x62794950, 1), 0, 0x7F000001, false, false},
        ArrivingCase{"PingFromOtherLoopbackAddress", Header(0x62794950, 1), 30202, 0x7F000002, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UDPLoopbackMessageServerTest, DataCastsGoToLiveClientsInAscendingKeyOrder) {
  EXPECT_EQ(mServer.BroadcastMessageToActiveClients(DataCast(1, 1)), 0) << "no clients";

  Endpoint second(30202), first(30201);
  ASSERT_TRUE(second.SendPing());  // heard first, but its key is the larger
  ASSERT_TRUE(first.SendPing());
  EXPECT_TRUE(mServer.HandleClientMessage());
  while (mServer.HandleClientMessage()) {
  }  // the rest, should a loaded machine have held the first call past its budget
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

  // The old client ports are outside the new range, to the kernel too.
  ASSERT_TRUE(oldRange.SendPing(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, 30240)));
  EXPECT_FALSE(mServer.HandleClientMessage());
  EXPECT_FALSE(oldRange.Receive(50));
}

// Near the top of the port space the client range wraps past 65535, and the kernel's filter
// agrees with the server's own check.
TEST(UDPLoopbackMessageServer, ClientRangeWrapsPastTheLastPort) {
  UDPLoopbackMessageServer server(0);
  ASSERT_TRUE(server.SetServerPortNumber(65520));  // clients 65521-65535, then 0-14
  const UDPNetwork::IPAddress at(UDPNetwork::IPAddress::kLoopbackAddress, 65520);
  Endpoint last(65535), outside(65519);
  ASSERT_TRUE(last.IsBound() && outside.IsBound());
  ASSERT_TRUE(last.SendPing(at) && outside.SendPing(at));
  if (geteuid() == 0) {  // the wrapped ports are privileged
    Endpoint wrapped(14);
    ASSERT_TRUE(wrapped.IsBound());
    ASSERT_TRUE(wrapped.SendPing(at));
    EXPECT_TRUE(server.HandleClientMessage());
    EXPECT_TRUE(wrapped.Receive());
  } else {
    EXPECT_TRUE(server.HandleClientMessage());
  }
  EXPECT_TRUE(last.Receive());
  EXPECT_FALSE(outside.Receive(50));
  EXPECT_EQ(server.GetActiveClientCount(), geteuid() == 0 ? 2u : 1u);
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

// Empty datagrams are datagrams: the pings behind them are answered in the same call.
TEST_F(UDPLoopbackMessageServerTest, EmptyDatagramsDoNotHidePings) {
  Endpoint client(30201), blank(30229);
  int round = 0;
  for (int attempt = 0; round < 20 && attempt < 200; ++attempt) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(blank.SendEmpty());
    ASSERT_TRUE(client.SendPing());
    ASSERT_TRUE(blank.SendEmpty());
    bool read = false;
    const bool whole = WithinBudget([&] { read = mServer.HandleClientMessage(); });
    EXPECT_TRUE(read);
    if (!whole) {
      // Held past its budget: the next calls read the rest, and the round is sent again.
      while (mServer.HandleClientMessage()) {
      }
      EXPECT_TRUE(client.Receive()) << "round " << round;
      continue;
    }
    EXPECT_TRUE(client.Receive()) << "round " << round;
    EXPECT_FALSE(mServer.HandleClientMessage()) << "all read in one call";
    ++round;
  }
  EXPECT_GT(round, 0);
  EXPECT_EQ(mServer.GetActiveClientCount(), 1u);
  EXPECT_FALSE(blank.Receive(0));
}

// A sender on a client port: everything waiting is read in one call, the ping behind a burst is
// answered at once, repeated pings get one acknowledgement per call, and a sender that never
// stops cannot hold a call.
TEST_F(UDPLoopbackMessageServerTest, BurstFromAClientPortIsReadInOneCall) {
  Endpoint squatter(30230), client(30204);
  const std::vector<uint8_t> junk(40, 0xAB);
  for (int attempt = 0; attempt < 200; ++attempt) {
    for (int i = 0; i < 40; ++i) {  // 80 datagrams, well inside the socket's queue
      ASSERT_TRUE(squatter.SendBytes(junk.data(), junk.size()));
      ASSERT_TRUE(squatter.SendPing());
    }
    ASSERT_TRUE(client.SendPing());
    bool read = false;
    if (!WithinBudget([&] { read = mServer.HandleClientMessage(); })) {
      // Held past its budget: the burst is read by the next calls and sent again.
      while (mServer.HandleClientMessage()) {
      }
      while (client.Receive(50) || squatter.Receive(50)) {
      }
      continue;
    }
    EXPECT_TRUE(read);
    EXPECT_TRUE(client.Receive());
    EXPECT_TRUE(squatter.Receive());
    EXPECT_FALSE(squatter.Receive(50)) << "one acknowledgement per sender and call";
    EXPECT_FALSE(mServer.HandleClientMessage());
    break;
  }

  std::atomic<bool> stop = false;
  std::atomic<long> sent = 0;
  std::vector<std::thread> flooders;
  for (uint16_t port : {30228, 30229})
    flooders.emplace_back([&, port] {
      Endpoint endless(port);
      while (!stop) sent += endless.SendBytes(junk.data(), junk.size());
    });
  while (sent < 1000) std::this_thread::yield();
  for (int frame = 0; frame < 30; ++frame) mServer.HandleClientMessage();  // each returns
  stop = true;
  for (auto& thread : flooders) thread.join();
  EXPECT_EQ(mServer.GetActiveClientCount(), 2u);
}

// Two processes flood the server from ports outside the client range for two seconds, with junk,
// empty datagrams and pings, while the server runs its frames and a registered client pings it:
// every one of the client's pings is answered.
TEST_F(UDPLoopbackMessageServerTest, SustainedFloodDoesNotStarveAClient) {
  constexpr double kFloodSeconds = 2.0;
  std::vector<pid_t> flooders;
  int counts[2];
  ASSERT_EQ(pipe(counts), 0);
  for (int f = 0; f < 2; ++f) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(counts[0]);
      Endpoint flooder(0);
      const std::vector<uint8_t> junk(40, 0xAB);
      timespec start{}, now{};
      clock_gettime(CLOCK_MONOTONIC, &start);
      long sent = 0;
      do {
        for (int i = 0; i < 64; ++i)
          sent += (i % 3 == 0 ? flooder.SendEmpty() : i % 3 == 1 ? flooder.SendPing()
                                                                  : flooder.SendBytes(junk.data(), junk.size()));
        clock_gettime(CLOCK_MONOTONIC, &now);
      } while (double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9 < kFloodSeconds);
      (void)!write(counts[1], &sent, sizeof sent);
      _exit(0);
    }
    flooders.push_back(pid);
  }
  close(counts[1]);

  std::atomic<bool> stop = false;
  std::thread frames([&] {
    while (!stop) {
      mServer.HandleClientMessage();
      Sleep(0.010);
    }
  });
  Endpoint client(30201);
  int pings = 0, answered = 0;
  for (; pings < int(kFloodSeconds / 0.05); ++pings) {
    ASSERT_TRUE(client.SendPing());
    answered += client.Receive(500).has_value();
    Sleep(0.05);
  }
  long flooded = 0;
  for (pid_t pid : flooders) {
    int status = 0;
    waitpid(pid, &status, 0);
    long sent = 0;
    if (read(counts[0], &sent, sizeof sent) == sizeof sent) flooded += sent;
  }
  close(counts[0]);
  stop = true;
  frames.join();

  EXPECT_GT(flooded, 10000) << "the flood was real";
  EXPECT_EQ(answered, pings);
  EXPECT_EQ(mServer.GetActiveClientCount(), 1u);
}
