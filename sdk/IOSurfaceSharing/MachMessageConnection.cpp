/*
 * Joins a server port and a freshly made local port into one connection, and keeps a process-wide
 * table from port name to connection so that a receiving port leads back to its object.
 * connectWithServerMachPort fills both ports and the table; the run methods then put a port on a
 * shared run-loop thread, with this object as its delegate. disconnect undoes all of it in a fixed
 * order, and the destructor runs it too. The port fields are guarded by mPortLock and the table by
 * a lock of its own. The last function derives a number from a text and uses none of this.
 */
#include "MachMessageConnection.h"

#include <chrono>
#include <condition_variable>
#include <map>

// The notification center calls back by selector, so the name registered here has to match the one
// initWithDelegate passes to it.
NS_DEFINE_CLASS(MachMessageConnection, c) {
  c.method("anyMachPortDied:", &MachMessageConnection::anyMachPortDied_);
}
NS_DEFINE_CLASS(IOSurfaceConnectionClientID, c) {}

bool import_MachMessageConnection() { return import_MachRunLoopThread() && MachMessageConnection::class_() != nullptr; }

namespace {

struct Registry {
  std::mutex lock;
  std::map<uint32_t, MachMessageConnection*> connections;
};

// Allocated once and never deleted, so a port thread still running while the process exits can use
// the table after static destructors have begun.
Registry& sMachConnectionsByPortName() {
  static Registry* registry = new Registry;
  return *registry;
}

// How long unscheduling waits for a message being handled on the port's thread.
constexpr auto kUnscheduleWait = std::chrono::seconds(2);

NSRunLoop* RunLoopOf(MachRunLoopThread* thread) { return thread ? thread->threadRunLoop() : nil; }

}  // namespace

// The observer goes first, so the ports that disconnect invalidates no longer call back into an
// object being destroyed.
MachMessageConnection::~MachMessageConnection() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  disconnect();
  setConnectionDelegate(nullptr);
}

MachMessageConnection* MachMessageConnection::initWithDelegate(MachMessageConnectionDelegate* delegate) {
  if (!NSObject::init()) return nil;
  setConnectionDelegate(delegate);
  // With nil as the object, the notice arrives for any port in the process, not just the two held
  // here; anyMachPortDied_ sorts them out.
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(this, "anyMachPortDied:"_sel,
                                                                          NSPortDidBecomeInvalidNotification, nil);
  return this;
}

// When no local port can be made, the answer is NO but the server port stays held and registered;
// disconnect, or the destructor, clears it.
BOOL MachMessageConnection::connectWithServerMachPort(NSMachPort* port) {
  setServerPort(port);
  if (!port) return NO;
  setServerPortName(port->machPort());
  registerConnection_forMachPort(this, port->machPort());
  NSMachPort* local = NSMachPort::port();
  if (!local) return NO;
  setLocalPort(local);
  setLocalPortName(local->machPort());
  registerConnection_forMachPort(this, local->machPort());
  return YES;
}

void MachMessageConnection::unschedule(NSMachPort* port, NSRunLoop* runLoop) {
  if (!runLoop) return;
  runLoop->removePort_forMode(port, NSRunLoopCommonModes);
  // On the port's own thread the queued block could not run before this call returns, so waiting
  // would just use up the whole time limit.
  if (NSRunLoop::currentRunLoop() == runLoop) return;
  // A barrier: once a block queued behind it has run, no callout of the port is in progress.
  struct Barrier {
    std::mutex lock;
    std::condition_variable done;
    bool passed = false;
  };
  // Shared with the block, because the wait below can time out and return first; a barrier on the
  // stack would then be gone when the block runs.
  auto barrier = std::make_shared<Barrier>();
  runLoop->performBlock([barrier] {
    std::lock_guard<std::mutex> lock(barrier->lock);
    barrier->passed = true;
    barrier->done.notify_all();
  });
  std::unique_lock<std::mutex> lock(barrier->lock);
  // The predicate covers a block that ran before the wait began and wakeups without cause. After
  // kUnscheduleWait the caller goes on whether or not the block has run.
  barrier->done.wait_for(lock, kUnscheduleWait, [&] { return barrier->passed; });
}

BOOL MachMessageConnection::disconnect() {
  // A port was served only by a thread already running; none is started here (quitting with every
  // descriptor in use must not fail for want of a thread).
  if (NS::Ref<NSMachPort> local = localPort()) {
    // The table entry goes while the name is still known and the port still valid: entries are
    // erased by name alone, and a name can be given to another port once this one is gone. The Ref
    // keeps the port alive when setLocalPort(nil) drops the connection's own reference.
    unregisterConnectionForMachPort(localPortName());
    local->setDelegate(nullptr);
    unschedule(local, RunLoopOf(MachRunLoopThread::startedSharedLocalRunLoopThread()));
    // Cleared before invalidate(), which posts the notice anyMachPortDied_ listens for. The port
    // then no longer matches localPort() and falls through to clientPortDied, so localPortDied
    // does not start a run-loop thread during teardown.
    setLocalPort(nil);
    setLocalPortName(0);
    local->invalidate();
  }
  if (NS::Ref<NSMachPort> server = serverPort()) {
    unregisterConnectionForMachPort(serverPortName());
    server->setDelegate(nullptr);
    unschedule(server, RunLoopOf(MachRunLoopThread::startedSharedServerRunLoopThread()));
    setServerPort(nil);
    setServerPortName(0);
    server->invalidate();
  }
  return YES;
}

// One held port is enough, so this also answers YES after a connect that failed at the local port.
BOOL MachMessageConnection::isConnected() const { return serverPort() != nil || localPort() != nil; }

BOOL MachMessageConnection::runConnectionOnMachPort_withRunLoop(NSMachPort* port, NSRunLoop* runLoop) {
  if (!port || !runLoop) return NO;
  // The delegate is set before the port is scheduled, so the first message already finds its
  // receiver.
  port->setDelegate(this);
  runLoop->addPort_forMode(port, NSRunLoopCommonModes);
  return YES;
}

BOOL MachMessageConnection::runServerConnectionOnMachPort(NSMachPort* port) {
  return runConnectionOnMachPort_withRunLoop(port, serverRunLoopThread());
}

BOOL MachMessageConnection::runLocalConnectionOnMachPort(NSMachPort* port) {
  NSRunLoop* loop = localRunLoopThread();
  if (!loop) return NO;
  return runConnectionOnMachPort_withRunLoop(port, loop);
}

// Starts the shared thread on first use, unlike the lookup in disconnect. A nil result, when the
// thread could not be started, is turned into NO by runConnectionOnMachPort_withRunLoop.
NSRunLoop* MachMessageConnection::serverRunLoopThread() const {
  return RunLoopOf(MachRunLoopThread::sharedServerRunLoopThread());
}

NSRunLoop* MachMessageConnection::localRunLoopThread() const {
  return RunLoopOf(MachRunLoopThread::sharedLocalRunLoopThread());
}

// Ports are compared by pointer. One that is neither of the two held here goes to clientPortDied,
// even when it has nothing to do with this connection.
void MachMessageConnection::anyMachPortDied_(NSNotification* notification) {
  auto* port = dynamic_cast<NSMachPort*>(notification->object());
  if (!port) return;
  if (port == serverPort())
    serverPortDied(port);
  else if (port == localPort())
    localPortDied(port);
  else
    clientPortDied(port);
}

void MachMessageConnection::serverPortDied(NSMachPort* port) {
  if (NSRunLoop* loop = serverRunLoopThread()) loop->removePort_forMode(port, NSRunLoopCommonModes);
}

void MachMessageConnection::localPortDied(NSMachPort* port) {
  if (NSRunLoop* loop = localRunLoopThread()) loop->removePort_forMode(port, NSRunLoopCommonModes);
}

void MachMessageConnection::clientPortDied(NSMachPort*) {}

void MachMessageConnection::delegatedConnectionError(kern_return_t code) {
  // Read once, so the check and the call use the same pointer even if another thread changes the
  // delegate in between.
  MachMessageConnectionDelegate* d = connectionDelegate();
  if (d && d->respondsTo_connection_errorWithMachResultCode()) d->connection_errorWithMachResultCode(this, code);
}

void MachMessageConnection::handleMachMessage(void* message) {
  // Gives back the port rights and out-of-line memory the message carries, which would otherwise
  // stay with the process.
  mach_msg_destroy(static_cast<mach_msg_header_t*>(message));
}

NSMachPort* MachMessageConnection::serverPort() const {
  std::lock_guard<std::mutex> lock(mPortLock);
  return _serverPort;
}

void MachMessageConnection::setServerPort(NSMachPort* port) {
  std::lock_guard<std::mutex> lock(mPortLock);
  // Retain comes before release, so setting the port already held cannot free it.
  if (port) port->retain();
  if (_serverPort) _serverPort->release();
  _serverPort = port;
}

NSMachPort* MachMessageConnection::localPort() const {
  std::lock_guard<std::mutex> lock(mPortLock);
  return _localPort;
}

void MachMessageConnection::setLocalPort(NSMachPort* port) {
  std::lock_guard<std::mutex> lock(mPortLock);
  if (port) port->retain();
  if (_localPort) _localPort->release();
  _localPort = port;
}

// A name registered twice keeps the later connection.
BOOL MachMessageConnection::registerConnection_forMachPort(MachMessageConnection* connection, uint32_t portName) {
  Registry& registry = sMachConnectionsByPortName();
  std::lock_guard<std::mutex> lock(registry.lock);
  registry.connections[portName] = connection;
  return YES;
}

BOOL MachMessageConnection::unregisterConnectionForMachPort(uint32_t portName) {
  Registry& registry = sMachConnectionsByPortName();
  std::lock_guard<std::mutex> lock(registry.lock);
  registry.connections.erase(portName);
  return YES;
}

MachMessageConnection* MachMessageConnection::connectionForMachPort(uint32_t portName) {
  Registry& registry = sMachConnectionsByPortName();
  std::lock_guard<std::mutex> lock(registry.lock);
  const auto found = registry.connections.find(portName);
  return found == registry.connections.end() ? nil : found->second;
}

// The loop stops at the first zero byte, so an empty text gives 0 just as nil does. The upper 32
// bits of the result are zero, and different texts can share a value.
uint64_t IOSurfaceConnectionClientID::uniqueIdentifierWithString(NSString* string) {
  if (!string) return 0;
  const char* text = string->UTF8String();
  if (!text) return 0;
  uint32_t crc = 0;
  for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); *byte; ++byte)
    for (int bit = 7; bit >= 0; --bit) {
      // The bit leaving the top is combined with the next text bit, and the polynomial goes in
      // when they differ. For "A" (0x41) the first 1 bit gives 0x04C11DB7, five shifts make it
      // 0x9823B6E0, and the last 1 bit meets a top bit of 1, so a plain shift ends at 0x30476DC0.
      const bool b = ((crc >> 31) & 1) ^ ((*byte >> bit) & 1);
      crc = (crc << 1) ^ (b ? 0x04C11DB7u : 0);
    }
  return crc;
}
