// A pair of Mach ports (the server port and a local port of its own) with the connection registered
// under both names, so that the message routines find the object that owns a receiving port; the
// ports are served on the shared run-loop threads. Also the client id made from a text.
//
// The registry does not keep connections alive: a connection that is dropped disconnects in its
// dealloc, and disconnecting waits until a message being handled on a port's thread is done.
#pragma once

#include <IOSurfaceSharing/MachRunLoopThread.h>

#include <Foundation/Foundation.h>

class MachMessageConnection;

// The reports a connection's delegate may answer.
class MachMessageConnectionDelegate {
public:
  virtual ~MachMessageConnectionDelegate() = default;
  virtual bool respondsTo_connection_errorWithMachResultCode() const { return false; }
  virtual void connection_errorWithMachResultCode(MachMessageConnection* connection, kern_return_t code) {}
};

class MachMessageConnection : public NSObject, public NSMachPortDelegate {
  NS_DECLARE_CLASS(MachMessageConnection, NSObject)

public:
  ~MachMessageConnection() override;
  MachMessageConnection* initWithDelegate(MachMessageConnectionDelegate* delegate);

  BOOL connectWithServerMachPort(NSMachPort* port);
  // Unregisters, unschedules and gives up both ports.
  BOOL disconnect();
  BOOL isConnected() const;
  BOOL runConnectionOnMachPort_withRunLoop(NSMachPort* port, NSRunLoop* runLoop);
  BOOL runServerConnectionOnMachPort(NSMachPort* port);
  BOOL runLocalConnectionOnMachPort(NSMachPort* port);
  NSRunLoop* serverRunLoopThread() const;
  NSRunLoop* localRunLoopThread() const;

  void anyMachPortDied_(NSNotification* notification);
  virtual void serverPortDied(NSMachPort* port);
  virtual void localPortDied(NSMachPort* port);
  virtual void clientPortDied(NSMachPort* port);
  void delegatedConnectionError(kern_return_t code);

  // Received messages; here they are dropped with their rights.
  void handleMachMessage(void* message) override;

  MachMessageConnectionDelegate* connectionDelegate() const { return _connectionDelegate.load(); }
  void setConnectionDelegate(MachMessageConnectionDelegate* delegate) { _connectionDelegate.store(delegate); }
  NSMachPort* serverPort() const;
  void setServerPort(NSMachPort* port);
  uint32_t serverPortName() const { return _serverPortName.load(); }
  void setServerPortName(uint32_t name) { _serverPortName.store(name); }
  NSMachPort* localPort() const;
  void setLocalPort(NSMachPort* port);
  uint32_t localPortName() const { return _localPortName.load(); }
  void setLocalPortName(uint32_t name) { _localPortName.store(name); }

  // The registry of connections by port name (not retained; valid while the connection is registered).
  static BOOL registerConnection_forMachPort(MachMessageConnection* connection, uint32_t portName);
  static BOOL unregisterConnectionForMachPort(uint32_t portName);
  static MachMessageConnection* connectionForMachPort(uint32_t portName);

private:
  // Takes the port off its thread's run loop and waits until no message of it is being handled.
  static void unschedule(NSMachPort* port, NSRunLoop* runLoop);

  std::atomic<MachMessageConnectionDelegate*> _connectionDelegate{nullptr};  // not retained
  mutable std::mutex mPortLock;                                              // the port accessors are atomic
  NSMachPort* _serverPort = nullptr;
  std::atomic<uint32_t> _serverPortName{0};
  NSMachPort* _localPort = nullptr;
  std::atomic<uint32_t> _localPortName{0};
};

class IOSurfaceConnectionClientID : public NSObject {
  NS_DECLARE_CLASS(IOSurfaceConnectionClientID, NSObject)

public:
  // A 32-bit CRC (polynomial 0x04C11DB7, most significant bit first, starting at 0, no final
  // inversion) of the text's UTF-8 bytes; 0 for nil.
  static uint64_t uniqueIdentifierWithString(NSString* string);
};

bool import_MachMessageConnection();
