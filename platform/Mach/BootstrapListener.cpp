// The connections a bootstrap name accepts. Any process of the user may connect to a name, and each
// connection costs the serving process a descriptor, so a name holds a bounded number of them: one that
// has delivered no message within kFirstMessageWait is closed, and a newcomer beyond
// kMaxAcceptedConnections takes the place of the oldest silent one, else of the one quiet longest (its
// sender finds its send right dead and may look the name up again). An accept that fails for want of
// descriptors closes such a connection to make room; failing that, it refuses the waiting connection
// (through a descriptor kept in reserve) rather than leave the listener ready for ever, and failing that
// too the listener rests a while.
#include "MachPortSpaceInternal.h"
#include "UserRuntimeFolder.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace MachRuntime {
namespace {

using Clock = ReceiveRight::Clock;

constexpr size_t kMaxAcceptedConnections = 64;
constexpr int kRoomForNewcomer = 4;
constexpr auto kFirstMessageWait = std::chrono::seconds(5);
constexpr auto kSilenceCheckInterval = std::chrono::milliseconds(250);
constexpr auto kListenerRest = std::chrono::milliseconds(100);

std::mutex sReserveLock;
int sReserve = -1;

bool IsTransientAcceptError(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED || error == EPROTO;
}

// Accepts and closes the waiting connection with the descriptor kept in reserve.
bool RefuseWaitingConnection(int listener) {
  std::lock_guard<std::mutex> lock(sReserveLock);
  if (sReserve < 0) return false;
  close(sReserve);
  const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection >= 0) close(connection);
  sReserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  return connection >= 0;
}

void SetListenerEvents(ReceiveRight& right, uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = right.listener;
  epoll_ctl(right.epoll, EPOLL_CTL_MOD, right.listener, &event);
}

void RestListener(ReceiveRight& right) {
  SetListenerEvents(right, 0);
  right.listenerResting = true;
  right.listenerRestsUntil = Clock::now() + kListenerRest;
}

void DropSilentConnections(ReceiveRight& right, Clock::time_point now) {
  std::vector<int> silent;
  for (const auto& [fd, connection] : right.accepted)
    if (!connection.delivered && now - connection.since >= kFirstMessageWait) silent.push_back(fd);
  for (int fd : silent) RemoveMember(right, fd);
}

// The connection to close for a newcomer: the oldest silent one, else the one quiet longest.
int LeastWantedConnection(const ReceiveRight& right) {
  const auto rank = [](const ReceiveRight::Accepted& c) {
    return std::make_pair(c.delivered, c.delivered ? c.lastMessage : c.since);
  };
  const auto least = std::min_element(right.accepted.begin(), right.accepted.end(),
                                      [&](const auto& a, const auto& b) { return rank(a.second) < rank(b.second); });
  return least->first;
}

}  // namespace

void KeepReserveDescriptor() {
  std::lock_guard<std::mutex> lock(sReserveLock);
  if (sReserve < 0) sReserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void AcceptWaitingConnection(ReceiveRight& right) {
  int connection = AvoidDescriptorZero(accept4(right.listener, nullptr, nullptr, SOCK_CLOEXEC));
  if (connection < 0 && (errno == EMFILE || errno == ENFILE) && !right.accepted.empty()) {
    // Room for the newcomer and for the rights its first message carries, kept from now on: the name
    // holds no more connections than it held then.
    for (int i = 0; i < kRoomForNewcomer && !right.accepted.empty(); ++i)
      RemoveMember(right, LeastWantedConnection(right));
    right.acceptedLimit = std::max<size_t>(1, right.accepted.size());
    connection = AvoidDescriptorZero(accept4(right.listener, nullptr, nullptr, SOCK_CLOEXEC));
  }
  if (connection < 0) {
    if (!IsTransientAcceptError(errno) && !RefuseWaitingConnection(right.listener)) RestListener(right);
    return;
  }
  // Only the user's own processes may send to a bootstrap name.
  if (!PeerIsOurUser(connection)) {
    close(connection);
    return;
  }
  const Clock::time_point now = Clock::now();
  DropSilentConnections(right, now);
  const size_t limit = right.acceptedLimit ? right.acceptedLimit : kMaxAcceptedConnections;
  while (!right.accepted.empty() && right.accepted.size() >= limit) RemoveMember(right, LeastWantedConnection(right));
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = connection;
  if (epoll_ctl(right.epoll, EPOLL_CTL_ADD, connection, &event) != 0) {
    close(connection);
    return;
  }
  right.members[connection] = false;
  right.accepted[connection] = ReceiveRight::Accepted{now, now, false};
}

void NoteDelivered(ReceiveRight& right, int fd) {
  if (const auto found = right.accepted.find(fd); found != right.accepted.end()) {
    found->second.delivered = true;
    found->second.lastMessage = Clock::now();
  }
}

void TendListener(ReceiveRight& right) {
  if (right.listener < 0) return;
  const Clock::time_point now = Clock::now();
  if (right.listenerResting && now >= right.listenerRestsUntil) WakeListener(right);
  if (now < right.nextSilenceCheck) return;
  right.nextSilenceCheck = now + kSilenceCheckInterval;
  DropSilentConnections(right, now);
}

void WakeListener(ReceiveRight& right) {
  if (!right.listenerResting || right.listener < 0) return;
  right.listenerResting = false;
  SetListenerEvents(right, EPOLLIN);
}

}  // namespace MachRuntime
