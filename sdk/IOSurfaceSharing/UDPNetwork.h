// IPv4 endpoints and the UDP socket that the loopback server and its clients share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace UDPNetwork {

// An IPv4 endpoint in host byte order.
class IPAddress {
public:
  static constexpr uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1

  IPAddress() = default;
  IPAddress(uint32_t address, uint16_t port) : m_address(address), m_port(port) {}

  // (address << 24, as 64 bits) + port: one key per address and port.
  uint64_t GetAddressPortUniqueID() const { return (uint64_t(m_address) << 24) + m_port; }
  // "%d.%d.%d.%d:%d", or without the port "%d.%d.%d.%d".
  std::string GetAddressString(bool withPort) const;

  // One entry per IPv4 address of the host's interfaces, keyed "<interface>@<dotted address>";
  // for diagnostics.
  static std::map<std::string, IPAddress> networkInterfaces();

  bool operator==(const IPAddress&) const = default;

  uint32_t m_address = 0;
  uint16_t m_port = 0;
};

// Owner of one UDP socket; every failure is answered by false or 0, nothing is logged.
class Socket {
public:
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  virtual ~Socket();

  bool IsOpen() const { return m_socket >= 0; }

  bool CreateUDPSocket();
  bool BindToAnyAddressOnPort(uint16_t port);
  bool BindToThisAddress(const IPAddress& address);
  bool SetNonBlockingOperation();
  // Create, bind (to the wildcard address or to `address`) and optionally make non-blocking;
  // false at once when a socket is already open, and closed again on any failure.
  bool Open(uint16_t port, bool nonBlocking);
  bool Open(const IPAddress& address, bool nonBlocking);
  // One datagram; true only when all bytes went out.
  bool Send(const IPAddress& to, const void* bytes, size_t length);
  // One datagram of at most `capacity` bytes, with its sender; 0 when none is waiting, and also
  // for an empty datagram: a reader that must not stop at one uses ReceiveDatagram.
  size_t Receive(IPAddress& from, void* buffer, size_t capacity);
  // One datagram of at most `capacity` bytes, with its sender: its length, 0 for an empty one;
  // none when nothing is waiting on a non-blocking socket (or the socket failed).
  std::optional<size_t> ReceiveDatagram(IPAddress& from, void* buffer, size_t capacity);
  // Has the kernel drop every datagram that does not come from `address` at one of the `portCount`
  // ports from `firstPort` on (counted in 16 bits, as ports wrap), before it takes room in the
  // socket's queue.
  bool AcceptOnlyFrom(uint32_t address, uint16_t firstPort, uint16_t portCount);
  void Close();

  int m_socket = -1;
  IPAddress m_address;  // where it was bound
};

}  // namespace UDPNetwork

bool import_UDPNetwork();
