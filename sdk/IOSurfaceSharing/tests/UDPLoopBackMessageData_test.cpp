/*
 * Builds datagram records in memory and reads them back as raw bytes at fixed offsets, so a moved
 * field fails even where the class's own getters still agree with it. Further tests compare the
 * text and sort key of an address, and the ports that count as clients, with fixed values. Only
 * the interface listing depends on the machine.
 */
#include <IOSurfaceSharing/UDPLoopBackMessageData.h>
#include <IOSurfaceSharing/UDPLoopbackMessageProtocol.h>
#include <IOSurfaceSharing/UDPNetwork.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const uint8_t* Bytes(const UDPLoopBackMessageData& message) {
  return static_cast<const uint8_t*>(message.GetMessageData());
}

// Copies the bytes out because the 64-bit fields start at offsets 6 and 14, where a cast pointer
// could be misaligned.
template <class T>
T ReadAt(const UDPLoopBackMessageData& message, size_t offset) {
  T value;
  std::memcpy(&value, Bytes(message) + offset, sizeof value);
  return value;
}

}  // namespace

struct RecordCase {
  const char* name;
  UDPLoopBackMessageData::MessageType type;
  uint64_t value1, value2;
  std::string text;
  size_t bytesSent;
  std::string textKept;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class UDPLoopBackMessageData_Records : public testing::TestWithParam<RecordCase> {};

TEST_P(UDPLoopBackMessageData_Records, LayoutAndSendSize) {
  const RecordCase& c = GetParam();
  const UDPLoopBackMessageData message(c.type, c.value1, c.value2, c.text.c_str());
  EXPECT_EQ(message.sendMessageDataSize(), c.bytesSent);
  EXPECT_EQ(std::memcmp(Bytes(message), "PIyb", 4), 0);
  EXPECT_EQ(ReadAt<uint16_t>(message, 4), c.type);
  EXPECT_EQ(ReadAt<uint64_t>(message, 6), c.value1);
  EXPECT_EQ(ReadAt<uint64_t>(message, 14), c.value2);
  // Reading stops at the first zero, so a cut text passes only if a zero follows its last kept
  // letter.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Bytes(message) + 22)), c.textKept);
  EXPECT_EQ(Bytes(message)[c.bytesSent - 1], 0) << "the last byte sent is the text's zero";
}

// The size is 22 header bytes, the kept text and its zero: the ping's 22 letters give 45. At most
// 55 letters are kept, so 70 still give 22 + 55 + 1 = 78.
INSTANTIATE_TEST_SUITE_P(
    Table, UDPLoopBackMessageData_Records,
    testing::Values(
        RecordCase{"Ping", UDPLoopBackMessageData::MessageType_ClientPing, 0, 0, "MessageType_ClientPing", 45,
                   "MessageType_ClientPing"},
        RecordCase{"Ack", UDPLoopBackMessageData::MessageType_ServerAck, 0, 0, "from server:MessageType_ServerAck.",
                   57, "from server:MessageType_ServerAck."},
        RecordCase{"DataCast", UDPLoopBackMessageData::MessageType_ServerDataCast, 0x1234, 0x0102030405060708ull,
                   "from server:MessageType_ServerDataCast.", 62, "from server:MessageType_ServerDataCast."},
        RecordCase{"LongestText", UDPLoopBackMessageData::MessageType_ClientPing, 0, 0, std::string(55, 'x'), 78,
                   std::string(55, 'x')},
        RecordCase{"TextCutAt55", UDPLoopBackMessageData::MessageType_ClientPing, 0, 0, std::string(70, 'y'), 78,
                   std::string(55, 'y')},
        RecordCase{"Empty", UDPLoopBackMessageData::MessageType_None, 0, 0, "", 23, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The magic and both values print in hexadecimal without a prefix. Emptying clears the whole
// buffer, not just the bytes in use.
TEST(UDPLoopBackMessageData, DescriptionAndEmptying) {
  UDPLoopBackMessageData message(UDPLoopBackMessageData::MessageType_ServerDataCast, 0x2a, 0xff, "hi");
  EXPECT_EQ(message.description(), "messageID:62794950 messageType:3 2a ff hi");
  message.messageDataEmpty();
  EXPECT_FALSE(message.HasMessageMagic());
  for (size_t i = 0; i < UDPLoopBackMessageData::kMessageDataSize; ++i) ASSERT_EQ(Bytes(message)[i], 0) << i;
}

// The address sits above the key's low 24 bits, so keys sort by address first: port 30230 on the
// lower address comes before 30201 on the next.
TEST(UDPNetworkIPAddress, KeysAndTexts) {
  const UDPNetwork::IPAddress client(0x7F000001, 30201);
  EXPECT_EQ(client.GetAddressPortUniqueID(), (uint64_t(0x7F000001) << 24) + 30201);
  EXPECT_LT(UDPNetwork::IPAddress(0x7F000001, 30230).GetAddressPortUniqueID(),
            UDPNetwork::IPAddress(0x7F000002, 30201).GetAddressPortUniqueID());
  EXPECT_EQ(client.GetAddressString(true), "127.0.0.1:30201");
  EXPECT_EQ(UDPNetwork::IPAddress(0xC0A80A05, 0).GetAddressString(false), "192.168.10.5");
}

TEST(UDPNetworkIPAddress, InterfacesListTheLoopbackAddress) {
  bool foundLoopback = false;
  for (const auto& [name, address] : UDPNetwork::IPAddress::networkInterfaces()) {
    // A name ends in its address after an '@'. Without one, find gives npos, the + 1 wraps to 0
    // and the whole name is compared.
    EXPECT_EQ(name.substr(name.find('@') + 1), address.GetAddressString(false));
    foundLoopback |= address.m_address == UDPNetwork::IPAddress::kLoopbackAddress;
  }
  EXPECT_TRUE(foundLoopback);
}

struct ClientAddressCase {
  uint16_t serverPort;
  uint32_t address;
  uint16_t port;
  bool isClient;
};

TEST(UDPLoopbackMessageProtocol, ClientPortsAreTheThirtyAfterTheServer) {
  const UDPLoopbackMessageProtocol protocol(30200);
  EXPECT_EQ(protocol.GetClientFirstPort(), 30201);
  EXPECT_EQ(protocol.GetClientLastPort(), 30230);
  EXPECT_EQ(protocol.GetServerIPAddress(), UDPNetwork::IPAddress(0x7F000001, 30200));

  const ClientAddressCase cases[] = {
      {30200, 0x7F000001, 30201, true},  {30200, 0x7F000001, 30230, true}, {30200, 0x7F000001, 30200, false},
      {30200, 0x7F000001, 30231, false}, {30200, 0x7F000002, 30201, false}, {30200, 0x0A000001, 30205, false},
      {65530, 0x7F000001, 65535, true},  {65530, 0x7F000001, 24, true},     {65530, 0x7F000001, 25, false},
  };
  for (const auto& c : cases) {
    const UDPLoopbackMessageProtocol wrapped(c.serverPort);
    EXPECT_EQ(wrapped.IsClientAddress(UDPNetwork::IPAddress(c.address, c.port)), c.isClient)
        << c.serverPort << " " << UDPNetwork::IPAddress(c.address, c.port).GetAddressString(true);
  }
}
