// The MIDI input controllers a nib can hold: UFMIDIInputController makes a client named after its class and an
// input port, and connects every source (again when the setup changes); UFMIDIChannelInController keeps the
// last note and control change of the listened channel as observable properties and hands them to its
// delegate, on the MIDI thread. UFMIDIChannel and UFMIDINotePacketList are their helpers.
#pragma once

#include "UFMIDIObjects.h"

bool import_UFMIDIInputController();

struct tagUFMIDINote {
  double messageTime;  // seconds
  UInt8 channelNumber;  // 0..15
  BOOL noteOn;
  UInt8 noteValue;
  UInt8 noteVelocity;
};

struct tagUFMIDIControlChange {
  double messageTime;
  UInt8 channelNumber;
  UInt8 controlMessage;  // controller number
  UInt8 controlValue;
};

class UFMIDIInputController : public NSObject, public UFMIDIClientDelegate, public UFMIDIClientInputPortDelegate {
  NS_DECLARE_CLASS(UFMIDIInputController, NSObject)

public:
  id init() override;
  ~UFMIDIInputController() override;
  virtual void awakeFromNib();

  NSString* outletInputPortName() const { return mInputPortName; }
  void setOutletInputPortName(NSString* name);
  UFMIDIClient* midiClient() const { return mClient; }
  void setMidiClient(UFMIDIClient* client);
  UFMIDIClientInputPort* midiInputPort() const { return mInputPort; }
  void setMidiInputPort(UFMIDIClientInputPort* port);
  // The class name of the receiver.
  NSString* midiClientName() const;

  BOOL answersMIDISelector(SEL selector) const override;
  void midiClient_notificationMessage(UFMIDIClient* client, const MIDINotification* message) override;
  void midiInputPort_midiPacket_midiTimeSeconds(UFMIDIClientInputPort* port, const MIDIPacket* packet,
                                                double seconds) override;

protected:
  // Ends input before any part of the receiver goes: the port is disposed, which waits for a read procedure
  // that is running. Every destructor of the family calls it first.
  void stopMIDIInput();

private:
  NSString* mInputPortName = nullptr;
  UFMIDIClient* mClient = nullptr;
  UFMIDIClientInputPort* mInputPort = nullptr;
};

class UFMIDINotePacketList : public NSObject {
  NS_DECLARE_CLASS(UFMIDINotePacketList, NSObject)

public:
  static MIDIPacketList packetListForNoteOn_noteChannel_noteValue_noteVelocity(BOOL on, UInt8 channel, UInt8 value,
                                                                                UInt8 velocity);
};

class UFMIDIChannel : public NSObject {
  NS_DECLARE_CLASS(UFMIDIChannel, NSObject)

public:
  // Listen channel 0 hears every channel; 1..16 the message channel 0..15 one below it.
  static BOOL inputChannelShouldRespondToMessage_messageChannel(int listenChannel, UInt8 messageChannel);
  static NSArray* arrayAddingChannelNames(NSMutableArray* names);
  static NSArray* inputChannelNames();   // "**", "01" .. "16"
  static NSArray* outputChannelNames();  // "01" .. "16"
};

class UFMIDIChannelInController;

class UFMIDIChannelInControllerDelegate {
public:
  virtual ~UFMIDIChannelInControllerDelegate() = default;
  virtual BOOL answersMIDISelector(SEL selector) const = 0;
  virtual void midiChannelIn_noteEvent(UFMIDIChannelInController* controller, const tagUFMIDINote* note) {}
  virtual void midiChannelIn_controlChange(UFMIDIChannelInController* controller,
                                           const tagUFMIDIControlChange* change) {}
};

class UFMIDIChannelInController : public UFMIDIInputController {
  NS_DECLARE_CLASS(UFMIDIChannelInController, UFMIDIInputController)

public:
  ~UFMIDIChannelInController() override { stopMIDIInput(); }
  UFMIDIChannelInControllerDelegate* delegate() const { return mDelegate; }
  void setDelegate(UFMIDIChannelInControllerDelegate* delegate) { mDelegate = delegate; }
  int listenChannel() const { return mListenChannel.load(); }
  void setListenChannel(int channel) { mListenChannel = channel; }

  double midiNoteTime() const { return mNote.messageTime; }
  unsigned midiNoteChannel() const { return mNote.channelNumber; }
  unsigned midiNoteValue() const { return mNote.noteValue; }
  unsigned midiNoteVelocity() const { return mNote.noteVelocity; }
  BOOL midiNoteOn() const { return mNote.noteOn; }
  unsigned midiControlChannel() const { return mControl.channelNumber; }
  unsigned midiControlMessage() const { return mControl.controlMessage; }
  unsigned midiControlValue() const { return mControl.controlValue; }
  NSArray* listenChannelNames() const;
  static NSArray* controlMessageNames();  // "00" .. "127"

  BOOL answersMIDISelector(SEL selector) const override;
  // The channel filter and the note and control-change dispatch.
  void midiInputPort_midiMessageData_midiTimeSeconds(UFMIDIClientInputPort* port, const tagUFMIDIMessage* message,
                                                     double seconds) override;

private:
  UFMIDIChannelInControllerDelegate* mDelegate = nullptr;  // not retained
  std::atomic<int> mListenChannel{0};
  tagUFMIDINote mNote{};
  tagUFMIDIControlChange mControl{};
};
