#include "UDPLoopbackMessageClient.h"

#include <time.h>

namespace {

// The calling thread's processor time: time spent descheduled does not eat into a poll's budget, so a
// poll on a busy machine still reads what is waiting.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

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
  const double deadline = ThreadSeconds() + kReceiveBudgetSeconds;
  bool heardServer = false;
  do {
    UDPLoopBackMessageData message;
    message.messageDataEmpty();
    UDPNetwork::IPAddress sender;
    // An empty datagram is read like any other: stopping at one would leave what follows it waiting.
    if (!mSocket.ReceiveDatagram(sender, message.GetMessageData(), UDPLoopBackMessageData::kReceiveCapacity)) break;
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
  } while (ThreadSeconds() < deadline);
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
