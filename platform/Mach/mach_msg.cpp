/*
 * Sends and receives messages as single packets on Unix sockets, with port rights travelling as
 * attached descriptors. A send works on a copy in which each name becomes a mark, 1 for an
 * attached right and 0 for none, and attaches the reply right first, then the descriptors' rights
 * in order. A receive waits on the port's epoll set, checks the packet against its marks and
 * replaces them with names of this process, walking in the same order. Both sides must keep that
 * order, or rights would land in the wrong fields.
 */
#include "MachPortSpaceInternal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace MachRuntime;

const NDR_record_t NDR_record = {0, 0, 0, 0, NDR_INT_LITTLE_ENDIAN, 0, 0, 0};

namespace MachRuntime {
namespace {

constexpr size_t kHeaderSize = sizeof(mach_msg_header_t);
constexpr size_t kDescriptorSize = sizeof(mach_msg_port_descriptor_t);
constexpr size_t kMaxRights = 64;  // well under SCM_MAX_FD

// Does no check of its own. For a message without descriptors the address may lie past the end,
// which is harmless only because callers loop over a count of 0.
mach_msg_port_descriptor_t* Descriptors(void* message) {
  return reinterpret_cast<mach_msg_port_descriptor_t*>(static_cast<uint8_t*>(message) + kHeaderSize +
                                                       sizeof(mach_msg_body_t));
}

// Only a complex message has a body after its header; without the bit those bytes are payload and
// must not be taken for a count.
uint32_t DescriptorCount(const mach_msg_header_t* header) {
  if (!(header->msgh_bits & MACH_MSGH_BITS_COMPLEX)) return 0;
  return reinterpret_cast<const mach_msg_body_t*>(header + 1)->msgh_descriptor_count;
}

bool IsSendDisposition(uint32_t disposition) {
  return disposition == MACH_MSG_TYPE_MOVE_SEND || disposition == MACH_MSG_TYPE_COPY_SEND ||
         disposition == MACH_MSG_TYPE_MAKE_SEND;
}

// Milliseconds left before a deadline; -1 waits for ever.
class Deadline {
public:
  // The end is fixed once, so retries share one allowance: with 100 ms given and 30 spent before
  // an interruption, 70 remain.
  Deadline(bool bounded, mach_msg_timeout_t milliseconds)
      : mBounded(bounded), mEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}
  int Remaining() const {
    if (!mBounded) return -1;
    // Rounds down, so less than a millisecond left counts as 0, which callers treat as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(mEnd - std::chrono::steady_clock::now());
    return int(std::max<int64_t>(0, left.count()));
  }

private:
  bool mBounded;
  std::chrono::steady_clock::time_point mEnd;
};

// What a send hands over, to close once the message is on its way (or refused).
struct Outgoing {
  // In the order they are attached, and borrowed: an entry is an end from madeHere, a port's own
  // sendEnd or the descriptor behind a name.
  std::vector<int> fds;
  std::vector<int> madeHere;           // connection ends made for this message
  std::vector<mach_port_name_t> moved;  // names whose right moves with the message
  // The receiving ends of send-once rights made for this message: taken back when it is not sent, so
  // their port does not hear of a right that never left.
  std::vector<std::pair<std::shared_ptr<ReceiveRight>, int>> sendOnceEnds;
  bool sent = false;
  ~Outgoing() {
    // Closed after a successful send too: the kernel took its own references in sendmsg, and the
    // receiver gets its descriptors from those.
    for (int fd : madeHere) close(fd);
    if (sent) return;
    for (auto& [right, fd] : sendOnceEnds) {
      std::lock_guard<std::mutex> use(right->use);
      // The port may have been destroyed or the end removed since it was made, and its number may
      // already belong to something else.
      if (right->members.count(fd)) RemoveMember(*right, fd);
    }
  }
};

// The descriptor to hand over for a right, or -1 with `error` set.
int RightFor(mach_port_name_t name, uint32_t disposition, Outgoing& out, mach_msg_return_t& error) {
  if (const auto receive = FindReceiveRight(name)) {
    // Each send-once right gets a connection of its own, so the receiving side can tell when that
    // one right is used or dropped. Plain send rights share the port's sendEnd.
    if (disposition == MACH_MSG_TYPE_MAKE_SEND_ONCE) {
      int receivingEnd = -1;
      int end = -1;
      {
        std::lock_guard<std::mutex> use(receive->use);
        // The port may have been destroyed after it was found; its epoll is then -1.
        if (receive->epoll >= 0) end = NewConnection(*receive, true, &receivingEnd);
      }
      if (end < 0) {
        error = MACH_SEND_NO_BUFFER;
        return -1;
      }
      out.madeHere.push_back(end);
      out.sendOnceEnds.emplace_back(receive, receivingEnd);
      return end;
    }
    if (disposition == MACH_MSG_TYPE_MAKE_SEND || disposition == MACH_MSG_TYPE_COPY_SEND) return receive->sendEnd;
    // A receive right's name cannot be moved as a send right, since sendEnd belongs to the port
    // and must stay open with it.
    error = MACH_SEND_INVALID_RIGHT;
    return -1;
  }
  if (!IsSendDisposition(disposition) && disposition != MACH_MSG_TYPE_MOVE_SEND_ONCE) {
    error = MACH_SEND_INVALID_RIGHT;
    return -1;
  }
  // Asks only whether the descriptor is open. It need not be a socket, as other descriptors, such
  // as a surface's memory, travel the same way.
  if (fcntl(int(name), F_GETFD) < 0) {
    error = MACH_SEND_INVALID_RIGHT;
    return -1;
  }
  // Only noted here and released once the packet is out, so a failed send leaves the caller's
  // rights as they were.
  if (disposition == MACH_MSG_TYPE_MOVE_SEND || disposition == MACH_MSG_TYPE_MOVE_SEND_ONCE) out.moved.push_back(name);
  return int(name);
}

bool IsDeadPeerError(int error) {
  return error == EPIPE || error == ECONNRESET || error == ECONNREFUSED || error == ENOTCONN;
}

// Checks the sizes, finds the destination's socket, rewrites a private copy for the wire, then
// sends it within the deadline. Every early return after Outgoing exists relies on its destructor
// to take back what was made, and the caller's message itself is not changed.
mach_msg_return_t Send(mach_msg_header_t* msg, mach_msg_size_t size, bool bounded, mach_msg_timeout_t timeout) {
  if (size < kHeaderSize || size % 4 != 0) return MACH_SEND_MSG_TOO_SMALL;
  if (size > MACH_MSG_SIZE_MAX) return MACH_SEND_TOO_LARGE;
  const uint32_t count = DescriptorCount(msg);
  if ((msg->msgh_bits & MACH_MSGH_BITS_COMPLEX) &&
      (size < kHeaderSize + sizeof(mach_msg_body_t) || count > kMaxRights ||
       kHeaderSize + sizeof(mach_msg_body_t) + size_t(count) * kDescriptorSize > size))
    return MACH_SEND_INVALID_DATA;

  // The destination.
  const mach_port_name_t dest = msg->msgh_remote_port;
  const uint32_t destDisposition = MACH_MSGH_BITS_REMOTE(msg->msgh_bits);
  int socket = -1;
  const auto destReceive = dest == MACH_PORT_NULL ? nullptr : FindReceiveRight(dest);
  if (destReceive) {
    socket = destReceive->sendEnd;
  } else if (dest != MACH_PORT_NULL) {
    int type = 0;
    socklen_t length = sizeof type;
    // A name that is not a receive right is used as a descriptor number, so its type is checked: a
    // file or a stream socket must not receive a packet.
    if (getsockopt(int(dest), SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET) socket = int(dest);
  }
  if (socket < 0) return MACH_SEND_INVALID_DEST;

  std::vector<uint8_t> wire(reinterpret_cast<const uint8_t*>(msg), reinterpret_cast<const uint8_t*>(msg) + size);
  auto* wireHeader = reinterpret_cast<mach_msg_header_t*>(wire.data());
  wireHeader->msgh_size = size;
  // Names mean nothing in another process. DecodeWireMessage refuses a packet in which these two
  // fields are not zero.
  wireHeader->msgh_remote_port = 0;
  wireHeader->msgh_voucher_port = 0;
  Outgoing out;
  mach_msg_return_t error = MACH_MSG_SUCCESS;

  // The reply right travels first.
  uint32_t replyArrives = 0;
  if (msg->msgh_local_port != MACH_PORT_NULL) {
    const uint32_t disposition = MACH_MSGH_BITS_LOCAL(msg->msgh_bits);
    const int fd = RightFor(msg->msgh_local_port, disposition, out, error);
    // A bad right is reported as a bad reply port here; a lack of resources keeps its own code.
    if (fd < 0) return error == MACH_SEND_INVALID_RIGHT ? MACH_SEND_INVALID_REPLY : error;
    out.fds.push_back(fd);
    // The receiver is told what it gets, not how it was made: make, copy and move all arrive as a
    // send or a send-once right.
    replyArrives = disposition == MACH_MSG_TYPE_MAKE_SEND_ONCE || disposition == MACH_MSG_TYPE_MOVE_SEND_ONCE
                       ? MACH_MSG_TYPE_PORT_SEND_ONCE
                       : MACH_MSG_TYPE_PORT_SEND;
    wireHeader->msgh_local_port = 1;
  } else {
    wireHeader->msgh_local_port = 0;
  }
  // Written from the receiver's side: its remote port is the reply right, its local port the one
  // it receives on. A reply port sent with MAKE_SEND_ONCE thus arrives as a remote PORT_SEND_ONCE.
  wireHeader->msgh_bits =
      (msg->msgh_bits & MACH_MSGH_BITS_COMPLEX) | MACH_MSGH_BITS(replyArrives, MACH_MSG_TYPE_PORT_SEND);

  mach_msg_port_descriptor_t* descriptors = Descriptors(wire.data());
  // Names 5, null, 9 leave as marks 1, 0, 1 with two descriptors attached, behind the reply
  // right's if there is one.
  for (uint32_t i = 0; i < count; ++i) {
    mach_msg_port_descriptor_t& d = descriptors[i];
    if (d.type != MACH_MSG_PORT_DESCRIPTOR) return MACH_SEND_INVALID_TYPE;
    if (d.name == MACH_PORT_NULL) {
      d.disposition = 0;
      continue;
    }
    const int fd = RightFor(d.name, d.disposition, out, error);
    if (fd < 0) return error;
    out.fds.push_back(fd);
    d.disposition = d.disposition == MACH_MSG_TYPE_MAKE_SEND_ONCE || d.disposition == MACH_MSG_TYPE_MOVE_SEND_ONCE
                        ? MACH_MSG_TYPE_PORT_SEND_ONCE
                        : MACH_MSG_TYPE_PORT_SEND;
    d.name = 1;
    d.pad1 = 0;
    d.pad2 = 0;
  }

  iovec io{wire.data(), wire.size()};
  msghdr header{};
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  std::vector<uint8_t> control(CMSG_SPACE(sizeof(int) * std::max<size_t>(1, out.fds.size())));
  if (!out.fds.empty()) {
    header.msg_control = control.data();
    // The buffer length includes padding, cmsg_len does not. For three descriptors on 64-bit Linux
    // these are 32 and 28 bytes.
    header.msg_controllen = CMSG_SPACE(sizeof(int) * out.fds.size());
    cmsghdr* c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * out.fds.size());
    std::memcpy(CMSG_DATA(c), out.fds.data(), sizeof(int) * out.fds.size());
  }

  const Deadline deadline(bounded, timeout);
  for (;;) {
    // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a SIGPIPE that could end the
    // process; MSG_DONTWAIT leaves the waiting to poll, which knows the deadline.
    const ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == ssize_t(wire.size())) break;
    if (sent >= 0) return MACH_SEND_INVALID_DATA;
    if (errno == EINTR) continue;
    if (IsDeadPeerError(errno)) {
      // Only a send right's name can go dead this way; a port of this process is known by its
      // receive right.
      if (!destReceive) NotifyDeadName(dest);
      return MACH_SEND_INVALID_DEST;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno == EMSGSIZE ? MACH_SEND_TOO_LARGE : MACH_SEND_NO_BUFFER;
    pollfd p{socket, POLLOUT, 0};
    const int remaining = deadline.Remaining();
    // The packet has been tried at least once by now, so a timeout of 0 means one attempt. Without
    // a bound, remaining is -1 and poll waits.
    if (remaining == 0) return MACH_SEND_TIMED_OUT;
    if (poll(&p, 1, remaining) < 0 && errno != EINTR) return MACH_SEND_NO_BUFFER;
    // No events means poll ran out or was interrupted; only a spent deadline ends the loop.
    if (p.revents == 0 && deadline.Remaining() == 0) return MACH_SEND_TIMED_OUT;
  }
  // Set before anything is released, so the destructor leaves the receiving ends of send-once
  // rights in place.
  out.sent = true;
  for (mach_port_name_t name : out.moved) mach_port_deallocate(mach_task_self(), name);
  // A moved destination is used up by the send, as when a server answers through a send-once
  // right. A port of this process has no send entry to release.
  if (!destReceive && (destDisposition == MACH_MSG_TYPE_MOVE_SEND || destDisposition == MACH_MSG_TYPE_MOVE_SEND_ONCE))
    mach_port_deallocate(mach_task_self(), dest);
  return MACH_MSG_SUCCESS;
}

void CloseAll(const std::vector<int>& fds) {
  for (int fd : fds) close(fd);
}

// A received descriptor as a name of this process: connections are entered (one name each), anything
// else (a surface's memory) stays its own descriptor.
mach_port_name_t NameFor(int fd) {
  // Descriptor 0 would read as the null name.
  fd = AvoidDescriptorZero(fd);
  if (fd < 0) return MACH_PORT_NULL;
  // May close fd and answer the older name of the same connection, so fd must not be used
  // afterwards.
  if (const mach_port_name_t name = AdoptSendRight(fd); name != MACH_PORT_NULL) return name;
  return mach_port_name_t(fd);
}

// Needs a message that passed DecodeWireMessage with this number of descriptors; that check keeps
// next within fds. Takes over the descriptors, which are either named or closed.
mach_msg_return_t Deliver(mach_msg_header_t* msg, mach_msg_size_t rcvSize, mach_port_name_t rcvName,
                          const WireMessage& message, const std::vector<int>& fds) {
  const size_t size = message.bytes.size();
  // The trailer needs room as well. The packet has already left the socket, so a message too large
  // for the buffer is lost along with its rights.
  if (size + sizeof(mach_msg_trailer_t) > rcvSize) {
    CloseAll(fds);
    return MACH_RCV_TOO_LARGE;
  }
  std::memcpy(msg, message.bytes.data(), size);
  size_t next = 0;
  msg->msgh_local_port = rcvName;
  msg->msgh_remote_port = MACH_PORT_NULL;
  // Read from the received bytes, because the mark in msg has just been overwritten with the
  // receiving port's name.
  if (message.bytes.size() >= kHeaderSize &&
      reinterpret_cast<const mach_msg_header_t*>(message.bytes.data())->msgh_local_port == 1)
    msg->msgh_remote_port = NameFor(fds[next++]);
  const uint32_t count = DescriptorCount(msg);
  mach_msg_port_descriptor_t* descriptors = Descriptors(msg);
  for (uint32_t i = 0; i < count; ++i)
    if (descriptors[i].name == 1) descriptors[i].name = NameFor(fds[next++]);
  mach_msg_trailer_t trailer{0, sizeof(mach_msg_trailer_t)};
  // Lies directly behind the message and is not counted in msgh_size.
  std::memcpy(reinterpret_cast<uint8_t*>(msg) + size, &trailer, sizeof trailer);
  return MACH_MSG_SUCCESS;
}

// Holds the port's lock during the whole wait, so another receive, a new send-once right or the
// destruction of this port waits until it returns.
mach_msg_return_t Receive(mach_msg_header_t* msg, mach_msg_size_t rcvSize, mach_port_name_t rcvName, bool bounded,
                          mach_msg_timeout_t timeout) {
  const auto port = FindReceiveRight(rcvName);
  if (!port) return MACH_RCV_INVALID_NAME;
  std::lock_guard<std::mutex> use(port->use);
  if (port->epoll < 0) return MACH_RCV_PORT_DIED;
  TendListener(*port);
  const Deadline deadline(bounded, timeout);
  // One byte over the limit, so a packet just too long is read whole and refused by its length;
  // longer ones set MSG_TRUNC.
  std::vector<uint8_t> buffer(MACH_MSG_SIZE_MAX + 1);
  // Room for 128 descriptors, while a valid message has at most 65: the reply right and 64 more.
  std::vector<uint8_t> control(CMSG_SPACE(sizeof(int) * kMaxRights * 2));
  for (;;) {
    epoll_event event{};
    // Takes one event per round, so closing a descriptor in this round cannot leave a stale event
    // for it in hand.
    const int ready = epoll_wait(port->epoll, &event, 1, deadline.Remaining());
    if (ready < 0) {
      if (errno == EINTR) continue;
      return MACH_RCV_PORT_DIED;
    }
    if (ready == 0) return MACH_RCV_TIMED_OUT;
    const int fd = event.data.fd;
    if (fd == port->listener) {
      AcceptWaitingConnection(*port);
      continue;
    }
    const auto member = port->members.find(fd);
    if (member == port->members.end()) continue;
    // Copied now, because RemoveMember erases the entry that member points to.
    const bool sendOnce = member->second;
    iovec io{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control.data();
    header.msg_controllen = control.size();
    const ssize_t n = recvmsg(fd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    std::vector<int> fds;
    // Collected before any check: received descriptors are already open in this process and have
    // to be closed on each path that refuses the message.
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      // Undoes CMSG_LEN: a cmsg_len of 28 less 16 on 64-bit Linux leaves 12 bytes, three
      // descriptors.
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      const size_t at = fds.size();
      fds.resize(at + count);
      std::memcpy(fds.data() + at, CMSG_DATA(c), count * sizeof(int));
    }
    if (n <= 0) {
      // The sender went away. An unused send-once right tells its receiver so.
      CloseAll(fds);
      RemoveMember(*port, fd);
      if (!sendOnce) continue;
      if (rcvSize < kHeaderSize + sizeof(mach_msg_trailer_t)) return MACH_RCV_TOO_LARGE;
      mach_msg_header_t notification{MACH_MSGH_BITS(0, MACH_MSG_TYPE_PORT_SEND_ONCE), uint32_t(kHeaderSize), 0, rcvName,
                                     0, MACH_NOTIFY_SEND_ONCE};
      std::memcpy(msg, &notification, sizeof notification);
      mach_msg_trailer_t trailer{0, sizeof(mach_msg_trailer_t)};
      std::memcpy(reinterpret_cast<uint8_t*>(msg) + kHeaderSize, &trailer, sizeof trailer);
      return MACH_MSG_SUCCESS;
    }
    // Removed before the content is checked, so even a malformed message uses up the right, and no
    // send-once notification follows it.
    if (sendOnce) RemoveMember(*port, fd);  // a send-once right carries one message
    WireMessage message;
    if ((header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || !DecodeWireMessage(buffer.data(), size_t(n), fds.size(), message)) {
      CloseAll(fds);  // malformed: dropped, as if never sent
      continue;
    }
    NoteDelivered(*port, fd);
    return Deliver(msg, rcvSize, rcvName, message, fds);
  }
}

}  // namespace

// Accepts only what Send can produce in its header and marks, and writes out only when every check
// has passed. Bytes are copied into structs since they may be unaligned.
bool DecodeWireMessage(const uint8_t* bytes, size_t length, size_t attachedRights, WireMessage& out) {
  if (!bytes || length < kHeaderSize || length > MACH_MSG_SIZE_MAX || length % 4 != 0) return false;
  mach_msg_header_t header;
  std::memcpy(&header, bytes, sizeof header);
  if (header.msgh_size != length || header.msgh_remote_port != 0 || header.msgh_voucher_port != 0) return false;
  // Besides the complex bit only the two low bytes, the remote and local dispositions, may be set.
  if (header.msgh_bits & ~(MACH_MSGH_BITS_COMPLEX | 0xffffu)) return false;
  const uint32_t reply = MACH_MSGH_BITS_REMOTE(header.msgh_bits);
  if (MACH_MSGH_BITS_LOCAL(header.msgh_bits) != MACH_MSG_TYPE_PORT_SEND) return false;
  size_t rights = 0;
  if (header.msgh_local_port == 1) {
    if (reply != MACH_MSG_TYPE_PORT_SEND && reply != MACH_MSG_TYPE_PORT_SEND_ONCE) return false;
    rights = 1;
  } else if (header.msgh_local_port != 0 || reply != 0) {
    return false;
  }
  if (header.msgh_bits & MACH_MSGH_BITS_COMPLEX) {
    if (length < kHeaderSize + sizeof(mach_msg_body_t)) return false;
    uint32_t count;
    std::memcpy(&count, bytes + kHeaderSize, sizeof count);
    // Bytes beyond the descriptors are allowed: they are the payload.
    if (count > kMaxRights || kHeaderSize + sizeof(mach_msg_body_t) + size_t(count) * kDescriptorSize > length)
      return false;
    for (uint32_t i = 0; i < count; ++i) {
      mach_msg_port_descriptor_t d;
      std::memcpy(&d, bytes + kHeaderSize + sizeof(mach_msg_body_t) + i * kDescriptorSize, sizeof d);
      if (d.type != MACH_MSG_PORT_DESCRIPTOR || d.pad1 != 0 || d.pad2 != 0) return false;
      if (d.name == 1) {
        if (d.disposition != MACH_MSG_TYPE_PORT_SEND && d.disposition != MACH_MSG_TYPE_PORT_SEND_ONCE) return false;
        ++rights;
      } else if (d.name != 0 || d.disposition != 0) {
        return false;
      }
    }
  }
  // Must match exactly. With a reply right and descriptor marks 1 and 0 two are expected: fewer
  // attached would make Deliver read past its list, more would leave descriptors open without a
  // name.
  if (rights != attachedRights) return false;
  out.bytes.assign(bytes, bytes + length);
  out.rightCount = rights;
  return true;
}

}  // namespace MachRuntime

mach_msg_return_t mach_msg(mach_msg_header_t* msg, mach_msg_option_t option, mach_msg_size_t send_size,
                           mach_msg_size_t rcv_size, mach_port_name_t rcv_name, mach_msg_timeout_t timeout,
                           mach_port_name_t notify) {
  if (!msg) return (option & MACH_SEND_MSG) ? MACH_SEND_INVALID_DATA : MACH_RCV_INVALID_NAME;
  if (option & MACH_SEND_MSG) {
    const mach_msg_return_t sent = Send(msg, send_size, option & MACH_SEND_TIMEOUT, timeout);
    // A failed send skips the receive, so msg still holds the caller's request. The receive starts
    // a deadline of its own: a timeout of 100 ms can last 200 in all.
    if (sent != MACH_MSG_SUCCESS) return sent;
  }
  if (option & MACH_RCV_MSG) return Receive(msg, rcv_size, rcv_name, option & MACH_RCV_TIMEOUT, timeout);
  return MACH_MSG_SUCCESS;
}

// Releases the rights a received message brought, but not msgh_local_port, which is the receiver's
// own port. Names are set to null, so a second call releases nothing twice.
void mach_msg_destroy(mach_msg_header_t* msg) {
  if (!msg) return;
  if (msg->msgh_remote_port != MACH_PORT_NULL) mach_port_deallocate(mach_task_self(), msg->msgh_remote_port);
  msg->msgh_remote_port = MACH_PORT_NULL;
  const uint32_t count = std::min<uint32_t>(DescriptorCount(msg), kMaxRights);
  // A message too short for its count keeps its descriptors untouched.
  if (msg->msgh_size < kHeaderSize + sizeof(mach_msg_body_t) + count * kDescriptorSize) return;
  mach_msg_port_descriptor_t* descriptors = Descriptors(msg);
  for (uint32_t i = 0; i < count; ++i) {
    if (descriptors[i].name != MACH_PORT_NULL && descriptors[i].type == MACH_MSG_PORT_DESCRIPTOR)
      mach_port_deallocate(mach_task_self(), descriptors[i].name);
    descriptors[i].name = MACH_PORT_NULL;
  }
}

namespace {

// One reply port per thread, destroyed when the thread ends.
struct ThreadReplyPort {
  mach_port_t name = MACH_PORT_NULL;
  ~ThreadReplyPort() {
    if (name != MACH_PORT_NULL) mach_port_mod_refs(mach_task_self(), name, MACH_PORT_RIGHT_RECEIVE, -1);
  }
};
thread_local ThreadReplyPort sReplyPort;

}  // namespace

// Made on first use and then kept for later calls; if it cannot be made, the name stays null and
// the next call tries again.
mach_port_t mig_get_reply_port() {
  if (sReplyPort.name == MACH_PORT_NULL) mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &sReplyPort.name);
  return sReplyPort.name;
}

void mig_dealloc_reply_port(mach_port_t reply_port) {
  // Only the calling thread's own reply port is destroyed here.
  if (reply_port == MACH_PORT_NULL || reply_port != sReplyPort.name) return;
  mach_port_mod_refs(mach_task_self(), reply_port, MACH_PORT_RIGHT_RECEIVE, -1);
  sReplyPort.name = MACH_PORT_NULL;
}

// Nothing to do: the port stays with its thread for the next request.
void mig_put_reply_port(mach_port_t) {}
