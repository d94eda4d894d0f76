/*
 * Wraps one IPv4 UDP socket and the conversion between host-order endpoints and the system's
 * network-order addresses. Open creates, binds and optionally makes the socket non-blocking; Send
 * and ReceiveDatagram then move single datagrams, and AcceptOnlyFrom narrows the senders inside
 * the kernel. The descriptor is the shared state, with -1 meaning closed, and the operations check
 * it before use.
 */
#include "UDPNetwork.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace UDPNetwork {
namespace {

sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  // Address and port are in host order everywhere else, so this is where they turn to network
  // order for sending and binding.
  socketAddress.sin_addr.s_addr = htonl(address);
  socketAddress.sin_port = htons(port);
  return socketAddress;
}

}  // namespace

std::string IPAddress::GetAddressString(bool withPort) const {
  char text[32];
  if (withPort)
    std::snprintf(text, sizeof text, "%d.%d.%d.%d:%d", int(m_address >> 24), int((m_address >> 16) & 0xFF),
                  int((m_address >> 8) & 0xFF), int(m_address & 0xFF), int(m_port));
  else
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(m_address >> 24), int((m_address >> 16) & 0xFF),
                  int((m_address >> 8) & 0xFF), int(m_address & 0xFF));
  return text;
}

std::map<std::string, IPAddress> IPAddress::networkInterfaces() {
  std::map<std::string, IPAddress> interfaces;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return interfaces;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Only IPv4 addresses have the address and port where an IPv4 socket address keeps them.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const IPAddress address(ntohl(inet->sin_addr.s_addr), ntohs(inet->sin_port));
    interfaces[std::string(entry->ifa_name) + "@" + address.GetAddressString(false)] = address;
  }
  freeifaddrs(list);
  return interfaces;
}

Socket::~Socket() { Close(); }

bool Socket::CreateUDPSocket() {
  // An existing socket is reused. Close-on-exec keeps the descriptor from leaking into programs
  // this process starts.
  if (m_socket < 0) m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return m_socket >= 0;
}

bool Socket::BindToAnyAddressOnPort(uint16_t port) { return BindToThisAddress(IPAddress(INADDR_ANY, port)); }

bool Socket::BindToThisAddress(const IPAddress& address) {
  if (m_socket < 0) return false;
  const sockaddr_in socketAddress = SocketAddress(address.m_address, address.m_port);
  if (bind(m_socket, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress) != 0) return false;
  // Recorded only after a successful bind, and as requested: for port 0 it stays 0 rather than the
  // port the kernel picked.
  m_address = address;
  return true;
}

bool Socket::SetNonBlockingOperation() {
  if (m_socket < 0) return false;
  const int flags = fcntl(m_socket, F_GETFL);
  // The current flags are read first so that adding O_NONBLOCK leaves the others as they were.
  return flags >= 0 && fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool Socket::Open(uint16_t port, bool nonBlocking) { return Open(IPAddress(INADDR_ANY, port), nonBlocking); }

bool Socket::Open(const IPAddress& address, bool nonBlocking) {
  // An open socket is refused before anything is touched, so the Close below only undoes what this
  // call created.
  if (m_socket >= 0) return false;
  if (CreateUDPSocket() && BindToThisAddress(address) && (!nonBlocking || SetNonBlockingOperation())) return true;
  Close();
  return false;
}

bool Socket::Send(const IPAddress& to, const void* bytes, size_t length) {
  if (!bytes || length == 0 || m_socket < 0) return false;
  const sockaddr_in socketAddress = SocketAddress(to.m_address, to.m_port);
  const ssize_t sent = sendto(m_socket, bytes, length, MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress);
  return sent == ssize_t(length);
}

size_t Socket::Receive(IPAddress& from, void* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  // Folds "nothing waiting" and "empty datagram" into 0.
  return ReceiveDatagram(from, buffer, capacity).value_or(0);
}

std::optional<size_t> Socket::ReceiveDatagram(IPAddress& from, void* buffer, size_t capacity) {
  if (!buffer || m_socket < 0) return std::nullopt;
  for (;;) {
    sockaddr_in socketAddress{};
    // recvfrom overwrites the length, so it is set afresh on each attempt.
    socklen_t addressLength = sizeof socketAddress;
    const ssize_t received = recvfrom(m_socket, buffer, capacity, 0,
                                      reinterpret_cast<sockaddr*>(&socketAddress), &addressLength);
    // A signal that interrupts the call is not a failure, so the read is tried again.
    if (received < 0 && errno == EINTR) continue;
    if (received < 0) return std::nullopt;
    from = IPAddress(ntohl(socketAddress.sin_addr.s_addr), ntohs(socketAddress.sin_port));
    // A datagram longer than capacity is cut to it and the rest is lost. The sender is stored only
    // on success.
    return size_t(received);
  }
}

bool Socket::AcceptOnlyFrom(uint32_t address, uint16_t firstPort, uint16_t portCount) {
  if (m_socket < 0) return false;
  // The program sees a datagram from its UDP header on; the IP header is reached through the
  // network-layer offset.
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(SKF_NET_OFF + 12)),  // source address
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, address, 0, 4),
      BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 0),  // source port
      BPF_STMT(BPF_ALU | BPF_SUB | BPF_K, firstPort),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xFFFF),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, portCount, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0),           // dropped
      BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF),  // kept whole
  };
  const sock_fprog filter{sizeof program / sizeof program[0], program};
  // The kernel copies the program, so the local array may go out of scope afterwards.
  return setsockopt(m_socket, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) == 0;
}

void Socket::Close() {
  if (m_socket >= 0) close(m_socket);
  // Resetting to -1 makes a second Close harmless, as when the destructor follows an explicit one,
  // and lets the object be opened again.
  m_socket = -1;
}

}  // namespace UDPNetwork

bool import_UDPNetwork() { return true; }
