// LumivexInstallHelper: copies a plug-in of the application into a Library folder, or removes it, with
// administrator rights. Started by the application with (tool, tool, command, location, source), it checks
// the request, asks for the rights and runs itself again with them as (tool, tool, "--self-repair",
// command, location, source), waits for that run and exits with its status. The privileged run does its file
// work on descriptors (VaziRuredToolInstaller), so that it copies exactly the payload it checked.
#include <Foundation/Foundation.h>
#include <Security/Security.h>

#include "VaziRuredTool.h"
#include "VaziRuredToolInstaller.h"
#include "VaziRuredToolRequest.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The tool's information property list: it has no bundle of its own, so it carries the list in a section of
// its executable, as tools do on the original platform.
[[gnu::used, gnu::retain, gnu::section("__info_plist")]] const char kLumivexInstallHelperInfoPlist[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>CFBundleDevelopmentRegion</key>\n\t<string>English</string>\n"
    "\t<key>CFBundleIdentifier</key>\n\t<string>com.q-u-o-r-v-e-l.LumivexInstallHelper</string>\n"
    "\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>\n"
    "\t<key>CFBundleName</key>\n\t<string>LumivexInstallHelper</string>\n"
    "\t<key>CFBundleDisplayName</key>\n\t<string>Lumivex PlugIn Install Helper</string>\n"
    "\t<key>CFBundleVersion</key>\n\t<string>1.0</string>\n"
    "</dict>\n"
    "</plist>\n";

namespace {

constexpr int ARGUMENT_COUNT = 5;
constexpr int kExitRefused = 2;     // the request broke a rule: nothing was run
constexpr int kExitStepFailed = 3;  // a copy, mode, owner or removal step failed

// Every text that came from outside goes into the log through here: a newline in a path cannot forge a line.
NSString* argString(const char* text) {
  return text ? NSString::stringWithUTF8String(VaziRuredToolRequest::LogText(text).c_str()) : "(NULL)"_ns;
}
NSString* argString(const std::string& text) { return argString(text.c_str()); }

BOOL folderPathNameExists(NSString* path) {
  return path && access(path->fileSystemRepresentation(), F_OK) == 0;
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
const group* AdministratorsGroup() {
  for (const char* name : {"sudo", "admin", "wheel"})
    if (const group* found = getgrnam(name)) return found;
  return getgrgid(0);
}

// The status of a waited-for child as an exit status of ours.
int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kExitStepFailed;
}

// Logs an outcome that is not done; the exit status it stands for (0 when done).
int Report(const VaziRuredToolInstaller::Outcome& outcome) {
  if (outcome.done()) return 0;
  const bool refused = outcome.status == VaziRuredToolInstaller::Status::kRefused;
  NSLog(refused ? "LumivexInstallHelper refused: %@"_ns : "LumivexInstallHelper failed: %@"_ns,
        argString(outcome.reason));
  return refused ? kExitRefused : kExitStepFailed;
}

// Opens the location's folder (made when `create`) in the installer; the Library root and the folder below it
// come from the location table.
VaziRuredToolInstaller::Outcome OpenLocation(VaziRuredToolInstaller& installer, const char* location, bool create) {
  NSSearchPathDomainMask domain = 0;
  NSString* folder = nil;
  if (!VaziRuredTool::locationFolderWithLocationName(NSString::stringWithUTF8String(location), &domain, &folder))
    return {VaziRuredToolInstaller::Status::kRefused, "unknown location"};
  NSString* root = VaziRuredTool::pathForDirectory_searchDomain(NSLibraryDirectory, domain);
  if (!root) return {VaziRuredToolInstaller::Status::kFailed, "no Library folder for the location"};
  return installer.OpenLocation(root->UTF8String(), folder->UTF8String(), create);
}

std::string LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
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
      NSLog("LumivexInstallHelper refused: %@"_ns, argString(refusal));
      return kExitRefused;
    }
    // A location the privileged run would refuse is refused before anyone is asked for rights.
    VaziRuredToolInstaller installer;
    if (int status = Report(OpenLocation(installer, argv[3], false))) return status;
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

void BecomeRoot() {
  if (setuid(0) != 0) NSLog("LumivexInstallHelper setuid: %@"_ns, argString(strerror(errno)));
}

// Copies the payload into the location's folder, then sets the mode and the owner of all of it; each step only
// when the one before it succeeded.
int Install(const std::string& bundle, const char* location, const char* payload) {
  BecomeRoot();
  VaziRuredToolInstaller installer;
  if (int status = Report(OpenLocation(installer, location, true))) return status;
  if (int status = Report(installer.OpenPayload(bundle, payload))) return status;
  const std::string name = LastComponent(payload);
  const group* administrators = AdministratorsGroup();
  const gid_t groupID = administrators ? administrators->gr_gid : 0;
  NSString* owner = NSString::stringWithFormat("root:%@"_ns, argString(administrators ? administrators->gr_name : "root"));
  NSLog("LumivexInstallHelper copying %@\n"_ns, argString(name));
  if (int status = Report(installer.Copy(name))) return status;
  NSLog("LumivexInstallHelper setting mode 755 on %@\n"_ns, argString(name));
  if (int status = Report(installer.SetMode(name, 0755))) return status;
  NSLog("LumivexInstallHelper setting owner %@ on %@\n"_ns, owner, argString(name));
  return Report(installer.SetOwner(name, 0, groupID));
}

int Delete(const char* location, const char* payload) {
  VaziRuredToolInstaller installer;
  if (int status = Report(OpenLocation(installer, location, false))) return status;
  const std::string name = LastComponent(payload);
  if (installer.Exists(name)) {
    BecomeRoot();
    NSLog("LumivexInstallHelper removing %@\n"_ns, argString(name));
    if (int status = Report(installer.Remove(name))) return status;
  }
  return 0;
}

int PrivilegedRun(char** argv) {
  NSLog("LumivexInstallHelper argv0:%@ \n"_ns, argString(argv[0]));
  NSLog("LumivexInstallHelper argv1:%@ \n"_ns, argString(argv[1]));
  NSLog("LumivexInstallHelper argv2:%@ \n"_ns, argString(argv[2]));
  NSString* command = NSString::stringWithUTF8String(argv[3]);
  NSString* location = NSString::stringWithUTF8String(argv[4]);
  NSString* payload = NSString::stringWithUTF8String(argv[5]);
  NSLog("LumivexInstallHelper command:%@ \n"_ns, argString(argv[3]));
  NSLog("LumivexInstallHelper location:%@ \n"_ns, argString(argv[4]));
  NSLog("LumivexInstallHelper payload:%@ \n"_ns, argString(argv[5]));
  NSString* destination = VaziRuredTool::destinationWithLocationName_sourcePath(location, payload);
  NSLog("LumivexInstallHelper destination:%@ \n"_ns, argString(destination ? destination->UTF8String() : nullptr));

  if (std::string(argv[2]) != "--self-repair") {
    NSLog("LumivexInstallHelper refused: not started by this tool"_ns);
    return kExitRefused;
  }
  if (!command || !VaziRuredToolRequest::IsKnownCommand(argv[3])) return 0;
  const std::string self = OwnExecutable();
  std::string refusal = CheckRequest(self, argv[3], argv[4], argv[5]);
  if (!refusal.empty()) {
    NSLog("LumivexInstallHelper refused: %@"_ns, argString(refusal));
    return kExitRefused;
  }

  if (command->isEqualToString(kVaziRuredTool_Command_Install)) {
    NSLog("LumivexInstallHelper executing %@\n"_ns, argString(argv[3]));
    if (folderPathNameExists(payload)) {
      if (int status = Install(VaziRuredToolRequest::BundleOfTool(self), argv[4], argv[5])) return status;
    }
  }
  if (command->isEqualToString(kVaziRuredTool_Command_Delete)) {
    NSLog("LumivexInstallHelper executing %@\n"_ns, argString(argv[3]));
    if (int status = Delete(argv[4], argv[5])) return status;
    NSLog("LumivexInstallHelper done with %@: ?"_ns, argString(argv[3]));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  NSAutoreleasePool* pool = NSAutoreleasePool::new_();
  NSLog("LumivexInstallHelper started BUILD %@"_ns, argString(__DATE__ " " __TIME__));
  umask(022);  // what the privileged run makes is readable by everyone, whatever umask its caller had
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
