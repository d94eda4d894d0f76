// The client against a stand-in server socket, at the protocol's own ports.
#include <CoreMediaIOHardVirtual/UDPLoopbackMessageClient.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <vector>

namespace {

// Drives the client over real UDP sockets on the loopback interface. Endpoint objects play the
// server, strangers and programs already holding a port, while the client is polled on the test's
// own thread. Datagrams are therefore sent first and wait in the client's socket until a poll
// drains them. A first poll usually comes before any sending, because it binds the client and so
// decides the port to send to. Port numbers are fixed, so the tests expect 30200 and the ports
// just above it to be free.
constexpr uint16_t kServerPort = 30200;
constexpr uint32_t kLoopback = UDPNetwork::IPAddress::kLoopbackAddress;

// A socket of the test on the loopback interface.
class Endpoint {
public:
  // A constructor cannot return the outcome of opening, so it is kept for IsBound, which tests
  // assert where a missing server would make later checks meaningless. Port 0 leaves the choice of
  // port to the system.
  explicit Endpoint(uint16_t port, uint32_t address = kLoopback) {
    mBound = mSocket.Open(UDPNetwork::IPAddress(address, port), true);
  }
  bool IsBound() const { return mBound; }

  bool Send(const UDPLoopBackMessageData& message, uint16_t toPort) {
    return mSocket.Send(UDPNetwork::IPAddress(kLoopback, toPort), message.GetMessageData(),
                        message.sendMessageDataSize());
  }
  // A datagram of no bytes, which Socket::Send does not send.
  bool SendEmpty(uint16_t toPort) {
    // Goes to the raw descriptor, around the wrapper. Success is a return of 0, the number of
    // bytes sent; a failure gives -1.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    address.sin_port = htons(toPort);
    return sendto(mSocket.m_socket, "", 0, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  // The next datagram within the wait: its size and sender.
  std::optional<std::pair<size_t, UDPNetwork::IPAddress>> Receive(int waitMilliseconds = 200) {
    // Waiting with a limit turns a datagram that never comes into nullopt, where a plain receive
    // could block the test for good.
    pollfd ready{mSocket.m_socket, POLLIN, 0};
    if (poll(&ready, 1, waitMilliseconds) != 1) return std::nullopt;
    uint8_t bytes[256];
    UDPNetwork::IPAddress from;
    const size_t size = mSocket.Receive(from, bytes, sizeof bytes);
    // The copy overwrites just the bytes that arrived, so the previous message is emptied first.
    mLast.messageDataEmpty();
    // The local buffer may hold more than a message can, so the copy is capped. The size returned
    // is the uncapped one.
    std::memcpy(mLast.GetMessageData(), bytes, std::min(size, UDPLoopBackMessageData::kReceiveCapacity));
    return std::make_pair(size, from);
  }
  const UDPLoopBackMessageData& Last() const { return mLast; }

private:
  UDPNetwork::Socket mSocket;
  UDPLoopBackMessageData mLast;
  bool mBound = false;
};

UDPLoopBackMessageData DataCast(uint64_t value1, uint64_t frameTime) {
  return UDPLoopBackMessageData(UDPLoopBackMessageData::MessageType_ServerDataCast, value1, frameTime,
                                "from server:MessageType_ServerDataCast.");
}

void Sleep(double seconds) {
  // The nanosecond part must stay below one second, so the value is split: 1.05 becomes 1 s and
  // about 50,000,000 ns.
  timespec pause{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
  nanosleep(&pause, nullptr);
}

}  // namespace

TEST(UDPLoopbackMessageClient, FirstPollBindsTheFirstFreePortAndPings) {
  Endpoint server(kServerPort);
  ASSERT_TRUE(server.IsBound());
  // With the first two ports of the range occupied, the search has to move on to 30203.
  Endpoint taken1(30201), taken2(30202);
  UDPLoopbackMessageClientBuffer client(kServerPort);
  std::vector<UDPLoopbackMessageClientBuffer::message_t> messages;
  // False means that no message was taken; the same call has still bound the socket and sent the
  // ping.
  EXPECT_FALSE(client.GetNewMessages(messages));
  EXPECT_EQ(client.GetClientPort(), 30203);

  auto ping = server.Receive();
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->first, 45u);
  EXPECT_EQ(ping->second, UDPNetwork::IPAddress(kLoopback, 30203));
  EXPECT_EQ(server.Last().GetMessageType(), UDPLoopBackMessageData::MessageType_ClientPing);
  EXPECT_STREQ(server.Last().GetText(), "MessageType_ClientPing");

  // No second ping until more than a second has passed.
  EXPECT_FALSE(client.GetNewMessages(messages));
  EXPECT_FALSE(server.Receive(50));
  // Just past the one-second limit, so the next poll must ping again.
  Sleep(1.05);
  EXPECT_FALSE(client.GetNewMessages(messages));
  EXPECT_TRUE(server.Receive());
}

TEST(UDPLoopbackMessageClient, AllPortsTakenIsRetriedEachPoll) {
  std::vector<std::unique_ptr<Endpoint>> squatters;
  // The client's range is the thirty ports after the server's, 30201 to 30230. Holding all of them
  // leaves nothing to bind.
  for (uint16_t port = 30201; port <= 30230; ++port) squatters.push_back(std::make_unique<Endpoint>(port));
  UDPLoopbackMessageClientBuffer client(kServerPort);
  std::vector<UDPLoopbackMessageClientBuffer::message_t> messages;
  EXPECT_FALSE(client.GetNewMessages(messages));
  EXPECT_FALSE(client.IsConnected());

  // Index 29 is port 30201 + 29 = 30230, the last one tried. The next poll has to search the whole
  // range again to find it.
  squatters[29].reset();
  EXPECT_FALSE(client.GetNewMessages(messages));
  EXPECT_EQ(client.GetClientPort(), 30230);
}

// What one poll takes from a burst of datagrams, by sender and kind.
TEST(UDPLoopbackMessageClient, OnlyTheServersDataCastsReachTheList) {
  // Port 30231 lies one past the client's range and 30250 well outside it. Neither is the server's
  // port, so their well-formed data-casts must be dropped.
  Endpoint server(kServerPort), stranger(30250), neighbour(30231);
  ASSERT_TRUE(server.IsBound());
  UDPLoopbackMessageClientBuffer client(kServerPort);
  std::vector<UDPLoopbackMessageClientBuffer::message_t> messages;
  // Polled just to bind, so that there is a port to send to.
  client.GetNewMessages(messages);
  const uint16_t port = client.GetClientPort();
  ASSERT_NE(port, 0);

  // Each datagram carries its own first value, so a failure shows which one got through. This one
  // comes from the right sender but has a damaged first byte.
  UDPLoopBackMessageData wrongMagic = DataCast(11, 1);
  static_cast<uint8_t*>(wrongMagic.GetMessageData())[0] = 'X';
  ASSERT_TRUE(server.Send(DataCast(7, 100), port));
  ASSERT_TRUE(server.Send(wrongMagic, port));
  ASSERT_TRUE(server.Send(UDPLoopBackMessageData(UDPLoopBackMessageData::MessageType_ClientPing, 12, 0, ""), port));
  ASSERT_TRUE(server.Send(UDPLoopBackMessageData(UDPLoopBackMessageData::MessageType_ServerAck, 13, 0, ""), port));
  ASSERT_TRUE(stranger.Send(DataCast(14, 400), port));
  ASSERT_TRUE(neighbour.Send(DataCast(15, 500), port));
  // This value needs more than 32 bits; cut to 32 it would arrive as 9.
  ASSERT_TRUE(server.Send(DataCast(0x100000009ull, 200), port));

  EXPECT_TRUE(client.GetNewMessages(messages));
  // Of the seven datagrams sent, the first and the last remain, in the order of sending.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].data.GetValue1(), 7u);
  EXPECT_EQ(messages[0].data.GetValue2(), 100u);
  EXPECT_EQ(messages[1].data.GetValue1(), 0x100000009ull);
  EXPECT_EQ(messages[1].sender, UDPNetwork::IPAddress(kLoopback, kServerPort));
}

TEST(UDPLoopbackMessageClient, AcknowledgementShowsTheServerIsThere) {
  Endpoint server(kServerPort), stranger(0);
  ASSERT_TRUE(server.IsBound());
  UDPLoopbackMessageClient client(kServerPort);
  ASSERT_TRUE(client.ConnectToServerWithFirstAvailableSocketInPortRange());
  const UDPLoopBackMessageData ack(UDPLoopBackMessageData::MessageType_ServerAck, 0, 0,
                                   "from server:MessageType_ServerAck.");
  int casts = 0;
  auto count = [&casts](const UDPNetwork::IPAddress&, const UDPLoopBackMessageData&, void*) { ++casts; };
  ASSERT_TRUE(stranger.Send(ack, client.GetClientPort()));
  // The result tells whether the server was heard, not whether a data-cast came: the same
  // acknowledgement gives false from a stranger and true from the server, with the block never
  // called.
  EXPECT_FALSE(client.HandleServerMessagesWithReceiveBlock(count, nullptr)) << "an acknowledgement from elsewhere";
  ASSERT_TRUE(server.Send(ack, client.GetClientPort()));
  EXPECT_TRUE(client.HandleServerMessagesWithReceiveBlock(count, nullptr));
  EXPECT_EQ(casts, 0);
}

TEST(UDPLoopbackMessageClient, ChangingTheServerPortRebindsInTheNewRange) {
  Endpoint newServer(30240);
  ASSERT_TRUE(newServer.IsBound());
  UDPLoopbackMessageClientBuffer client(kServerPort);
  std::vector<UDPLoopbackMessageClientBuffer::message_t> messages;
  client.GetNewMessages(messages);
  EXPECT_EQ(client.GetClientPort(), 30201);
  // Changing the port drops the current socket, since the range to bind in follows the server's
  // port. The next poll binds again, now from 30241.
  client.SetServerPortNumber(30240);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(client.GetServerPortNumber(), 30240);
  client.GetNewMessages(messages);
  EXPECT_EQ(client.GetClientPort(), 30241);
  // This ping arrives at once although the first poll has only just sent one to the old port, so
  // the one-second pause does not carry over to the new server.
  EXPECT_TRUE(newServer.Receive());
}

// Empty datagrams, from the server's own port and from elsewhere, before and after its data-casts:
// each poll still takes every announcement, the newest last, and leaves nothing waiting.
TEST(UDPLoopbackMessageClient, EmptyDatagramsDoNotHideAnnouncements) {
  Endpoint server(kServerPort), blank(30250);
  ASSERT_TRUE(server.IsBound());
  UDPLoopbackMessageClientBuffer client(kServerPort);
  std::vector<UDPLoopbackMessageClientBuffer::message_t> messages;
  client.GetNewMessages(messages);
  const uint16_t port = client.GetClientPort();
  ASSERT_NE(port, 0);
  messages.reserve(8);  // growing the list would be counted in the poll's budget
  // A round queues ten datagrams, of which two are data-casts. Round 3 sends second values 6 and
  // 7, so 7 must come last. A datagram left over from one round would upset the count of the next.
  for (uint64_t round = 1; round <= 20; ++round) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(server.SendEmpty(port));
    ASSERT_TRUE(server.Send(DataCast(round, 2 * round), port));
    ASSERT_TRUE(blank.SendEmpty(port));
    ASSERT_TRUE(server.SendEmpty(port));
    ASSERT_TRUE(server.Send(DataCast(round, 2 * round + 1), port));
    ASSERT_TRUE(server.SendEmpty(port));
    messages.clear();
    EXPECT_TRUE(client.GetNewMessages(messages)) << "round " << round;
    ASSERT_EQ(messages.size(), 2u) << "round " << round;
    EXPECT_EQ(messages[1].data.GetValue2(), 2 * round + 1);
    messages.clear();
    EXPECT_FALSE(client.GetNewMessages(messages)) << "all read in one poll";
  }
}

// More datagrams than the client once read per poll are all taken in one; senders that never stop
// cannot hold a poll, and once they stop the server is heard again.
TEST(UDPLoopbackMessageClient, BurstIsReadInOnePollAndAFloodCannotHoldIt) {
  Endpoint server(kServerPort);
  ASSERT_TRUE(server.IsBound());
  UDPLoopbackMessageClientBuffer client(kServerPort);
  std::vector<UDPLoopbackMessageClientBuffer::message_t> messages;
  client.GetNewMessages(messages);
  const uint16_t port = client.GetClientPort();
  ASSERT_NE(port, 0);
  const int burst = 100;  // well inside the socket's queue
  // Values rise from 1 to 100, so a count of 100 with 100 as the newest shows that nothing was
  // lost and the last sent was read last.
  for (int i = 1; i <= burst; ++i) ASSERT_TRUE(server.Send(DataCast(uint64_t(i), uint64_t(i)), port));
  int casts = 0;
  uint64_t newest = 0;
  auto take = [&](const UDPNetwork::IPAddress&, const UDPLoopBackMessageData& message, void*) {
    ++casts;
    newest = message.GetValue1();
  };
  EXPECT_TRUE(client.HandleServerMessagesWithReceiveBlock(take, nullptr));
  EXPECT_EQ(casts, burst);
  EXPECT_EQ(newest, uint64_t(burst));

  // Shared with the sending threads, hence atomic.
  std::atomic<bool> stop = false;
  std::atomic<long> sent = 0;
  std::vector<std::thread> flooders;
  for (uint16_t from : {30250, 30251})
    flooders.emplace_back([&, from] {
      // Opened inside the thread, so the socket closes when the thread's function returns.
      Endpoint endless(from);
      // A well-formed data-cast, refused for its sender's port alone.
      const UDPLoopBackMessageData junk = DataCast(0, 0);
      while (!stop) sent += endless.Send(junk, port) + endless.SendEmpty(port);
    });
  while (sent < 1000) std::this_thread::yield();
  // Nothing is asserted here: a poll that kept reading as long as datagrams came would hang the
  // test. The handler may be null.
  for (int frame = 0; frame < 30; ++frame) client.HandleServerMessagesWithReceiveBlock(nullptr, nullptr);  // each returns
  stop = true;
  // The threads use local variables by reference, so they must end before the test returns.
  for (auto& thread : flooders) thread.join();
  // A full socket queue drops new datagrams, so what the flood left is drained before the server
  // speaks.
  for (int frame = 0; frame < 3; ++frame) client.HandleServerMessagesWithReceiveBlock(nullptr, nullptr);  // the rest
  ASSERT_TRUE(server.Send(DataCast(7, 7), port));
  messages.clear();
  EXPECT_TRUE(client.GetNewMessages(messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].data.GetValue1(), 7u);
}
