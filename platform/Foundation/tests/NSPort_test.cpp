// Mach ports as objects: messages delivered to the delegate on the run loop's thread, invalidation
// notifications, one object per name, bootstrap names.
#include <Foundation/Foundation.h>

#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The header must come first, because mach_msg reads and writes a message from its very start.
struct Ping {
  mach_msg_header_t header;
  uint64_t value;
};

class Collector : public NSObject, public NSMachPortDelegate {
  NS_DECLARE_CLASS(Collector, NSObject)

public:
  // Runs on the thread whose run loop holds the port while the test polls from another, so both
  // vectors are filled under mLock and stay equally long.
  void handleMachMessage(void* message) override {
    auto* ping = static_cast<Ping*>(message);
    std::lock_guard<std::mutex> lock(mLock);
    mValues.push_back(ping->value);
    mOnMain.push_back(NSThread::isMainThread());
    // Gives up the rights a message may carry; the value has been copied out by then.
    mach_msg_destroy(&ping->header);
  }
  void died_(NSNotification* note) { mDied.push_back(note->object()); }

  std::mutex mLock;
  std::vector<uint64_t> mValues;
  std::vector<bool> mOnMain;
  std::vector<id> mDied;
};

NS_DEFINE_CLASS(Collector, c) {
  c.method("died:", &Collector::died_);
}

// COPY_SEND needs the caller to hold a send right and leaves it in place, so one port can be sent
// to repeatedly. The timeout of 100 ms turns a full queue into an error instead of a hang.
mach_msg_return_t Send(mach_port_t to, uint64_t value) {
  Ping ping{};
  ping.header.msgh_bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
  ping.header.msgh_remote_port = to;
  ping.header.msgh_id = 1;
  ping.value = value;
  return mach_msg(&ping.header, MACH_SEND_MSG | MACH_SEND_TIMEOUT, sizeof ping, 0, 0, 100, 0);
}

TEST(NSMachPort, DeliversMessagesOnTheScheduledThreadsRunLoop) {
  NS::AutoreleasePool pool;
  NS::Ref<Collector> collector = NS::Ref<Collector>::Adopt(Collector::new_());
  NS::Ref<NSMachPort> port = NSMachPort::port();
  ASSERT_TRUE(port);
  port->setDelegate(collector.get());
  std::atomic<NSRunLoop*> loop{nullptr};
  std::atomic<bool> stop{false};
  std::thread thread([&] {
    NS::AutoreleasePool threadPool;
    // Publishing the loop lets the test thread start sending. Messages that arrive before the port
    // is added below wait in the port's queue.
    loop = NSRunLoop::currentRunLoop();
    loop.load()->addPort_forMode(port, NSDefaultRunLoopMode);
    while (!stop) loop.load()->runMode_beforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.05));
    loop.load()->removePort_forMode(port, NSDefaultRunLoopMode);
  });
  while (!loop) std::this_thread::yield();
  for (uint64_t v = 1; v <= 100; ++v) ASSERT_EQ(Send(port->machPort(), v), MACH_MSG_SUCCESS);
  // Waits up to 400 × 5 ms = 2 seconds. The lock is dropped before each sleep so that the delegate
  // can append.
  for (int i = 0; i < 400; ++i) {
    {
      std::lock_guard<std::mutex> lock(collector->mLock);
      if (collector->mValues.size() == 100) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  // Once the thread has ended nothing else touches the collector, so the checks below read it
  // without the lock.
  thread.join();
  std::vector<uint64_t> expected;
  for (uint64_t v = 1; v <= 100; ++v) expected.push_back(v);
  EXPECT_EQ(collector->mValues, expected);
  // The port was made on the test's thread, but delivery follows the run loop it was added to.
  EXPECT_EQ(collector->mOnMain, std::vector<bool>(100, false));
  port->invalidate();
}

TEST(NSMachPort, InvalidationIsPostedOnceAndASendToADeadPortInvalidatesIt) {
  NS::AutoreleasePool pool;
  NS::Ref<Collector> observer = NS::Ref<Collector>::Adopt(Collector::new_());
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(observer, "died:"_sel,
                                                                          NSPortDidBecomeInvalidNotification, nil);
  NS::Ref<NSMachPort> receiver = NSMachPort::port();
  // A send right to it, as another process would hold one.
  mach_port_t carrier = MACH_PORT_NULL;
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &carrier), KERN_SUCCESS);
  struct {
    mach_msg_header_t header;
    mach_msg_body_t body;
    mach_msg_port_descriptor_t port;
    mach_msg_trailer_t trailer;
  } m{};
  // The complex bit announces descriptors after the header; without it the port right would travel
  // as plain bytes.
  m.header.msgh_bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0) | MACH_MSGH_BITS_COMPLEX;
  m.header.msgh_remote_port = carrier;
  m.body.msgh_descriptor_count = 1;
  m.port.name = receiver->machPort();
  m.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
  // The trailer is left out of the size sent, as it is only room for what the receive appends. The
  // next call receives into the same buffer, so m.port.name then holds the name of the right that
  // arrived.
  ASSERT_EQ(mach_msg(&m.header, MACH_SEND_MSG, sizeof m - sizeof m.trailer, 0, 0, 0, 0), MACH_MSG_SUCCESS);
  ASSERT_EQ(mach_msg(&m.header, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof m, carrier, 1000, 0), MACH_MSG_SUCCESS);
  NS::Ref<NSMachPort> sender = NSMachPort::portWithMachPort_options(m.port.name, NSMachPortDeallocateSendRight);
  EXPECT_EQ(NSMachPort::portWithMachPort(m.port.name), sender.get());  // one object per name

  receiver->invalidate();
  // The second call must post nothing, which the list of exactly two objects below confirms.
  receiver->invalidate();
  EXPECT_FALSE(receiver->isValid());
  // The sending side does not notice that the receiver is gone until it tries to send; the failed
  // Send below is what invalidates it, so it comes second in mDied.
  EXPECT_TRUE(sender->isValid());
  EXPECT_EQ(Send(sender->machPort(), 1), MACH_SEND_INVALID_DEST);
  EXPECT_FALSE(sender->isValid());
  EXPECT_EQ(observer->mDied, (std::vector<id>{receiver.get(), sender.get()}));
  NSNotificationCenter::defaultCenter()->removeObserver(observer);
  // Dropping the receive right destroys the carrier port.
  mach_port_mod_refs(mach_task_self(), carrier, MACH_PORT_RIGHT_RECEIVE, -1);
}

TEST(NSMachBootstrapServer, ChecksInAndLooksUpNames) {
  NS::AutoreleasePool pool;
  Testing::TemporaryFolder folder("lumivex-mach");
  // Declared after the folder, so the variable is restored before the folder it points to goes
  // away.
  Testing::ScopedEnvironment environment("LUMIVEX_MACH_DIR", folder.path().c_str());
  NSMachBootstrapServer* server = NSMachBootstrapServer::sharedInstance();
  EXPECT_EQ(server->portForName("com.example.none"_ns), nil);
  NS::Ref<NSPort> service = server->servicePortWithName("com.example.service"_ns);
  ASSERT_TRUE(service);
  // A name can be checked in once while its service port is valid; a second attempt gives nil
  // rather than a shared port.
  EXPECT_EQ(server->servicePortWithName("com.example.service"_ns), nil);  // taken
  NS::Ref<NSPort> client = server->portForName("com.example.service"_ns);
  ASSERT_TRUE(client);
  auto* sendTo = dynamic_cast<NSMachPort*>(client.get());
  ASSERT_NE(sendTo, nullptr);
  EXPECT_EQ(Send(sendTo->machPort(), 5), MACH_MSG_SUCCESS);
  client->invalidate();
  service->invalidate();
  // Invalidating the service port also ends its registration, so the lookup that worked before now
  // finds nothing.
  EXPECT_EQ(server->portForName("com.example.service"_ns), nil);
}

}  // namespace
