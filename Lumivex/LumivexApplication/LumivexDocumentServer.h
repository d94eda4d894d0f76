// Documents for the running application: `Lumivex FILE ...` started while the application runs hands the
// files to it instead of starting a second one. The application listens on a socket in the user's runtime
// folder ($XDG_RUNTIME_DIR/lumivex, else /dev/shm/lumivex-<uid>; mode 0700) and takes connections only from
// processes of the same user. A request is the files' absolute paths, each ended by a NUL byte; the answer
// is one byte per file, '0' when it was opened and '2' when it was not (the application's open reply).
//
// Requests are read on a thread of their own, so a client that is slow, silent or too large never holds the
// main thread: a request names at most kMaxRequestPaths files in at most kMaxRequestBytes, sent whole within
// kRequestSeconds of connecting, or it is dropped unanswered; kMaxClients are read or wait for the main run
// loop at once, and the others wait to be accepted. The files are opened on the main run loop one at a time, with its timers and events
// between them.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace LumivexDocuments {

constexpr size_t kMaxRequestPaths = 64;
constexpr size_t kMaxRequestBytes = kMaxRequestPaths * 4096;
constexpr double kRequestSeconds = 5;
constexpr size_t kMaxClients = 32;

// The socket's path, the folder made (and checked) when missing; "" when the folder may not be used.
std::string SocketPath();

// What the running application answered for each file, in order.
struct Handoff {
  bool running = false;      // an application listens on the socket
  bool delivered = false;    // and answered for every file
  std::vector<bool> opened;  // per file
};
// Hands the files to the running application, if any, in requests of at most kMaxRequestPaths files. A
// busy application is waited for, up to `timeout_s` in all; only a socket nobody listens on (or none) means
// that no application runs.
Handoff HandToRunningApplication(const std::vector<std::string>& paths, double timeout_s = 60);

// The listening side. Listen binds the socket: one left by an application that is gone is replaced, one an
// application listens on never. Start serves requests, each file then handed to `open` on the main run
// loop, which answers success. Stop (also at destruction) ends the serving and removes the socket when it is
// still the one Listen made.
class Server {
public:
  explicit Server(std::function<bool(const std::string& path)> open);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Listen();
  void Start();
  void Stop();
  const std::string& Path() const { return mPath; }

  struct Shared;

private:
  void Serve();

  std::string mPath;
  int mSocket = -1;
  dev_t mSocketDevice = 0;  // the socket file Listen made
  ino_t mSocketInode = 0;
  int mWake[2] = {-1, -1};  // wakes the thread to stop
  std::thread mThread;
  std::shared_ptr<Shared> mShared;  // with the main run loop's blocks, which may outlive the server
};

}  // namespace LumivexDocuments
