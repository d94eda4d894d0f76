// The application's end of the frame announcements: answers pings of clients on the loopback
// interface and sends each frame's surface id and time to the clients heard from lately.
// Used on the thread that publishes frames only; it takes no locks and never waits.
#pragma once

#include <CoreX/CoreMachElapsedTime.h>
#include <IOSurfaceSharing/UDPLoopBackMessageData.h>
#include <IOSurfaceSharing/UDPLoopbackMessageProtocol.h>
#include <IOSurfaceSharing/UDPNetwork.h>

#include <map>

class UDPLoopbackMessageServer {
public:
  // A client is live while less than this has passed since its last ping.
  static constexpr double kClientLivenessSeconds = 1.25;
  // A call reads until nothing is waiting, but for this long at most, so that a flood from a
  // client port cannot stall a frame.
  static constexpr double kReceiveBudgetSeconds = 0.002;

  struct UDPActiveClient {
    UDPActiveClient() { mLastHeard.Start(); }
    UDPNetwork::IPAddress mClientAddress;
    CoreMachElapsedTime mLastHeard;
  };

  explicit UDPLoopbackMessageServer(uint16_t serverPort);
  ~UDPLoopbackMessageServer();

  // Closes the socket, takes the port and opens the socket again; answers whether it is open.
  bool SetServerPortNumber(uint16_t port);
  uint16_t GetServerPortNumber() const { return mProtocol.GetServerListenerPort(); }
  // Binds 127.0.0.1 at the server port, non-blocking; true when already open. The kernel keeps
  // out every datagram that does not come from a client port of the loopback address, so other
  // senders cannot fill the socket's queue.
  bool OpenServerSocket();
  bool IsServerSocketOpen() const { return mServerSocket.IsOpen(); }

  // Reads the waiting datagrams (empty ones too) until none is left or kReceiveBudgetSeconds
  // have passed: a ping from a client port of the loopback address (re)registers its sender and is
  // acknowledged, once per sender and call, registered clients before newcomers; anything else is
  // dropped. Answers whether a datagram was read.
  bool HandleClientMessage();
  // Sends the record to every live client in ascending key order (address, then port) and forgets
  // the clients that are no longer live; answers how many sends succeeded.
  int BroadcastMessageToActiveClients(const UDPLoopBackMessageData& message);

  size_t GetActiveClientCount() const { return mActiveClients.size(); }

private:
  void HandleClientPing(const UDPNetwork::IPAddress& sender);

  UDPLoopbackMessageProtocol mProtocol;
  std::map<uint64_t, UDPActiveClient> mActiveClients;
  UDPNetwork::Socket mServerSocket;
};

bool import_UDPLoopbackMessageServer();
