/*
 * Exercises the packet list builder and the MIDI services through their public calls, with
 * in-process virtual endpoints and, where a sequencer exists, a second process. Each services test
 * makes a client, then ports and endpoints on it, sends packet lists and waits for a read
 * procedure to record what arrived. Delivery happens on another thread, so the recorders pair a
 * mutex with a condition variable and the test waits on them before it looks at packets. Later
 * steps check the status codes that stale or mismatched references give.
 */
#include <CoreMIDI/CoreMIDI.h>

#include <Testing/PipedProcess.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What a read procedure received, for the test thread to wait on.
struct Received {
  // Guards the fields below, which the MIDI thread writes while the test thread waits on them.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<Byte>> packets;
  std::vector<void*> connections;
  std::thread::id thread;

  // Static so that it fits MIDIReadProc; the recorder itself comes in as refCon, so it has to
  // outlive the port or destination it was registered with. Packets are appended one by one but
  // the connection reference once per list: a list of two packets adds two entries to packets and
  // one to connections.
  static void Read(const MIDIPacketList* list, void* refCon, void* connRefCon) {
    auto* self = static_cast<Received*>(refCon);
    std::lock_guard<std::mutex> lock(self->mutex);
    const MIDIPacket* packet = &list->packet[0];
    for (UInt32 n = 0; n < list->numPackets; ++n, packet = MIDIPacketNext(packet))
      self->packets.emplace_back(packet->data, packet->data + packet->length);
    self->connections.push_back(connRefCon);
    self->thread = std::this_thread::get_id();
    self->changed.notify_all();
  }
  // The count is a total since construction, not the number of new packets. The predicate is
  // tested before sleeping, so packets that came in before the call are not missed. Gives false
  // after five seconds, which turns a lost packet into a test failure instead of a hang.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return packets.size() >= count; });
  }
};

struct Notified {
  std::mutex mutex;
  std::condition_variable changed;
  int setupChanges = 0;
  static void Notify(const MIDINotification* message, void* refCon) {
    auto* self = static_cast<Notified*>(refCon);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (message->messageID == kMIDIMsgSetupChanged) ++self->setupChanges;
    self->changed.notify_all();
  }
  // Waits for at least this many setup changes, since making several objects may announce more
  // than one.
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return setupChanges >= count; });
  }
};

// One packet list of the given packets (bytes, time stamp).
struct List {
  // The declaration order matters: list points into buffer, and current is initialised through
  // list. A copy of this struct would still point into the buffer of the original.
  Byte buffer[1024];
  MIDIPacketList* list = reinterpret_cast<MIDIPacketList*>(buffer);
  MIDIPacket* current = MIDIPacketListInit(list);
  List& Add(std::vector<Byte> bytes, MIDITimeStamp time = 0) {
    // The returned packet is the place where the next Add continues; it becomes null when the
    // bytes do not fit.
    current = MIDIPacketListAdd(list, sizeof buffer, current, time, bytes.size(), bytes.data());
    return *this;
  }
};

// Null gives an empty string. The reference is only read, so the caller still has to release what
// it owns.
std::string String(CFStringRef string) {
  char buffer[256] = {};
  if (string) CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

TEST(MIDIPacketList, PacketsFollowEachOtherAndJoinOnlyChannelBytesOfOneTime) {
  List l;
  // Four additions give three packets: the two channel messages at time 5 join into one of 3 + 3 =
  // 6 bytes, the system exclusive message stays apart although its time is also 5, and the last
  // one has a time of its own.
  l.Add({0x90, 0x3C, 0x40}, 5).Add({0x80, 0x3C, 0x00}, 5).Add({0xF0, 0x01, 0xF7}, 5).Add({0xB0, 0x01, 0x7F}, 9);
  ASSERT_NE(l.current, nullptr);
  ASSERT_EQ(l.list->numPackets, 3u);
  const MIDIPacket* p = &l.list->packet[0];
  EXPECT_EQ(int{p->length}, 6);
  p = MIDIPacketNext(p);
  EXPECT_EQ(p->data[0], 0xF0);
  p = MIDIPacketNext(p);
  EXPECT_EQ(MIDITimeStamp{p->timeStamp}, 9u);
  EXPECT_EQ(p->data[2], 0x7F);

  Byte small[20];
  auto* list = reinterpret_cast<MIDIPacketList*>(small);
  const Byte many[16] = {};
  // The list needs 4 bytes for its count, 8 for the time stamp, 2 for the length and 16 of data,
  // 30 in all, and only 20 are there.
  EXPECT_EQ(MIDIPacketListAdd(list, sizeof small, MIDIPacketListInit(list), 0, sizeof many, many), nullptr);
}

TEST(MIDIServices, VirtualSourceReachesConnectedPortsOnTheMIDIThread) {
  Received received;
  Notified notified;
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("test client"), Notified::Notify, &notified, &client), noErr);
  MIDIPortRef port = 0;
  ASSERT_EQ(MIDIInputPortCreate(client, CFSTR("in"), Received::Read, &received, &port), noErr);
  MIDIEndpointRef source = 0;
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("virtual keys"), &source), noErr);
  EXPECT_TRUE(notified.WaitFor(1));

  // Listed among the sources, found by its unique id, named.
  bool listed = false;
  // Searches the whole list because sources of other programs may stand before this one.
  for (ItemCount n = 0; n < MIDIGetNumberOfSources(); ++n) listed |= MIDIGetSource(n) == source;
  EXPECT_TRUE(listed);
  SInt32 uniqueID = 0;
  ASSERT_EQ(MIDIObjectGetIntegerProperty(source, kMIDIPropertyUniqueID, &uniqueID), noErr);
  MIDIObjectRef found = 0;
  MIDIObjectType type = kMIDIObjectType_Other;
  ASSERT_EQ(MIDIObjectFindByUniqueID(uniqueID, &found, &type), noErr);
  EXPECT_EQ(found, source);
  EXPECT_EQ(type, kMIDIObjectType_Source);
  CFStringRef name = nullptr;
  ASSERT_EQ(MIDIObjectGetStringProperty(source, kMIDIPropertyDisplayName, &name), noErr);
  EXPECT_EQ(String(name), "virtual keys");
  CFRelease(name);
  EXPECT_EQ(MIDIObjectGetStringProperty(source, kMIDIPropertyUniqueID, &name), kMIDIWrongPropertyType);
  CFPropertyListRef properties = nullptr;
  ASSERT_EQ(MIDIObjectGetProperties(source, &properties, true), noErr);
  // The dictionary keeps ownership of the value it returns, so only the dictionary is released
  // below.
  EXPECT_EQ(String(static_cast<CFStringRef>(
                CFDictionaryGetValue(static_cast<CFDictionaryRef>(properties), kMIDIPropertyName))),
            "virtual keys");
  CFRelease(properties);

  // Nothing arrives before the connection; afterwards every packet, with the connection's reference.
  List before;
  before.Add({0x90, 0x30, 0x10});
  // Succeeds even though no port is connected. Were this packet delivered after all, it would come
  // first and the check of packets[0] below would fail.
  ASSERT_EQ(MIDIReceived(source, before.list), noErr);
  int connection = 0;
  // Only the address of connection is used, as a recognisable value that must come back unchanged.
  ASSERT_EQ(MIDIPortConnectSource(port, source, &connection), noErr);
  List l;
  l.Add({0x90, 0x3C, 0x40}, 1).Add({0xF0, 0x7E, 0xF7}, 2);
  ASSERT_EQ(MIDIReceived(source, l.list), noErr);
  ASSERT_TRUE(received.WaitFor(2));
  {
    // The lock ends with this block, before the disposals below: these can wait for a running read
    // procedure, which itself needs this mutex.
    std::lock_guard<std::mutex> lock(received.mutex);
    EXPECT_EQ(received.packets[0], (std::vector<Byte>{0x90, 0x3C, 0x40}));
    EXPECT_EQ(received.packets[1], (std::vector<Byte>{0xF0, 0x7E, 0xF7}));
    EXPECT_EQ(received.connections.at(0), &connection);
    EXPECT_NE(received.thread, std::this_thread::get_id());
  }

  EXPECT_EQ(MIDIPortDisconnectSource(port, source), noErr);
  EXPECT_EQ(MIDIPortDisconnectSource(port, source), kMIDINoConnection);
  EXPECT_EQ(MIDIEndpointDispose(source), noErr);
  // The list is still valid; it is the disposed source reference that is refused.
  EXPECT_EQ(MIDIReceived(source, l.list), kMIDIUnknownEndpoint);
  EXPECT_EQ(MIDIObjectFindByUniqueID(uniqueID, &found, &type), kMIDIObjectNotFound);
  EXPECT_EQ(MIDIClientDispose(client), noErr);
  EXPECT_EQ(MIDIPortDispose(port), kMIDIInvalidPort);  // went with its client
}

// A source can vanish in two ways, by its own disposal or with its client, and both must remove
// the connection held by a port of a different client.
TEST(MIDIServices, ASourceThatGoesTakesOtherClientsConnectionsToItAlong) {
  Received received;
  MIDIClientRef owner = 0, listener = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("owner"), nullptr, nullptr, &owner), noErr);
  ASSERT_EQ(MIDIClientCreate(CFSTR("listener"), nullptr, nullptr, &listener), noErr);
  MIDIEndpointRef disposed = 0, withItsClient = 0;
  ASSERT_EQ(MIDISourceCreate(owner, CFSTR("disposed"), &disposed), noErr);
  ASSERT_EQ(MIDISourceCreate(owner, CFSTR("with its client"), &withItsClient), noErr);
  MIDIPortRef port = 0;
  ASSERT_EQ(MIDIInputPortCreate(listener, CFSTR("in"), Received::Read, &received, &port), noErr);
  ASSERT_EQ(MIDIPortConnectSource(port, disposed, nullptr), noErr);
  ASSERT_EQ(MIDIPortConnectSource(port, withItsClient, nullptr), noErr);

  EXPECT_EQ(MIDIEndpointDispose(disposed), noErr);
  EXPECT_EQ(MIDIPortDisconnectSource(port, disposed), kMIDINoConnection);
  EXPECT_EQ(MIDIClientDispose(owner), noErr);
  EXPECT_EQ(MIDIPortDisconnectSource(port, withItsClient), kMIDINoConnection);
  // Disposing the owner already disposed this endpoint, so its reference is unknown by now.
  EXPECT_EQ(MIDIEndpointDispose(withItsClient), kMIDIUnknownEndpoint);
  EXPECT_EQ(MIDIPortDispose(port), noErr);  // the listener's port stays until it is disposed
  EXPECT_EQ(MIDIPortDispose(port), kMIDIInvalidPort);
  EXPECT_EQ(MIDIClientDispose(listener), noErr);
  EXPECT_EQ(MIDIClientDispose(listener), kMIDIInvalidClient);
}

TEST(MIDIServices, OutputPortSendsToAVirtualDestination) {
  Received received;
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("test client"), nullptr, nullptr, &client), noErr);
  MIDIEndpointRef destination = 0, source = 0;
  ASSERT_EQ(MIDIDestinationCreate(client, CFSTR("virtual synth"), Received::Read, &received, &destination), noErr);
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("virtual keys"), &source), noErr);
  MIDIPortRef out = 0, in = 0;
  ASSERT_EQ(MIDIOutputPortCreate(client, CFSTR("out"), &out), noErr);
  // Shares the recorder with the destination but is never connected to a source, so what is
  // recorded comes from the destination alone.
  ASSERT_EQ(MIDIInputPortCreate(client, CFSTR("in"), Received::Read, &received, &in), noErr);

  List l;
  l.Add({0xC5, 0x07});
  EXPECT_EQ(MIDISend(out, destination, l.list), noErr);
  ASSERT_TRUE(received.WaitFor(1));
  EXPECT_EQ(received.packets[0], (std::vector<Byte>{0xC5, 0x07}));

  // Wrong kinds of object are refused.
  EXPECT_EQ(MIDISend(out, source, l.list), kMIDIWrongEndpointType);
  EXPECT_EQ(MIDISend(in, destination, l.list), kMIDIInvalidPort);
  EXPECT_EQ(MIDIPortConnectSource(in, destination, nullptr), kMIDIWrongEndpointType);
  EXPECT_EQ(MIDIPortConnectSource(out, source, nullptr), kMIDIInvalidPort);
  EXPECT_EQ(MIDIReceived(destination, l.list), kMIDIWrongEndpointType);
  EXPECT_EQ(MIDIInputPortCreate(0, CFSTR("x"), Received::Read, &received, &in), kMIDIInvalidClient);
  EXPECT_EQ(MIDIClientDispose(client), noErr);
}

TEST(MIDIServices, AProcedureThatThrowsDoesNotStopTheMIDIThread) {
  Received received;
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("test client"), nullptr, nullptr, &client), noErr);
  MIDIEndpointRef thrower = 0, good = 0;
  // A lambda without captures converts to the plain function pointer that MIDIReadProc asks for.
  auto raise = [](const MIDIPacketList*, void*, void*) { throw 1; };
  ASSERT_EQ(MIDIDestinationCreate(client, CFSTR("thrower"), raise, nullptr, &thrower), noErr);
  ASSERT_EQ(MIDIDestinationCreate(client, CFSTR("good"), Received::Read, &received, &good), noErr);
  MIDIPortRef out = 0;
  ASSERT_EQ(MIDIOutputPortCreate(client, CFSTR("out"), &out), noErr);
  List l;
  l.Add({0xFE});
  // The status covers the sending only; the exception is raised later on the MIDI thread and does
  // not show here. This send must come first, so that the good destination is served by a thread
  // that has already met the exception.
  EXPECT_EQ(MIDISend(out, thrower, l.list), noErr);
  EXPECT_EQ(MIDISend(out, good, l.list), noErr);
  EXPECT_TRUE(received.WaitFor(1));
  MIDIClientDispose(client);
}

// Another program's virtual source, seen through the system's sequencer.
TEST(MIDIServices, SequencerPortOfAnotherProgram) {
  // The skip leaves the test function at once, so the peer process is not started without a
  // sequencer.
  if (!CoreMIDI::HasSequencer()) GTEST_SKIP() << "no MIDI sequencer on this machine";
  Testing::PipedProcess peer(MIDI_SOURCE_PEER);
  // Waits for the peer's first line before the sources are listed. The number serves only the
  // failure message below; the source is looked up by name.
  const int uniqueID = std::stoi(peer.ReadLine());
  Received received;
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("test client"), nullptr, nullptr, &client), noErr);
  MIDIPortRef port = 0;
  ASSERT_EQ(MIDIInputPortCreate(client, CFSTR("in"), Received::Read, &received, &port), noErr);
  MIDIEndpointRef source = 0;
  for (ItemCount n = 0; n < MIDIGetNumberOfSources(); ++n) {
    CFStringRef name = nullptr;
    MIDIObjectGetStringProperty(MIDIGetSource(n), kMIDIPropertyName, &name);
    if (String(name) == "peer source") source = MIDIGetSource(n);
    // The property call hands over ownership, and CFRelease must not be given null, which name
    // still is if the call failed.
    if (name) CFRelease(name);
  }
  ASSERT_NE(source, 0u) << "the peer's source " << uniqueID << " is not listed";
  ASSERT_EQ(MIDIPortConnectSource(port, source, nullptr), noErr);
  ASSERT_TRUE(received.WaitFor(1));
  EXPECT_EQ(received.packets[0], (std::vector<Byte>{0x90, 0x3C, 0x40}));
  // The input is closed before the wait, and the peer is then expected to end with status 0.
  peer.CloseInput();
  EXPECT_EQ(peer.Wait(), 0);
  MIDIClientDispose(client);
}

}  // namespace
