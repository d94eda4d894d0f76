/*
 * Publishes and finds services by name, using socket files in a folder of the current user.
 * Checking in binds a listening socket under the name and hands it to a new receive right; looking
 * up connects to the same path and turns the connection into a send right. Both check the name
 * first and address the socket through the open folder's descriptor, so that descriptor has to
 * stay open until bind or connect is done.
 */
#include "bootstrap.h"

#include "MachPortSpaceInternal.h"
#include "UserRuntimeFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

mach_port_t bootstrap_port = 0x7fffffff;  // any value: there is one name space per user

namespace {

// Keeps the path within sun_path, 108 bytes on Linux: 14 for /proc/self/fd/, up to 10 digits, a
// slash, 80 for the name and the final zero make 106.
constexpr size_t kMaxNameLength = 80;

bool IsPlainName(const char* name) {
  if (!name || !*name || std::strlen(name) > kMaxNameLength) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  // A slash would lead out of the folder. Control characters are compared as unsigned, or the
  // bytes of UTF-8 names would be refused where char is signed.
  for (const char* c = name; *c; ++c)
    if (*c == '/' || static_cast<unsigned char>(*c) < 0x20) return false;
  return true;
}

int OpenFolder() {
  std::string path;
  return MachRuntime::OpenUserFolder("LUMIVEX_MACH_DIR", "lumivex-mach", "Mach",
                                     "bootstrap names are not available", path);
}

// The address of a name inside the opened folder, through the folder's descriptor so that the path
// cannot be swapped for another folder between the check and the use.
sockaddr_un AddressOf(int folder, const char* name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder, name);
  return address;
}

int NewSocket() {
  return MachRuntime::AvoidDescriptorZero(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
}

}  // namespace

kern_return_t bootstrap_check_in(mach_port_t, const char* service_name, mach_port_t* service_port) {
  if (!service_port) return KERN_INVALID_ARGUMENT;
  *service_port = MACH_PORT_NULL;
  if (!IsPlainName(service_name)) return BOOTSTRAP_NOT_PRIVILEGED;
  const int folder = OpenFolder();
  if (folder < 0) return BOOTSTRAP_NOT_PRIVILEGED;
  const sockaddr_un address = AddressOf(folder, service_name);
  const int listener = NewSocket();
  kern_return_t result = BOOTSTRAP_NO_MEMORY;
  bool bound = false;
  // Two rounds: the first may find a dead service's socket and remove it, the second then binds in
  // its place.
  for (int attempt = 0; listener >= 0 && attempt < 2 && !bound; ++attempt) {
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      bound = true;
      break;
    }
    if (errno != EADDRINUSE) break;
    // Taken: by a live service, or left behind by one that died.
    const int probe = NewSocket();
    // A socket file whose owner died refuses connections, so a successful connect proves a
    // listener.
    const bool live = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) close(probe);
    struct stat entry {};
    if (live || fstatat(folder, service_name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(entry.st_mode)) {
      result = BOOTSTRAP_SERVICE_ACTIVE;
      break;
    }
    unlinkat(folder, service_name, 0);
  }
  struct stat node {};
  mach_port_t port = MACH_PORT_NULL;
  if (bound && listen(listener, 64) == 0 && fstatat(folder, service_name, &node, AT_SYMLINK_NOFOLLOW) == 0 &&
      mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port) == KERN_SUCCESS) {
    const auto right = MachRuntime::FindReceiveRight(port);
    // The right outlives this call, so it gets its own descriptor of the folder and its own copy
    // of the name.
    const int keptFolder = fcntl(folder, F_DUPFD_CLOEXEC, 1);
    const std::string name = service_name;
    const dev_t device = node.st_dev;
    const ino_t inode = node.st_ino;
    // The name goes with the port, unless another service has taken it since.
    right->onDestroy = [keptFolder, name, device, inode] {
      struct stat now {};
      if (fstatat(keptFolder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == device &&
          now.st_ino == inode)
        unlinkat(keptFolder, name.c_str(), 0);
      close(keptFolder);
    };
    // On success the right owns the listener and closes it when destroyed. On failure it is still
    // ours, and destroying the port withdraws the name through onDestroy.
    if (MachRuntime::AttachListener(port, listener)) {
      close(folder);
      *service_port = port;
      return BOOTSTRAP_SUCCESS;
    }
    mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_RECEIVE, -1);
    result = BOOTSTRAP_NO_MEMORY;
  } else if (bound) {
    // No port was made, so no onDestroy will remove the file.
    unlinkat(folder, service_name, 0);
  }
  if (listener >= 0) close(listener);
  close(folder);
  return result;
}

kern_return_t bootstrap_look_up(mach_port_t, const char* service_name, mach_port_t* service_port) {
  if (!service_port) return KERN_INVALID_ARGUMENT;
  *service_port = MACH_PORT_NULL;
  if (!IsPlainName(service_name)) return BOOTSTRAP_UNKNOWN_SERVICE;
  const int folder = OpenFolder();
  if (folder < 0) return BOOTSTRAP_NOT_PRIVILEGED;
  const sockaddr_un address = AddressOf(folder, service_name);
  const int connection = NewSocket();
  const bool connected =
      connection >= 0 && connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // The path was needed only for connect.
  close(folder);
  if (!connected || !MachRuntime::PeerIsOurUser(connection)) {
    if (connection >= 0) close(connection);
    return BOOTSTRAP_UNKNOWN_SERVICE;
  }
  *service_port = MachRuntime::AdoptSendRight(connection);
  return *service_port == MACH_PORT_NULL ? BOOTSTRAP_NO_MEMORY : BOOTSTRAP_SUCCESS;
}
