/*
 * Answers the console-user query from the password database entry for the process's real user id;
 * the store argument plays no part.
 */
#include "SCDynamicStoreCopySpecific.h"

#include <pwd.h>
#include <cerrno>
#include <unistd.h>

#include <vector>

CFStringRef SCDynamicStoreCopyConsoleUser(SCDynamicStoreRef store, uid_t* uid, gid_t* gid) {
  const uid_t user = ::getuid();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no limit to give; the buffer then starts at 16384 bytes, and
  // each ERANGE below doubles it.
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == ERANGE) buffer.resize(buffer.size() * 2);
  if (!found || !found->pw_name) return nullptr;
  CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, found->pw_name, kCFStringEncodingUTF8);
  if (!name) return nullptr;
  if (uid) *uid = found->pw_uid;
  if (gid) *gid = found->pw_gid;
  return name;
}
