/*
 * Builds and measures the fixed-size record sent as a loopback datagram. The constructor zeroes
 * the record before filling it, which keeps the text terminated and lets the send size be found
 * from the text alone.
 */
#include "UDPLoopBackMessageData.h"

#include <cstdio>
#include <cstring>

UDPLoopBackMessageData::UDPLoopBackMessageData(MessageType type, uint64_t value1, uint64_t value2, const char* text) {
  messageDataEmpty();
  mMessage.magic = kMessageMagic;
  mMessage.messageType = type;
  mMessage.value1 = value1;
  mMessage.value2 = value2;
  // Copies at most 55 characters and no terminator; the zeroed last byte supplies it. Longer text
  // is cut.
  if (text) std::memcpy(mMessage.text, text, strnlen(text, kMaxTextLength));
}

UDPLoopBackMessageData::~UDPLoopBackMessageData() = default;

size_t UDPLoopBackMessageData::sendMessageDataSize() const {
  // A 34-character text gives 22 + 34 + 1 = 57 bytes, so the unused tail is not sent.
  return kMessageHeaderSize + strnlen(mMessage.text, kMaxTextLength) + 1;
}

void UDPLoopBackMessageData::messageDataEmpty() { std::memset(&mMessage, 0, sizeof mMessage); }

std::string UDPLoopBackMessageData::description() const {
  char text[160];
  std::snprintf(text, sizeof text, "messageID:%04x messageType:%d %llx %llx %s", mMessage.magic,
                int(mMessage.messageType), (unsigned long long)mMessage.value1, (unsigned long long)mMessage.value2,
                mMessage.text);
  return text;
}

bool import_UDPLoopBackMessageData() { return true; }
