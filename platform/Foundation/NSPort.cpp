/*
 * Turns Mach port names into reference-counted objects and feeds the messages that arrive on them
 * to delegates through run loops. A process-wide table maps a name to its valid object and holds a
 * reference, so a port stays alive until it is invalidated, by a caller or by the dead-name
 * observer. Scheduling wraps the name in a CFFileDescriptor whose one run loop source serves all
 * the port's loops and modes; when it turns readable, waiting messages are drained and the
 * callback is armed again. Invalidation drops the table entry, the schedules, the descriptor and
 * the owned right, in that order, then posts the notification.
 */
#include "NSPort.h"

#include "NSAutoreleasePool.h"
#include "NSNotification.h"
#include "NSRunLoop.h"
#include "NSString.h"

#include <Mach/MachPortSpace.h>
#include <Mach/bootstrap.h>

#include <map>
#include <vector>

NSString* const NSPortDidBecomeInvalidNotification = NSString::constant("NSPortDidBecomeInvalidNotification");

NS_DEFINE_CLASS(NSPort, c) {
  c.method("invalidate", &NSPort::invalidate);
  c.method("isValid", &NSPort::isValid);
}
NS_DEFINE_CLASS(NSMachPort, c) {
  c.method("machPort", &NSMachPort::machPort);
}
NS_DEFINE_CLASS(NSPortNameServer, c) {}
NS_DEFINE_CLASS(NSMachBootstrapServer, c) {}

NSPort* NSPort::port() { return NSMachPort::port(); }
void NSPort::invalidate() {}
BOOL NSPort::isValid() const { return NO; }
void NSPort::scheduleInRunLoop_forMode(NSRunLoop*, NSString*) {}
void NSPort::removeFromRunLoop_forMode(NSRunLoop*, NSString*) {}

namespace {

// The valid port objects by name; the table holds a reference to each until it is invalidated.
struct PortTable {
  std::recursive_mutex lock;
  std::map<uint32_t, NSMachPort*> ports;
};

// Allocated once and never freed, so the table is still usable while static objects are destroyed
// at exit.
PortTable& Table() {
  static PortTable* table = new PortTable;
  return *table;
}

// Takes its own reference under the table lock and invalidates after the lock is gone, so
// notification observers do not run with the table held here. A name without an object is ignored.
void PortIsDead(mach_port_name_t name) {
  NS::Ref<NSMachPort> port;
  {
    PortTable& table = Table();
    std::lock_guard<std::recursive_mutex> lock(table.lock);
    if (const auto found = table.ports.find(name); found != table.ports.end()) port = found->second;
  }
  if (port) port->invalidate();
}

const bool sObservesDeadNames = [] {
  MachRuntime::SetDeadNameObserver(&PortIsDead);
  return true;
}();

// The most messages one wake-up of a port takes, so that a busy port does not starve its run loop.
constexpr int kMessagesPerWakeUp = 64;

}  // namespace

// Owns a reference to its loop and its mode, taken when the schedule is made and given back where
// it is deleted.
struct NSMachPort::Schedule {
  CFRunLoopRef loop;
  CFStringRef mode;
};

NSMachPort::~NSMachPort() {
  // Must come before mSource is released, since it takes that source off the run loops. The port's
  // rights are dropped in invalidate, not here.
  removeAllSchedules();
  if (mDescriptor) {
    CFFileDescriptorInvalidate(mDescriptor);
    CFRelease(mDescriptor);
  }
  if (mSource) CFRelease(mSource);
}

NSMachPort* NSMachPort::port() {
  mach_port_t name = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &name) != KERN_SUCCESS) return nil;
  return portWithMachPort_options(name, NSMachPortDeallocateReceiveRight);
}

NSMachPort* NSMachPort::portWithMachPort(uint32_t machPort) {
  return portWithMachPort_options(machPort, NSMachPortDeallocateNone);
}

NSMachPort* NSMachPort::portWithMachPort_options(uint32_t machPort, NSMachPortOptions options) {
  if (machPort == MACH_PORT_NULL) return nil;
  PortTable& table = Table();
  // Held from the search to the insertion, so two threads asking for one name cannot create two
  // objects.
  std::lock_guard<std::recursive_mutex> lock(table.lock);
  if (const auto found = table.ports.find(machPort); found != table.ports.end()) {
    NSMachPort* existing = found->second;
    if ((options & NSMachPortDeallocateSendRight) && !MachRuntime::IsReceiveRight(machPort)) {
      if (existing->mOptions & NSMachPortDeallocateSendRight)
        mach_port_deallocate(mach_task_self(), machPort);  // it owns one already
      else
        existing->mOptions |= NSMachPortDeallocateSendRight;
    }
    return existing->retain()->autorelease();
  }
  NSMachPort* port = NSMachPort::new_();
  port->mName = machPort;
  port->mOptions = options;
  // The table's reference; invalidate gives it back. The one from new_ goes to the autorelease
  // pool.
  table.ports[machPort] = port->retain();
  return port->autorelease();
}

void NSMachPort::invalidate() {
  // The exchange lets a single caller through, so the right is dropped and the notification posted
  // once even when threads race.
  if (!mValid.exchange(false)) return;
  // The table's reference may be the last one; without this the release below could destroy the
  // port halfway through.
  NS::Ref<NSMachPort> keep(this);
  {
    PortTable& table = Table();
    std::lock_guard<std::recursive_mutex> lock(table.lock);
    if (const auto found = table.ports.find(mName); found != table.ports.end() && found->second == this) {
      table.ports.erase(found);
      release();
    }
  }
  removeAllSchedules();
  // The descriptor goes before the right: once the right is dropped the name may be reused, and a
  // live descriptor would then watch someone else's port.
  if (mDescriptor) CFFileDescriptorInvalidate(mDescriptor);
  // With NSMachPortDeallocateNone neither branch runs, and the rights under the name are left as
  // they are.
  if (mOptions & NSMachPortDeallocateReceiveRight)
    mach_port_mod_refs(mach_task_self(), mName, MACH_PORT_RIGHT_RECEIVE, -1);
  else if (mOptions & NSMachPortDeallocateSendRight)
    mach_port_deallocate(mach_task_self(), mName);
  NS::AutoreleasePool pool;
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSPortDidBecomeInvalidNotification, this);
}

void NSMachPort::Readable(CFFileDescriptorRef descriptor, CFOptionFlags, void* info) {
  auto* port = static_cast<NSMachPort*>(info);
  // The delegate may invalidate the port while handling a message, which drops the table's
  // reference.
  NS::Ref<NSMachPort> keep(port);
  port->receiveWaitingMessages();
  // CFFileDescriptor callbacks fire once per enabling, so without this the port would deliver
  // nothing after its first wake-up.
  if (port->isValid() && CFFileDescriptorIsValid(descriptor))
    CFFileDescriptorEnableCallBacks(descriptor, kCFFileDescriptorReadCallBack);
}

void NSMachPort::receiveWaitingMessages() {
  std::vector<uint8_t> buffer(MACH_MSG_SIZE_MAX + sizeof(mach_msg_trailer_t));
  auto* message = reinterpret_cast<mach_msg_header_t*>(buffer.data());
  for (int i = 0; i < kMessagesPerWakeUp && isValid(); ++i) {
    const mach_msg_return_t result =
        mach_msg(message, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, mach_msg_size_t(buffer.size()), mName, 0, 0);
    // Without MACH_RCV_LARGE an oversized message is discarded by the receive, so the next one can
    // be tried; it still counts towards the limit.
    if (result == MACH_RCV_TOO_LARGE) continue;
    if (result != MACH_MSG_SUCCESS) return;
    NS::AutoreleasePool pool;
    if (auto* delegate = dynamic_cast<NSMachPortDelegate*>(this->delegate()))
      delegate->handleMachMessage(message);
    else
      mach_msg_destroy(message);
  }
}

void NSMachPort::scheduleInRunLoop_forMode(NSRunLoop* runLoop, NSString* mode) {
  if (!runLoop || !mode || !isValid() || !MachRuntime::IsReceiveRight(mName)) return;
  std::lock_guard<std::mutex> lock(mScheduleLock);
  if (!mDescriptor) {
    // The context holds the port without retaining it; the destructor invalidates the descriptor,
    // so no callback gets a dead pointer.
    CFFileDescriptorContext context{0, this, nullptr, nullptr, nullptr};
    // The port name doubles as the descriptor number. False means that invalidating the descriptor
    // does not close it: the right is given up separately in invalidate.
    mDescriptor = CFFileDescriptorCreate(nullptr, int(mName), false, &NSMachPort::Readable, &context);
    if (!mDescriptor) return;
    mSource = CFFileDescriptorCreateRunLoopSource(nullptr, mDescriptor, 0);
    CFFileDescriptorEnableCallBacks(mDescriptor, kCFFileDescriptorReadCallBack);
  }
  // Adding the same loop and mode twice changes nothing, so one removal is enough to undo it.
  for (Schedule* s : mSchedules)
    if (s->loop == runLoop->getCFRunLoop() && CFEqual(s->mode, mode->CFString())) return;
  auto* schedule = new Schedule{runLoop->getCFRunLoop(), static_cast<CFStringRef>(CFRetain(mode->CFString()))};
  CFRetain(schedule->loop);
  mSchedules.push_back(schedule);
  CFRunLoopAddSource(schedule->loop, mSource, schedule->mode);
  // A loop already asleep would otherwise not notice the new source until something else woke it.
  CFRunLoopWakeUp(schedule->loop);
}

void NSMachPort::removeFromRunLoop_forMode(NSRunLoop* runLoop, NSString* mode) {
  if (!runLoop || !mode) return;
  std::lock_guard<std::mutex> lock(mScheduleLock);
  // The predicate also does the teardown, so an entry is freed in the same step that drops it from
  // the list.
  std::erase_if(mSchedules, [&](Schedule* s) {
    if (s->loop != runLoop->getCFRunLoop() || !CFEqual(s->mode, mode->CFString())) return false;
    CFRunLoopRemoveSource(s->loop, mSource, s->mode);
    CFRunLoopWakeUp(s->loop);
    CFRelease(s->loop);
    CFRelease(s->mode);
    delete s;
    return true;
  });
}

void NSMachPort::removeAllSchedules() {
  std::lock_guard<std::mutex> lock(mScheduleLock);
  for (Schedule* s : mSchedules) {
    CFRunLoopRemoveSource(s->loop, mSource, s->mode);
    CFRunLoopWakeUp(s->loop);
    CFRelease(s->loop);
    CFRelease(s->mode);
    delete s;
  }
  mSchedules.clear();
}

NSString* NSMachPort::description() const {
  return NSString::stringWithFormat("<NSMachPort: %p machPort: 0x%x>"_ns, static_cast<const void*>(this), mName);
}

NSMachBootstrapServer* NSMachBootstrapServer::sharedInstance() {
  static NSMachBootstrapServer* const shared = [] {
    NSMachBootstrapServer* s = NSMachBootstrapServer::new_();
    s->MakeImmortal();
    return s;
  }();
  return shared;
}

NSPort* NSMachBootstrapServer::portForName(NSString* name) {
  if (!name) return nil;
  mach_port_t port = MACH_PORT_NULL;
  if (bootstrap_look_up(bootstrap_port, name->UTF8String(), &port) != BOOTSTRAP_SUCCESS) return nil;
  // The look-up yields a send right that the port object takes over; if it already owns one for
  // this name, the extra is given back.
  return NSMachPort::portWithMachPort_options(port, NSMachPortDeallocateSendRight);
}

NSPort* NSMachBootstrapServer::servicePortWithName(NSString* name) {
  if (!name) return nil;
  mach_port_t port = MACH_PORT_NULL;
  if (bootstrap_check_in(bootstrap_port, name->UTF8String(), &port) != BOOTSTRAP_SUCCESS) return nil;
  return NSMachPort::portWithMachPort_options(port, NSMachPortDeallocateReceiveRight);
}
