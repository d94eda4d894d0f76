/*
 * Keeps the process's table of port names, where a name is a descriptor number. A receive right is
 * named by its epoll set, which watches the receiving ends of its connections and perhaps a
 * listener; a send right is named by its connected socket and counted. The space's lock guards the
 * tables, each right's use lock guards its descriptors. A receive takes the space's lock while it
 * holds use, so use must not be taken under the space's lock.
 */
#include "MachPortSpaceInternal.h"
#include "mach_types.h"

#include <atomic>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MachRuntime {
namespace {

struct SendEntry {
  ino_t inode = 0;
  uint32_t references = 0;
};

// Names of the process's receive rights and of its connection send rights. One name per connection:
// a connection handed over twice (its inode is the same) gets its first name and one more reference.
struct Space {
  std::mutex lock;
  std::map<mach_port_name_t, std::shared_ptr<ReceiveRight>> receive;
  std::map<mach_port_name_t, SendEntry> send;
  // Mirrors send: entries are added and erased in pairs.
  std::map<ino_t, mach_port_name_t> byInode;
};

Space& TheSpace() {
  static Space* space = new Space;  // rights live until exit
  return *space;
}

std::atomic<DeadNameObserver> sDeadNameObserver{nullptr};

bool IsSocket(int fd, ino_t* inode) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  if (inode) *inode = info.st_ino;
  return true;
}

// The right must already be out of the table. Closing the receiving ends is what tells senders
// that the port is gone.
void DestroyReceiveRight(const std::shared_ptr<ReceiveRight>& right) {
  std::lock_guard<std::mutex> use(right->use);
  for (const auto& [fd, sendOnce] : right->members) close(fd);
  right->members.clear();
  right->accepted.clear();
  if (right->listener >= 0) close(right->listener);
  if (right->sendEnd >= 0) close(right->sendEnd);
  if (right->epoll >= 0) close(right->epoll);
  // Others may still hold the object; -1 tells them, once they have the lock, that it is dead.
  right->listener = right->sendEnd = right->epoll = -1;
  // Runs under the use lock, so it must not take that lock again.
  if (right->onDestroy) right->onDestroy();
}

}  // namespace

// Takes over fd and answers a descriptor other than 0, which would look like a null name. A failed
// -1 passes through; if duplicating fails, fd is closed and -1 returned.
int AvoidDescriptorZero(int fd) {
  if (fd != 0) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
  close(fd);
  return moved;
}

void SetDeadNameObserver(DeadNameObserver observer) { sDeadNameObserver.store(observer); }

void NotifyDeadName(mach_port_name_t name) {
  // Loaded once, so the observer cannot become null between the test and the call.
  if (DeadNameObserver observer = sDeadNameObserver.load()) observer(name);
}

// The result stays valid after the right leaves the table, but may be destroyed by then: check
// epoll under its use lock.
std::shared_ptr<ReceiveRight> FindReceiveRight(mach_port_name_t name) {
  Space& space = TheSpace();
  std::lock_guard<std::mutex> lock(space.lock);
  const auto found = space.receive.find(name);
  return found == space.receive.end() ? nullptr : found->second;
}

bool IsReceiveRight(mach_port_name_t name) { return FindReceiveRight(name) != nullptr; }

bool IsDeadName(mach_port_name_t name) {
  if (name == MACH_PORT_NULL || IsReceiveRight(name)) return false;
  ino_t inode = 0;
  if (!IsSocket(int(name), &inode)) return false;
  char probe;
  // Peeks, so a waiting message stays queued. 0 means the peer closed; EAGAIN means it is there
  // but silent.
  const ssize_t n = recv(int(name), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// The caller holds the right's use lock, or the right is not yet in the table. The receiving end
// joins the right; the returned end belongs to the caller.
int NewConnection(ReceiveRight& right, bool sendOnce, int* receivingEnd) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  const int receiving = AvoidDescriptorZero(ends[0]);
  const int sending = AvoidDescriptorZero(ends[1]);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = receiving;
  if (receiving < 0 || sending < 0 || epoll_ctl(right.epoll, EPOLL_CTL_ADD, receiving, &event) != 0) {
    if (receiving >= 0) close(receiving);
    if (sending >= 0) close(sending);
    return -1;
  }
  right.members[receiving] = sendOnce;
  if (receivingEnd) *receivingEnd = receiving;
  return sending;
}

void RemoveMember(ReceiveRight& right, int fd) {
  // Taken out before closing, because epoll keeps watching a socket as long as a duplicate of it
  // is open elsewhere.
  epoll_ctl(right.epoll, EPOLL_CTL_DEL, fd, nullptr);
  right.members.erase(fd);
  right.accepted.erase(fd);
  close(fd);
  WakeListener(right);  // a descriptor is free again
}

bool AttachListener(mach_port_name_t receiveRight, int listeningSocket) {
  const auto right = FindReceiveRight(receiveRight);
  if (!right) return false;
  std::lock_guard<std::mutex> use(right->use);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listeningSocket;
  // One listener per right. A right destroyed meanwhile has epoll -1, so epoll_ctl fails, and the
  // socket stays with the caller.
  if (right->listener >= 0 || epoll_ctl(right->epoll, EPOLL_CTL_ADD, listeningSocket, &event) != 0) return false;
  right->listener = listeningSocket;
  KeepReserveDescriptor();
  return true;
}

// Takes over the socket when it answers a name; a refused one stays with the caller. If a
// connection named 12 arrives again as descriptor 15, 15 is closed and 12 returned with two
// references.
mach_port_name_t AdoptSendRight(int socket) {
  ino_t inode = 0;
  if (socket <= 0 || !IsSocket(socket, &inode)) return MACH_PORT_NULL;
  Space& space = TheSpace();
  std::lock_guard<std::mutex> lock(space.lock);
  if (const auto known = space.byInode.find(inode); known != space.byInode.end()) {
    space.send[known->second].references++;
    close(socket);
    return known->second;
  }
  const auto name = mach_port_name_t(socket);
  // The number was closed without passing through this table and has been reused; its old inode
  // must not lead to this name.
  if (const auto stale = space.send.find(name); stale != space.send.end()) space.byInode.erase(stale->second.inode);
  space.send[name] = SendEntry{inode, 1};
  space.byInode[inode] = name;
  return name;
}

}  // namespace MachRuntime

using namespace MachRuntime;

ipc_space_t mach_task_self() { return 1; }

kern_return_t mach_port_allocate(ipc_space_t task, mach_port_right_t right, mach_port_name_t* name) {
  if (task != mach_task_self() || !name || right != MACH_PORT_RIGHT_RECEIVE) return KERN_INVALID_ARGUMENT;
  auto port = std::make_shared<ReceiveRight>();
  port->epoll = AvoidDescriptorZero(epoll_create1(EPOLL_CLOEXEC));
  if (port->epoll < 0) return KERN_RESOURCE_SHORTAGE;
  // Standing connection of the port: local sends use it, and it is what MAKE_SEND hands over.
  port->sendEnd = NewConnection(*port, false);
  if (port->sendEnd < 0) {
    close(port->epoll);
    return KERN_RESOURCE_SHORTAGE;
  }
  // Entered only when complete, so no lookup finds a half-made port. The epoll number cannot be
  // given out again while it is open.
  Space& space = TheSpace();
  std::lock_guard<std::mutex> lock(space.lock);
  *name = mach_port_name_t(port->epoll);
  space.receive[*name] = std::move(port);
  return KERN_SUCCESS;
}

kern_return_t mach_port_mod_refs(ipc_space_t task, mach_port_name_t name, mach_port_right_t right, int delta) {
  if (task != mach_task_self()) return KERN_INVALID_ARGUMENT;
  if (name == MACH_PORT_NULL) return KERN_INVALID_NAME;
  if (right == MACH_PORT_RIGHT_RECEIVE) {
    if (delta == 0) return KERN_SUCCESS;
    if (delta != -1) return KERN_INVALID_VALUE;
    std::shared_ptr<ReceiveRight> port;
    {
      Space& space = TheSpace();
      std::lock_guard<std::mutex> lock(space.lock);
      const auto found = space.receive.find(name);
      if (found == space.receive.end()) return KERN_INVALID_RIGHT;
      port = found->second;
      space.receive.erase(found);
    }
    // Done after the space's lock is released, since a receive holding the use lock may be waiting
    // for it.
    DestroyReceiveRight(port);
    return KERN_SUCCESS;
  }
  if (delta > 0) {
    Space& space = TheSpace();
    std::lock_guard<std::mutex> lock(space.lock);
    const auto found = space.send.find(name);
    // Only connections in the table are counted; another descriptor, such as memory, cannot gain
    // references.
    if (found == space.send.end()) return KERN_INVALID_RIGHT;
    found->second.references += uint32_t(delta);
    return KERN_SUCCESS;
  }
  // A delta of -3 releases three times and stops at the first failure, keeping what was already
  // released.
  for (int i = 0; i < -delta; ++i)
    if (kern_return_t result = mach_port_deallocate(task, name); result != KERN_SUCCESS) return result;
  return KERN_SUCCESS;
}

// Closes a send right whatever its reference count.
kern_return_t mach_port_destroy(ipc_space_t task, mach_port_name_t name) {
  if (IsReceiveRight(name)) return mach_port_mod_refs(task, name, MACH_PORT_RIGHT_RECEIVE, -1);
  if (task != mach_task_self()) return KERN_INVALID_ARGUMENT;
  if (name == MACH_PORT_NULL) return KERN_INVALID_NAME;
  {
    Space& space = TheSpace();
    std::lock_guard<std::mutex> lock(space.lock);
    if (const auto found = space.send.find(name); found != space.send.end()) {
      space.byInode.erase(found->second.inode);
      space.send.erase(found);
    }
  }
  return close(int(name)) == 0 ? KERN_SUCCESS : KERN_INVALID_NAME;
}

kern_return_t mach_port_deallocate(ipc_space_t task, mach_port_name_t name) {
  if (task != mach_task_self()) return KERN_INVALID_ARGUMENT;
  if (name == MACH_PORT_NULL) return KERN_INVALID_NAME;
  if (IsReceiveRight(name)) return KERN_INVALID_RIGHT;  // a receive right goes with mach_port_mod_refs
  {
    Space& space = TheSpace();
    std::lock_guard<std::mutex> lock(space.lock);
    if (const auto found = space.send.find(name); found != space.send.end()) {
      // Other holders remain, so the socket stays open.
      if (--found->second.references > 0) return KERN_SUCCESS;
      // Erased before close, after which the number may be reused for another connection.
      space.byInode.erase(found->second.inode);
      space.send.erase(found);
    }
  }
  return close(int(name)) == 0 ? KERN_SUCCESS : KERN_INVALID_NAME;
}
