#include "UDPLoopbackMessageServer.h"

UDPLoopbackMessageServer::UDPLoopbackMessageServer(uint16_t serverPort) : mProtocol(serverPort) {}

UDPLoopbackMessageServer::~UDPLoopbackMessageServer() { mServerSocket.Close(); }

bool UDPLoopbackMessageServer::SetServerPortNumber(uint16_t port) {
  if (mServerSocket.IsOpen()) mServerSocket.Close();
  mProtocol.SetServerListenerPort(port);
  return OpenServerSocket();
}

bool UDPLoopbackMessageServer::OpenServerSocket() {
  if (mServerSocket.IsOpen()) return true;
  return mServerSocket.Open(mProtocol.GetServerIPAddress(), true);
}

bool UDPLoopbackMessageServer::HandleClientMessage() {
  bool readAny = false;
  for (int count = 0; count < kMaxClientMessagesPerCall; ++count) {
    UDPLoopBackMessageData message;
    message.messageDataEmpty();
    UDPNetwork::IPAddress sender;
    if (mServerSocket.Receive(sender, message.GetMessageData(), UDPLoopBackMessageData::kReceiveCapacity) == 0)
      break;
    readAny = true;
    // Only the client ports of this machine's loopback address are answered: other senders would
    // grow the table and turn acknowledgements towards ports that never asked.
    if (message.HasMessageMagic() && message.GetMessageType() == UDPLoopBackMessageData::MessageType_ClientPing &&
        mProtocol.IsClientAddress(sender))
      HandleClientPing(sender);
  }
  return readAny;
}

void UDPLoopbackMessageServer::HandleClientPing(const UDPNetwork::IPAddress& sender) {
  const UDPLoopBackMessageData acknowledgement(UDPLoopBackMessageData::MessageType_ServerAck, 0, 0,
                                               "from server:MessageType_ServerAck.");
  mServerSocket.Send(sender, acknowledgement.GetMessageData(), acknowledgement.sendMessageDataSize());
  UDPActiveClient& client = mActiveClients[sender.GetAddressPortUniqueID()];
  client.mClientAddress = sender;
  client.mLastHeard.Start();
}

int UDPLoopbackMessageServer::BroadcastMessageToActiveClients(const UDPLoopBackMessageData& message) {
  int sent = 0;
  for (auto entry = mActiveClients.begin(); entry != mActiveClients.end();) {
    const double elapsed = double(entry->second.mLastHeard.Elapsed_nsec()) / 1000.0 / 1000.0 / 1000.0;
    if (elapsed >= kClientLivenessSeconds) {
      entry = mActiveClients.erase(entry);  // a later ping registers it again
      continue;
    }
    if (mServerSocket.Send(entry->second.mClientAddress, message.GetMessageData(), message.sendMessageDataSize()))
      ++sent;
    ++entry;
  }
  return sent;
}

bool import_UDPLoopbackMessageServer() {
  return import_UDPLoopBackMessageData() && import_UDPLoopbackMessageProtocol() && import_UDPNetwork();
}
