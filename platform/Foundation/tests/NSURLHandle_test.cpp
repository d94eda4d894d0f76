#include <Foundation/Foundation.h>

#include <Testing/LocalHTTPServer.h>
#include <Testing/PipedProcess.h>
#include <Testing/TemporaryFolder.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Route = Testing::LocalHTTPServer::Route;

// An https origin on 127.0.0.1: openssl's test server, answering each path with the file of that name, which
// holds a whole HTTP reply. Its certificate, for 127.0.0.1, is made here.
class HTTPSOrigin {
public:
  HTTPSOrigin() {
    if (!fs::exists("/usr/bin/openssl")) return;
    Testing::PipedProcess make("/bin/sh", {"-c", "cd '" + mFolder.path().string() + "' && /usr/bin/openssl req -x509 "
                                                 "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout key.pem "
                                                 "-out cert.pem -days 1 -subj /CN=127.0.0.1 "
                                                 "-addext subjectAltName=IP:127.0.0.1 2>&1"});
    if (make.Wait() != 0) return;
    mServer = std::make_unique<Testing::PipedProcess>(
        "/bin/sh", std::vector<std::string>{"-c", "cd '" + mFolder.path().string() +
                                                      "' && exec /usr/bin/openssl s_server -accept 127.0.0.1:0 "
                                                      "-cert cert.pem -key key.pem -HTTP 2>&1"});
    // It says where it listens once it does: "ACCEPT 127.0.0.1:<port>".
    for (int line = 0; line < 20 && mPort.empty(); ++line) {
      const std::string text = mServer->ReadLine();
      if (text.rfind("ACCEPT ", 0) == 0) mPort = text.substr(text.rfind(':') + 1);
    }
  }
  ~HTTPSOrigin() {
    if (mServer) mServer->Signal(SIGTERM);
  }

  bool Running() const { return !mPort.empty(); }
  fs::path Certificate() const { return mFolder.path() / "cert.pem"; }
  std::string URL(const std::string& path) const { return "https://127.0.0.1:" + mPort + path; }
  void Set(const std::string& path, int status, const std::string& body, const std::string& location = "") {
    std::ofstream(mFolder.path() / path.substr(1), std::ios::binary)
        << "HTTP/1.0 " << status << " Status\r\nContent-Type: text/plain\r\nContent-Length: " << body.size()
        << "\r\n" << (location.empty() ? "" : "Location: " + location + "\r\n") << "\r\n" << body;
  }

private:
  Testing::TemporaryFolder mFolder{"https-origin"};
  std::unique_ptr<Testing::PipedProcess> mServer;
  std::string mPort;
};

// Runs `load` on a thread whose view of the file system has `certificate` in place of the bundle of
// authorities the loader trusts (a mount namespace of the thread's own, gone with it). False when this process
// may not make one.
bool TrustingOnly(const fs::path& certificate, const std::function<void()>& load) {
  CURL* probe = curl_easy_init();
  char* authorities = nullptr;
  curl_easy_getinfo(probe, CURLINFO_CAINFO, &authorities);
  const std::string bundle = authorities ? authorities : "";
  curl_easy_cleanup(probe);
  bool ran = false;
  std::thread([&] {
    if (bundle.empty() || unshare(CLONE_NEWNS) != 0) return;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    if (mount(certificate.c_str(), bundle.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    ran = true;
    load();
  }).join();
  return ran;
}

TEST(URLHandle, LoadsAndFailsWithReasons) {
  NS::AutoreleasePool pool;
  Testing::LocalHTTPServer server;
  server.Set("/ok", Route{200, "hello"});
  server.Set("/empty", Route{200, ""});
  server.Set("/gone", Route{500, "broken"});
  server.Set("/slow", Route{200, "late", 3000});
  server.Set("/big", Route{200, std::string(5000, 'x')});
  server.Set("/dropped", Route{200, std::string(2000, 'y'), 0, 100});
  struct Case {
    const char* path;
    bool ok;
    std::string data;
    const char* reason;  // a piece of the failure reason
  };
  const Case cases[] = {
      {"/ok", true, "hello", ""},
      {"/empty", true, "", ""},
      {"/gone", false, "", "500"},
      {"/missing", false, "", "404"},
      {"/big", false, "", "larger than 4096"},
      {"/dropped", false, "", ""},
      {"/slow", false, "", "imed out"},  // last: the server answers one connection at a time
  };
  for (const auto& c : cases) {
    NSURLHandle* handle = NSURLHandle::URLHandleWithString(NSString::fromUTF8(server.URL(c.path)));
    ASSERT_NE(handle, nil);
    handle->setTimeout(1);
    handle->setMaximumSize(4096);
    NSData* data = handle->resourceData();
    EXPECT_EQ(handle->status(), c.ok ? NSURLHandleLoadSucceeded : NSURLHandleLoadFailed) << c.path;
    if (c.ok) {
      ASSERT_NE(data, nil) << c.path;
      EXPECT_EQ(std::string(static_cast<const char*>(data->bytes()), data->length()), c.data) << c.path;
      EXPECT_EQ(handle->failureReason(), nil);
    } else {
      EXPECT_EQ(data, nil) << c.path;
      ASSERT_NE(handle->failureReason(), nil) << c.path;
      EXPECT_NE(handle->failureReason()->utf8().find(c.reason), std::string::npos)
          << c.path << ": " << handle->failureReason()->utf8();
    }
  }
}

// Redirects are followed one by one, each checked: http to http and https to https are followed; one from
// https to http is refused before anything is asked in the clear, also when http led to the https origin.
TEST(URLHandle, RedirectsNeverLeaveHttps) {
  HTTPSOrigin secure;
  if (!secure.Running()) GTEST_SKIP() << "no openssl server";
  Testing::LocalHTTPServer plain;
  plain.Set("/feed", Route{200, "plain feed"});
  plain.Set("/hop", Route{302, "", 0, -1, "text/plain", plain.URL("/feed")});
  plain.Set("/to-secure-down", Route{302, "", 0, -1, "text/plain", secure.URL("/down")});
  secure.Set("/feed", 200, "secure feed");
  secure.Set("/up", 302, "", secure.URL("/feed"));
  secure.Set("/down", 302, "", plain.URL("/feed"));
  struct Case {
    std::string url;
    const char* data;    // null: the load fails
    const char* reason;  // a piece of the failure reason
    int plainRequests;   // what the plain server was asked
  } cases[] = {
      {plain.URL("/hop"), "plain feed", "", 2},
      {secure.URL("/up"), "secure feed", "", 0},
      {secure.URL("/down"), nullptr, "a redirect from https to http://127.0.0.1", 0},
      {plain.URL("/to-secure-down"), nullptr, "a redirect from https to http://127.0.0.1", 1},
  };
  const bool trusted = TrustingOnly(secure.Certificate(), [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.url);
      NS::AutoreleasePool pool;
      const int asked = plain.Requests();
      NSURLHandle* handle = NSURLHandle::URLHandleWithString(NSString::fromUTF8(c.url));
      ASSERT_NE(handle, nil);
      NSData* data = handle->resourceData();
      if (c.data) {
        ASSERT_NE(data, nil) << handle->failureReason()->utf8();
        EXPECT_EQ(std::string(static_cast<const char*>(data->bytes()), data->length()), c.data);
      } else {
        EXPECT_EQ(data, nil);
        EXPECT_EQ(handle->status(), NSURLHandleLoadFailed);
        ASSERT_NE(handle->failureReason(), nil);
        EXPECT_NE(handle->failureReason()->utf8().find(c.reason), std::string::npos) << handle->failureReason()->utf8();
      }
      EXPECT_EQ(plain.Requests() - asked, c.plainRequests);
    }
  });
  if (!trusted) GTEST_SKIP() << "no mount namespace of our own to trust the origin's certificate in";
}

TEST(URLHandle, OnlyWebSchemes) {
  NS::AutoreleasePool pool;
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x", "http://", "", "javascript:1"})
    EXPECT_EQ(NSURLHandle::URLHandleWithString(NSString::stringWithUTF8String(url)), nil) << url;
  EXPECT_EQ(NSURLHandle::URLHandleWithString(nil), nil);
  EXPECT_NE(NSURLHandle::URLHandleWithString("HTTPS://example.invalid/"_ns), nil);
}

}  // namespace
