/*
 * Checks the console-user query against a direct password database lookup for the same real user
 * id, with and without the id outputs.
 */
#include <SystemConfiguration/SystemConfiguration.h>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <string>

namespace {

std::string Text(CFStringRef string) {
  char buffer[1024];
  return CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<unconvertible>";
}

TEST(ConsoleUser, IsTheUserOfTheProcessWithItsIds) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  // Filler values that the call must overwrite: if an id were left unwritten, the comparison with
  // the entry would see 12345.
  uid_t uid = 12345;
  gid_t gid = 12345;
  CFStringRef name = SCDynamicStoreCopyConsoleUser(nullptr, &uid, &gid);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(Text(name), entry->pw_name);
  EXPECT_EQ(uid, entry->pw_uid);
  EXPECT_EQ(gid, entry->pw_gid);
  CFRelease(name);

  // The ids are optional.
  name = SCDynamicStoreCopyConsoleUser(nullptr, nullptr, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(Text(name), entry->pw_name);
  CFRelease(name);
}

}  // namespace
