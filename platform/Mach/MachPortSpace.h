// Inside of the Mach stand-in, for the layers above it that need more than Mach's calls: whether a
// name is a receive right, and who hears that a send right's receiver is gone.
#pragma once

#include <Mach/mach_types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MachRuntime {

// Called (on the thread that found out) with the name of a send right whose receiver is gone; the
// name stays allocated until its owner deallocates it.
typedef void (*DeadNameObserver)(mach_port_name_t name);
void SetDeadNameObserver(DeadNameObserver observer);

bool IsReceiveRight(mach_port_name_t name);
// True when the name is a send right whose receiver is gone.
bool IsDeadName(mach_port_name_t name);

// Gives a receive right a listening socket (bootstrap names): connections made to it become senders.
bool AttachListener(mach_port_name_t receiveRight, int listeningSocket);
// Enters a connected socket as a send right of this process (one name per connection).
mach_port_name_t AdoptSendRight(int socket);

// The wire form of a message: the bytes as laid out by Mach, with every port name replaced by 1 when
// a right travels in its place (in order: the reply right, then each descriptor's) and 0 when none
// does. DecodeWireMessage checks a received wire message against the descriptors that came with it
// and answers false for anything malformed; on success the header's and descriptors' names are
// 1/0 placeholders that the receiver replaces, in the same order, with the names of `rights`.
struct WireMessage {
  std::vector<uint8_t> bytes;
  size_t rightCount = 0;  // how many rights the header and descriptors announce
};
bool DecodeWireMessage(const uint8_t* bytes, size_t length, size_t attachedRights, WireMessage& out);

}  // namespace MachRuntime
