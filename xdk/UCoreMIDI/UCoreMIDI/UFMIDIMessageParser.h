// UFMIDIMessageParser: turns the bytes of incoming packets into channel messages, system real-time messages
// and system-exclusive messages, keeping its state across packets (a message may span packets).
//
// Real-time bytes (0xF8..0xFF) may come between any two bytes of a message, as MIDI 1.0 allows: they are
// delivered at once and leave running status, a half-received message and a system-exclusive message as they
// were.
#pragma once

#include <CoreMIDI/CoreMIDI.h>
#include <Foundation/Foundation.h>

#include <functional>

bool import_UFMIDIMessageParser();

struct tagUFMIDIMessage {
  UInt8 messageStatus;
  UInt8 messageByte0;
  UInt8 messageByte1;
};

struct tagUFMIDISystemMessage {
  UInt8 messageStatus;
  UInt8 messageByte0;
  UInt8 messageByte1;
};

enum : int { kUFMIDISysExMessageDataSize = 1024 };

struct tagUFMIDISysExMessage {
  UInt8 messageStatus;
  UInt16 messageLength;  // bytes used in messageData
  UInt8 messageData[kUFMIDISysExMessageDataSize];
};

// Delivery kinds: the first argument of the completion callable; the second points at the record.
enum : int {
  kUFMIDIMessageKindMessage = 0,  // tagUFMIDIMessage
  kUFMIDIMessageKindSystem = 1,   // tagUFMIDISystemMessage
  kUFMIDIMessageKindSysEx = 2,    // tagUFMIDISysExMessage
};

// Parser states.
enum : int {
  kUFMIDIParserStateOneDataByte = 0,
  kUFMIDIParserStateFirstOfTwo = 1,
  kUFMIDIParserStateIdle = 2,
  kUFMIDIParserStateSecondOfTwo = 3,
  kUFMIDIParserStateSysEx = 4,
  kUFMIDIParserStateQuarterFrame = 5,
};

typedef std::function<void(int kind, const void* record)> UFMIDIMessageCompletionBlock;

class UFMIDIMessageParser : public NSObject {
  NS_DECLARE_CLASS(UFMIDIMessageParser, NSObject)

public:
  static UFMIDIMessageParser* parserWithMessageCompletionBlock(UFMIDIMessageCompletionBlock block);
  UFMIDIMessageParser* initWithMessageCompletionBlock(UFMIDIMessageCompletionBlock block);

  const tagUFMIDIMessage& message() const { return mMessage; }
  const tagUFMIDISystemMessage& system() const { return mSystem; }
  const tagUFMIDISysExMessage& sysex() const { return mSysex; }
  const UFMIDIMessageCompletionBlock& completionBlock() const { return mCompletionBlock; }
  void setCompletionBlock(UFMIDIMessageCompletionBlock block) { mCompletionBlock = std::move(block); }
  int state() const { return mState; }
  void setState(int state) { mState = state; }

  // Every data byte of the packet, in order.
  void parseNextPacket(const MIDIPacket* packet);
  // YES when the byte completed a message (delivered when there is a completion callable).
  BOOL parseNextRawDataByteAnswerMessageSent(UInt8 byte);
  BOOL parseStatusByteAnswerMessageSent(UInt8 byte);
  BOOL parseSystemByteAnswerMessageSent(UInt8 byte);
  BOOL parseDataByteAnswerMessageSent(UInt8 byte);

  void sysexClearData();
  void sysexPutEXC();
  void sysexPutEOX();
  void sysexPutBYTE(UInt8 byte);
  void sysexPut7BITS(UInt8 byte);

private:
  void deliver(int kind, const void* record);

  tagUFMIDIMessage mMessage{};
  tagUFMIDISystemMessage mSystem{};
  tagUFMIDISysExMessage mSysex{};
  UFMIDIMessageCompletionBlock mCompletionBlock;
  int mState = kUFMIDIParserStateIdle;
};
