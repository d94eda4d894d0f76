#include "NSWorkspace.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <cerrno>
#include <thread>

extern char** environ;

NS_DEFINE_CLASS(NSWorkspace, c) { c.classMethod("sharedWorkspace", &NSWorkspace::sharedWorkspace); }

NSWorkspace* NSWorkspace::sharedWorkspace() {
  static NSWorkspace* shared = [] {
    NSWorkspace* w = NSWorkspace::new_();
    w->MakeImmortal();
    return w;
  }();
  return shared;
}

BOOL NSWorkspace::openURL(CFURLRef url) {
  if (!url) return NO;
  CFStringRef scheme = CFURLCopyScheme(url);
  if (!scheme) return NO;  // a relative address opens nothing (nor passes for an option of the opener)
  CFRelease(scheme);
  const std::string address = NSString::fromCFString(CFURLGetString(url))->utf8();
  char program[] = "xdg-open";
  std::string argument = address;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return NO;
  // The opener ends once it has handed the address on; nobody waits for the browser.
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return YES;
}
