// The MIDI object layer: objects, endpoints, ports and the client, and the input and output ports.
//
// Delegate protocols are abstract classes; a delegate "answers" one of their selectors when its
// answersMIDISelector says so, the way respondsToSelector: is asked before a message is sent.
#pragma once

#include "UFMIDIMessageParser.h"

#include <CoreMIDI/CoreMIDI.h>
#include <Foundation/Foundation.h>

bool import_UFMIDIObjects();

class UFMIDIClient;
class UFMIDIClientInputPort;

class UFMIDIClientDelegate {
public:
  virtual ~UFMIDIClientDelegate() = default;
  virtual BOOL answersMIDISelector(SEL selector) const = 0;
  virtual void midiClient_notificationMessage(UFMIDIClient* client, const MIDINotification* message) {}
};

class UFMIDIClientInputPortDelegate {
public:
  virtual ~UFMIDIClientInputPortDelegate() = default;
  virtual BOOL answersMIDISelector(SEL selector) const = 0;
  virtual void midiInputPort_midiPacket_midiTimeSeconds(UFMIDIClientInputPort* port, const MIDIPacket* packet,
                                                        double seconds) {}
  virtual void midiInputPort_midiMessageData_midiTimeSeconds(UFMIDIClientInputPort* port,
                                                             const tagUFMIDIMessage* message, double seconds) {}
  virtual void midiInputPort_midiMessageRealTime_midiTimeSeconds(UFMIDIClientInputPort* port,
                                                                 const tagUFMIDISystemMessage* message,
                                                                 double seconds) {}
  virtual void midiInputPort_midiMessageSysEx_midiTimeSeconds(UFMIDIClientInputPort* port,
                                                              const tagUFMIDISysExMessage* message, double seconds) {}
};

class UFMIDIObject : public NSObject {
  NS_DECLARE_CLASS(UFMIDIObject, NSObject)

public:
  // The raw object; the base raises "REQUIRED FAILED".
  virtual MIDIObjectRef midiObject() const;
  NSString* displayName() const;
  NSString* stringPropertyWithID(CFStringRef propertyID) const;
  SInt32 integerPropertyWithID(CFStringRef propertyID) const;
  NSDictionary* midiProperties(BOOL deep) const;
  NSString* description() const override;
};

class UFMIDIEndpoint : public UFMIDIObject {
  NS_DECLARE_CLASS(UFMIDIEndpoint, UFMIDIObject)

public:
  UFMIDIEndpoint* initWithMIDIEndpoint_disposeEndPoint(MIDIEndpointRef endpoint, BOOL dispose);
  UFMIDIEndpoint* initWithMIDIEndpoint(MIDIEndpointRef endpoint);
  static UFMIDIEndpoint* endpointWithMIDIEndpoint_disposeEndPoint(MIDIEndpointRef endpoint, BOOL dispose);
  static UFMIDIEndpoint* endpointWithMIDIEndpoint(MIDIEndpointRef endpoint);
  static UFMIDIEndpoint* sourceEndpointWithClient_outputSourceName(UFMIDIClient* client, NSString* name);
  static UFMIDIEndpoint* endpointWithUniqueID(SInt32 uniqueID);
  static UFMIDIEndpoint* destinationEndpointWithName(NSString* name);
  static NSArray* sources();
  static NSArray* destinations();
  ~UFMIDIEndpoint() override;

  MIDIObjectRef midiObject() const override { return mEndpoint; }
  MIDIEndpointRef midiEndpoint() const { return mEndpoint; }
  BOOL disposeEndPoint() const { return mDispose; }
  SInt32 uniqueID() const;
  BOOL receivedMIDIPacketList(const MIDIPacketList* list);

private:
  MIDIEndpointRef mEndpoint = 0;
  BOOL mDispose = NO;
};

class UFMIDIPort : public UFMIDIObject {
  NS_DECLARE_CLASS(UFMIDIPort, UFMIDIObject)

public:
  UFMIDIPort* initWithMIDIPort_portName(MIDIPortRef port, NSString* name);
  ~UFMIDIPort() override;

  MIDIObjectRef midiObject() const override { return mPort; }
  MIDIPortRef midiPort() const { return mPort; }
  NSString* portName() const { return mPortName; }
  void setPortName(NSString* name);
  BOOL connectSource(UFMIDIEndpoint* source);
  // Disposes the port now (waiting for a read procedure of it that runs); later calls do nothing.
  void disposePort();

protected:
  MIDIPortRef mPort = 0;
  NSString* mPortName = nullptr;
};

class UFMIDIClient : public UFMIDIObject {
  NS_DECLARE_CLASS(UFMIDIClient, UFMIDIObject)

public:
  static UFMIDIClient* midiClientWithName(NSString* name);
  UFMIDIClient* initWithClientName(NSString* name);
  ~UFMIDIClient() override;

  MIDIObjectRef midiObject() const override { return mClient; }
  MIDIClientRef midiClient() const { return mClient; }
  NSString* midiClientName() const { return mName; }
  UFMIDIClientDelegate* delegate() const { return mDelegate; }
  void setDelegate(UFMIDIClientDelegate* delegate) { mDelegate = delegate; }
  // Asks the port class (a UFMIDIClientInputPort or subclass) for a port of this client.
  UFMIDIClientInputPort* inputPortWithName_portClass(NSString* name, Class portClass);
  void midiNotificationMessage(const MIDINotification* message);

private:
  MIDIClientRef mClient = 0;
  NSString* mName = nullptr;
  UFMIDIClientDelegate* mDelegate = nullptr;  // not retained
};

// Raises "REQUIRED FAILED" when the reference is null; inside its own autorelease pool. An exception never
// leaves it: it is logged.
void sUFMIDIClientNotifyProc(const MIDINotification* message, void* refCon);

class UFMIDIClientInputPort : public UFMIDIPort {
  NS_DECLARE_CLASS(UFMIDIClientInputPort, UFMIDIPort)

public:
  static UFMIDIClientInputPort* inputPortWithClient_inputPortName(Class self, UFMIDIClient* client, NSString* name);
  virtual UFMIDIClientInputPort* initWithClient_inputPortName(UFMIDIClient* client, NSString* name);
  ~UFMIDIClientInputPort() override;

  BOOL delegatePacketData() const { return mDelegatePacketData; }
  BOOL delegateMessageData() const { return mDelegateMessageData; }
  UFMIDIClientInputPortDelegate* delegate() const { return mDelegate; }
  void setDelegate(UFMIDIClientInputPortDelegate* delegate);
  UFMIDIMessageParser* parser();
  // Connects every source; answers how many connections succeeded.
  int connectAllMIDIInputSources();
  // What the read procedure does with a packet list (a null list raises "REQUIRED FAILED").
  void midiPacket_sourceConnection(const MIDIPacketList* list, void* connection);

private:
  BOOL mDelegatePacketData = NO;
  BOOL mDelegateMessageData = NO;
  UFMIDIMessageParser* mParser = nullptr;
  UFMIDIClientInputPortDelegate* mDelegate = nullptr;  // not retained
  double mPacketSeconds = 0;  // time of the packet being parsed
};

class UFMIDIClientOutputPort : public UFMIDIPort {
  NS_DECLARE_CLASS(UFMIDIClientOutputPort, UFMIDIPort)

public:
  static UFMIDIClientOutputPort* outputPortWithClient_outputPortName(UFMIDIClient* client, NSString* name);
  UFMIDIClientOutputPort* initWithClient_outputPortName(UFMIDIClient* client, NSString* name);
  BOOL sendEndpoint_midiPacketList(UFMIDIEndpoint* endpoint, const MIDIPacketList* list);
};
