// Connections, their registry, the shared run-loop threads and the client id.
#include <IOSurfaceSharing/MachMessageConnection.h>
#include <Testing/ForkedChild.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(IOSurfaceConnectionClientID, IsTheCRCOfTheText) {
  const struct {
    NSString* text;
    // An empty text and nil both give 0, so an id of 0 does not tell them apart.
    uint64_t id;
  } cases[] = {{"abc"_ns, 0x2C17398C}, {""_ns, 0}, {nil, 0}, {"a"_ns, 0xA864DB20}};
  for (const auto& c : cases) EXPECT_EQ(IOSurfaceConnectionClientID::uniqueIdentifierWithString(c.text), c.id);
}

TEST(MachMessageConnection, RegistersItsPortsWhileConnectedAndIsFreedWhenDropped) {
  NS::AutoreleasePool pool;
  // A name that nobody registered answers nil.
  EXPECT_EQ(MachMessageConnection::connectionForMachPort(0x7fffff00), nil);
  MachMessageConnection* connection = MachMessageConnection::alloc()->initWithDelegate(nullptr);
  EXPECT_FALSE(connection->isConnected());
  NSMachPort* server = NSMachPort::port();
  // Connecting makes the local port and registers the connection under both names, the server's
  // and the local one.
  ASSERT_TRUE(connection->connectWithServerMachPort(server));
  EXPECT_TRUE(connection->isConnected());
  // Kept now, because the lookups after the disconnect still need both names.
  const uint32_t serverName = connection->serverPortName(), localName = connection->localPortName();
  EXPECT_EQ(serverName, server->machPort());
  EXPECT_NE(localName, 0u);
  EXPECT_EQ(MachMessageConnection::connectionForMachPort(serverName), connection);
  EXPECT_EQ(MachMessageConnection::connectionForMachPort(localName), connection);

  // A second connection registered under a name replaces the first.
  MachMessageConnection* other = MachMessageConnection::alloc()->initWithDelegate(nullptr);
  MachMessageConnection::registerConnection_forMachPort(other, serverName);
  EXPECT_EQ(MachMessageConnection::connectionForMachPort(serverName), other);
  // Puts the first connection back, so that the disconnect below is seen removing its own entry.
  MachMessageConnection::registerConnection_forMachPort(connection, serverName);
  other->release();

  // This reference keeps the port object alive past the disconnect, so that it can still be asked
  // whether it is valid.
  NS::Ref<NSMachPort> local = connection->localPort();
  EXPECT_TRUE(connection->disconnect());
  EXPECT_FALSE(connection->isConnected());
  EXPECT_EQ(MachMessageConnection::connectionForMachPort(serverName), nil);
  EXPECT_EQ(MachMessageConnection::connectionForMachPort(localName), nil);
  EXPECT_FALSE(local->isValid());

  // Dropped while connected: its dealloc disconnects.
  ASSERT_TRUE(connection->connectWithServerMachPort(NSMachPort::port()));
  // Read before the release, which frees the connection.
  const uint32_t again = connection->serverPortName();
  connection->release();
  EXPECT_EQ(MachMessageConnection::connectionForMachPort(again), nil);
}

// Quitting disconnects the service with whatever descriptors are left: a served connection whose local
// port never ran on a thread must not start one then (a thread's run loop needs descriptors).
TEST(MachMessageConnection, DisconnectingWithEveryDescriptorInUseStartsNoThread) {
  // Run in a child process because using up the descriptors would break the tests that follow.
  // Exit code 2 means the setup failed, 3 that the disconnect did.
  const Testing::ChildOutput child = Testing::RunInChild([] {
    NS::AutoreleasePool pool;
    MachMessageConnection* connection = MachMessageConnection::alloc()->initWithDelegate(nullptr);
    // Only the server port is run; the local port is left without a thread, which is the case
    // under test.
    if (!connection->connectWithServerMachPort(NSMachPort::port()) ||
        !connection->runServerConnectionOnMachPort(connection->serverPort()))
      ::_exit(2);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Keeps the loop below short: a soft limit of 1024 becomes 512, while one of 256 stays.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 512);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // The copies are never closed, so when dup fails no descriptor is left for the disconnect.
    while (::dup(STDIN_FILENO) >= 0) {
    }
    ::_exit(connection->disconnect() && !connection->isConnected() ? 0 : 3);
  });
  EXPECT_EQ(child.exitCode, 0) << child.err;
}

TEST(MachRunLoopThread, SharedThreadsRunTheirOwnLoopsUnderTheirNames) {
  NSRunLoop* loop = MachRunLoopThread::sharedServerRunLoopThread()->threadRunLoop();
  ASSERT_NE(loop, nil);
  // Asking again gives the same loop, which is neither the main one nor that of the local thread.
  EXPECT_EQ(MachRunLoopThread::sharedServerRunLoopThread()->threadRunLoop(), loop);
  EXPECT_NE(loop, NSRunLoop::mainRunLoop());
  EXPECT_NE(MachRunLoopThread::sharedLocalRunLoopThread()->threadRunLoop(), loop);
  char name[16] = {};
  // Set after the name is written, so once the wait sees it the name is complete. The wait also
  // keeps these locals alive while the block uses them by reference.
  std::atomic<bool> asked{false};
  loop->performBlock([&] {
    pthread_getname_np(pthread_self(), name, sizeof name);
    asked = true;
  });
  while (!asked) std::this_thread::yield();
  // The full name has 25 characters, of which the first 15 and the terminating null fill the
  // buffer; the thread object still answers all 25.
  EXPECT_STREQ(name, "sharedServerRun");  // the system keeps 15 bytes of a thread's name
  EXPECT_TRUE(MachRunLoopThread::sharedServerRunLoopThread()->name()->isEqualToString("sharedServerRunLoopThread"_ns));
}

class Counter : public MachRunLoopThreadDelegate {
public:
  // Beats arrive while the test's own thread sleeps, so the count is shared between threads and
  // must be atomic.
  void runLoopThread_heartbeatTimer(MachRunLoopThread*, NSTimer*) override { ++beats; }
  std::atomic<int> beats{0};
};

TEST(MachRunLoopThread, BeatsUntilStopped) {
  // Declared before the thread and left in scope until it has finished, as the thread calls it at
  // each beat.
  Counter counter;
  MachRunLoopThread* thread = MachRunLoopThread::alloc()->initWithDelegate_threadHeartBeat(&counter, 0.01);
  ASSERT_NE(thread, nil);
  while (counter.beats < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Stopping is only a request, so the test waits for the thread to finish before it releases the
  // thread and the counter goes away.
  thread->stopHeartbeatTimerAndCancelThread();
  while (!thread->isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(thread->isCancelled());
  thread->release();
}

}  // namespace
