#include "LumivexDocumentServer.h"

#include <Mach/UserRuntimeFolder.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace LumivexDocuments {

namespace {

constexpr size_t kMaxRequestBytes = 256 * 1024;
constexpr size_t kMaxConnections = 16;

bool Address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

std::string SocketPath() {
  std::string folder;
  const int dir = MachRuntime::OpenUserFolder("LUMIVEX_DOCUMENTS_DIR", "lumivex", "Lumivex: the documents folder",
                                              "documents cannot be handed to the running application", folder);
  if (dir < 0) return "";
  close(dir);
  return folder + "/documents";
}

Handoff HandToRunningApplication(const std::vector<std::string>& paths, double timeout_s) {
  Handoff result;
  sockaddr_un address;
  if (!Address(SocketPath(), address)) return result;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return result;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !MachRuntime::PeerIsOurUser(fd)) {
    close(fd);
    return result;
  }
  std::string request;
  for (const std::string& path : paths) request.append(path).push_back('\0');
  bool ok = WriteAll(fd, request.data(), request.size()) && shutdown(fd, SHUT_WR) == 0;
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (ok) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, size_t(n));
  }
  close(fd);
  if (answer.size() != paths.size()) return result;
  result.delivered = true;
  for (char c : answer) result.opened.push_back(c == '0');
  return result;
}

// ---- The server

struct Server::Connection {
  Server* server;
  CFFileDescriptorRef descriptor;
  std::string request;
};

Server::Server(std::function<bool(const std::string&)> open) : mOpen(std::move(open)) {}

Server::~Server() {
  for (Connection* c : mConnections) {
    CFFileDescriptorInvalidate(c->descriptor);
    CFRelease(c->descriptor);
    delete c;
  }
  if (mDescriptor) {
    CFFileDescriptorInvalidate(mDescriptor);
    CFRelease(mDescriptor);
    unlink(mPath.c_str());
  }
}

bool Server::Listen() {
  mPath = SocketPath();
  sockaddr_un address;
  if (!Address(mPath, address)) return false;
  mSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (mSocket < 0) return false;
  if (bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // A socket nobody listens on any more is left from an application that has gone.
    const int bindError = errno;
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool stale = probe >= 0 && bindError == EADDRINUSE &&
                       connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                       errno == ECONNREFUSED;
    if (probe >= 0) close(probe);
    if (!stale || unlink(mPath.c_str()) != 0 ||
        bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(mSocket);
      mSocket = -1;
      return false;
    }
  }
  if (listen(mSocket, 16) != 0) {
    close(mSocket);
    mSocket = -1;
    return false;
  }
  CFFileDescriptorContext context{0, this, nullptr, nullptr, nullptr};
  mDescriptor = CFFileDescriptorCreate(nullptr, mSocket, true, &Server::Accept, &context);
  CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, mDescriptor, 0);
  CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
  CFRelease(source);
  return true;
}

void Server::Start() {
  if (mDescriptor) CFFileDescriptorEnableCallBacks(mDescriptor, kCFFileDescriptorReadCallBack);
}

void Server::Accept(CFFileDescriptorRef f, CFOptionFlags, void* info) {
  auto* self = static_cast<Server*>(info);
  for (;;) {
    const int fd = accept4(self->mSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    if (!MachRuntime::PeerIsOurUser(fd) || self->mConnections.size() >= kMaxConnections) {
      close(fd);
      continue;
    }
    auto* c = new Connection{self, nullptr, {}};
    CFFileDescriptorContext context{0, c, nullptr, nullptr, nullptr};
    c->descriptor = CFFileDescriptorCreate(nullptr, fd, true, &Server::Readable, &context);
    CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, c->descriptor, 0);
    CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
    CFRelease(source);
    self->mConnections.push_back(c);
    CFFileDescriptorEnableCallBacks(c->descriptor, kCFFileDescriptorReadCallBack);
  }
  CFFileDescriptorEnableCallBacks(f, kCFFileDescriptorReadCallBack);
}

void Server::Readable(CFFileDescriptorRef f, CFOptionFlags, void* info) {
  auto* c = static_cast<Connection*>(info);
  const int fd = CFFileDescriptorGetNativeDescriptor(f);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      c->request.append(buffer, size_t(n));
      if (c->request.size() > kMaxRequestBytes) return c->server->Drop(c);
      continue;
    }
    if (n == 0) return c->server->Finish(c);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return c->server->Drop(c);
  }
  CFFileDescriptorEnableCallBacks(f, kCFFileDescriptorReadCallBack);
}

void Server::Finish(Connection* c) {
  // Every path ends with a NUL; a request cut short opens nothing.
  std::vector<std::string> paths;
  if (!c->request.empty() && c->request.back() == '\0') {
    size_t start = 0;
    for (size_t end; (end = c->request.find('\0', start)) != std::string::npos; start = end + 1)
      paths.push_back(c->request.substr(start, end - start));
  }
  std::string answer;
  for (const std::string& path : paths) answer.push_back(!path.empty() && path[0] == '/' && mOpen(path) ? '0' : '2');
  WriteAll(CFFileDescriptorGetNativeDescriptor(c->descriptor), answer.data(), answer.size());
  Drop(c);
}

void Server::Drop(Connection* c) {
  mConnections.erase(std::remove(mConnections.begin(), mConnections.end(), c), mConnections.end());
  CFFileDescriptorInvalidate(c->descriptor);
  CFRelease(c->descriptor);
  delete c;
}

}  // namespace LumivexDocuments
