#include <Foundation/Foundation.h>

#include <Testing/LocalHTTPServer.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Route = Testing::LocalHTTPServer::Route;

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

TEST(URLHandle, OnlyWebSchemes) {
  NS::AutoreleasePool pool;
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x", "http://", "", "javascript:1"})
    EXPECT_EQ(NSURLHandle::URLHandleWithString(NSString::stringWithUTF8String(url)), nil) << url;
  EXPECT_EQ(NSURLHandle::URLHandleWithString(nil), nil);
  EXPECT_NE(NSURLHandle::URLHandleWithString("HTTPS://example.invalid/"_ns), nil);
}

}  // namespace
