/*
 * Keeps a table of clients that have pinged lately and sends frame messages to them.
 * HandleClientMessage drains the socket and adds or refreshes entries;
 * BroadcastMessageToActiveClients sends to them and drops the silent ones. The socket must be
 * opened first, and pings must be handled regularly between broadcasts, or live clients time out.
 */
#include "UDPLoopbackMessageServer.h"

#include <algorithm>
#include <chrono>
#include <vector>

UDPLoopbackMessageServer::UDPLoopbackMessageServer(uint16_t serverPort) : mProtocol(serverPort) {}

UDPLoopbackMessageServer::~UDPLoopbackMessageServer() { mServerSocket.Close(); }

bool UDPLoopbackMessageServer::SetServerPortNumber(uint16_t port) {
  // OpenServerSocket returns early on an open socket, so without this close the old port would
  // stay bound. If opening fails, the new port is kept and a later OpenServerSocket tries it
  // again.
  if (mServerSocket.IsOpen()) mServerSocket.Close();
  mProtocol.SetServerListenerPort(port);
  return OpenServerSocket();
}

bool UDPLoopbackMessageServer::OpenServerSocket() {
  if (mServerSocket.IsOpen()) return true;
  // Non-blocking mode is essential: the read loop ends when nothing is waiting, and a blocking
  // socket would hang there.
  if (!mServerSocket.Open(mProtocol.GetServerIPAddress(), true)) return false;
  // Without the filter the checks below still hold; only a flood then costs more.
  mServerSocket.AcceptOnlyFrom(UDPNetwork::IPAddress::kLoopbackAddress, mProtocol.GetClientFirstPort(),
                               UDPLoopbackMessageProtocol::kClientPortCount);
  return true;
}

bool UDPLoopbackMessageServer::HandleClientMessage() {
  if (!mServerSocket.IsOpen()) return false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(kReceiveBudgetSeconds);
  bool readAny = false;
  // Only the 30 client ports get this far, so both lists stay short.
  std::vector<uint64_t> answered;
  std::vector<UDPNetwork::IPAddress> newcomers;
  do {
    UDPLoopBackMessageData message;
    message.messageDataEmpty();
    UDPNetwork::IPAddress sender;
    if (!mServerSocket.ReceiveDatagram(sender, message.GetMessageData(), UDPLoopBackMessageData::kReceiveCapacity))
      break;
    // Set before the checks, so a dropped datagram counts as read too.
    readAny = true;
    // Only the client ports of this machine's loopback address are answered: other senders would
    // grow the table and turn acknowledgements towards ports that never asked.
    if (!message.HasMessageMagic() || message.GetMessageType() != UDPLoopBackMessageData::MessageType_ClientPing ||
        !mProtocol.IsClientAddress(sender))
      continue;
    const uint64_t key = sender.GetAddressPortUniqueID();
    // A client that queued several pings gets one acknowledgement per call; the repeats cost only
    // a lookup.
    if (std::find(answered.begin(), answered.end(), key) != answered.end()) continue;
    answered.push_back(key);
    // Known clients are served at once and newcomers wait until the loop ends, so new senders
    // cannot delay those already registered.
    if (mActiveClients.count(key))
      HandleClientPing(sender);
    else
      newcomers.push_back(sender);
  } while (std::chrono::steady_clock::now() < deadline);
  for (const UDPNetwork::IPAddress& sender : newcomers) HandleClientPing(sender);
  return readAny;
}

void UDPLoopbackMessageServer::HandleClientPing(const UDPNetwork::IPAddress& sender) {
  const UDPLoopBackMessageData acknowledgement(UDPLoopBackMessageData::MessageType_ServerAck, 0, 0,
                                               "from server:MessageType_ServerAck.");
  // The result is ignored: the client is registered even if this send fails.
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
      // erase returns the next entry, which keeps the iteration valid. At 1.3 seconds of silence a
      // client goes, at 1.2 it stays; a failed send alone does not remove it.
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
