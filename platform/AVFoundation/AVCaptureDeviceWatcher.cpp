// One thread per process, started by the first device listing, sleeps in read() on an inotify descriptor:
// nothing runs while no device comes or goes. It only asks the main queue to list the devices again; the
// listing itself (probing nodes, reading the environment) stays on the main thread.
#include "AVCaptureDeviceWatcher.h"

#include <dispatch/dispatch.h>
#include <Foundation/NSAutoreleasePool.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace AVFoundationEngine {

namespace {

constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

class FolderWatcher {
public:
  explicit FolderWatcher(void (*changed)()) : mChanged(changed) {
    mInotify = inotify_init1(IN_CLOEXEC);
    if (mInotify >= 0) std::thread([this] { Run(); }).detach();
  }

  void Watch(const std::string& folder) {
    std::lock_guard lock(mLock);
    if (mInotify < 0 || (folder == mFolder && mWatch >= 0)) return;
    if (mWatch >= 0) inotify_rm_watch(mInotify, mWatch);
    mFolder = folder;
    mWatch = inotify_add_watch(mInotify, folder.c_str(), kFolderEvents);
  }

private:
  void Run() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t length = ::read(mInotify, buffer, sizeof buffer);
      if (length < 0 && errno == EINTR) continue;
      if (length <= 0) return;
      bool changed = false;
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + event->len);
        changed = Relevant(*event) || changed;
      }
      // A listing already queued sees this change too.
      if (changed && !mPending.exchange(true)) {
        dispatch_async(dispatch_get_main_queue(), [this] {
          mPending = false;
          NSAutoreleasePool* pool = NSAutoreleasePool::new_();
          mChanged();
          pool->drain();
        });
      }
    }
  }

  bool Relevant(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) return true;  // events were lost
    std::lock_guard lock(mLock);
    if (event.wd != mWatch) return false;  // a folder watched before
    if (event.mask & IN_IGNORED) {
      mWatch = -1;  // the folder went: watched again at the next listing, if it comes back
      return true;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      // The path no longer leads here: watched again by its path at the next listing.
      inotify_rm_watch(mInotify, mWatch);
      mWatch = -1;
      return true;
    }
    return event.len && std::strncmp(event.name, "video", 5) == 0;
  }

  void (*const mChanged)();
  int mInotify = -1;
  std::mutex mLock;
  std::string mFolder;
  int mWatch = -1;
  std::atomic<bool> mPending{false};
};

}  // namespace

void WatchDeviceFolder(const std::string& folder, void (*changed)()) {
  static FolderWatcher* const watcher = new FolderWatcher(changed);  // its thread lives as long as the process
  watcher->Watch(folder);
}

}  // namespace AVFoundationEngine
