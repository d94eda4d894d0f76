// Which process holds a socket, for tests that must know they talk to the server they started and not to
// another process that happens to hold the same port.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace Testing {

// The inodes of the UDP sockets bound to `port` on 127.0.0.1 or on every address, in this process's
// network namespace.
inline std::set<unsigned long> UDPSocketInodes(uint16_t port) {
  std::set<unsigned long> inodes;
  std::ifstream table("/proc/self/net/udp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream in(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    if (!(in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    const size_t colon = local.find(':');
    if (colon == std::string::npos) continue;
    // The address as the host reads its bytes: 127.0.0.1 is 0100007F on this little-endian machine.
    const unsigned long address = std::stoul(local.substr(0, colon), nullptr, 16);
    const unsigned long boundPort = std::stoul(local.substr(colon + 1), nullptr, 16);
    if (boundPort == port && (address == 0x0100007Ful || address == 0)) inodes.insert(inode);
  }
  return inodes;
}

// Whether process `pid` holds a descriptor of the UDP socket bound to `port` (see UDPSocketInodes).
inline bool HoldsUDPPort(pid_t pid, uint16_t port) {
  const std::set<unsigned long> inodes = UDPSocketInodes(port);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    unsigned long inode = 0;
    if (std::sscanf(target.c_str(), "socket:[%lu]", &inode) == 1 && inodes.count(inode)) return true;
  }
  return false;
}

}  // namespace Testing
