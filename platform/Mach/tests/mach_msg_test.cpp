// Ports and messages: rights travelling with messages, replies, time limits, dead peers, and bootstrap
// names across real processes.
#include <Mach/MachPortSpace.h>
#include <Mach/mach.h>

#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <cstddef>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A complex message with one port descriptor and eight bytes of plain data. A sender passes the
// part before the trailer; a receiver must also have room for the trailer, which is added on
// delivery.
struct Message {
  mach_msg_header_t header;
  mach_msg_body_t body;
  mach_msg_port_descriptor_t port;
  uint64_t value;
  mach_msg_trailer_t trailer;
};
// The size to send: 24 bytes of header, 4 of descriptor count, 12 of descriptor and 8 of value
// make 48. The trailer is left out because the sender does not supply it.
constexpr mach_msg_size_t kMessageSize = offsetof(Message, trailer);

// Returns a name holding just the receive right. The tests still use it directly as a destination
// with COPY_SEND, without making a send right first.
mach_port_t NewReceiveRight() {
  mach_port_t port = MACH_PORT_NULL;
  EXPECT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port), KERN_SUCCESS);
  return port;
}

// Gives up the receive right by taking one reference off it, which destroys the port. Send rights
// to it that are still held become dead names and need their own deallocation.
void Destroy(mach_port_t port) { EXPECT_EQ(mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_RECEIVE, -1), KERN_SUCCESS); }

// Builds a message but sends nothing. The complex bit is set in each case, so the descriptor is
// always counted: a null carried port with disposition 0 stands for a descriptor that brings no
// right.
Message Request(mach_port_t dest, mach_port_t reply, mach_port_t carried, uint32_t carriedDisposition, int id) {
  Message m{};
  // The reply disposition must be 0 when there is no reply port, so that the bits and the null
  // local port agree. Otherwise the kernel side is asked to make a send-once right from the reply
  // port's receive right.
  m.header.msgh_bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, reply ? uint32_t(MACH_MSG_TYPE_MAKE_SEND_ONCE) : 0u) |
                       MACH_MSGH_BITS_COMPLEX;
  m.header.msgh_remote_port = dest;
  m.header.msgh_local_port = reply;
  m.header.msgh_id = id;
  m.body.msgh_descriptor_count = 1;
  m.port.name = carried;
  m.port.disposition = uint8_t(carriedDisposition);
  m.value = 0x1122334455667788ull;
  return m;
}

// Offers the whole struct, trailer included, as the buffer. The default limit of 1000 ms turns a
// message that does not come into a failed check instead of a test that hangs.
mach_msg_return_t Receive(mach_port_t port, Message& into, mach_msg_timeout_t timeout = 1000) {
  return mach_msg(&into.header, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof into, port, timeout, 0);
}

TEST(MachMessage, CarriesDataRightsAndAReplyRight) {
  const mach_port_t service = NewReceiveRight();
  const mach_port_t client = NewReceiveRight();
  const mach_port_t reply = NewReceiveRight();
  // The reply port travels as a send-once right and the client port as a fresh send right, so one
  // message exercises both the header's and the descriptor's way of moving rights.
  Message request = Request(service, reply, client, MACH_MSG_TYPE_MAKE_SEND, 500);
  ASSERT_EQ(mach_msg(&request.header, MACH_SEND_MSG | MACH_SEND_TIMEOUT, kMessageSize, 0, 0, 100, 0), MACH_MSG_SUCCESS);

  Message got{};
  ASSERT_EQ(Receive(service, got), MACH_MSG_SUCCESS);
  EXPECT_EQ(got.header.msgh_id, 500);
  EXPECT_EQ(got.header.msgh_size, kMessageSize);
  // The roles swap on delivery: the local port is now the port received on, and the remote port is
  // the right to answer with. The dispositions likewise name the right that arrived, not the
  // operation that made it.
  EXPECT_EQ(got.header.msgh_local_port, service);
  EXPECT_EQ(MACH_MSGH_BITS_REMOTE(got.header.msgh_bits), MACH_MSG_TYPE_PORT_SEND_ONCE);
  EXPECT_EQ(got.port.disposition, MACH_MSG_TYPE_PORT_SEND);
  EXPECT_EQ(got.value, 0x1122334455667788ull);
  EXPECT_EQ(got.trailer.msgh_trailer_size, sizeof(mach_msg_trailer_t));
  ASSERT_NE(got.port.name, MACH_PORT_NULL);

  // The carried send right reaches the client's port; the same port handed over again has the same name.
  Message second = Request(service, MACH_PORT_NULL, client, MACH_MSG_TYPE_COPY_SEND, 501);
  ASSERT_EQ(mach_msg(&second.header, MACH_SEND_MSG, kMessageSize, 0, 0, 0, 0), MACH_MSG_SUCCESS);
  Message again{};
  ASSERT_EQ(Receive(service, again), MACH_MSG_SUCCESS);
  // The same name means the second right was added to the first as another reference. Both have to
  // be counted when they are given up at the end of the test.
  EXPECT_EQ(again.port.name, got.port.name);
  EXPECT_EQ(again.header.msgh_remote_port, MACH_PORT_NULL);

  // Sending through the received name proves it leads to the client's port. COPY_SEND leaves the
  // two references in place, so the count checked at the end still holds.
  Message toClient = Request(got.port.name, MACH_PORT_NULL, MACH_PORT_NULL, 0, 7);
  ASSERT_EQ(mach_msg(&toClient.header, MACH_SEND_MSG, kMessageSize, 0, 0, 0, 0), MACH_MSG_SUCCESS);
  Message atClient{};
  ASSERT_EQ(Receive(client, atClient), MACH_MSG_SUCCESS);
  EXPECT_EQ(atClient.header.msgh_id, 7);

  // The reply goes back on the send-once right and uses it up.
  Message answer{};
  // A bare 24-byte header without the complex bit is a full message. The right is moved, not
  // copied, because a send-once right is good for a single send.
  answer.header.msgh_bits = MACH_MSGH_BITS(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0);
  answer.header.msgh_remote_port = got.header.msgh_remote_port;
  answer.header.msgh_id = 600;
  ASSERT_EQ(mach_msg(&answer.header, MACH_SEND_MSG, sizeof(mach_msg_header_t), 0, 0, 0, 0), MACH_MSG_SUCCESS);
  Message replied{};
  ASSERT_EQ(Receive(reply, replied), MACH_MSG_SUCCESS);
  EXPECT_EQ(replied.header.msgh_id, 600);

  // Two references of the client's send right: the name lives until both are given up.
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), got.port.name), KERN_SUCCESS);
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), got.port.name), KERN_SUCCESS);
  // One reference came from MAKE_SEND and one from COPY_SEND, so the third call finds no such
  // name.
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), got.port.name), KERN_INVALID_NAME);
  Destroy(service);
  Destroy(client);
  Destroy(reply);
}

// Whoever waits for a reply must hear of it even when the receiver gives up. Destroying the
// request destroys its send-once right, and that puts a notification on the reply port in place of
// an answer.
TEST(MachMessage, AnUnusedReplyRightArrivesAsASendOnceNotification) {
  const mach_port_t service = NewReceiveRight();
  const mach_port_t reply = NewReceiveRight();
  Message request = Request(service, reply, MACH_PORT_NULL, 0, 500);
  ASSERT_EQ(mach_msg(&request.header, MACH_SEND_MSG, kMessageSize, 0, 0, 0, 0), MACH_MSG_SUCCESS);
  Message got{};
  ASSERT_EQ(Receive(service, got), MACH_MSG_SUCCESS);
  mach_msg_destroy(&got.header);  // the server drops the request without answering
  Message replied{};
  ASSERT_EQ(Receive(reply, replied), MACH_MSG_SUCCESS);
  EXPECT_EQ(replied.header.msgh_id, MACH_NOTIFY_SEND_ONCE);
  // A limit of 0 polls without waiting, which shows that exactly one notification was queued.
  EXPECT_EQ(Receive(reply, replied, 0), MACH_RCV_TIMED_OUT);
  Destroy(service);
  Destroy(reply);
}

TEST(MachMessage, ErrorsAndTimeLimits) {
  const mach_port_t port = NewReceiveRight();
  Message m{};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Receive(port, m, 30), MACH_RCV_TIMED_OUT);
  // The lower bound is 5 ms under the 30 ms asked for, which leaves room for rounding while still
  // catching a receive that returns at once.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(25));
  EXPECT_EQ(Receive(MACH_PORT_NULL, m), MACH_RCV_INVALID_NAME);

  Message small{};
  // 20 bytes cannot hold the 24-byte header. The destination is null as well, so the expected code
  // also shows that the size is checked first.
  EXPECT_EQ(mach_msg(&small.header, MACH_SEND_MSG, 20, 0, 0, 0, 0), MACH_SEND_MSG_TOO_SMALL);
  Message nowhere = Request(MACH_PORT_NULL, MACH_PORT_NULL, MACH_PORT_NULL, 0, 1);
  EXPECT_EQ(mach_msg(&nowhere.header, MACH_SEND_MSG, kMessageSize, 0, 0, 0, 0), MACH_SEND_INVALID_DEST);
  // Receive rights cannot travel in this implementation. The refusal leaves the port with its
  // owner, and the rest of the test goes on using it.
  Message receiveRight = Request(port, MACH_PORT_NULL, port, MACH_MSG_TYPE_MOVE_RECEIVE, 1);
  EXPECT_EQ(mach_msg(&receiveRight.header, MACH_SEND_MSG, kMessageSize, 0, 0, 0, 0), MACH_SEND_INVALID_RIGHT);
  Message tooManyDescriptors = Request(port, MACH_PORT_NULL, MACH_PORT_NULL, 0, 1);
  // Three descriptors would end at 28 + 3 * 12 = 64, past the 48 bytes sent.
  tooManyDescriptors.body.msgh_descriptor_count = 3;
  EXPECT_EQ(mach_msg(&tooManyDescriptors.header, MACH_SEND_MSG, kMessageSize, 0, 0, 0, 0), MACH_SEND_INVALID_DATA);

  // A message larger than the receiver's buffer is refused and its rights destroyed.
  Message fits = Request(port, MACH_PORT_NULL, MACH_PORT_NULL, 0, 2);
  ASSERT_EQ(mach_msg(&fits.header, MACH_SEND_MSG, kMessageSize, 0, 0, 0, 0), MACH_MSG_SUCCESS);
  // The buffer is as long as the message itself, 48 bytes, which leaves no room for the trailer
  // that comes with it.
  EXPECT_EQ(mach_msg(&m.header, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, kMessageSize, port, 100, 0), MACH_RCV_TOO_LARGE);

  // A full queue: a bounded send gives up.
  Message filler = Request(port, MACH_PORT_NULL, MACH_PORT_NULL, 0, 3);
  mach_msg_return_t result = MACH_MSG_SUCCESS;
  // The first send that fails ends the loop. The count is a stop for a queue that never fills, in
  // which case the result stays at success and the check below fails.
  for (int i = 0; i < 100000 && result == MACH_MSG_SUCCESS; ++i)
    result = mach_msg(&filler.header, MACH_SEND_MSG | MACH_SEND_TIMEOUT, kMessageSize, 0, 0, 5, 0);
  EXPECT_EQ(result, MACH_SEND_TIMED_OUT);
  Destroy(port);
}

// Lives outside the test because the observer is a lambda without captures. The test stores and
// loads it atomically, so the observer may run on another thread.
std::atomic<mach_port_name_t> sDeadName{MACH_PORT_NULL};

// Follows one send right past the death of its port: the name stays in the table, is reported as
// dead, refuses sends, and still has to be deallocated by its holder.
TEST(MachMessage, ASendRightToADestroyedPortIsDead) {
  MachRuntime::SetDeadNameObserver([](mach_port_name_t name) { sDeadName = name; });
  const mach_port_t service = NewReceiveRight();
  const mach_port_t client = NewReceiveRight();
  Message carry = Request(service, MACH_PORT_NULL, client, MACH_MSG_TYPE_MAKE_SEND, 1);
  ASSERT_EQ(mach_msg(&carry.header, MACH_SEND_MSG, kMessageSize, 0, 0, 0, 0), MACH_MSG_SUCCESS);
  Message got{};
  ASSERT_EQ(Receive(service, got), MACH_MSG_SUCCESS);
  const mach_port_t sendRight = got.port.name;
  EXPECT_FALSE(MachRuntime::IsDeadName(sendRight));
  Destroy(client);
  EXPECT_TRUE(MachRuntime::IsDeadName(sendRight));
  Message toDead = Request(sendRight, MACH_PORT_NULL, MACH_PORT_NULL, 0, 1);
  EXPECT_EQ(mach_msg(&toDead.header, MACH_SEND_MSG | MACH_SEND_TIMEOUT, kMessageSize, 0, 0, 100, 0),
            MACH_SEND_INVALID_DEST);
  // The value is read only after the failed send, so the test does not settle whether the
  // destruction or the send calls the observer.
  EXPECT_EQ(sDeadName.load(), sendRight);
  MachRuntime::SetDeadNameObserver(nullptr);
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), sendRight), KERN_SUCCESS);
  Destroy(service);
}

// Feeds hand-made bytes to the decoder, with no port involved. Most rows are the well-formed one
// with a single thing changed, so a wrong verdict points at one rule.
TEST(MachMessage, MalformedWireMessagesAreRefused) {
  // Here length is what arrived, size is what the header claims, and attached is how many rights
  // came beside the bytes. On the wire remote must be 0 and local is just a flag for a reply
  // right.
  struct Case {
    const char* what;
    size_t length;
    uint32_t size;
    uint32_t bits;
    uint32_t remote, local;
    uint32_t count;
    uint32_t name;
    uint8_t disposition, type;
    size_t attached;
    bool accepted;
  };
  const uint32_t complexBits = MACH_MSGH_BITS_COMPLEX | MACH_MSGH_BITS(18, 17);
  // The well-formed row needs 2 attached rights: one for its descriptor and one for the reply. Its
  // length is 24 + 4 + 12 = 40, so a count of 2 would need 52 bytes.
  const Case cases[] = {
      {"well formed", 40, 40, complexBits, 0, 1, 1, 1, 17, 0, 2, true},
      {"no rights", 24, 24, MACH_MSGH_BITS(0, 17), 0, 0, 0, 0, 0, 0, 0, true},
      {"short", 20, 20, MACH_MSGH_BITS(0, 17), 0, 0, 0, 0, 0, 0, 0, false},
      {"size disagrees", 40, 44, complexBits, 0, 1, 1, 1, 17, 0, 2, false},
      {"a name on the wire", 40, 40, complexBits, 5, 1, 1, 1, 17, 0, 2, false},
      {"descriptors past the end", 40, 40, complexBits, 0, 1, 2, 1, 17, 0, 2, false},
      {"too few rights attached", 40, 40, complexBits, 0, 1, 1, 1, 17, 0, 1, false},
      {"too many rights attached", 40, 40, complexBits, 0, 1, 1, 1, 17, 0, 3, false},
      {"receive right", 40, 40, complexBits, 0, 1, 1, 1, 16, 0, 2, false},
      {"not a port descriptor", 40, 40, complexBits, 0, 1, 1, 1, 17, 1, 2, false},
      {"reply flag without reply bits", 40, 40, MACH_MSGH_BITS_COMPLEX | MACH_MSGH_BITS(0, 17), 0, 1, 1, 1, 17, 0, 2,
       false},
      {"stray bits", 24, 24, 0x00ff0000 | MACH_MSGH_BITS(0, 17), 0, 0, 0, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    // The full header, count and descriptor are written for each row, even the short one. The
    // decoder is told c.length, so bytes after that are not part of the message.
    uint8_t bytes[64] = {};
    mach_msg_header_t header{c.bits, c.size, c.remote, c.local, 0, 9};
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + 24, &c.count, 4);
    mach_msg_port_descriptor_t d{c.name, 0, 0, c.disposition, c.type};
    std::memcpy(bytes + 28, &d, sizeof d);
    MachRuntime::WireMessage out;
    EXPECT_EQ(MachRuntime::DecodeWireMessage(bytes, c.length, c.attached, out), c.accepted) << c.what;
  }
}

// Gives each test its own folder for names. The folder is declared first because the variable's
// value is taken from it, and members are destroyed in reverse order.
class Bootstrap : public testing::Test {
protected:
  Testing::TemporaryFolder mFolder{"lumivex-mach"};
  Testing::ScopedEnvironment mEnvironment{"LUMIVEX_MACH_DIR", mFolder.path().c_str()};
};

TEST_F(Bootstrap, AnotherProcessServesANameOnce) {
  Testing::PipedProcess server(MACH_TEST_PEER, {"serve", "test.service", "1"});
  // Waiting for this line orders the processes: the name is checked in before anyone asks for it.
  // The last argument is the number of calls the server answers before it exits.
  ASSERT_EQ(server.ReadLine(), "ready");
  mach_port_t port = MACH_PORT_NULL;
  EXPECT_EQ(bootstrap_check_in(bootstrap_port, "test.service", &port), BOOTSTRAP_SERVICE_ACTIVE);
  Testing::PipedProcess client(MACH_TEST_PEER, {"call", "test.service", "123"});
  // The peer answers with the number plus 100, so 123 comes back as 223. That shows the value made
  // the trip both ways.
  EXPECT_EQ(client.ReadLine(), "reply 223");
  EXPECT_EQ(server.Wait(), 0);
  // The name went with the server's port.
  Testing::PipedProcess late(MACH_TEST_PEER, {"call", "test.service", "1"});
  EXPECT_EQ(late.ReadLine(), "lookup 1102");
}

TEST_F(Bootstrap, ANameLeftByADeadProcessIsTakenOver) {
  {
    Testing::PipedProcess holder(MACH_TEST_PEER, {"hold", "left.behind"});
    ASSERT_EQ(holder.ReadLine(), "ready");
    // Closing its input lets the holder exit. It must be gone before the check-in below, which
    // would otherwise find the name active.
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
  }
  mach_port_t port = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_check_in(bootstrap_port, "left.behind", &port), BOOTSTRAP_SUCCESS);
  mach_port_t sendRight = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_look_up(bootstrap_port, "left.behind", &sendRight), BOOTSTRAP_SUCCESS);
  Message m = Request(sendRight, MACH_PORT_NULL, MACH_PORT_NULL, 0, 42);
  ASSERT_EQ(mach_msg(&m.header, MACH_SEND_MSG, kMessageSize, 0, 0, 0, 0), MACH_MSG_SUCCESS);
  Message got{};
  ASSERT_EQ(Receive(port, got), MACH_MSG_SUCCESS);
  EXPECT_EQ(got.header.msgh_id, 42);
  mach_port_deallocate(mach_task_self(), sendRight);
  Destroy(port);
  // A name is an entry of the same name in the folder, and it has to go together with the receive
  // right.
  EXPECT_FALSE(std::filesystem::exists(mFolder.path() / "left.behind"));
}

// Counts through Linux's /proc. The descriptor that reads the directory belongs to the test, not
// to pid, so it does not add to the result. A process that is gone makes the iterator throw.
size_t OpenDescriptorsOf(pid_t pid) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++count;
  return count;
}

// Any process of the user may connect to a name, and each connection costs the serving process a
// descriptor: the name keeps a bounded number of them, closes those that stay silent, and goes on
// taking newcomers.
TEST_F(Bootstrap, ANameKeepsABoundedNumberOfSilentConnections) {
  Testing::PipedProcess server(MACH_TEST_PEER, {"serve", "crowded", "2"});
  ASSERT_EQ(server.ReadLine(), "ready");
  // Taken before anyone connects, as the base for the limits below. If it were 10, the server
  // might hold at most 76 descriptors after the thousand connections, and 12 once the silent ones
  // are closed.
  const size_t idle = OpenDescriptorsOf(server.Pid());
  Testing::PipedProcess crowd(MACH_TEST_PEER, {"crowd", "crowded", "1000"});
  ASSERT_EQ(crowd.ReadLine(), "connected");
  {
    // Its connection came after the crowd's: once it is answered, every one of those was taken.
    Testing::PipedProcess client(MACH_TEST_PEER, {"call", "crowded", "123"});
    EXPECT_EQ(client.ReadLine(), "reply 223");
  }
  EXPECT_LE(OpenDescriptorsOf(server.Pid()), idle + 64 + 2);

  // A connection that has sent nothing within five seconds is closed (when the name is next busy).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  // Silent connections are closed only when something else happens on the name, so each round
  // looks the name up to cause that. Eight seconds leave three beyond the five-second limit.
  while (OpenDescriptorsOf(server.Pid()) > idle + 2 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    mach_port_t passing = MACH_PORT_NULL;
    if (bootstrap_look_up(bootstrap_port, "crowded", &passing) == BOOTSTRAP_SUCCESS)
      mach_port_deallocate(mach_task_self(), passing);
  }
  EXPECT_LE(OpenDescriptorsOf(server.Pid()), idle + 2);
  // The second of the two calls the server was started for, so it also lets the server end.
  Testing::PipedProcess client(MACH_TEST_PEER, {"call", "crowded", "124"});
  EXPECT_EQ(client.ReadLine(), "reply 224");
  EXPECT_EQ(server.Wait(), 0);
}

// A server that has no descriptor left still takes a newcomer (in place of a silent connection) instead
// of finding its listener ready for ever.
TEST_F(Bootstrap, AServerOutOfDescriptorsStillTakesNewcomers) {
  Testing::PipedProcess server(MACH_TEST_PEER, {"serve", "starved", "1", "40"});
  ASSERT_EQ(server.ReadLine(), "ready");
  Testing::PipedProcess crowd(MACH_TEST_PEER, {"crowd", "starved", "200"});
  ASSERT_EQ(crowd.ReadLine(), "connected");
  Testing::PipedProcess client(MACH_TEST_PEER, {"call", "starved", "5"});
  EXPECT_EQ(client.ReadLine(), "reply 105");
  EXPECT_EQ(server.Wait(), 0);
}

TEST_F(Bootstrap, RefusesUnsafeNamesAndANamedFolderOthersMayWrite) {
  mach_port_t port = MACH_PORT_NULL;
  // Names become file names in the folder, so a separator or a parent entry would lead outside it.
  // An acceptable but absent name gets a different error, as the look-up below shows.
  for (const char* name : {"", "a/b", "..", "line\nbreak"})
    EXPECT_EQ(bootstrap_check_in(bootstrap_port, name, &port), BOOTSTRAP_NOT_PRIVILEGED) << name;
  EXPECT_EQ(bootstrap_look_up(bootstrap_port, "not.there", &port), BOOTSTRAP_UNKNOWN_SERVICE);
  // With the folder open to writing by others even a good name is refused. The mode is put back
  // before the fixture removes the folder.
  ASSERT_EQ(chmod(mFolder.path().c_str(), 0777), 0);
  EXPECT_EQ(bootstrap_check_in(bootstrap_port, "open.folder", &port), BOOTSTRAP_NOT_PRIVILEGED);
  ASSERT_EQ(chmod(mFolder.path().c_str(), 0700), 0);
}

// A link planted at the runtime folder's name is never followed: the server checks in, and the client
// finds it, in the private folder that stands in for it.
TEST_F(Bootstrap, ALinkAtTheRuntimeFolderNameIsPassedByForOneEveryProcessFinds) {
  const auto elsewhere = mFolder.path() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  // Takes away the fixture's explicit folder for this test, so that the processes work out the
  // place from the runtime folder set on the next line.
  Testing::ScopedEnvironment unset("LUMIVEX_MACH_DIR", nullptr);
  Testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", mFolder.path().c_str());
  std::filesystem::create_directory_symlink(elsewhere, mFolder.path() / "lumivex-mach");
  Testing::PipedProcess server(MACH_TEST_PEER, {"serve", "through.link", "1"});
  ASSERT_EQ(server.ReadLine(), "ready");
  Testing::PipedProcess client(MACH_TEST_PEER, {"call", "through.link", "7"});
  EXPECT_EQ(client.ReadLine(), "reply 107");
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_EQ(client.Wait(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace
