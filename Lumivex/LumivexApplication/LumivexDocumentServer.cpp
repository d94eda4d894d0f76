#include "LumivexDocumentServer.h"

#include <Mach/UserRuntimeFolder.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>

namespace LumivexDocuments {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 16;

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

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return int(std::clamp<decltype(left)>(left, 0, 60 * 60 * 1000));
}

// The paths of a whole request ("a\0b\0"); false for a request cut short or naming too many files.
bool ParseRequest(const std::string& request, std::vector<std::string>& paths) {
  if (!request.empty() && request.back() != '\0') return false;
  for (size_t start = 0, end; (end = request.find('\0', start)) != std::string::npos; start = end + 1) {
    if (paths.size() == kMaxRequestPaths) return false;
    paths.push_back(request.substr(start, end - start));
  }
  return true;
}

// A connection to the running application's socket. -1 when nobody listens there; a listener whose queue
// is full is busy, not gone: it is tried again until the deadline (*running then says one was there).
int ConnectToApplication(const sockaddr_un& address, Clock::time_point deadline, bool* running) {
  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      if (MachRuntime::PeerIsOurUser(fd) && fcntl(fd, F_SETFL, 0) == 0) {
        *running = true;
        return fd;
      }
      close(fd);
      return -1;
    }
    const int error = errno;
    close(fd);
    if (error != EAGAIN && error != EINTR) return -1;  // no socket, or nobody listens on it
    *running = true;
    if (Clock::now() >= deadline) return -1;
    usleep(20 * 1000);
  }
}

// One request: sends the paths, and answers what the application answered for each, or "" when it did not
// answer for all of them before the deadline.
std::string Request(int fd, const std::vector<std::string>& paths, Clock::time_point deadline) {
  std::string request;
  for (const std::string& path : paths) request.append(path).push_back('\0');
  std::string answer;
  bool ok = WriteAll(fd, request.data(), request.size()) && shutdown(fd, SHUT_WR) == 0;
  while (ok && answer.size() <= paths.size()) {
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, size_t(n));
  }
  return answer.size() == paths.size() ? answer : std::string();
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
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
  // Without files, one empty request asks whether an application runs.
  size_t next = 0;
  do {
    const std::vector<std::string> batch(paths.begin() + ptrdiff_t(next),
                                         paths.begin() + ptrdiff_t(std::min(paths.size(), next + kMaxRequestPaths)));
    const int fd = ConnectToApplication(address, deadline, &result.running);
    if (fd < 0) return result;
    const std::string answer = Request(fd, batch, deadline);
    close(fd);
    if (answer.size() != batch.size()) return result;
    for (char c : answer) result.opened.push_back(c == '0');
    next += batch.size();
  } while (next < paths.size());
  result.delivered = true;
  return result;
}

// ---- The server

// A request read whole: the files to open, and the connection to answer on (owned).
struct Job {
  int fd;
  std::vector<std::string> paths;
  std::string answer;  // one byte per file opened so far
};

// What the serving thread and the main run loop share. The jobs wait for the main run loop, which opens
// one file of the first job per pass.
struct Server::Shared {
  explicit Shared(std::function<bool(const std::string&)> o) : open(std::move(o)) {}
  ~Shared() {
    for (const Job& job : jobs) close(job.fd);
  }

  static void Add(const std::shared_ptr<Shared>& shared, Job job) {
    bool schedule;
    {
      std::lock_guard guard(shared->lock);
      shared->jobs.push_back(std::move(job));
      schedule = !shared->scheduled;
      shared->scheduled = true;
    }
    if (schedule) Schedule(shared);
  }

  static void Schedule(const std::shared_ptr<Shared>& shared) {
    CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [shared] { Step(shared); });
    CFRunLoopWakeUp(CFRunLoopGetMain());
  }

  // One file, then the rest in the next pass of the run loop, after its timers and events.
  static void Step(const std::shared_ptr<Shared>& shared) {
    Job* job;
    {
      std::lock_guard guard(shared->lock);
      if (shared->stopped || shared->jobs.empty()) {
        shared->scheduled = false;
        return;
      }
      job = &shared->jobs.front();  // only this loop removes jobs; adding keeps it in place
    }
    if (job->answer.size() < job->paths.size()) {
      const std::string& path = job->paths[job->answer.size()];
      job->answer.push_back(!path.empty() && path[0] == '/' && shared->open(path) ? '0' : '2');
    }
    std::lock_guard guard(shared->lock);
    if (shared->stopped) {
      shared->scheduled = false;
      return;
    }
    if (job->answer.size() == job->paths.size()) {
      // A few bytes into an empty socket buffer: this never waits.
      send(job->fd, job->answer.data(), job->answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      close(job->fd);
      shared->jobs.pop_front();
    }
    if (shared->jobs.empty()) {
      shared->scheduled = false;
      return;
    }
    Schedule(shared);
  }

  std::function<bool(const std::string&)> open;
  std::mutex lock;
  std::deque<Job> jobs;
  bool scheduled = false;  // a Step is queued or running
  bool stopped = false;
};

Server::Server(std::function<bool(const std::string&)> open) : mShared(std::make_shared<Shared>(std::move(open))) {}

Server::~Server() { Stop(); }

bool Server::Listen() {
  mPath = SocketPath();
  sockaddr_un address;
  if (!Address(mPath, address)) return false;
  mSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (mSocket < 0) return false;
  if (bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // A socket nobody listens on any more is left from an application that has gone; one whose queue is
    // full belongs to a busy application.
    const int bindError = errno;
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
  struct stat made {};
  if (listen(mSocket, kBacklog) != 0 || lstat(mPath.c_str(), &made) != 0) {
    close(mSocket);
    mSocket = -1;
    return false;
  }
  mSocketDevice = made.st_dev;
  mSocketInode = made.st_ino;
  return true;
}

void Server::Start() {
  if (mSocket < 0 || mThread.joinable() || pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  mThread = std::thread([this] { Serve(); });
}

void Server::Stop() {
  if (mThread.joinable()) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(mWake[1], &byte, 1);
    mThread.join();
  }
  for (int& fd : mWake)
    if (fd >= 0) close(fd), fd = -1;
  {
    std::lock_guard guard(mShared->lock);
    mShared->stopped = true;
  }
  if (mSocket < 0) return;
  close(mSocket);
  mSocket = -1;
  // Only the socket this server made: another application may have taken the name since.
  struct stat now {};
  if (lstat(mPath.c_str(), &now) == 0 && now.st_dev == mSocketDevice && now.st_ino == mSocketInode)
    unlink(mPath.c_str());
}

// The serving thread: reads requests, drops those too large or too slow, and hands whole ones to the main
// run loop.
void Server::Serve() {
  struct Client {
    int fd;
    Clock::time_point deadline;
    std::string request;
  };
  std::vector<Client> clients;
  auto drop = [&](size_t i) {
    close(clients[i].fd);
    clients.erase(clients.begin() + ptrdiff_t(i));
  };
  for (;;) {
    // Requests waiting for the main run loop count with those being read: beyond kMaxClients, connections
    // wait in the socket's queue, not in memory, until one is done.
    size_t waiting;
    {
      std::lock_guard guard(mShared->lock);
      waiting = mShared->jobs.size();
    }
    const bool accepting = clients.size() + waiting < kMaxClients;
    std::vector<pollfd> waits{{mWake[0], POLLIN, 0}, {accepting ? mSocket : -1, POLLIN, 0}};
    Clock::time_point nearest = Clock::time_point::max();
    for (const Client& c : clients) {
      waits.push_back({c.fd, POLLIN, 0});
      nearest = std::min(nearest, c.deadline);
    }
    int timeout = clients.empty() ? -1 : MillisecondsUntil(nearest);
    if (!accepting) timeout = timeout < 0 ? 20 : std::min(timeout, 20);  // until the main run loop is done
    const int ready = poll(waits.data(), waits.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || waits[0].revents) break;

    const auto now = Clock::now();
    for (size_t i = clients.size(); i-- > 0;) {
      Client& c = clients[i];
      bool ended = false, failed = false;
      if (waits[i + 2].revents) {
        char buffer[16384];
        for (;;) {
          const ssize_t n = read(c.fd, buffer, sizeof buffer);
          if (n > 0) {
            c.request.append(buffer, size_t(n));
            if (c.request.size() > kMaxRequestBytes) failed = true;
            if (failed) break;
            continue;
          }
          if (n == 0) ended = true;
          else if (errno == EINTR) continue;
          else if (errno != EAGAIN && errno != EWOULDBLOCK) failed = true;
          break;
        }
      }
      std::vector<std::string> paths;
      if (ended && !failed && ParseRequest(c.request, paths)) {
        Shared::Add(mShared, Job{c.fd, std::move(paths), {}});
        clients.erase(clients.begin() + ptrdiff_t(i));
      } else if (ended || failed || now >= c.deadline) {
        drop(i);
      }
    }

    if (accepting && (waits[1].revents & POLLIN)) {
      // Up to the bound the requests waiting for the main run loop leave, not kMaxClients more.
      while (clients.size() + waiting < kMaxClients) {
        const int fd = accept4(mSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        if (!MachRuntime::PeerIsOurUser(fd)) {
          close(fd);
          continue;
        }
        clients.push_back({fd, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(kRequestSeconds)), {}});
      }
    }
  }
  for (const Client& c : clients) close(c.fd);
}

}  // namespace LumivexDocuments
