// The datagram of the UDP loopback frame announcements.
//
// Every datagram is a prefix of one packed, little-endian 78-byte record:
//   offset 0  magic        u32  0x62794950, the bytes "PIyb"
//   offset 4  messageType  u16
//   offset 6  value1       u64
//   offset 14 value2       u64
//   offset 22 text         56 bytes, zero-terminated, at most 55 characters
// A sender sends the bytes up to and including the text's zero; a receiver reads at most 77 bytes
// into a zeroed record, so the text is always terminated.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little, "the datagram is in the host order of both ends");

class UDPLoopBackMessageData {
public:
  enum MessageType : uint16_t {
    MessageType_None = 0,  // nobody sends it; a receive buffer starts so
    MessageType_ClientPing = 1,
    MessageType_ServerAck = 2,
    MessageType_ServerDataCast = 3,
  };

  static constexpr uint32_t kMessageMagic = 0x62794950;
  static constexpr size_t kMessageDataSize = 78;
  static constexpr size_t kMessageHeaderSize = 22;
  static constexpr size_t kMaxTextLength = 55;
  static constexpr size_t kReceiveCapacity = kMessageDataSize - 1;

  UDPLoopBackMessageData(MessageType type = MessageType_None, uint64_t value1 = 0, uint64_t value2 = 0,
                         const char* text = "");
  UDPLoopBackMessageData(const UDPLoopBackMessageData&) = default;
  UDPLoopBackMessageData& operator=(const UDPLoopBackMessageData&) = default;
  virtual ~UDPLoopBackMessageData();

  // 22 + the text's length + 1.
  size_t sendMessageDataSize() const;
  // Zeroes all 78 bytes, the magic included.
  void messageDataEmpty();
  // "messageID:%04x messageType:%d %llx %llx %s"
  std::string description() const;

  bool HasMessageMagic() const { return mMessage.magic == kMessageMagic; }
  uint32_t GetMagic() const { return mMessage.magic; }
  uint16_t GetMessageType() const { return mMessage.messageType; }
  uint64_t GetValue1() const { return mMessage.value1; }
  uint64_t GetValue2() const { return mMessage.value2; }
  const char* GetText() const { return mMessage.text; }

  // The 78-byte image, for sending and receiving.
  const void* GetMessageData() const { return &mMessage; }
  void* GetMessageData() { return &mMessage; }

private:
#pragma pack(push, 1)
  struct Image {
    uint32_t magic;
    uint16_t messageType;
    uint64_t value1;
    uint64_t value2;
    char text[kMaxTextLength + 1];
  };
#pragma pack(pop)
  static_assert(sizeof(Image) == kMessageDataSize);
  static_assert(offsetof(Image, value1) == 6 && offsetof(Image, value2) == 14 &&
                offsetof(Image, text) == kMessageHeaderSize);

  Image mMessage;
};

bool import_UDPLoopBackMessageData();
