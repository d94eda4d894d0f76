#include <CoreFoundation/CoreFoundation.h>
#include <CoreFoundation/CFURL.h>

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

std::string Text(CFStringRef string) {
  if (!string) return "(null)";
  char buffer[1024] = {};
  CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

std::string LocalPath(CFURLRef url) {
  UInt8 buffer[1024];
  return CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer) ? reinterpret_cast<char*>(buffer)
                                                                             : "(none)";
}

TEST(CFURL, FileURLsFromPathsRoundTrip) {
  const struct {
    const char* path;
    bool directory;
    const char* url;
  } cases[] = {
      {"/tmp/movie.mov", false, "file:///tmp/movie.mov"},
      {"/tmp/a b%c#d?.mov", false, "file:///tmp/a%20b%25c%23d%3F.mov"},
      {"/tmp/caf\xC3\xA9", true, "file:///tmp/caf%C3%A9/"},
      {"/", true, "file:///"},
  };
  for (const auto& c : cases) {
    CFStringRef path = CFStringCreateWithCString(nullptr, c.path, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, c.directory);
    ASSERT_TRUE(url) << c.path;
    EXPECT_EQ(Text(CFURLGetString(url)), c.url);
    CFStringRef scheme = CFURLCopyScheme(url);
    EXPECT_EQ(Text(scheme), "file");
    CFRelease(scheme);
    EXPECT_EQ(CFURLHasDirectoryPath(url), c.directory);
    const std::string expected = std::string(c.path) == "/" ? "/" : std::string(c.path);
    EXPECT_EQ(LocalPath(url), expected);
    CFStringRef back = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    EXPECT_EQ(Text(back), expected);
    CFRelease(back);
    CFRelease(url);
    CFRelease(path);
  }
}

TEST(CFURL, RelativePathsStartAtTheCurrentFolder) {
  char folder[4096];
  ASSERT_TRUE(getcwd(folder, sizeof folder));
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>("m.mov"), 5, false);
  ASSERT_TRUE(url);
  EXPECT_EQ(LocalPath(url), std::string(folder) + "/m.mov");
  CFRelease(url);
}

TEST(CFURL, OnlyLocalFileURLsHaveAFileSystemRepresentation) {
  const struct {
    const char* text;
    bool parses;
    const char* scheme;
    const char* local;
  } cases[] = {
      {"file:///tmp/a%20b.mov", true, "file", "/tmp/a b.mov"},
      {"FILE://localhost/tmp/x.mov", true, "FILE", "/tmp/x.mov"},
      {"file://elsewhere/tmp/x.mov", true, "file", "(none)"},
      {"http://example.com/x.mov", true, "http", "(none)"},
      {"file:///tmp/%00x.mov", true, "file", "(none)"},  // a NUL would cut the path short
      {"file:///tmp/%zz.mov", false, "", ""},
      {"file:///tmp/x%2", false, "", ""},
      {"file:///tmp/a b.mov", false, "", ""},
      {"", true, "(null)", "(none)"},
  };
  for (const auto& c : cases) {
    CFStringRef text = CFStringCreateWithCString(nullptr, c.text, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithString(nullptr, text, nullptr);
    EXPECT_EQ(url != nullptr, c.parses) << c.text;
    if (url) {
      EXPECT_EQ(CFGetTypeID(url), CFURLGetTypeID());
      EXPECT_EQ(Text(CFURLGetString(url)), c.text);
      CFStringRef scheme = CFURLCopyScheme(url);
      EXPECT_EQ(Text(scheme), c.scheme) << c.text;
      if (scheme) CFRelease(scheme);
      EXPECT_EQ(LocalPath(url), c.local) << c.text;
      CFRelease(url);
    }
    CFRelease(text);
  }
}

TEST(CFURL, EqualURLsHaveEqualText) {
  CFStringRef a = CFStringCreateWithCString(nullptr, "/tmp/x", kCFStringEncodingUTF8);
  CFURLRef one = CFURLCreateWithFileSystemPath(nullptr, a, kCFURLPOSIXPathStyle, false);
  CFStringRef b = CFStringCreateWithCString(nullptr, "file:///tmp/x", kCFStringEncodingUTF8);
  CFURLRef two = CFURLCreateWithString(nullptr, b, nullptr);
  EXPECT_TRUE(CFEqual(one, two));
  EXPECT_EQ(CFHash(one), CFHash(two));
  UInt8 small[4];
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(one, true, small, sizeof small));
  CFRelease(one);
  CFRelease(two);
  CFRelease(a);
  CFRelease(b);
}

}  // namespace
