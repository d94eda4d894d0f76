// The ALSA sequencer seen by the MIDI services: one sequencer client per process, its ports, the system's
// ports, subscriptions, and events turned into MIDI bytes and back.
#pragma once

#include <CoreFoundation/MacTypes.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct pollfd;

namespace CoreMIDI {

class MIDISequencer {
public:
  enum PortKind { kInput, kOutput, kVirtualSource, kVirtualDestination };
  struct PortInfo {
    int client = 0;
    int port = 0;
    std::string clientName;
    std::string portName;
    bool readable = false;  // a source: it can be subscribed to
    bool writable = false;  // a destination
  };
  // One event for one of our ports: the port it reached, where it came from, its MIDI bytes. `announce`
  // events carry no bytes: the system's set of clients or ports changed.
  struct Incoming {
    int destPort = -1;
    int sourceClient = -1;
    int sourcePort = -1;
    bool announce = false;
    std::vector<Byte> bytes;
  };

  // Null when the machine has no sequencer.
  static std::unique_ptr<MIDISequencer> Open(const std::string& clientName);
  ~MIDISequencer();
  MIDISequencer(const MIDISequencer&) = delete;
  MIDISequencer& operator=(const MIDISequencer&) = delete;

  int clientId() const { return mClientId; }
  void SetClientName(const std::string& name);
  int CreatePort(const std::string& name, PortKind kind);  // -1 on failure
  void DeletePort(int port);
  bool Subscribe(int port, int sourceClient, int sourcePort);  // an existing subscription counts as done
  void Unsubscribe(int port, int sourceClient, int sourcePort);
  // Bytes from our port to one port (destClient >= 0) or to the port's subscribers (destClient < 0).
  bool Send(int fromPort, int destClient, int destPort, const Byte* bytes, size_t length);
  // Every port of other clients, not the system's own.
  std::vector<PortInfo> ListPorts() const;
  std::vector<pollfd> PollDescriptors() const;
  // Reads what is waiting, without blocking.
  void Drain(const std::function<void(const Incoming&)>& deliver);

private:
  MIDISequencer() = default;
  struct Handles;
  std::unique_ptr<Handles> mHandles;
  int mClientId = -1;
};

}  // namespace CoreMIDI
