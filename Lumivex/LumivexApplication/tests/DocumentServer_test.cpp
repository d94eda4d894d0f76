// The documents socket between `Lumivex FILE` and the running application: who may take the socket's name,
// and what a request may be. A second instance is played by a forked process.
#include "LumivexDocumentServer.h"

#include <Testing/ForkedChild.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using LumivexDocuments::HandToRunningApplication;
using LumivexDocuments::Server;

class DocumentServer : public ::testing::Test {
protected:
  // The main run loop turns while `work` runs on a thread: files are opened there.
  template <class Work>
  auto WhileRunning(Work work) {
    auto result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
    return result.get();
  }
  // Hands the paths over as `Lumivex FILE` does.
  LumivexDocuments::Handoff Hand(std::vector<std::string> paths, double timeout = 30) {
    return WhileRunning([paths, timeout] { return HandToRunningApplication(paths, timeout); });
  }
  // Sends a request as it is given and answers what came back before the application hung up.
  std::string Raw(const std::string& request) {
    return WhileRunning([this, request] {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
      std::string answer;
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        char buffer[256];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
      }
      close(fd);
      return answer;
    });
  }
  static bool Open(const std::string& path) { return path.find("good") != std::string::npos; }

  // The folder a runtime folder would be: the user's own, closed to others.
  static fs::path Folder(const fs::path& root) {
    fs::create_directory(root / "documents");
    fs::permissions(root / "documents", fs::perms::owner_all);
    return root / "documents";
  }

  Testing::TemporaryFolder folder{"lumivex-documents"};
  Testing::ScopedEnvironment documents{"LUMIVEX_DOCUMENTS_DIR", Folder(folder.path()).c_str()};
  fs::path socketPath = folder.path() / "documents/documents";
};

TEST_F(DocumentServer, ASecondInstanceNeverTakesALiveSocketAndAStaleOneIsReplaced) {
  {
    Server first(&Open);
    ASSERT_TRUE(first.Listen());
    first.Start();
    // A second instance cannot listen there, and leaves the first one's socket alone when it ends.
    const Testing::ChildOutput second = Testing::RunInChild([] {
      Server server(&Open);
      const bool listened = server.Listen();
      server.Stop();
      _exit(listened ? 1 : 0);
    });
    EXPECT_EQ(second.exitCode, 0);
    const auto handoff = Hand({"/good.png", "/bad.png"});
    EXPECT_TRUE(handoff.running && handoff.delivered);
    EXPECT_EQ(handoff.opened, (std::vector<bool>{true, false}));
  }
  // The first one took its socket with it: nobody runs.
  EXPECT_FALSE(fs::exists(socketPath));
  EXPECT_FALSE(Hand({"/good.png"}).running);

  // A socket left by an application that is gone (nobody listens) is replaced.
  {
    const Testing::ChildOutput gone = Testing::RunInChild([] {
      Server server(&Open);
      _exit(server.Listen() ? 0 : 1);  // ends without removing its socket, as a crash would
    });
    ASSERT_EQ(gone.exitCode, 0);
    ASSERT_TRUE(fs::exists(socketPath));
    Server next(&Open);
    ASSERT_TRUE(next.Listen());
    next.Start();
    EXPECT_TRUE(Hand({"/good.mov"}).delivered);

    // A socket made under the name since is not this server's to remove.
    fs::remove(socketPath);
    Server later(&Open);
    ASSERT_TRUE(later.Listen());
    next.Stop();
    EXPECT_TRUE(fs::exists(socketPath));
  }
}

TEST_F(DocumentServer, RequestsBeyondTheirBoundsAreDroppedUnansweredAndOthersStillServed) {
  Server server(&Open);
  ASSERT_TRUE(server.Listen());
  server.Start();
  std::string most, tooMany;
  for (size_t i = 0; i < LumivexDocuments::kMaxRequestPaths; ++i) most += "/good" + std::to_string(i) + '\0';
  tooMany = most + "/good" + '\0';
  EXPECT_EQ(Raw(most), std::string(LumivexDocuments::kMaxRequestPaths, '0'));
  EXPECT_EQ(Raw(tooMany), "");
  EXPECT_EQ(Raw(std::string(LumivexDocuments::kMaxRequestBytes + 1, '/')), "");
  EXPECT_EQ(Raw("/good.png"), "") << "a request cut short opens nothing";
  EXPECT_EQ(Raw(std::string("relative/good.png") + '\0' + "/good.png" + '\0'), "20");
  EXPECT_EQ(Raw(""), "");

  // `Lumivex FILE` with more files than one request holds sends several.
  std::vector<std::string> files;
  for (size_t i = 0; i < 2 * LumivexDocuments::kMaxRequestPaths + 3; ++i) files.push_back(i % 2 ? "/good" : "/bad");
  const auto handoff = Hand(files);
  ASSERT_TRUE(handoff.delivered);
  ASSERT_EQ(handoff.opened.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(handoff.opened[i], i % 2 == 1) << i;
}

// Whole requests wait for the main run loop in memory only as many as are read at once; while it is busy,
// the rest wait in the socket's queue and, once that is full, are not taken at all. Then all are answered.
TEST_F(DocumentServer, WhileTheMainRunLoopIsBusyFurtherRequestsWaitInTheSocketsQueue) {
  Server server(&Open);
  ASSERT_TRUE(server.Listen());
  server.Start();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  std::vector<int> sent;
  // The run loop does not turn here: the connection that is refused for a second marks where taking stopped.
  for (int i = 0; i < 200; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    bool connected;
    while (!(connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) &&
           errno == EAGAIN && std::chrono::steady_clock::now() < giveUp)
      usleep(10 * 1000);
    if (!connected) {
      close(fd);
      break;
    }
    const std::string request = "/good" + std::to_string(i) + '\0';
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    shutdown(fd, SHUT_WR);
    sent.push_back(fd);
  }
  EXPECT_LT(sent.size(), 2 * LumivexDocuments::kMaxClients) << "requests were taken without bound";
  ASSERT_GE(sent.size(), LumivexDocuments::kMaxClients);

  // Once the run loop turns, every request taken or queued is answered, and later ones still are.
  const std::vector<std::string> answers = WhileRunning([&sent] {
    std::vector<std::string> all;
    for (int fd : sent) {
      fcntl(fd, F_SETFL, 0);
      char answer[8];
      const ssize_t n = read(fd, answer, sizeof answer);
      all.emplace_back(answer, size_t(std::max<ssize_t>(n, 0)));
      close(fd);
    }
    return all;
  });
  EXPECT_EQ(answers, std::vector<std::string>(sent.size(), "0"));
  EXPECT_TRUE(Hand({"/good.png"}).delivered);
}

}  // namespace
