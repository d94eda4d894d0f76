// Authorization Services: which requests are refused, and the environment a tool run with the right gets.
#include <Security/Security.h>

#include <Testing/ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// A reference that holds the right, or null; the caller frees it. The extend flag matters, since
// without it the request would succeed but the reference could not run a tool.
AuthorizationRef Granted() {
  AuthorizationRef authorization = nullptr;
  AuthorizationItem right = {kAuthorizationRightExecute, 0, nullptr, 0};
  AuthorizationRights rights = {1, &right};
  const OSStatus status = AuthorizationCreate(&rights, kAuthorizationEmptyEnvironment,
                                              kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights,
                                              &authorization);
  return status == errAuthorizationSuccess ? authorization : nullptr;
}

}  // namespace

// The first half gives the same results for any user. After it the test splits: an ordinary user
// checks a request without interaction, root checks tools that cannot be started.
TEST(Authorization, RequestsThatAreRefused) {
  AuthorizationRef plain = nullptr;
  // With no rights asked for, creation succeeds for anyone and gives a reference that was never
  // granted anything.
  ASSERT_EQ(AuthorizationCreate(nullptr, kAuthorizationEmptyEnvironment, kAuthorizationFlagDefaults, &plain),
            errAuthorizationSuccess);
  // An unknown name is turned down before an elevating program is looked for, so the answer does
  // not depend on what is installed.
  AuthorizationItem other = {"system.preferences", 0, nullptr, 0};
  AuthorizationRights otherRights = {1, &other};
  EXPECT_EQ(AuthorizationCopyRights(plain, &otherRights, nullptr, kAuthorizationFlagExtendRights, nullptr),
            errAuthorizationDenied);
  char* noArguments[] = {nullptr};
  // A non-null marker that is never dereferenced: finding null after the first case shows that the
  // call cleared it before refusing.
  FILE* pipe = reinterpret_cast<FILE*>(1);
  // The last case pins the order of checks: its reference lacks the right too, yet the flags are
  // what is reported.
  struct {
    const char* name;
    AuthorizationRef authorization;
    const char* tool;
    AuthorizationFlags flags;
    OSStatus status;
  } cases[] = {
      {"no reference", nullptr, "/bin/true", kAuthorizationFlagDefaults, errAuthorizationInvalidRef},
      {"right never granted", plain, "/bin/true", kAuthorizationFlagDefaults, errAuthorizationDenied},
      {"flags", plain, "/bin/true", kAuthorizationFlagExtendRights, errAuthorizationInvalidFlags},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(c.authorization, c.tool, c.flags, noArguments, &pipe), c.status)
        << c.name;
    EXPECT_EQ(pipe, nullptr) << c.name;
  }
  AuthorizationFree(plain, kAuthorizationFlagDefaults);

  if (geteuid() != 0) {
    // Without interaction an elevating program cannot ask; without one there is no right at all.
    AuthorizationItem admin = {kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights = {1, &admin};
    AuthorizationRef refused = nullptr;
    const OSStatus status = AuthorizationCreate(&rights, nullptr, kAuthorizationFlagExtendRights, &refused);
    // Which of the two comes back depends on whether pkexec or sudo is installed on the machine.
    EXPECT_TRUE(status == errAuthorizationInteractionNotAllowed || status == errAuthorizationDenied) << status;
    EXPECT_EQ(refused, nullptr);
    return;
  }
  AuthorizationRef granted = Granted();
  ASSERT_NE(granted, nullptr);
  // The first two names fail for want of a leading slash, the third because no such executable
  // exists.
  for (const char* tool : {"true", "bin/true", "/no/such/tool"})
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(granted, tool, kAuthorizationFlagDefaults, noArguments, nullptr),
              errAuthorizationToolExecuteFailure)
        << tool;
  AuthorizationFree(granted, kAuthorizationFlagDefaults);
}

// A root caller runs the tool itself: by its absolute path, with the system PATH and the Library root settings
// and nothing else of the caller's environment.
TEST(Authorization, ToolsRunWithACleanEnvironment) {
  if (geteuid() != 0) GTEST_SKIP() << "a tool runs without a password only for root";
  // These first three must not show up in the tool's output: the two foreign variables are dropped
  // and PATH is replaced by the fixed one.
  Testing::ScopedEnvironment preload("LD_PRELOAD", "/tmp/not-a-library.so");
  Testing::ScopedEnvironment path("PATH", "/tmp/evil:/usr/bin:/bin");
  Testing::ScopedEnvironment home("HOME", "/tmp/somebody");
  Testing::ScopedEnvironment local("LUMIVEX_LOCAL_LIBRARY", "/tmp/Local Library");
  Testing::ScopedEnvironment user("LUMIVEX_USER_LIBRARY", nullptr);
  Testing::ScopedEnvironment system("LUMIVEX_SYSTEM_LIBRARY", "/tmp/System");

  // As root, this grant needs neither an elevating program nor a password.
  AuthorizationRef granted = Granted();
  ASSERT_NE(granted, nullptr);
  char* arguments[] = {nullptr};
  FILE* pipe = nullptr;
  // env prints the environment it was given, one entry per line, so the pipe shows exactly what
  // the tool received.
  ASSERT_EQ(AuthorizationExecuteWithPrivileges(granted, "/usr/bin/env", kAuthorizationFlagDefaults, arguments, &pipe),
            errAuthorizationSuccess);
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[1024];
  while (size_t count = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
  // The output is read to its end before the wait; a tool blocked on a full pipe would otherwise
  // never exit.
  fclose(pipe);
  int status = 0;
  pid_t child;
  // The call does not hand back the tool's process id, so any child is waited for; an interrupted
  // wait is repeated.
  while ((child = wait(&status)) < 0 && errno == EINTR) {
  }
  ASSERT_GT(child, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The comparison covers order as well: PATH first, then the settings in the order of the
  // library's table. LUMIVEX_USER_LIBRARY has to be missing altogether, not present with an empty
  // value.
  EXPECT_EQ(output,
            "PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"
            "LUMIVEX_LOCAL_LIBRARY=/tmp/Local Library\n"
            "LUMIVEX_SYSTEM_LIBRARY=/tmp/System\n");
  AuthorizationFree(granted, kAuthorizationFlagDefaults);
}
