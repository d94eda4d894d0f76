// The port space of the process: receive rights (epoll port sets of connections) and the send rights
// that are connections, by name. Shared by mach_port.cpp, mach_msg.cpp and bootstrap.cpp.
#pragma once

#include "MachPortSpace.h"
#include "message.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace MachRuntime {

struct ReceiveRight {
  int epoll = -1;
  int sendEnd = -1;   // the socket every send right made from this port shares
  int listener = -1;  // a bootstrap name's listening socket, or -1
  // The receiving ends of the connections, and whether each is a send-once right.
  std::map<int, bool> members;
  // Held while a thread receives, and by destruction, so a port is not torn down under a receiver.
  std::mutex use;
  std::function<void()> onDestroy;
};

std::shared_ptr<ReceiveRight> FindReceiveRight(mach_port_name_t name);
// A new connection into `right` whose sending end is answered (-1 on failure); sendOnce marks it as
// a send-once right. The receiving end goes to *receiving when asked for.
int NewConnection(ReceiveRight& right, bool sendOnce, int* receiving = nullptr);
void RemoveMember(ReceiveRight& right, int fd);
void NotifyDeadName(mach_port_name_t name);
// Moves a descriptor off 0 (MACH_PORT_NULL).
int AvoidDescriptorZero(int fd);

}  // namespace MachRuntime
