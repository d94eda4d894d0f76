/*
 * Feeds byte streams to the MIDI parser and checks the messages it delivers, its state and its
 * answer for each byte. The table cases go in as packets through a helper that turns every
 * delivery into a line of text, so a whole stream compares as a list of strings. Each case gets a
 * new parser, so nothing carries over between cases. The other tests also feed single bytes to a
 * parser that has no completion callable.
 */
#include <UCoreMIDI/UFMIDIMessageParser.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each delivery as text: "m 90 3C 40" (channel or system-common message), "rt F8", "sx <length> F0 .. F7".
std::string Text(int kind, const void* record) {
  char buffer[64];
  switch (kind) {
    case kUFMIDIMessageKindMessage: {
      auto* m = static_cast<const tagUFMIDIMessage*>(record);
      snprintf(buffer, sizeof buffer, "m %02X %02X %02X", m->messageStatus, m->messageByte0, m->messageByte1);
      return buffer;
    }
    case kUFMIDIMessageKindSystem: {
      auto* s = static_cast<const tagUFMIDISystemMessage*>(record);
      snprintf(buffer, sizeof buffer, "rt %02X", s->messageStatus);
      return buffer;
    }
    default: {
      auto* x = static_cast<const tagUFMIDISysExMessage*>(record);
      std::string text = "sx " + std::to_string(x->messageLength);
      // Lists at most eight bytes, while the length before them is the full one.
      for (int n = 0; n < x->messageLength && n < 8; ++n) {
        snprintf(buffer, sizeof buffer, " %02X", x->messageData[n]);
        text += buffer;
      }
      return text;
    }
  }
}

// Records are turned into text inside the callback, so no pointer to parser memory is kept. The
// callback captures the local list by reference, which is why the parser is released before the
// function returns. Each inner vector becomes one packet and must fit its 256 data bytes, as the
// copy does not check.
std::vector<std::string> Parse(const std::vector<std::vector<UInt8>>& packets, int* finalState = nullptr) {
  std::vector<std::string> out;
  UFMIDIMessageParser* parser = UFMIDIMessageParser::alloc()->initWithMessageCompletionBlock(
      [&](int kind, const void* record) { out.push_back(Text(kind, record)); });
  for (const auto& bytes : packets) {
    MIDIPacket packet{};
    packet.length = static_cast<UInt16>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), packet.data);
    parser->parseNextPacket(&packet);
  }
  if (finalState) *finalState = parser->state();
  parser->release();
  return out;
}

struct Case {
  const char* name;
  std::vector<std::vector<UInt8>> packets;
  std::vector<std::string> expected;
};

TEST(UFMIDIMessageParser, ByteStreams) {
  // A message with one data byte writes only byte 0. After 90 01 02, the stream F3 05 06 therefore
  // gives F3 05 02 and F3 06 02, with the 02 left from the note. F6 arrives as the system kind and
  // so prints as "rt", and the data bytes after it are dropped. F4 discards the half-read note, so
  // the 40 that follows completes nothing, whereas FD in the same place leaves the note intact.
  const Case cases[] = {
      {"running status", {{0x90, 0x3C, 0x40, 0x3E, 0x40}}, {"m 90 3C 40", "m 90 3E 40"}},
      {"clock inside a note keeps it and running status",
       {{0x90, 0x3C, 0xF8, 0x40, 0x3E, 0xFE, 0x40}},
       {"rt F8", "m 90 3C 40", "rt FE", "m 90 3E 40"}},
      {"real time between status and data", {{0xB0, 0xF8, 0x01, 0x7F}}, {"rt F8", "m B0 01 7F"}},
      {"program change, one data byte", {{0xC5, 0x07, 0x08}}, {"m C5 07 00", "m C5 08 00"}},
      {"pitch bend", {{0xE3, 0x00, 0x40}}, {"m E3 00 40"}},
      {"song select repeats; byte 1 kept", {{0x90, 0x01, 0x02, 0xF3, 0x05, 0x06}},
       {"m 90 01 02", "m F3 05 02", "m F3 06 02"}},
      {"quarter frame takes one byte", {{0xF1, 0x21, 0x22}}, {"m F1 21 00"}},
      {"song position", {{0xF2, 0x10, 0x20}}, {"m F2 10 20"}},
      {"sysex", {{0xF0, 0x7E, 0x01, 0xF7}}, {"sx 4 F0 7E 01 F7"}},
      {"sysex with clock inside", {{0xF0, 0x7E, 0xF8, 0x01, 0xF7}}, {"rt F8", "sx 4 F0 7E 01 F7"}},
      {"stray end of sysex ignored", {{0xF7, 0x90, 0x3C, 0x40}}, {"m 90 3C 40"}},
      {"status byte abandons sysex", {{0xF0, 0x01, 0x90, 0x3C, 0x40, 0xF7}}, {"m 90 3C 40"}},
      {"message across packets", {{0x90}, {0x3C}, {0x40, 0x3E}, {0x40}}, {"m 90 3C 40", "m 90 3E 40"}},
      {"data before any status ignored", {{0x10, 0x20, 0x90, 0x3C, 0x40}}, {"m 90 3C 40"}},
      {"tune request ends running status", {{0x90, 0x3C, 0x40, 0xF6, 0x3E, 0x40}}, {"m 90 3C 40", "rt F6"}},
      {"undefined system bytes", {{0x90, 0x3C, 0xF4, 0x40, 0xFD}}, {}},
      {"undefined real-time byte changes nothing", {{0x90, 0x3C, 0xFD, 0x40}}, {"m 90 3C 40"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.packets), c.expected) << c.name;
}

TEST(UFMIDIMessageParser, OverlongSysexIsCutAt1024Bytes) {
  std::vector<std::vector<UInt8>> packets{{0xF0}};
  // 2000 data bytes in packets of 250, as a single packet holds no more than 256. The message
  // still arrives once, when F7 comes, with its length cut.
  for (int n = 0; n < 8; ++n) packets.push_back(std::vector<UInt8>(250, 0x11));
  packets.push_back({0xF7});
  const auto out = Parse(packets);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].substr(0, 8), "sx 1024 ");

  UFMIDIMessageParser* parser = UFMIDIMessageParser::alloc()->initWithMessageCompletionBlock(nullptr);
  for (UInt8 b : {0xF0, 0x01}) parser->parseNextRawDataByteAnswerMessageSent(b);
  // F0, 01 and the first 1022 of these bytes fill the 1024 places; the other 978 are dropped.
  for (int n = 0; n < 2000; ++n) parser->parseNextRawDataByteAnswerMessageSent(0x22);
  // Without a completion callable the answer is YES all the same.
  EXPECT_TRUE(parser->parseNextRawDataByteAnswerMessageSent(0xF7));
  EXPECT_EQ(parser->sysex().messageLength, 1024);
  EXPECT_EQ(parser->sysex().messageData[1023], 0x22);  // the closing byte did not fit
  EXPECT_EQ(parser->state(), kUFMIDIParserStateIdle);
  parser->release();
}

TEST(UFMIDIMessageParser, StatesAndAnswers) {
  // This factory's parser is not released here, unlike those made with alloc.
  UFMIDIMessageParser* parser = UFMIDIMessageParser::parserWithMessageCompletionBlock(nullptr);
  EXPECT_EQ(parser->state(), kUFMIDIParserStateIdle);
  struct Step {
    UInt8 byte;
    BOOL sent;
    int state;
  };
  // The answer is YES when a byte completes a delivery. 90 leads to state 1 and 3C to state 3; F8
  // is delivered at once without moving the state, and 40 completes the note and returns to 1,
  // ready for running status. C0 stays in 0 after its data byte for the same reason. F1 goes to 5
  // and then to idle (2), so the next data byte is ignored.
  const Step steps[] = {{0x90, NO, 1}, {0x3C, NO, 3}, {0xF8, YES, 3}, {0x40, YES, 1}, {0xF0, NO, 4},
                        {0xFE, YES, 4}, {0x01, NO, 4}, {0xF7, YES, 2}, {0xC0, NO, 0}, {0x01, YES, 0},
                        {0xF1, NO, 5}, {0x01, YES, 2}, {0x01, NO, 2}};
  for (const Step& s : steps) {
    EXPECT_EQ(parser->parseNextRawDataByteAnswerMessageSent(s.byte), s.sent) << std::hex << int{s.byte};
    EXPECT_EQ(parser->state(), s.state) << std::hex << int{s.byte};
  }
}

}  // namespace
