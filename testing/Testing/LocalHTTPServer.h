// A small HTTP/1.0 server on 127.0.0.1 (a free port) for tests of downloads. Each path answers as its Route
// says: a status and a body, optionally late, optionally cut off after some bytes (the connection then
// drops), optionally with a Location (a redirect). It serves one connection at a time, at most `maxConnections` in all, and stops when destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace Testing {

class LocalHTTPServer {
public:
  struct Route {
    int status = 200;
    std::string body;
    int delayMs = 0;                  // before the reply, in steps that notice the server stopping
    long dropAfter = -1;              // bytes of the body sent before the connection is cut; -1 all
    std::string contentType = "application/atom+xml";
    std::string location;             // sent as the Location header when not empty (a redirect)
  };

  explicit LocalHTTPServer(int maxConnections = 64) : mMaxConnections(maxConnections) {
    mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(mListen, 16);
    socklen_t length = sizeof address;
    getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { Serve(); });
  }
  ~LocalHTTPServer() {
    mStop = true;
    mThread.join();
    close(mListen);
  }
  LocalHTTPServer(const LocalHTTPServer&) = delete;
  LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

  void Set(const std::string& path, Route route) {
    std::lock_guard lock(mMutex);
    mRoutes[path] = std::move(route);
  }
  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(mPort) + path;
  }
  int Requests() const { return mRequests.load(); }

private:
  bool Wait(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }
  void Serve() {
    while (!mStop && mRequests < mMaxConnections) {
      if (!Wait(mListen, 50)) continue;
      int client = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++mRequests;
      Answer(client);
      close(client);
    }
  }
  void Answer(int client) {
    std::string request;
    char buffer[2048];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline && !mStop) {
      if (!Wait(client, 50)) continue;
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, size_t(n));
      if (request.size() > 65536) return;
    }
    const size_t start = request.find(' ');
    const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    if (end == std::string::npos) return;
    const std::string path = request.substr(start + 1, end - start - 1);
    Route route;
    {
      std::lock_guard lock(mMutex);
      auto found = mRoutes.find(path);
      if (found == mRoutes.end()) route = Route{404, "not here", 0, -1, "text/plain"};
      else route = found->second;
    }
    for (int waited = 0; waited < route.delayMs && !mStop; waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string head = "HTTP/1.0 " + std::to_string(route.status) + " Status\r\nContent-Type: " +
                             route.contentType + "\r\nContent-Length: " + std::to_string(route.body.size()) +
                             (route.location.empty() ? "" : "\r\nLocation: " + route.location) +
                             "\r\nConnection: close\r\n\r\n";
    Send(client, head);
    Send(client, route.dropAfter < 0 ? route.body : route.body.substr(0, size_t(route.dropAfter)));
  }
  void Send(int client, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += size_t(n);
    }
  }

  const int mMaxConnections;
  int mListen = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  std::atomic<int> mRequests{0};
  std::mutex mMutex;
  std::map<std::string, Route> mRoutes;
  std::thread mThread;
};

}  // namespace Testing
