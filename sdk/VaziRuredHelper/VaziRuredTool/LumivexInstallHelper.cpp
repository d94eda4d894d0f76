// LumivexInstallHelper: copies a plug-in of the application into a Library folder, or removes it, with
// administrator rights. Started by the application with (tool, tool, command, location, source), it checks
// the request, asks for the rights and runs itself again with them as (tool, tool, "--self-repair",
// command, location, source), waits for that run and exits with its status.
#include <Foundation/Foundation.h>
#include <Security/Security.h>

#include "VaziRuredTool.h"
#include "VaziRuredToolRequest.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int ARGUMENT_COUNT = 5;
constexpr int kExitRefused = 2;     // the request broke a rule: nothing was run
constexpr int kExitStepFailed = 3;  // a copy, mode, owner or removal step failed

// Tools run as root: absolute paths, an environment of our own.
constexpr const char* kCopyTool = "/bin/cp";
constexpr const char* kModeTool = "/bin/chmod";
constexpr const char* kOwnerTool = "/bin/chown";
constexpr const char* kRemoveTool = "/bin/rm";

NSString* argString(const char* text) { return text ? NSString::stringWithUTF8String(text) : "(NULL)"_ns; }

BOOL folderPathNameExists(NSString* path) {
  return path && access(path->fileSystemRepresentation(), F_OK) == 0;
}

void sleepUntilTaskExits(NSTask* task) {
  if (!task) return;
  do {
    sleep(1);
  } while (task->isRunning());
}

std::string OwnExecutable() {
  char path[PATH_MAX];
  return realpath("/proc/self/exe", path) ? std::string(path) : std::string();
}

std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  return path && realpath(path, resolved) ? std::string(resolved) : std::string();
}

// The administrators' group of this system ("admin" on the original platform).
std::string AdministratorsGroup() {
  for (const char* name : {"sudo", "admin", "wheel"})
    if (getgrnam(name)) return name;
  return "root";
}

// Runs one system tool and waits for it; YES when it exited with status 0.
BOOL RunTool(const char* tool, std::initializer_list<NSString*> arguments) {
  NSTask* task = NSTask::new_()->autorelease();
  task->setLaunchPath(NSString::stringWithUTF8String(tool));
  std::vector<id> list(arguments.begin(), arguments.end());
  task->setArguments(NSArray::arrayWithObjects_count(list.data(), list.size()));
  task->setEnvironment(NSDictionary::dictionaryWithObject_forKey("/usr/sbin:/usr/bin:/sbin:/bin"_ns, "PATH"_ns));
  try {
    task->launch();
  } catch (const NS::Exception& error) {
    NSLog("LumivexInstallHelper could not start %@: %@"_ns, argString(tool), error.exception()->reason());
    return NO;
  }
  sleepUntilTaskExits(task);
  int status = task->terminationStatus();
  if (task->terminationReason() != NSTaskTerminationReasonExit || status != 0) {
    NSLog("LumivexInstallHelper %@ failed with status %d"_ns, argString(tool), status);
    return NO;
  }
  return YES;
}

// The status of a waited-for child as an exit status of ours.
int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kExitStepFailed;
}

std::string CheckRequest(const std::string& tool, const char* command, const char* location, const char* source) {
  std::string bundle = VaziRuredToolRequest::BundleOfTool(tool);
  if (bundle.empty()) return "the tool does not lie inside an application bundle";
  return VaziRuredToolRequest::Refusal(bundle, VaziRuredToolRequest::PayloadsOfBundle(bundle), command, location,
                                       source);
}

int UnprivilegedRun(char** argv) {
  NSLog("LumivexInstallHelper (argc == ARGUMENT_COUNT)"_ns);
  NSLog("LumivexInstallHelper executing self-repair"_ns);
  std::string self = OwnExecutable();
  if (self.empty() || RealPath(argv[1]) != self) {
    NSLog("LumivexInstallHelper refused: %@ is not this tool"_ns, argString(argv[1]));
    return kExitRefused;
  }
  if (VaziRuredToolRequest::IsKnownCommand(argv[2])) {
    std::string refusal = CheckRequest(self, argv[2], argv[3], argv[4]);
    if (!refusal.empty()) {
      NSLog("LumivexInstallHelper refused: %@"_ns, argString(refusal.c_str()));
      return kExitRefused;
    }
  }

  AuthorizationRef authorization = nullptr;
  OSStatus status = AuthorizationCreate(nullptr, kAuthorizationEmptyEnvironment, kAuthorizationFlagDefaults,
                                        &authorization);
  if (status != errAuthorizationSuccess) return status;
  AuthorizationItem right = {kAuthorizationRightExecute, 0, nullptr, 0};
  AuthorizationRights rights = {1, &right};
  AuthorizationFlags flags = kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights |
                             kAuthorizationFlagPreAuthorize;
  status = AuthorizationCopyRights(authorization, &rights, kAuthorizationEmptyEnvironment, flags, nullptr);
  if (status != errAuthorizationSuccess) {
    AuthorizationFree(authorization, kAuthorizationFlagDefaults);
    return status;
  }
  char selfRepair[] = "--self-repair";
  char* arguments[] = {const_cast<char*>(self.c_str()), selfRepair, argv[2], argv[3], argv[4], nullptr};
  FILE* pipe = nullptr;
  status = AuthorizationExecuteWithPrivileges(authorization, self.c_str(), kAuthorizationFlagDefaults, arguments,
                                              &pipe);
  AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  if (status != errAuthorizationSuccess) {
    NSLog("LumivexInstallHelper AEWP failed: %d"_ns, static_cast<int>(status));
    return status;
  }
  NSLog("LumivexInstallHelper called AEWP"_ns);
  // What the privileged run prints goes to our log; read to the end so it never blocks on a full pipe.
  if (pipe) {
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) fwrite(buffer, 1, count, stderr);
    fclose(pipe);
  }
  int childStatus = 0;
  pid_t child;
  while ((child = wait(&childStatus)) < 0 && errno == EINTR) {
  }
  if (child < 0) {
    NSLog("LumivexInstallHelper lost the privileged run"_ns);
    return kExitStepFailed;
  }
  return ExitStatusOf(childStatus);
}

int PrivilegedRun(char** argv) {
  NSLog("LumivexInstallHelper argv0:%@ \n"_ns, argString(argv[0]));
  NSLog("LumivexInstallHelper argv1:%@ \n"_ns, argString(argv[1]));
  NSLog("LumivexInstallHelper argv2:%@ \n"_ns, argString(argv[2]));
  NSString* command = argString(argv[3]);
  NSString* location = argString(argv[4]);
  NSString* payload = argString(argv[5]);
  NSLog("LumivexInstallHelper command:%@ \n"_ns, command);
  NSLog("LumivexInstallHelper location:%@ \n"_ns, location);
  NSLog("LumivexInstallHelper payload:%@ \n"_ns, payload);
  NSString* destination = VaziRuredTool::destinationWithLocationName_sourcePath(location, payload);
  NSLog("LumivexInstallHelper destination:%@ \n"_ns, destination);

  if (std::string(argv[2]) != "--self-repair") {
    NSLog("LumivexInstallHelper refused: not started by this tool"_ns);
    return kExitRefused;
  }
  if (!VaziRuredToolRequest::IsKnownCommand(argv[3])) return 0;
  std::string refusal = CheckRequest(OwnExecutable(), argv[3], argv[4], argv[5]);
  if (!refusal.empty()) {
    NSLog("LumivexInstallHelper refused: %@"_ns, argString(refusal.c_str()));
    return kExitRefused;
  }

  if (command->isEqualToString(kVaziRuredTool_Command_Install)) {
    NSLog("LumivexInstallHelper executing %@\n"_ns, command);
    if (folderPathNameExists(payload)) {
      if (setuid(0) != 0) NSLog("LumivexInstallHelper setuid: %@"_ns, argString(strerror(errno)));
      std::error_code error;
      std::filesystem::create_directories(VaziRuredTool::locationPathWithLocationName(location)->UTF8String(), error);
      if (error) {
        NSLog("LumivexInstallHelper could not make the folder of %@: %@"_ns, location,
              argString(error.message().c_str()));
        return kExitStepFailed;
      }
      // A folder's contents merge into the destination, as a copy of the folder to that name.
      struct stat status;
      bool folder = stat(payload->fileSystemRepresentation(), &status) == 0 && S_ISDIR(status.st_mode);
      NSString* copySource = folder ? payload->stringByAppendingString("/."_ns) : payload;
      NSString* owner = NSString::stringWithFormat("root:%@"_ns, argString(AdministratorsGroup().c_str()));
      if (!RunTool(kCopyTool, {"-a"_ns, copySource, destination}) ||
          !RunTool(kModeTool, {"-R"_ns, "755"_ns, destination}) ||
          !RunTool(kOwnerTool, {"-R"_ns, owner, destination}))
        return kExitStepFailed;
    }
  }
  if (command->isEqualToString(kVaziRuredTool_Command_Delete)) {
    NSLog("LumivexInstallHelper executing %@\n"_ns, command);
    struct stat status;
    if (lstat(destination->fileSystemRepresentation(), &status) == 0) {
      if (setuid(0) != 0) NSLog("LumivexInstallHelper setuid: %@"_ns, argString(strerror(errno)));
      if (!RunTool(kRemoveTool, {"-Rdvf"_ns, destination})) return kExitStepFailed;
    }
    NSLog("LumivexInstallHelper done with %@: ?"_ns, command);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  NSAutoreleasePool* pool = NSAutoreleasePool::new_();
  NSLog("LumivexInstallHelper started BUILD %@"_ns, argString(__DATE__ " " __TIME__));
  int status = 0;
  if (argc == ARGUMENT_COUNT) {
    status = UnprivilegedRun(argv);
  } else {
    NSLog("LumivexInstallHelper (argc > ARGUMENT_COUNT)"_ns);
    if (argc > ARGUMENT_COUNT) status = PrivilegedRun(argv);
  }
  NSLog("LumivexInstallHelper exiting"_ns);
  pool->drain();
  return status;
}
