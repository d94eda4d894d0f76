// What the loopback server and its clients agree on: the server listens on 127.0.0.1 at its port,
// and clients bind the 30 ports after it.
#pragma once

#include <IOSurfaceSharing/UDPNetwork.h>

class UDPLoopbackMessageProtocol {
public:
  static constexpr uint16_t kClientPortCount = 30;

  explicit UDPLoopbackMessageProtocol(uint16_t serverPort) { SetServerListenerPort(serverPort); }

  void SetServerListenerPort(uint16_t port) {
    mServerIPAddress = UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, port);
  }
  uint16_t GetServerListenerPort() const { return mServerIPAddress.m_port; }
  uint16_t GetClientFirstPort() const { return uint16_t(mServerIPAddress.m_port + 1); }
  uint16_t GetClientLastPort() const { return uint16_t(mServerIPAddress.m_port + kClientPortCount); }
  const UDPNetwork::IPAddress& GetServerIPAddress() const { return mServerIPAddress; }

  // A sender the server answers: the loopback address at one of the client ports.
  bool IsClientAddress(const UDPNetwork::IPAddress& sender) const;

protected:
  UDPNetwork::IPAddress mServerIPAddress;
};

bool import_UDPLoopbackMessageProtocol();
