// The device plug-in's end of the frame announcements: registers with the application's loopback
// server by pinging it and collects the data-casts it sends. Used from one thread; never waits.
#pragma once

#include <CoreX/CoreMachElapsedTime.h>
#include <IOSurfaceSharing/UDPLoopBackMessageData.h>
#include <IOSurfaceSharing/UDPLoopbackMessageProtocol.h>
#include <IOSurfaceSharing/UDPNetwork.h>

#include <functional>
#include <vector>

class UDPLoopbackMessageClient : public UDPLoopbackMessageProtocol {
public:
  // A ping goes out when more than this has passed since the last one, well inside the server's
  // 1.25 s liveness window.
  static constexpr double kKeepAliveSeconds = 1.0;
  // A poll reads until nothing is waiting, but for this much of the thread's processor time at
  // most, so that a flood cannot hold the frame thread.
  static constexpr double kReceiveBudgetSeconds = 0.002;

  using ReceiveBlock =
      std::function<void(const UDPNetwork::IPAddress& sender, const UDPLoopBackMessageData& message, void* context)>;

  explicit UDPLoopbackMessageClient(uint16_t serverPort);
  virtual ~UDPLoopbackMessageClient();

  // When no socket is open, binds the first free client port on the loopback interface
  // (non-blocking) and pings the server at once; answers whether a socket is open.
  bool ConnectToServerWithFirstAvailableSocketInPortRange();
  // Pings the server and restarts the keep-alive clock, whether or not the send succeeded.
  void SendPingMessageToServer();
  void PingServerWithKeepAlive();
  // Reads the waiting datagrams (empty ones too) until none is left or kReceiveBudgetSeconds have
  // passed. Only datagrams from the server's address and port count: its data-casts go to the
  // block, its acknowledgements are dropped; anything from elsewhere is ignored. Answers whether
  // the server was heard.
  bool HandleServerMessagesWithReceiveBlock(const ReceiveBlock& block, void* context);

  // Takes the server port and closes the socket, so the next poll binds in the new range.
  void SetServerPortNumber(uint16_t port);
  uint16_t GetServerPortNumber() const { return GetServerListenerPort(); }
  void Disconnect() { mSocket.Close(); }
  bool IsConnected() const { return mSocket.IsOpen(); }
  // The client port bound, 0 when none.
  uint16_t GetClientPort() const { return mSocket.IsOpen() ? mSocket.m_address.m_port : 0; }
  // The socket's descriptor, -1 when none is open: readable when something waits for the next poll.
  int GetSocketDescriptor() const { return mSocket.m_socket; }

protected:
  UDPNetwork::Socket mSocket;
  CoreMachElapsedTime mKeepAlive;
};

// Collects the data-casts of each poll into a list.
class UDPLoopbackMessageClientBuffer : public UDPLoopbackMessageClient {
public:
  struct message_t {
    UDPNetwork::IPAddress sender;
    UDPLoopBackMessageData data;
  };

  using UDPLoopbackMessageClient::UDPLoopbackMessageClient;

  // Connects when needed, pings when due, then appends every data-cast waiting, in the order
  // received; answers whether the list is non-empty.
  bool GetNewMessages(std::vector<message_t>& messages);
};

bool import_UDPLoopbackMessageClient();
