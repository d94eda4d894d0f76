// The port space of the process: receive rights (epoll port sets of connections) and the send rights
// that are connections, by name. Shared by mach_port.cpp, mach_msg.cpp and bootstrap.cpp.
#pragma once

#include "MachPortSpace.h"
#include "message.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace MachRuntime {

struct ReceiveRight {
  using Clock = std::chrono::steady_clock;
  // A connection that came through the listener: when it came, when it last delivered a message.
  struct Accepted {
    Clock::time_point since;
    Clock::time_point lastMessage;
    bool delivered = false;
  };

  int epoll = -1;
  int sendEnd = -1;   // the socket every send right made from this port shares
  int listener = -1;  // a bootstrap name's listening socket, or -1
  // The receiving ends of the connections, and whether each is a send-once right.
  std::map<int, bool> members;
  // The members that came through the listener (BootstrapListener.cpp bounds them), and the bound
  // learnt when the process ran out of descriptors (0 until then).
  std::map<int, Accepted> accepted;
  size_t acceptedLimit = 0;
  bool listenerResting = false;  // taken off the port set after accept failed for want of descriptors
  Clock::time_point listenerRestsUntil;
  Clock::time_point nextSilenceCheck;
  // Held while a thread receives, and by destruction, so a port is not torn down under a receiver.
  std::mutex use;
  std::function<void()> onDestroy;
};

std::shared_ptr<ReceiveRight> FindReceiveRight(mach_port_name_t name);
// A new connection into `right` whose sending end is answered (-1 on failure); sendOnce marks it as
// a send-once right. The receiving end goes to *receiving when asked for.
int NewConnection(ReceiveRight& right, bool sendOnce, int* receiving = nullptr);
void RemoveMember(ReceiveRight& right, int fd);

// The listener of a bootstrap name (BootstrapListener.cpp); the callers hold the port's `use`.
// Takes the connection waiting on the listener, within the bounds on what a name may hold.
void AcceptWaitingConnection(ReceiveRight& right);
// A member delivered a well-formed message.
void NoteDelivered(ReceiveRight& right, int fd);
// Closes accepted connections that stayed silent too long, and lets a resting listener accept again
// once its rest is over; cheap enough for every receive.
void TendListener(ReceiveRight& right);
// Puts a resting listener back in the port set (a descriptor was freed).
void WakeListener(ReceiveRight& right);
// Keeps one descriptor in reserve for refusing connections when the process has none left.
void KeepReserveDescriptor();
void NotifyDeadName(mach_port_name_t name);
// Moves a descriptor off 0 (MACH_PORT_NULL).
int AvoidDescriptorZero(int fd);

}  // namespace MachRuntime
