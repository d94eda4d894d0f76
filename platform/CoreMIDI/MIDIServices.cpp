/*
 * Keeps a table of clients, ports and endpoints and moves MIDI packets between them, in-process or
 * through the sequencer. The public functions look objects up by number in the one Server, under
 * tableMutex; creating the first client starts the MIDI thread if HasSequencer has not. Read and
 * notify procedures run on that thread: in-process packets and notices are queued as tasks, while
 * events from other programs are drained from the sequencer and go through Deliver. Where both
 * locks are needed, deliveryMutex is taken before tableMutex. Endpoints of other programs have
 * client 0 and are refreshed from the sequencer before they are listed.
 */
#include "MIDIServices.h"

#include "MIDISequencer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Allocated and never freed, so code still running while the program exits can go on using them.
const CFStringRef& kMIDIPropertyName = *new CFStringRef(CFSTR("name"));
const CFStringRef& kMIDIPropertyDisplayName = *new CFStringRef(CFSTR("displayName"));
const CFStringRef& kMIDIPropertyUniqueID = *new CFStringRef(CFSTR("uniqueID"));

namespace CoreMIDI {

// Nanoseconds on the monotonic clock, which does not jump when the wall clock is set. A reading of
// 2 s and 5 ns gives 2000000005.
MIDITimeStamp HostTimeNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<MIDITimeStamp>(ts.tv_sec) * 1000000000ull + static_cast<MIDITimeStamp>(ts.tv_nsec);
}

namespace {

// The buffer is sized for the worst case in UTF-8 plus the closing zero. A null string and a
// failed conversion both give an empty string, which callers cannot tell from an empty name.
std::string StdString(CFStringRef string) {
  if (!string) return {};
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::vector<char> buffer(static_cast<size_t>(size));
  if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) return {};
  return buffer.data();
}

struct Client {
  std::string name;
  MIDINotifyProc notify = nullptr;
  void* refCon = nullptr;
};

// A port of one of our clients. `seqPort` stays -1 when there is no sequencer, and the port then
// still works with in-process endpoints. For an input port, `sources` decides whether it gets
// packets from our own virtual sources, and supplies the connection reference for events from
// other programs.
struct Port {
  MIDIClientRef client = 0;
  std::string name;
  bool input = false;
  MIDIReadProc read = nullptr;
  void* refCon = nullptr;
  std::map<MIDIEndpointRef, void*> sources;  // connected source -> its connection reference
  int seqPort = -1;
};

// One direction of one MIDI connection point. A sequencer port that can be both read and written
// has two entries, told apart by `source`. RefreshSystemEndpoints adds and removes the entries
// whose `client` is 0; the create and dispose functions look after the others.
struct Endpoint {
  MIDIClientRef client = 0;  // 0: a port of another program
  std::string name;
  std::string displayName;
  bool source = false;
  MIDIUniqueID uniqueID = 0;
  MIDIReadProc read = nullptr;  // our virtual destinations
  void* refCon = nullptr;
  int seqClient = -1;
  int seqPort = -1;
};

// The object table, the MIDI thread and the sequencer. Made on first use, never destroyed: callbacks may
// still run while the program exits.
class Server {
public:
  static Server& Shared() {
    static Server* server = new Server;
    return *server;
  }

  std::recursive_mutex tableMutex;     // the tables below
  std::recursive_mutex deliveryMutex;  // held while a procedure runs on the MIDI thread
  std::map<MIDIObjectRef, Client> clients;
  std::map<MIDIObjectRef, Port> ports;
  std::map<MIDIObjectRef, Endpoint> endpoints;
  std::unique_ptr<MIDISequencer> sequencer;

  // Call with tableMutex held. Clients, ports and endpoints share this counter and it only goes
  // up, so a queued task that looks up a disposed object finds nothing rather than a newer object.
  MIDIObjectRef NextRef() { return mNextRef++; }
  MIDIUniqueID NextUniqueID() { return mNextUniqueID++; }

  // Starts the MIDI thread and opens the sequencer, once.
  void Start(const std::string& clientName) {
    // Later calls do nothing, so the sequencer client starts out with the name given by the first.
    // The sequencer is opened before the thread starts, because Run reads the pointer without a
    // lock.
    std::call_once(mStarted, [&] {
      sequencer = MIDISequencer::Open(clientName);
      if (!sequencer)
        fprintf(stderr, "CoreMIDI: no MIDI sequencer on this machine (/dev/snd/seq); only in-process virtual "
                        "endpoints are offered\n");
      mWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      mThread = std::thread([this] { Run(); });
      mThread.detach();
    });
  }

  bool OnMIDIThread() const { return std::this_thread::get_id() == mThreadId; }

  // Runs `task` on the MIDI thread, after what is queued.
  void Post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mQueueMutex);
      mQueue.push_back(std::move(task));
    }
    // The wake-up follows the push: the other way round, the thread could wake, find the queue
    // empty and go back to sleep with the task still to come.
    const uint64_t one = 1;
    if (write(mWake, &one, sizeof one) < 0) {
      // The counter is full only when the thread is far behind; it still drains the queue.
    }
  }

  // Holds off disposal until a procedure running on the MIDI thread returns (not on that thread itself).
  std::unique_lock<std::recursive_mutex> WaitForDelivery() {
    // On the MIDI thread the lock is already held and is simply taken again, which lets a
    // procedure dispose of its own port. Take it before tableMutex: the MIDI thread takes the two
    // in that order, and the reverse could deadlock.
    return std::unique_lock<std::recursive_mutex>(deliveryMutex);
  }

  // Every client hears that the set of endpoints changed.
  void PostSetupChanged() {
    Post([this] {
      // The procedures are copied out first so that none runs under tableMutex. One of them may
      // create or dispose of a client, which would change the map during the walk.
      std::vector<std::pair<MIDINotifyProc, void*>> procs;
      {
        std::lock_guard<std::recursive_mutex> lock(tableMutex);
        for (auto& [ref, client] : clients)
          if (client.notify) procs.emplace_back(client.notify, client.refCon);
      }
      const MIDINotification note{kMIDIMsgSetupChanged, sizeof(MIDINotification)};
      for (const auto& entry : procs) Call([&] { entry.first(&note, entry.second); });
    });
  }

  // A packet list to every input port connected to `source` now: a port connected later does not get it.
  void PostToConnections(MIDIEndpointRef source, std::vector<Byte> list) {
    std::vector<MIDIPortRef> targets;
    {
      std::lock_guard<std::recursive_mutex> lock(tableMutex);
      for (auto& [ref, port] : ports)
        if (port.input && port.sources.count(source)) targets.push_back(ref);
    }
    if (targets.empty()) return;
    Post([this, source, targets = std::move(targets), list = std::move(list)] {
      for (MIDIPortRef target : targets) {
        MIDIReadProc read = nullptr;
        void* refCon = nullptr;
        void* connRefCon = nullptr;
        {
          // The port or its connection may have gone meanwhile.
          std::lock_guard<std::recursive_mutex> lock(tableMutex);
          auto port = ports.find(target);
          if (port == ports.end() || !port->second.sources.count(source)) continue;
          read = port->second.read;
          refCon = port->second.refCon;
          connRefCon = port->second.sources[source];
        }
        // Called without tableMutex, but deliveryMutex is held for the whole task, so a disposal
        // on another thread waits until the procedure has returned.
        if (read) Call([&] { read(reinterpret_cast<const MIDIPacketList*>(list.data()), refCon, connRefCon); });
      }
    });
  }

  // The destination's number travels with the task, and if it has been disposed of meanwhile the
  // list is dropped. No connection is involved, so the procedure gets null as its connection
  // reference.
  void PostToDestination(MIDIEndpointRef destination, std::vector<Byte> list) {
    Post([this, destination, list = std::move(list)] {
      MIDIReadProc read = nullptr;
      void* refCon = nullptr;
      {
        std::lock_guard<std::recursive_mutex> lock(tableMutex);
        auto endpoint = endpoints.find(destination);
        if (endpoint == endpoints.end()) return;
        read = endpoint->second.read;
        refCon = endpoint->second.refCon;
      }
      if (read) Call([&] { read(reinterpret_cast<const MIDIPacketList*>(list.data()), refCon, nullptr); });
    });
  }

  // Brings the endpoints of other programs up to date with the sequencer's ports.
  void RefreshSystemEndpoints() {
    if (!sequencer) return;
    // Asked before the lock is taken, so that other threads do not wait for the sequencer query.
    const auto found = sequencer->ListPorts();
    std::lock_guard<std::recursive_mutex> lock(tableMutex);
    std::vector<MIDIObjectRef> gone;
    for (auto& entry : endpoints) {
      const Endpoint& e = entry.second;
      if (e.client) continue;
      // The direction counts too: a port that is still there but no longer readable loses its
      // source entry and keeps its destination entry.
      const bool present = std::any_of(found.begin(), found.end(), [&](const MIDISequencer::PortInfo& p) {
        return p.client == e.seqClient && p.port == e.seqPort && (e.source ? p.readable : p.writable);
      });
      if (!present) gone.push_back(entry.first);
    }
    for (MIDIObjectRef ref : gone) endpoints.erase(ref);
    for (const auto& p : found) {
      for (bool source : {true, false}) {
        if (source ? !p.readable : !p.writable) continue;
        // A known port keeps its number, so references held by callers and connections stay valid
        // while its names are brought up to date.
        Endpoint* existing = FindSystemEndpoint(p.client, p.port, source);
        Endpoint& e = existing ? *existing : endpoints[NextRef()];
        e.source = source;
        e.seqClient = p.client;
        e.seqPort = p.port;
        e.name = p.portName;
        e.displayName = p.clientName == p.portName ? p.portName : p.clientName + " " + p.portName;
        // Built from the sequencer address, so the same client and port give the same id even
        // after the entry was removed and made again. Client 20, port 1 gives 0x01001401. The top
        // byte keeps these apart from the ids of our own endpoints, which count up from
        // 0x02000001.
        e.uniqueID = 0x01000000 | (p.client << 8) | p.port;
      }
    }
  }

  // Lets go of a port and its sequencer port; the entry after it.
  std::map<MIDIObjectRef, Port>::iterator ErasePort(std::map<MIDIObjectRef, Port>::iterator it) {
    // Call with both mutexes held. DeletePort ignores a port number of -1.
    if (sequencer) sequencer->DeletePort(it->second.seqPort);
    return ports.erase(it);
  }
  // Lets go of an endpoint of ours, its sequencer port and the ports' connections to it; the entry after it.
  std::map<MIDIObjectRef, Endpoint>::iterator EraseEndpoint(std::map<MIDIObjectRef, Endpoint>::iterator it) {
    if (sequencer) sequencer->DeletePort(it->second.seqPort);
    for (auto& [ref, port] : ports) port.sources.erase(it->first);
    return endpoints.erase(it);
  }

  Endpoint* FindSystemEndpoint(int seqClient, int seqPort, bool source) {
    for (auto& [ref, e] : endpoints)
      if (!e.client && e.seqClient == seqClient && e.seqPort == seqPort && e.source == source) return &e;
    return nullptr;
  }
  MIDIEndpointRef SystemEndpointRef(int seqClient, int seqPort, bool source) {
    for (auto& [ref, e] : endpoints)
      if (!e.client && e.seqClient == seqClient && e.seqPort == seqPort && e.source == source) return ref;
    return 0;
  }

  // Endpoints of one direction in a stable order: other programs' ports first, then ours.
  std::vector<MIDIEndpointRef> List(bool source) {
    RefreshSystemEndpoints();
    std::lock_guard<std::recursive_mutex> lock(tableMutex);
    std::vector<MIDIEndpointRef> system, ours;
    for (auto& [ref, e] : endpoints)
      if (e.source == source) (e.client ? ours : system).push_back(ref);
    // By sequencer client, then port: (20, 1) comes before (24, 0). The table's numbers would not
    // give a stable order, since a port that goes and returns gets a new one. Ours need no
    // sorting: the map runs by number, which is their order of creation.
    std::sort(system.begin(), system.end(), [&](MIDIEndpointRef a, MIDIEndpointRef b) {
      const Endpoint& x = endpoints[a];
      const Endpoint& y = endpoints[b];
      return std::tie(x.seqClient, x.seqPort) < std::tie(y.seqClient, y.seqPort);
    });
    system.insert(system.end(), ours.begin(), ours.end());
    return system;
  }

private:
  Server() = default;

  // A procedure never takes the MIDI thread down with it.
  template <class F>
  void Call(F&& f) {
    // An exception leaving the thread's function would end the whole program.
    try {
      f();
    } catch (...) {
      fprintf(stderr, "CoreMIDI: a MIDI procedure ended with an exception; it was dropped\n");
    }
  }

  // Each turn waits for a wake-up or a sequencer event, runs the queued tasks, then drains the
  // sequencer. deliveryMutex is held for the work but not for the wait, which lets a disposing
  // thread get in.
  void Run() {
    mThreadId = std::this_thread::get_id();
    for (;;) {
      std::vector<pollfd> fds{{mWake, POLLIN, 0}};
      if (sequencer) {
        auto more = sequencer->PollDescriptors();
        fds.insert(fds.end(), more.begin(), more.end());
      }
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        fprintf(stderr, "CoreMIDI: the MIDI thread stops: %s\n", strerror(errno));
        return;
      }
      // The counter is cleared before the queue is read. In the reverse order, a task posted in
      // between would lose its wake-up and lie there until something else woke the thread.
      uint64_t count;
      if (read(mWake, &count, sizeof count) < 0) {
        // Nothing queued since the last wake.
      }
      std::unique_lock<std::recursive_mutex> delivering(deliveryMutex);
      for (;;) {
        std::function<void()> task;
        {
          // The queue lock covers taking a task, not running it, so a task can post further ones;
          // they run in the same turn.
          std::lock_guard<std::mutex> lock(mQueueMutex);
          if (mQueue.empty()) break;
          task = std::move(mQueue.front());
          mQueue.pop_front();
        }
        Call(task);
      }
      if (sequencer) sequencer->Drain([this](const MIDISequencer::Incoming& in) { Deliver(in); });
    }
  }

  // An event of the sequencer, on the MIDI thread.
  void Deliver(const MIDISequencer::Incoming& in) {
    if (in.announce) {
      RefreshSystemEndpoints();
      // Drain runs after the task loop, so the notice is not sent in this turn: the write to mWake
      // makes the next poll return at once, and it goes out then.
      PostSetupChanged();
      return;
    }
    // One packet per up to 256 bytes.
    std::vector<Byte> list(sizeof(UInt32) + (in.bytes.size() / 256 + 1) * sizeof(MIDIPacket));
    // For example, 600 bytes of system-exclusive data become packets of 256, 256 and 88 bytes, and
    // 600 / 256 + 1 = 3 records were reserved. The pieces share a time stamp but are not joined
    // again: the first begins with F0, and the second is already full.
    auto* packets = reinterpret_cast<MIDIPacketList*>(list.data());
    MIDIPacket* packet = MIDIPacketListInit(packets);
    const MIDITimeStamp now = HostTimeNow();
    for (size_t at = 0; at < in.bytes.size() && packet; at += 256)
      packet = MIDIPacketListAdd(packets, list.size(), packet, now, std::min<size_t>(256, in.bytes.size() - at),
                                 in.bytes.data() + at);
    MIDIReadProc read = nullptr;
    void* refCon = nullptr;
    void* connRefCon = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(tableMutex);
      for (auto& [ref, e] : endpoints)
        if (e.client && !e.source && e.seqPort == in.destPort) {
          read = e.read;
          refCon = e.refCon;
        }
      if (!read) {
        for (auto& [ref, port] : ports) {
          if (!port.input || port.seqPort != in.destPort) continue;
          // The sender's address is turned back into an endpoint number to find the reference
          // given when connecting. An unknown sender gives 0, which is no endpoint's number, and
          // the reference is then null.
          const MIDIEndpointRef source = SystemEndpointRef(in.sourceClient, in.sourcePort, true);
          auto connection = port.sources.find(source);
          read = port.read;
          refCon = port.refCon;
          connRefCon = connection == port.sources.end() ? nullptr : connection->second;
        }
      }
    }
    if (read) Call([&] { read(packets, refCon, connRefCon); });
  }

  std::once_flag mStarted;
  int mWake = -1;
  std::thread mThread;
  std::thread::id mThreadId;
  std::mutex mQueueMutex;
  std::deque<std::function<void()>> mQueue;
  MIDIObjectRef mNextRef = 0x00010001;
  MIDIUniqueID mNextUniqueID = 0x02000001;
};

// The bytes of a packet list, copied for delivery on the MIDI thread.
std::vector<Byte> CopyList(const MIDIPacketList* list) {
  // Packets vary in length, so the end is found by stepping over each one. With no packets, the
  // copied part is just the list's header.
  const MIDIPacket* packet = &list->packet[0];
  for (UInt32 n = 0; n < list->numPackets; ++n) packet = MIDIPacketNext(packet);
  const auto* begin = reinterpret_cast<const Byte*>(list);
  // Room for the whole last packet record, so that readers may look at a full MIDIPacket.
  std::vector<Byte> copy(begin, reinterpret_cast<const Byte*>(packet));
  copy.resize(std::max(copy.size(), sizeof(MIDIPacketList)) + sizeof(MIDIPacket));
  return copy;
}

}  // namespace

// Starts the services if nothing has yet, so asking has an effect: when this comes first, the
// sequencer client is named "CoreMIDI" and not after the program's first client.
bool HasSequencer() {
  Server& server = Server::Shared();
  server.Start("CoreMIDI");
  return server.sequencer != nullptr;
}

}  // namespace CoreMIDI

using CoreMIDI::Server;

// With the count at 0, MIDIPacketListAdd writes its first packet at the returned place instead of
// after it.
MIDIPacket* MIDIPacketListInit(MIDIPacketList* pktlist) {
  pktlist->numPackets = 0;
  return &pktlist->packet[0];
}

// `curPacket` must be the last packet in the list, or the one from MIDIPacketListInit, since new
// data goes right behind it. The result is the packet now holding the data, to be passed to the
// next call. Null means that the data did not fit and the list is unchanged.
MIDIPacket* MIDIPacketListAdd(MIDIPacketList* pktlist, ByteCount listSize, MIDIPacket* curPacket, MIDITimeStamp time,
                              ByteCount nData, const Byte* data) {
  if (nData > 65535) return nullptr;
  auto* base = reinterpret_cast<Byte*>(pktlist);
  MIDIPacket* packet = curPacket;
  // Bytes with the time stamp of the packet before join it.
  if (nData > 0 && pktlist->numPackets > 0 && curPacket->timeStamp == time && curPacket->data[0] < 0xF0 && data[0] < 0xF0 &&
      curPacket->length + nData <= 256) {
    // Joining needs no new header: 3 bytes added to a packet of 3 make its length 6, and
    // numPackets stays as it was. Data that starts with F0 or above keeps a packet of its own.
    const auto end = static_cast<size_t>(&curPacket->data[curPacket->length] - base) + nData;
    if (end > listSize) return nullptr;
    memcpy(&curPacket->data[curPacket->length], data, nData);
    curPacket->length = static_cast<UInt16>(curPacket->length + nData);
    return curPacket;
  }
  if (pktlist->numPackets > 0) packet = MIDIPacketNext(curPacket);
  const auto end = static_cast<size_t>(packet->data - base) + nData;
  if (end > listSize) return nullptr;
  packet->timeStamp = time;
  packet->length = static_cast<UInt16>(nData);
  memcpy(packet->data, data, nData);
  ++pktlist->numPackets;
  return packet;
}

OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient) {
  if (!outClient) return paramErr;
  Server& server = Server::Shared();
  const std::string clientName = CoreMIDI::StdString(name);
  server.Start(clientName);
  std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
  const MIDIClientRef ref = server.NextRef();
  server.clients[ref] = {clientName, notifyProc, notifyRefCon};
  *outClient = ref;
  return noErr;
}

// Takes the client's ports and endpoints along. Called from outside the MIDI thread, it returns
// only when no procedure is running, and tasks still queued find nothing to call, so the caller
// can then free what its refCons point to.
OSStatus MIDIClientDispose(MIDIClientRef client) {
  Server& server = Server::Shared();
  auto delivering = server.WaitForDelivery();
  std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
  if (!server.clients.erase(client)) return kMIDIInvalidClient;
  bool endpointsGone = false;
  for (auto it = server.ports.begin(); it != server.ports.end();)
    it = it->second.client == client ? server.ErasePort(it) : std::next(it);
  for (auto it = server.endpoints.begin(); it != server.endpoints.end();) {
    if (it->second.client != client) {
      ++it;
      continue;
    }
    it = server.EraseEndpoint(it);
    endpointsGone = true;
  }
  // With a sequencer, the system announces the deleted ports and Deliver posts the notice; posting
  // here as well would notify twice.
  if (endpointsGone && !server.sequencer) server.PostSetupChanged();
  return noErr;
}

namespace {

OSStatus CreatePort(MIDIClientRef client, CFStringRef portName, bool input, MIDIReadProc readProc, void* refCon,
                    MIDIPortRef* outPort) {
  if (!outPort) return paramErr;
  Server& server = Server::Shared();
  std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
  // A valid client also means that Start has run, so `sequencer` has its final value from here on.
  if (!server.clients.count(client)) return kMIDIInvalidClient;
  CoreMIDI::Port port;
  port.client = client;
  port.name = CoreMIDI::StdString(portName);
  port.input = input;
  port.read = readProc;
  port.refCon = refCon;
  if (server.sequencer) {
    port.seqPort = server.sequencer->CreatePort(
        port.name, input ? CoreMIDI::MIDISequencer::kInput : CoreMIDI::MIDISequencer::kOutput);
    if (port.seqPort < 0) return kMIDIServerStartErr;
  }
  const MIDIPortRef ref = server.NextRef();
  server.ports[ref] = std::move(port);
  *outPort = ref;
  return noErr;
}

OSStatus CreateEndpoint(MIDIClientRef client, CFStringRef name, bool source, MIDIReadProc readProc, void* refCon,
                        MIDIEndpointRef* out) {
  if (!out) return paramErr;
  Server& server = Server::Shared();
  {
    std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
    if (!server.clients.count(client)) return kMIDIInvalidClient;
    CoreMIDI::Endpoint e;
    e.client = client;
    e.name = CoreMIDI::StdString(name);
    e.displayName = e.name;
    e.source = source;
    e.read = readProc;
    e.refCon = refCon;
    e.uniqueID = server.NextUniqueID();
    if (server.sequencer) {
      e.seqClient = server.sequencer->clientId();
      e.seqPort = server.sequencer->CreatePort(e.name, source ? CoreMIDI::MIDISequencer::kVirtualSource
                                                              : CoreMIDI::MIDISequencer::kVirtualDestination);
      if (e.seqPort < 0) return kMIDIServerStartErr;
    }
    // Our new sequencer port may be announced to the MIDI thread at any moment, but
    // RefreshSystemEndpoints does not take it for another program's port, because ListPorts leaves
    // out our own client.
    const MIDIEndpointRef ref = server.NextRef();
    server.endpoints[ref] = std::move(e);
    *out = ref;
  }
  // The sequencer announces its new port itself.
  if (!server.sequencer) server.PostSetupChanged();
  return noErr;
}

}  // namespace

OSStatus MIDIInputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc, void* refCon,
                             MIDIPortRef* outPort) {
  return CreatePort(client, portName, true, readProc, refCon, outPort);
}

OSStatus MIDIOutputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIPortRef* outPort) {
  return CreatePort(client, portName, false, nullptr, nullptr, outPort);
}

OSStatus MIDIPortDispose(MIDIPortRef port) {
  Server& server = Server::Shared();
  auto delivering = server.WaitForDelivery();
  std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
  auto it = server.ports.find(port);
  if (it == server.ports.end()) return kMIDIInvalidPort;
  server.ErasePort(it);
  return noErr;
}

// Connecting again just replaces the reference, since Subscribe counts an existing subscription as
// done. The table is changed last, so a refused subscription leaves no connection behind.
OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon) {
  Server& server = Server::Shared();
  std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
  auto p = server.ports.find(port);
  if (p == server.ports.end() || !p->second.input) return kMIDIInvalidPort;
  auto e = server.endpoints.find(source);
  if (e == server.endpoints.end()) return kMIDIUnknownEndpoint;
  if (!e->second.source) return kMIDIWrongEndpointType;
  // Our own sources are delivered in-process; others through a subscription.
  if (!e->second.client &&
      (!server.sequencer || !server.sequencer->Subscribe(p->second.seqPort, e->second.seqClient, e->second.seqPort)))
    return kMIDIMessageSendErr;
  p->second.sources[source] = connRefCon;
  return noErr;
}

OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source) {
  Server& server = Server::Shared();
  std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
  auto p = server.ports.find(port);
  if (p == server.ports.end()) return kMIDIInvalidPort;
  // The connection goes even if the source itself has disappeared. There is then nothing to
  // unsubscribe, because the sequencer drops a port's subscriptions along with the port.
  if (!p->second.sources.erase(source)) return kMIDINoConnection;
  auto e = server.endpoints.find(source);
  if (e != server.endpoints.end() && !e->second.client && server.sequencer)
    server.sequencer->Unsubscribe(p->second.seqPort, e->second.seqClient, e->second.seqPort);
  return noErr;
}

ItemCount MIDIGetNumberOfSources() { return Server::Shared().List(true).size(); }
ItemCount MIDIGetNumberOfDestinations() { return Server::Shared().List(false).size(); }

// The list is built afresh on every call, so an index holds only while the set of endpoints stays
// the same. One past the end gives 0.
MIDIEndpointRef MIDIGetSource(ItemCount sourceIndex0) {
  const auto list = Server::Shared().List(true);
  return sourceIndex0 < list.size() ? list[sourceIndex0] : 0;
}

MIDIEndpointRef MIDIGetDestination(ItemCount destIndex0) {
  const auto list = Server::Shared().List(false);
  return destIndex0 < list.size() ? list[destIndex0] : 0;
}

OSStatus MIDISourceCreate(MIDIClientRef client, CFStringRef name, MIDIEndpointRef* outSrc) {
  return CreateEndpoint(client, name, true, nullptr, nullptr, outSrc);
}

OSStatus MIDIDestinationCreate(MIDIClientRef client, CFStringRef name, MIDIReadProc readProc, void* refCon,
                               MIDIEndpointRef* outDest) {
  return CreateEndpoint(client, name, false, readProc, refCon, outDest);
}

OSStatus MIDIEndpointDispose(MIDIEndpointRef endpt) {
  Server& server = Server::Shared();
  {
    auto delivering = server.WaitForDelivery();
    std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
    auto it = server.endpoints.find(endpt);
    if (it == server.endpoints.end()) return kMIDIUnknownEndpoint;
    if (!it->second.client) return kMIDIWrongEndpointType;  // another program's port
    server.EraseEndpoint(it);
  }
  if (!server.sequencer) server.PostSetupChanged();
  return noErr;
}

namespace {
// Every byte of a packet list, in order.
std::vector<Byte> ListBytes(const MIDIPacketList* list) {
  // Only the data is kept, as one stream, so a system-exclusive message split over several packets
  // reaches the encoder in one piece.
  std::vector<Byte> bytes;
  const MIDIPacket* packet = &list->packet[0];
  for (UInt32 n = 0; n < list->numPackets; ++n, packet = MIDIPacketNext(packet))
    bytes.insert(bytes.end(), packet->data, packet->data + packet->length);
  return bytes;
}
}  // namespace

// Packets leave a virtual source in two ways: queued for our own connected ports, and sent to the
// subscribers of its sequencer port. MIDIPortConnectSource makes no subscription for our own
// sources, so our ports do not get them twice. The queued list is a copy, and the caller may reuse
// its own on return.
OSStatus MIDIReceived(MIDIEndpointRef src, const MIDIPacketList* pktlist) {
  if (!pktlist) return paramErr;
  Server& server = Server::Shared();
  int seqPort = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
    auto e = server.endpoints.find(src);
    if (e == server.endpoints.end()) return kMIDIUnknownEndpoint;
    if (!e->second.client || !e->second.source) return kMIDIWrongEndpointType;
    seqPort = e->second.seqPort;
  }
  server.PostToConnections(src, CoreMIDI::CopyList(pktlist));
  if (server.sequencer && seqPort >= 0) {
    const auto bytes = ListBytes(pktlist);
    if (!bytes.empty() && !server.sequencer->Send(seqPort, -1, 0, bytes.data(), bytes.size()))
      return kMIDIMessageSendErr;
  }
  return noErr;
}

OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef dest, const MIDIPacketList* pktlist) {
  if (!pktlist) return paramErr;
  Server& server = Server::Shared();
  int fromPort = -1, destClient = -1, destPort = -1;
  bool ours = false;
  {
    std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
    auto p = server.ports.find(port);
    if (p == server.ports.end() || p->second.input) return kMIDIInvalidPort;
    auto e = server.endpoints.find(dest);
    if (e == server.endpoints.end()) return kMIDIUnknownEndpoint;
    if (e->second.source) return kMIDIWrongEndpointType;
    ours = e->second.client != 0;
    fromPort = p->second.seqPort;
    destClient = e->second.seqClient;
    destPort = e->second.seqPort;
  }
  // From here on tableMutex is free. Send may wait for room in the output pool, and holding the
  // lock meanwhile would stall the MIDI thread too.
  if (ours) {
    server.PostToDestination(dest, CoreMIDI::CopyList(pktlist));
    return noErr;
  }
  const auto bytes = ListBytes(pktlist);
  if (bytes.empty() || !server.sequencer) return noErr;
  if (!server.sequencer->Send(fromPort, destClient, destPort, bytes.data(), bytes.size())) return kMIDIMessageSendErr;
  return noErr;
}

// Refreshing first finds ports that appeared since the last listing. Only endpoints are searched,
// as clients and ports have no id. Either output pointer may be null; on failure the outputs
// become 0 and kMIDIObjectType_Other.
OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID inUniqueID, MIDIObjectRef* outObject, MIDIObjectType* outObjectType) {
  Server& server = Server::Shared();
  server.RefreshSystemEndpoints();
  std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
  for (auto& [ref, e] : server.endpoints) {
    if (e.uniqueID != inUniqueID) continue;
    if (outObject) *outObject = ref;
    if (outObjectType) *outObjectType = e.source ? kMIDIObjectType_Source : kMIDIObjectType_Destination;
    return noErr;
  }
  if (outObject) *outObject = 0;
  if (outObjectType) *outObjectType = kMIDIObjectType_Other;
  return kMIDIObjectNotFound;
}

namespace {

// name, display name and unique id of any object; false when there is no such object.
bool Describe(MIDIObjectRef obj, std::string* name, std::string* displayName, MIDIUniqueID* uniqueID) {
  Server& server = Server::Shared();
  std::lock_guard<std::recursive_mutex> lock(server.tableMutex);
  // A number occurs in at most one of the three tables, so the order of the searches does not
  // matter. Clients and ports get the id 0, which the integer and dictionary functions treat as
  // having none.
  if (auto e = server.endpoints.find(obj); e != server.endpoints.end()) {
    *name = e->second.name;
    *displayName = e->second.displayName;
    *uniqueID = e->second.uniqueID;
    return true;
  }
  if (auto p = server.ports.find(obj); p != server.ports.end()) {
    *name = *displayName = p->second.name;
    *uniqueID = 0;
    return true;
  }
  if (auto c = server.clients.find(obj); c != server.clients.end()) {
    *name = *displayName = c->second.name;
    *uniqueID = 0;
    return true;
  }
  return false;
}

}  // namespace

// The caller owns the returned string and must release it. A property of the other type is told
// apart from an unknown one: asking for the unique id as text gives kMIDIWrongPropertyType, even
// for a client or port.
OSStatus MIDIObjectGetStringProperty(MIDIObjectRef obj, CFStringRef propertyID, CFStringRef* str) {
  if (!str || !propertyID) return paramErr;
  *str = nullptr;
  std::string name, displayName;
  MIDIUniqueID uniqueID;
  if (!Describe(obj, &name, &displayName, &uniqueID)) return kMIDIObjectNotFound;
  if (CFEqual(propertyID, kMIDIPropertyUniqueID)) return kMIDIWrongPropertyType;
  const std::string* value = CFEqual(propertyID, kMIDIPropertyName)          ? &name
                             : CFEqual(propertyID, kMIDIPropertyDisplayName) ? &displayName
                                                                             : nullptr;
  if (!value) return kMIDIUnknownProperty;
  *str = CFStringCreateWithCString(nullptr, value->c_str(), kCFStringEncodingUTF8);
  return noErr;
}

OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef obj, CFStringRef propertyID, SInt32* outValue) {
  if (!outValue || !propertyID) return paramErr;
  std::string name, displayName;
  MIDIUniqueID uniqueID;
  if (!Describe(obj, &name, &displayName, &uniqueID)) return kMIDIObjectNotFound;
  if (CFEqual(propertyID, kMIDIPropertyName) || CFEqual(propertyID, kMIDIPropertyDisplayName))
    return kMIDIWrongPropertyType;
  // For a client or port the id is 0, and the property counts as unknown.
  if (!CFEqual(propertyID, kMIDIPropertyUniqueID) || !uniqueID) return kMIDIUnknownProperty;
  *outValue = uniqueID;
  return noErr;
}

// The caller owns the returned dictionary. Each value is released here once it is set, because the
// dictionary keeps its own reference. An id of 0 is left out.
OSStatus MIDIObjectGetProperties(MIDIObjectRef obj, CFPropertyListRef* outProperties, Boolean deep) {
  if (!outProperties) return paramErr;
  *outProperties = nullptr;
  std::string name, displayName;
  MIDIUniqueID uniqueID;
  if (!Describe(obj, &name, &displayName, &uniqueID)) return kMIDIObjectNotFound;
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef text = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
  CFDictionarySetValue(properties, kMIDIPropertyName, text);
  CFRelease(text);
  text = CFStringCreateWithCString(nullptr, displayName.c_str(), kCFStringEncodingUTF8);
  CFDictionarySetValue(properties, kMIDIPropertyDisplayName, text);
  CFRelease(text);
  if (uniqueID) {
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &uniqueID);
    CFDictionarySetValue(properties, kMIDIPropertyUniqueID, number);
    CFRelease(number);
  }
  *outProperties = properties;
  return noErr;
}
