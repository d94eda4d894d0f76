/*
 * Tests CFURL from both ends: file paths turned into URLs and back, and URL text parsed and
 * resolved against a base. Small helpers convert results to std::string and take care of releasing
 * temporaries, while the tables list inputs beside the expected text. Failures become marker
 * strings such as "(false)", so refused input fits in the same tables. The later tests cover
 * editing of path components, equality and description.
 */
#include <CoreFoundation/CoreFoundation.h>

#include <Testing/CFText.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Testing::Text;

// Takes the result of a Copy/Create call and releases it.
std::string Owned(CFStringRef s) {
  // The text is copied out before the release, since s may be gone afterwards.
  std::string text = Text(s);
  if (s) CFRelease(s);
  return text;
}

// The caller owns the result and must release it.
CFStringRef Str(const std::string& s) { return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8); }

// The caller owns the URL. The result can be null, as it is for an empty path, so tests check it
// before use where that matters.
CFURLRef PathURL(const std::string& path, bool isDirectory) {
  CFStringRef s = Str(path);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, isDirectory);
  CFRelease(s);
  return url;
}

// The buffer is one zeroed byte longer than the size passed on, so the text still ends in a NUL if
// the call fills all of the bytes it was offered. A refusal gives "(false)".
std::string Representation(CFURLRef url, bool resolve = true, CFIndex size = 1024) {
  std::vector<UInt8> buffer(size_t(size) + 1, 0);
  if (!CFURLGetFileSystemRepresentation(url, resolve, buffer.data(), size)) return "(false)";
  return reinterpret_cast<const char*>(buffer.data());
}

// CFURLGetString lends its string, so unlike Owned this releases nothing.
std::string URLText(CFURLRef url) { return url ? Text(CFURLGetString(url)) : "(null)"; }

TEST(CFURL, FilePathsRoundTrip) {
  struct Case {
    const char* path;
    bool isDirectory;
    const char* url;
    const char* back;
  };
  // The flag decides the trailing slash of the URL, not the path: "/tmp/folder" with true gains
  // one and "/tmp/folder/" with false loses it. Characters with a meaning in URLs are escaped, so
  // "100%" becomes "100%25" and "#" becomes "%23", and reading the path back undoes this.
  const Case cases[] = {
      {"/", true, "file:///", "/"},
      {"/tmp/a.txt", false, "file:///tmp/a.txt", "/tmp/a.txt"},
      {"/tmp/folder", true, "file:///tmp/folder/", "/tmp/folder"},
      {"/tmp/folder/", false, "file:///tmp/folder", "/tmp/folder"},
      {"/with space/100%/#?;", false, "file:///with%20space/100%25/%23%3F%3B", "/with space/100%/#?;"},
      {"/caf\xC3\xA9/Lumivex.VDIG.component", true, "file:///caf%C3%A9/Lumivex.VDIG.component/",
       "/caf\xC3\xA9/Lumivex.VDIG.component"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CFURLRef url = PathURL(c.path, c.isDirectory);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(URLText(url), c.url);
    EXPECT_EQ(Representation(url), c.back);
    EXPECT_EQ(Owned(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)), c.back);
    EXPECT_EQ(CFURLHasDirectoryPath(url), c.isDirectory || std::string(c.path) == "/");
    CFRelease(url);
  }
  // An empty path makes no URL, and neither does the HFS path style below.
  EXPECT_EQ(PathURL("", false), nullptr);
  CFStringRef s = Str("/tmp");
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, s, kCFURLHFSPathStyle, false), nullptr);
  CFRelease(s);
}

TEST(CFURL, RelativePathsLieInTheWorkingFolder) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  CFURLRef url = PathURL("sub/file.txt", false);
  ASSERT_NE(url, nullptr);
  // The URL keeps the relative text as given and holds the working folder separately as its base.
  EXPECT_EQ(URLText(url), "sub/file.txt");
  ASSERT_NE(CFURLGetBaseURL(url), nullptr);
  // Without resolving, only the relative part comes back. With it, the base is put in front.
  // CFURLCopyFileSystemPath takes no such flag and gives the relative form.
  EXPECT_EQ(Representation(url, false), "sub/file.txt");
  EXPECT_EQ(Representation(url, true), std::string(cwd) + "/sub/file.txt");
  EXPECT_EQ(Owned(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)), "sub/file.txt");
  // The absolute copy has the folder merged into its own text, so it needs no base.
  CFURLRef absolute = CFURLCopyAbsoluteURL(url);
  EXPECT_EQ(CFURLGetBaseURL(absolute), nullptr);
  EXPECT_EQ(Representation(absolute), std::string(cwd) + "/sub/file.txt");
  CFRelease(absolute);
  CFRelease(url);

  // A colon in the first segment must not read as a scheme.
  url = PathURL("a:b", false);
  EXPECT_EQ(Owned(CFURLCopyScheme(url)), "file");  // from the base
  EXPECT_EQ(Representation(url, false), "a:b");
  CFRelease(url);
}

TEST(CFURL, StringsParseAndResolve) {
  struct Case {
    const char* text;
    const char* base;  // null: none
    const char* absolute;  // null: the text is refused
  };
  // Resolving drops the last segment of the base and then the dot segments: "../c/./d" on "/a/b/x"
  // passes through "/a/b/../c/./d" to "/a/c/d". Surplus ".." steps stop at the root, as in
  // "../../../g". The last three texts are refused for a raw space, an incomplete escape and a raw
  // quote.
  const Case cases[] = {
      {"file:///usr/share/x", nullptr, "file:///usr/share/x"},
      {"file://localhost/etc/hosts", nullptr, "file://localhost/etc/hosts"},
      {"http://example.org/a/b?q=1#f", nullptr, "http://example.org/a/b?q=1#f"},
      {"../c/./d", "file:///a/b/x", "file:///a/c/d"},
      {"g?y", "http://a/b/c/d;p?q", "http://a/b/c/g?y"},
      {"/g", "http://a/b/c/d;p?q", "http://a/g"},
      {"//g", "http://a/b/c/d;p?q", "http://g"},
      {"../../../g", "http://a/b/c/d;p?q", "http://a/g"},
      {"file:///a b", nullptr, nullptr},
      {"file:///a%2", nullptr, nullptr},
      {"file:///a\"b", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CFURLRef base = nullptr;
    if (c.base) {
      CFStringRef b = Str(c.base);
      base = CFURLCreateWithString(nullptr, b, nullptr);
      CFRelease(b);
    }
    CFStringRef s = Str(c.text);
    CFURLRef url = CFURLCreateWithString(nullptr, s, base);
    CFRelease(s);
    if (!c.absolute) {
      EXPECT_EQ(url, nullptr);
    } else {
      ASSERT_NE(url, nullptr);
      // The URL still reports its text as written; only the absolute copy shows the resolved form.
      EXPECT_EQ(URLText(url), c.text);
      CFURLRef absolute = CFURLCopyAbsoluteURL(url);
      EXPECT_EQ(URLText(absolute), c.absolute);
      CFRelease(absolute);
      CFRelease(url);
    }
    if (base) CFRelease(base);
  }
}

TEST(CFURL, OnlyLocalFileURLsHaveFileSystemPaths) {
  struct Case {
    const char* text;
    const char* path;
    CFIndex bufferSize;
  };
  // An empty host and "localhost" both count as local, while another host or scheme has no path
  // here. "%00" is refused, as a decoded NUL would end the C string early. The trailing slash of a
  // folder is dropped from its path.
  const Case cases[] = {
      {"file:///etc/hosts", "/etc/hosts", 1024},
      {"file://localhost/etc/hosts", "/etc/hosts", 1024},
      {"file:///etc/hosts", "(false)", 10},  // needs 11 bytes with the NUL
      {"file:///etc/hosts", "/etc/hosts", 11},
      {"file://server/etc/hosts", "(false)", 1024},
      {"http://example.org/etc/hosts", "(false)", 1024},
      {"file:///a%00b", "(false)", 1024},
      {"file:///caf%C3%A9/", "/caf\xC3\xA9", 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CFStringRef s = Str(c.text);
    CFURLRef url = CFURLCreateWithString(nullptr, s, nullptr);
    CFRelease(s);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Representation(url, true, c.bufferSize), c.path);
    CFRelease(url);
  }
}

TEST(CFURL, PathComponentsAndExtensions) {
  CFURLRef folder = PathURL("/Library/QuickTime", true);
  CFStringRef name = Str("Lumivex.VDIG.component");
  // The same name is appended twice, and only the last argument makes the second URL a folder with
  // a trailing slash.
  CFURLRef file = CFURLCreateCopyAppendingPathComponent(nullptr, folder, name, false);
  CFURLRef dir = CFURLCreateCopyAppendingPathComponent(nullptr, folder, name, true);
  CFRelease(name);
  EXPECT_EQ(URLText(file), "file:///Library/QuickTime/Lumivex.VDIG.component");
  EXPECT_EQ(URLText(dir), "file:///Library/QuickTime/Lumivex.VDIG.component/");
  EXPECT_EQ(Owned(CFURLCopyLastPathComponent(file)), "Lumivex.VDIG.component");
  EXPECT_EQ(Owned(CFURLCopyLastPathComponent(dir)), "Lumivex.VDIG.component");
  EXPECT_EQ(Owned(CFURLCopyPathExtension(dir)), "component");

  // The parent is a folder, so its URL keeps the final slash.
  CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, dir);
  EXPECT_EQ(URLText(parent), "file:///Library/QuickTime/");
  // Only the last extension goes: ".component" is removed and ".VDIG" stays. The slash that marks
  // a folder survives, and the new extension below is inserted before it.
  CFURLRef bare = CFURLCreateCopyDeletingPathExtension(nullptr, dir);
  EXPECT_EQ(URLText(bare), "file:///Library/QuickTime/Lumivex.VDIG/");
  CFStringRef ext = Str("bundle");
  CFURLRef renamed = CFURLCreateCopyAppendingPathExtension(nullptr, bare, ext);
  CFRelease(ext);
  EXPECT_EQ(URLText(renamed), "file:///Library/QuickTime/Lumivex.VDIG.bundle/");

  CFStringRef spaced = Str("My Folder");
  CFURLRef withSpace = CFURLCreateCopyAppendingPathComponent(nullptr, folder, spaced, true);
  CFRelease(spaced);
  // The space is escaped inside the URL and comes back decoded, both in the path and in the last
  // component.
  EXPECT_EQ(Representation(withSpace), "/Library/QuickTime/My Folder");
  EXPECT_EQ(Owned(CFURLCopyLastPathComponent(withSpace)), "My Folder");

  CFURLRef root = PathURL("/", true);
  EXPECT_EQ(Owned(CFURLCopyLastPathComponent(root)), "/");
  EXPECT_EQ(CFURLCopyPathExtension(root), nullptr);
  // The root has nothing above it, so its parent is the root again. The result is still a
  // reference of its own to release.
  CFURLRef rootParent = CFURLCreateCopyDeletingLastPathComponent(nullptr, root);
  EXPECT_EQ(URLText(rootParent), "file:///");

  for (CFURLRef u : {folder, file, dir, parent, bare, renamed, withSpace, root, rootParent}) CFRelease(u);
}

TEST(CFURL, EqualityAndDescription) {
  CFURLRef a = PathURL("/tmp/x", false);
  CFURLRef b = PathURL("/tmp/x", false);
  CFURLRef c = PathURL("/tmp/x", true);
  EXPECT_TRUE(CFEqual(a, b));
  // Equal objects must hash alike, or hashed collections could not find them.
  EXPECT_EQ(CFHash(a), CFHash(b));
  EXPECT_FALSE(CFEqual(a, c));
  EXPECT_EQ(CFGetTypeID(a), CFURLGetTypeID());
  EXPECT_EQ(Owned(CFCopyDescription(a)), "file:///tmp/x");
  for (CFURLRef u : {a, b, c}) CFRelease(u);
}

}  // namespace
