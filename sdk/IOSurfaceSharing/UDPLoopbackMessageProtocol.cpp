#include "UDPLoopbackMessageProtocol.h"

bool UDPLoopbackMessageProtocol::IsClientAddress(const UDPNetwork::IPAddress& sender) const {
  if (sender.m_address != UDPNetwork::IPAddress::kLoopbackAddress) return false;
  // The range is computed in 16 bits, so it may wrap past port 65535.
  return uint16_t(sender.m_port - GetClientFirstPort()) < kClientPortCount;
}

bool import_UDPLoopbackMessageProtocol() { return import_UDPNetwork(); }
