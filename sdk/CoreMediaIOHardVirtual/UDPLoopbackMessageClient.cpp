#include "UDPLoopbackMessageClient.h"

UDPLoopbackMessageClient::UDPLoopbackMessageClient(uint16_t serverPort) : UDPLoopbackMessageProtocol(serverPort) {
  mKeepAlive.Start();
}

UDPLoopbackMessageClient::~UDPLoopbackMessageClient() = default;

bool UDPLoopbackMessageClient::ConnectToServerWithFirstAvailableSocketInPortRange() {
  if (mSocket.IsOpen()) return true;
  for (uint16_t port = GetClientFirstPort(), count = 0; count < kClientPortCount; ++port, ++count) {
    if (mSocket.Open(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, port), true)) {
      SendPingMessageToServer();
      return true;
    }
  }
  return false;
}

void UDPLoopbackMessageClient::SendPingMessageToServer() {
  if (!mSocket.IsOpen()) return;
  const UDPLoopBackMessageData ping(UDPLoopBackMessageData::MessageType_ClientPing, 0, 0, "MessageType_ClientPing");
  mSocket.Send(mServerIPAddress, ping.GetMessageData(), ping.sendMessageDataSize());
  mKeepAlive.Start();
}

void UDPLoopbackMessageClient::PingServerWithKeepAlive() {
  if (mSocket.IsOpen() && double(mKeepAlive.Elapsed_nsec()) / 1e9 > kKeepAliveSeconds) SendPingMessageToServer();
}

bool UDPLoopbackMessageClient::HandleServerMessagesWithReceiveBlock(const ReceiveBlock& block, void* context) {
  if (!mSocket.IsOpen()) return false;
  bool heardServer = false;
  for (int count = 0; count < kMaxServerMessagesPerPoll; ++count) {
    UDPLoopBackMessageData message;
    message.messageDataEmpty();
    UDPNetwork::IPAddress sender;
    if (mSocket.Receive(sender, message.GetMessageData(), UDPLoopBackMessageData::kReceiveCapacity) == 0) break;
    // Any local process can send to a client port; only the server may announce surfaces.
    if (!message.HasMessageMagic() || !(sender == mServerIPAddress)) continue;
    switch (message.GetMessageType()) {
      case UDPLoopBackMessageData::MessageType_ServerDataCast:
        heardServer = true;
        if (block) block(sender, message, context);
        break;
      case UDPLoopBackMessageData::MessageType_ServerAck:
        heardServer = true;
        break;
      default:
        break;
    }
  }
  return heardServer;
}

void UDPLoopbackMessageClient::SetServerPortNumber(uint16_t port) {
  SetServerListenerPort(port);
  mSocket.Close();
}

bool UDPLoopbackMessageClientBuffer::GetNewMessages(std::vector<message_t>& messages) {
  if (ConnectToServerWithFirstAvailableSocketInPortRange()) {
    PingServerWithKeepAlive();
    HandleServerMessagesWithReceiveBlock(
        [&messages](const UDPNetwork::IPAddress& sender, const UDPLoopBackMessageData& message, void*) {
          messages.push_back(message_t{sender, message});
        },
        nullptr);
  }
  return !messages.empty();
}

bool import_UDPLoopbackMessageClient() { return import_UDPLoopbackMessageProtocol(); }
