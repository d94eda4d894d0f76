// Feeds arbitrary bytes to the MIDI byte parser as packets of the sizes the first bytes choose, and checks
// what it delivers.
#include <UCoreMIDI/UFMIDIMessageParser.h>

#include <cstdlib>
#include <cstring>

// The parser is static and outlives each call, so an input starts with whatever the previous one
// left behind. Setting the state back to idle keeps an unfinished message from leaking into the
// next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static UFMIDIMessageParser* parser = nullptr;
  if (!parser) parser = UFMIDIMessageParser::alloc()->initWithMessageCompletionBlock(nullptr);
  parser->setState(kUFMIDIParserStateIdle);
  parser->setCompletionBlock([](int kind, const void* record) {
    if (kind == kUFMIDIMessageKindSysEx) {
      auto* sysex = static_cast<const tagUFMIDISysExMessage*>(record);
      // The bound is checked first, then that the record still begins with its F0 start byte.
      if (sysex->messageLength > kUFMIDISysExMessageDataSize || sysex->messageData[0] != 0xF0) abort();
    } else if (kind == kUFMIDIMessageKindMessage) {
      auto* message = static_cast<const tagUFMIDIMessage*>(record);
      if (!(message->messageStatus & 0x80) || (message->messageByte0 & 0x80)) abort();
    } else if (kind == kUFMIDIMessageKindSystem) {
      if (static_cast<const tagUFMIDISystemMessage*>(record)->messageStatus < 0xF6) abort();
    } else {
      abort();
    }
  });
  size_t at = 0;
  while (at < size) {
    MIDIPacket packet{};
    // The packet's first byte also picks its size: 0x90 is 144, so up to 145 bytes are taken,
    // fewer at the end of the input. The result is 1 to 256, which fits the packet's data array
    // and makes the loop advance.
    const size_t length = std::min<size_t>(size - at, 1 + data[at] % 256);
    packet.length = static_cast<UInt16>(length);
    memcpy(packet.data, data + at, length);
    parser->parseNextPacket(&packet);
    at += length;
    const int state = parser->state();
    if (state < 0 || state > 5) abort();
  }
  return 0;
}
