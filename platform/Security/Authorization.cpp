/*
 * Keeps track of whether a caller holds the administrator right and starts tools with it, directly
 * for root and otherwise through pkexec or sudo. AuthorizationCopyRights is where the right is
 * granted and recorded in the reference; AuthorizationCreate passes its rights on to it.
 * AuthorizationExecuteWithPrivileges refuses a reference without that record, so a grant with
 * kAuthorizationFlagExtendRights has to come first. Both the sudo check and the tool itself start
 * through Spawn with an environment built from nothing.
 */
#include "Authorization.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

struct AuthorizationOpaqueRef {
  bool adminGranted = false;
};

namespace {

constexpr const char* kSystemPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
constexpr const char* kPkexec = "/usr/bin/pkexec";
constexpr const char* kSudo = "/usr/bin/sudo";
// The folder-root settings a same-user tool keeps (the Folder Manager's table).
constexpr const char* kLibraryRootSettings[] = {"LUMIVEX_USER_LIBRARY", "LUMIVEX_LOCAL_LIBRARY",
                                                "LUMIVEX_SYSTEM_LIBRARY"};

bool IsRoot() { return geteuid() == 0; }

bool Executable(const char* path) { return access(path, X_OK) == 0; }

// The elevating program, or null when the caller is root already (or there is none).
const char* Elevator() {
  // Null has two meanings here, so callers also ask IsRoot() to tell root from a system with no
  // elevating program.
  if (IsRoot()) return nullptr;
  // The constant itself is returned, which is why callers may compare the result with kSudo by
  // pointer.
  if (Executable(kPkexec)) return kPkexec;
  if (Executable(kSudo)) return kSudo;
  return nullptr;
}

bool KnownRight(const AuthorizationItem& item) {
  return item.name && std::strcmp(item.name, kAuthorizationRightExecute) == 0;
}

// argv must end with null and begin with a full path, as posix_spawn does not search PATH. An
// outFd of -1 leaves the caller's standard output in place. The result is 0 or an error number;
// errno is not the channel.
int Spawn(const std::vector<const char*>& argv, const std::vector<std::string>& environment, int outFd,
          pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate made by dup2 does not carry close-on-exec, so it survives into the child while
  // the pipe's own descriptors close.
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  int error = posix_spawn(pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// An elevated run gets PATH alone. Otherwise the Library settings that are set follow in table
// order; an unset one is left out rather than passed empty.
std::vector<std::string> CleanEnvironment(bool elevated) {
  std::vector<std::string> environment{kSystemPath};
  if (!elevated) {
    for (const char* name : kLibraryRootSettings)
      if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

}  // namespace

OSStatus AuthorizationCreate(const AuthorizationRights* rights, const AuthorizationEnvironment* environment,
                             AuthorizationFlags flags, AuthorizationRef* authorization) {
  if (!authorization) return errAuthorizationInvalidPointer;
  auto* made = new AuthorizationOpaqueRef;
  // Without rights nothing is checked, and the new reference cannot run tools yet.
  if (rights && rights->count) {
    OSStatus status = AuthorizationCopyRights(made, rights, environment, flags, nullptr);
    if (status != errAuthorizationSuccess) {
      delete made;
      *authorization = nullptr;
      return status;
    }
  }
  *authorization = made;
  return errAuthorizationSuccess;
}

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags) {
  if (!authorization) return errAuthorizationInvalidRef;
  delete authorization;
  return errAuthorizationSuccess;
}

OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment*, AuthorizationFlags flags,
                                 AuthorizationItemSet** authorizedRights) {
  if (!authorization) return errAuthorizationInvalidRef;
  // An empty set may have null items; a count with no items is invalid.
  if (!rights || (rights->count && !rights->items)) return errAuthorizationInvalidSet;
  if (authorizedRights) *authorizedRights = nullptr;
  // The reference type points to const, but the object was made non-const by AuthorizationCreate,
  // so the grant can be recorded in it.
  auto* state = const_cast<AuthorizationOpaqueRef*>(authorization);
  // The whole set is checked before anything is granted: one unknown name denies all of it, even
  // beside a known one.
  for (uint32_t i = 0; i < rights->count; ++i)
    if (!KnownRight(rights->items[i])) return errAuthorizationDenied;
  if (rights->count && !state->adminGranted) {
    const char* elevator = Elevator();
    if (!IsRoot() && !elevator) return errAuthorizationDenied;
    // Root has no elevator and so never needs the interaction flag.
    if (elevator && !(flags & kAuthorizationFlagInteractionAllowed)) return errAuthorizationInteractionNotAllowed;
    if (elevator == kSudo && (flags & kAuthorizationFlagPreAuthorize)) {
      // sudo remembers the answer for a while, so the run that follows does not ask again.
      pid_t pid = 0;
      std::vector<const char*> argv{kSudo, "-v", nullptr};
      if (Spawn(argv, CleanEnvironment(true), -1, &pid) != 0) return errAuthorizationInternal;
      int status = 0;
      // A signal can interrupt the wait, which is then repeated so that status is filled in before
      // it is read.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return errAuthorizationCanceled;
    }
    // Without this flag the call still succeeds but leaves no record, and a later run with this
    // reference is denied.
    if (flags & kAuthorizationFlagExtendRights) state->adminGranted = true;
  }
  if (authorizedRights) {
    auto* set = new AuthorizationItemSet{0, nullptr};
    if (rights->count) {
      set->items = new AuthorizationItem[rights->count];
      // The names point at a string constant and the values are null, so AuthorizationFreeItemSet
      // has only the array and the set to delete.
      for (uint32_t i = 0; i < rights->count; ++i) set->items[i] = {kAuthorizationRightExecute, 0, nullptr, 0};
      set->count = rights->count;
    }
    *authorizedRights = set;
  }
  return errAuthorizationSuccess;
}

OSStatus AuthorizationFreeItemSet(AuthorizationItemSet* set) {
  if (!set) return errAuthorizationInvalidSet;
  delete[] set->items;
  delete set;
  return errAuthorizationSuccess;
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                            AuthorizationFlags options, char* const* arguments,
                                            FILE** communicationsPipe) {
  // Cleared ahead of the checks, so each refusal leaves the caller a null pipe.
  if (communicationsPipe) *communicationsPipe = nullptr;
  if (!authorization) return errAuthorizationInvalidRef;
  if (options != kAuthorizationFlagDefaults) return errAuthorizationInvalidFlags;
  if (!pathToTool || pathToTool[0] != '/') return errAuthorizationToolExecuteFailure;
  if (!authorization->adminGranted) return errAuthorizationDenied;
  if (!Executable(pathToTool)) return errAuthorizationToolExecuteFailure;

  const char* elevator = Elevator();
  if (!IsRoot() && !elevator) return errAuthorizationDenied;
  std::vector<const char*> argv;
  if (elevator) {
    argv.push_back(elevator);
    // Ends sudo's own options, so what follows is taken as the command.
    if (elevator == kSudo) argv.push_back("--");
  }
  argv.push_back(pathToTool);
  for (char* const* argument = arguments; argument && *argument; ++argument) argv.push_back(*argument);
  argv.push_back(nullptr);

  // Without a communications pipe both stay -1, which Spawn and the closes below take as nothing
  // to do.
  int fds[2] = {-1, -1};
  if (communicationsPipe && pipe2(fds, O_CLOEXEC) != 0) return errAuthorizationInternal;
  pid_t pid = 0;
  int error = Spawn(argv, CleanEnvironment(elevator != nullptr), fds[1], &pid);
  // The parent must give up its write end, or reading the pipe would never reach the end after the
  // tool exits.
  if (fds[1] >= 0) close(fds[1]);
  if (error != 0) {
    if (fds[0] >= 0) close(fds[0]);
    return errAuthorizationToolExecuteFailure;
  }
  if (communicationsPipe) {
    *communicationsPipe = fdopen(fds[0], "r");
    if (!*communicationsPipe) close(fds[0]);
  }
  return errAuthorizationSuccess;
}
