// Documents for the running application: `Lumivex FILE ...` started while the application runs hands the
// files to it instead of starting a second one. The application listens on a socket in the user's runtime
// folder ($XDG_RUNTIME_DIR/lumivex, else /dev/shm/lumivex-<uid>; mode 0700) and takes connections only from
// processes of the same user. A request is the files' absolute paths, each ended by a NUL byte; the answer
// is one byte per file, '0' when it was opened and '2' when it was not (the application's open reply).
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <functional>
#include <string>
#include <vector>

namespace LumivexDocuments {

// The socket's path, the folder made (and checked) when missing; "" when the folder may not be used.
std::string SocketPath();

// What the running application answered for each file, in order.
struct Handoff {
  bool delivered = false;    // an application was running and answered
  std::vector<bool> opened;  // per file
};
// Hands the files to the running application, if any; waits up to `timeout_s` for its answer.
Handoff HandToRunningApplication(const std::vector<std::string>& paths, double timeout_s = 30);

// The listening side, on the main run loop. Listen binds the socket (taking over one left by an application
// that is gone); Start lets requests in, each file then handed to `open`, which answers success.
class Server {
public:
  explicit Server(std::function<bool(const std::string& path)> open);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Listen();
  void Start();
  const std::string& Path() const { return mPath; }

private:
  struct Connection;
  static void Accept(CFFileDescriptorRef f, CFOptionFlags, void* info);
  static void Readable(CFFileDescriptorRef f, CFOptionFlags, void* info);
  void Finish(Connection* connection);
  void Drop(Connection* connection);

  std::function<bool(const std::string&)> mOpen;
  std::string mPath;
  int mSocket = -1;
  CFFileDescriptorRef mDescriptor = nullptr;
  std::vector<Connection*> mConnections;
};

}  // namespace LumivexDocuments
