/*
 * Feeds MIDI bytes through a state machine that rebuilds messages. A status byte sets how many
 * data bytes to expect, data bytes fill the record, and the completed record goes to the callback.
 * Records are members that later messages overwrite, so a callback must copy what it keeps. After
 * a channel message the state returns to waiting for data, not to idle, which is how running
 * status works.
 */
#include "UFMIDIMessageParser.h"

#include <cstring>

bool import_UFMIDIMessageParser() { return true; }

NS_DEFINE_CLASS(UFMIDIMessageParser, c) {
  c.property("state", &UFMIDIMessageParser::state, &UFMIDIMessageParser::setState);
}

UFMIDIMessageParser* UFMIDIMessageParser::parserWithMessageCompletionBlock(UFMIDIMessageCompletionBlock block) {
  UFMIDIMessageParser* parser = alloc();
  parser->initWithMessageCompletionBlock(std::move(block));
  return parser->autorelease();
}

UFMIDIMessageParser* UFMIDIMessageParser::initWithMessageCompletionBlock(UFMIDIMessageCompletionBlock block) {
  NSObject::init();
  mCompletionBlock = std::move(block);
  mState = kUFMIDIParserStateIdle;
  return this;
}

// Without a callback the message is dropped, though the parse methods still answer YES for it.
void UFMIDIMessageParser::deliver(int kind, const void* record) {
  if (mCompletionBlock) mCompletionBlock(kind, record);
}

void UFMIDIMessageParser::parseNextPacket(const MIDIPacket* packet) {
  if (!packet) return;
  const UInt16 length = packet->length;
  for (UInt16 n = 0; n < length; ++n) parseNextRawDataByteAnswerMessageSent(packet->data[n]);
}

BOOL UFMIDIMessageParser::parseNextRawDataByteAnswerMessageSent(UInt8 byte) {
  // A clear top bit marks a data byte, so this test comes first; of the rest, 0xF0 and above
  // belong to no channel.
  if (!(byte & 0x80)) return parseDataByteAnswerMessageSent(byte);
  if (byte >= 0xF0) return parseSystemByteAnswerMessageSent(byte);
  return parseStatusByteAnswerMessageSent(byte);
}

BOOL UFMIDIMessageParser::parseStatusByteAnswerMessageSent(UInt8 byte) {
  // A status byte abandons a system-exclusive message in progress; nothing of it is delivered.
  mMessage.messageStatus = byte;
  // Program change (0xC0) and channel pressure (0xD0) carry one data byte: 0xC5 waits for one,
  // 0x93 for two.
  mState = (byte & 0xF0) == 0xC0 || (byte & 0xF0) == 0xD0 ? kUFMIDIParserStateOneDataByte
                                                          : kUFMIDIParserStateFirstOfTwo;
  return NO;
}

BOOL UFMIDIMessageParser::parseSystemByteAnswerMessageSent(UInt8 byte) {
  switch (byte) {
    case 0xF0:
      mState = kUFMIDIParserStateSysEx;
      sysexClearData();
      sysexPutEXC();
      return NO;
    case 0xF1:
      mMessage.messageStatus = byte;
      mState = kUFMIDIParserStateQuarterFrame;
      return NO;
    case 0xF2:
      mMessage.messageStatus = byte;
      mState = kUFMIDIParserStateFirstOfTwo;
      return NO;
    case 0xF3:
      mMessage.messageStatus = byte;
      mState = kUFMIDIParserStateOneDataByte;
      return NO;
    case 0xF6:  // tune request: a system-common message, it ends running status
      mState = kUFMIDIParserStateIdle;
      mSystem = {byte, 0, 0};
      deliver(kUFMIDIMessageKindSystem, &mSystem);
      return YES;
    case 0xF7:
      // An end marker with no system-exclusive message open is ignored and leaves the state alone.
      if (mState != kUFMIDIParserStateSysEx) return NO;
      mState = kUFMIDIParserStateIdle;
      sysexPutEOX();
      deliver(kUFMIDIMessageKindSysEx, &mSysex);
      return YES;
    case 0xF4:
    case 0xF5:
      mState = kUFMIDIParserStateIdle;
      return NO;
    case 0xFD:  // undefined real-time byte: ignored, the state stays
      return NO;
    default:  // 0xF8..0xFF real time: delivered between the bytes of whatever is in progress
      mSystem = {byte, 0, 0};
      deliver(kUFMIDIMessageKindSystem, &mSystem);
      return YES;
  }
}

BOOL UFMIDIMessageParser::parseDataByteAnswerMessageSent(UInt8 byte) {
  switch (mState) {
    case kUFMIDIParserStateOneDataByte:
      // The state stays, so 0xC0 5 6 delivers two messages. messageByte1 is not touched and means
      // nothing in them.
      mMessage.messageByte0 = byte;
      deliver(kUFMIDIMessageKindMessage, &mMessage);
      return YES;
    case kUFMIDIParserStateFirstOfTwo:
      mMessage.messageByte0 = byte;
      mState = kUFMIDIParserStateSecondOfTwo;
      return NO;
    case kUFMIDIParserStateSecondOfTwo:
      mMessage.messageByte1 = byte;
      // Back to the first byte before delivery: 0x90 60 64 62 64 gives two notes from one status
      // byte.
      mState = kUFMIDIParserStateFirstOfTwo;
      deliver(kUFMIDIMessageKindMessage, &mMessage);
      return YES;
    case kUFMIDIParserStateSysEx:
      sysexPut7BITS(byte);
      return NO;
    case kUFMIDIParserStateQuarterFrame:
      mMessage.messageByte0 = byte;
      // Idle, unlike the one-byte state above, so further data bytes are dropped until a new
      // status byte.
      mState = kUFMIDIParserStateIdle;
      deliver(kUFMIDIMessageKindMessage, &mMessage);
      return YES;
    case kUFMIDIParserStateIdle:
      return NO;
    default:
      // setState accepts any number; an unknown one falls back to idle here.
      mState = kUFMIDIParserStateIdle;
      return NO;
  }
}

void UFMIDIMessageParser::sysexClearData() { memset(&mSysex, 0, sizeof mSysex); }
void UFMIDIMessageParser::sysexPutEXC() { sysexPutBYTE(0xF0); }
void UFMIDIMessageParser::sysexPutEOX() { sysexPutBYTE(0xF7); }

void UFMIDIMessageParser::sysexPutBYTE(UInt8 byte) {
  // Bytes past 1024 are dropped and the shortened message is still delivered. Both markers take a
  // place, so up to 1022 bytes between them fit whole.
  if (mSysex.messageLength < kUFMIDISysExMessageDataSize) mSysex.messageData[mSysex.messageLength++] = byte;
}

void UFMIDIMessageParser::sysexPut7BITS(UInt8 byte) { sysexPutBYTE(byte); }
