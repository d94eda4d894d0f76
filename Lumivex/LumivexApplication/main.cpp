// The program. Before anything else is set up it looks for a running Lumivex of the same user and hands it
// the documents named on the command line; otherwise it starts: on the desktop, or on Qt's offscreen
// platform when there is no display (still mixing and publishing), quitting cleanly on SIGINT and SIGTERM.
#include "LumivexCameraChoice.h"
#include "LumivexDocumentServer.h"

#include "LumivexNibClasses.h"

#include <AppKit/AppKit.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Runs before every other initialiser of the program, so that `Lumivex FILE` hands the file over before the
// second process sets anything up, and the headless notice is the program's first line.
__attribute__((constructor(101))) void HandOffOrAnnounce(int argc, const char** argv, char**) {
  const std::vector<std::string> documents = NSApplicationDocumentArguments(argc, argv);
  const LumivexDocuments::Handoff handoff = LumivexDocuments::HandToRunningApplication(documents);
  // A running application, even a busy one, is never joined by a second.
  if (handoff.running) {
    if (!handoff.delivered) {
      std::fprintf(stderr, "Lumivex: the running application did not answer in time%s\n",
                   documents.empty() ? "" : "; the files may not have been opened");
      _exit(1);
    }
    int failed = 0;
    for (size_t i = 0; i < documents.size(); ++i)
      if (!handoff.opened[i]) {
        std::fprintf(stderr, "Lumivex: the running application could not open %s\n", documents[i].c_str());
        ++failed;
      }
    if (documents.empty()) std::printf("Lumivex is already running.\n");
    std::fflush(stdout);
    _exit(failed ? 1 : 0);
  }
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::printf("Lumivex: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless on Qt's "
                "offscreen platform; the mix is still published to the shared camera.\n");
    std::fflush(stdout);
  }
}

bool HasCamera() {
  if (Set("LUMIVEX_SYNTHETIC_CAMERA")) return true;
  const char* folder = Set("LUMIVEX_VIDEO_DEVICE_DIR") ? std::getenv("LUMIVEX_VIDEO_DEVICE_DIR") : "/dev";
  DIR* dir = opendir(folder);
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, "video", 5) == 0) found = true;
  closedir(dir);
  return found;
}

// SIGINT and SIGTERM quit through the application, as its Quit command does; a second one ends at once.
int sSignalPipe[2] = {-1, -1};

void OnSignal(int number) {
  const char byte = char(number);
  [[maybe_unused]] ssize_t n = write(sSignalPipe[1], &byte, 1);
  signal(number, SIG_DFL);
}

void SignalArrived(CFFileDescriptorRef, CFOptionFlags, void*) {
  if (NSApp) NSApp->terminate(nil);
  else std::exit(0);
}

void QuitOnSignals() {
  if (pipe2(sSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  CFFileDescriptorRef descriptor = CFFileDescriptorCreate(nullptr, sSignalPipe[0], false, &SignalArrived, nullptr);
  CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, descriptor, 0);
  CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
  CFRelease(source);
  CFFileDescriptorEnableCallBacks(descriptor, kCFFileDescriptorReadCallBack);
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, const char** argv) {
  // The classes the nibs name (the MIDI map, the language panel and the plug-ins pane among them).
  if (!import_LumivexNibClasses()) std::fprintf(stderr, "Lumivex: a class of the nibs is missing\n");
  if (!HasCamera())
    std::printf("Lumivex: no camera found; mixing the built-in sources. Plug in a V4L2 camera (it appears as "
                "/dev/videoN), or set LUMIVEX_SYNTHETIC_CAMERA=2 for two test cameras, and start Lumivex again.\n");
  std::fflush(stdout);
  QuitOnSignals();

  // Documents handed over by `Lumivex FILE` arrive once launching has finished, as launch documents do.
  LumivexDocuments::Server documents([](const std::string& path) {
    NS::AutoreleasePool pool;
    return NSApp && NSApp->openFile(NSString::fromUTF8(path)) == NSApplicationDelegateReplySuccess;
  });
  if (!documents.Listen())
    std::fprintf(stderr, "Lumivex: cannot listen at %s; `Lumivex FILE` will not reach this application\n",
                 documents.Path().c_str());
  NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      NSApplicationDidFinishLaunchingNotification, nil, nil, [&documents](NSNotification*) {
        documents.Start();
        // After the delegate's own launching, which opens the cameras.
        CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, &LumivexCameraChoice::ChooseLaunchCameras);
        CFRunLoopWakeUp(CFRunLoopGetMain());
      });
  // Quitting ends the process from inside the run: the socket goes with the application (only the one it
  // made: a second instance that could not listen leaves the first one's alone).
  NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      NSApplicationWillTerminateNotification, nil, nil, [&documents](NSNotification*) { documents.Stop(); });

  return NSApplicationMain(argc, argv);
}
