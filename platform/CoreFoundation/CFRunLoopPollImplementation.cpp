// The poll() implementation of the run-loop seam: an eventfd for wake-ups and deferred calls, a deadline
// timer for the nearest timer or limit, ppoll for both and the descriptors (without a timeout of its own).
#include "CFRunLoopImplementation.h"

#include "CFRunLoopObject.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace CF {
namespace {

// Waits in ppoll and then calls back whatever became due. Pump works out the latest moment it may
// sleep to, polls its two internal descriptors ahead of the registered ones, and dispatches from
// copies or moved-out lists, because callbacks may register, unregister or pump again. Other
// threads reach it through the mutex-guarded deferred queue and the eventfd; the timer and
// notifier lists have no lock and belong to the loop thread.
std::string ErrorText(const char* call, int error) { return std::string(call) + " failed: " + std::strerror(error); }

class PollRunLoopImplementation final : public RunLoopImplementation {
public:
  // Pump's draining loop reads until the counter is empty, so without EFD_NONBLOCK its last read
  // would hang.
  PollRunLoopImplementation() : mWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (mWakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // The parent's pending wake-ups are unknown: the child's first pump looks round without waiting.
    RenewInForkedChild(this, [this] { ReplaceDescriptor(mWakeFd, eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK)); });
  }
  ~PollRunLoopImplementation() override {
    // Comes before the close: a child forked in between would otherwise renew a number no longer
    // owned here.
    StopRenewingInForkedChild(this);
    close(mWakeFd);
  }

  std::optional<size_t> Pump(TimePoint limit) override {
    TimePoint until = limit;
    {
      std::lock_guard lock(mDeferredLock);
      if (!mDeferred.empty()) until = TimePoint::min();
    }
    // With the limit 5 s away and timers due in 2 s and 3 s, the wait ends in 2 s.
    for (const auto& timer : mTimers) until = std::min(until, timer.when);

    // A snapshot: callbacks may change the registrations while we dispatch.
    std::vector<pollfd> fds{{mWakeFd, POLLIN, 0}, {mDeadline.Descriptor(), POLLIN, 0}};
    std::vector<int> ids{0, 0};
    for (const auto& n : mNotifiers) {
      short events = 0;
      if (n.events & kReadable) events |= POLLIN;
      if (n.events & kWritable) events |= POLLOUT;
      fds.push_back({n.fd, events, 0});
      ids.push_back(n.id);
    }

    static const timespec kNoWait{0, 0};
    const timespec* timeout = nullptr;
    // A moment already reached is polled without waiting. For TimePoint::max(), Arm disarms the
    // timer, and only a wake-up, a descriptor or a failure ends the wait.
    if (until != TimePoint::max() && until <= Clock::now()) {
      timeout = &kNoWait;
    } else if (!mDeadline.Arm(until)) {
      return std::nullopt;
    }
    int ready;
    do {
      ready = ppoll(fds.data(), fds.size(), timeout, nullptr);
    } while (ready < 0 && errno == EINTR);  // a signal handler ran: the deadline stands, wait on
    if (ready < 0) {
      ReportRunLoopProblem("CFRunLoopRunInMode", ErrorText("ppoll", errno));
      return std::nullopt;
    }
    uint64_t count;
    if (fds[0].revents & POLLIN) {
      // One read takes the whole count, so three Wake() calls end one wait; the next read fails
      // and ends the loop.
      while (read(mWakeFd, &count, sizeof count) > 0) {
      }
    }
    if (fds[1].revents & POLLIN) mDeadline.Expired();

    size_t handled = 0;
    std::deque<Callback> deferred;
    {
      std::lock_guard lock(mDeferredLock);
      // The calls run without the lock, so they may post again; what they post waits for a later
      // Pump.
      deferred.swap(mDeferred);
    }
    for (auto& call : deferred) {
      call();
      ++handled;
    }

    const auto after = Clock::now();
    std::vector<Timer> due;
    for (auto it = mTimers.begin(); it != mTimers.end();) {
      if (it->when <= after) {
        // Due timers leave mTimers before the first one fires, so a nested Pump cannot fire them
        // again.
        due.push_back(std::move(*it));
        it = mTimers.erase(it);
      } else {
        ++it;
      }
    }
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.when < b.when; });
    for (auto& timer : due) {
      timer.fired();
      ++handled;
    }

    for (size_t i = 2; i < fds.size() && ready > 0; ++i) {
      if (!fds[i].revents) continue;
      short what = 0;
      if (fds[i].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) what |= kReadable;
      if (fds[i].revents & POLLOUT) what |= kWritable;
      auto it = std::find_if(mNotifiers.begin(), mNotifiers.end(), [&](const Notifier& n) { return n.id == ids[i]; });
      if (it == mNotifiers.end()) continue;  // unregistered by an earlier callback
      auto callback = it->ready;  // the callback may unregister itself
      // kReadable passes even when not asked for: a kWritable (2) notifier gets 1 on a hang-up,
      // since 1 & (2 | 1) is 1.
      callback(short(what & (it->events | kReadable)));
      ++handled;
    }
    return handled;
  }

  void Wake() override {
    const uint64_t one = 1;
    // A write that fails because the counter is full loses nothing: the descriptor is then
    // readable already.
    [[maybe_unused]] auto n = write(mWakeFd, &one, sizeof one);
  }

  void PostDeferred(Callback call) override {
    {
      std::lock_guard lock(mDeferredLock);
      mDeferred.push_back(std::move(call));
    }
    // Follows the push, so that the Pump it wakes finds the call queued.
    Wake();
  }

  int RegisterTimer(TimePoint when, Callback fired) override {
    // Timers and notifiers share the counter; counting from 1 keeps 0 free for Pump's two internal
    // entries.
    const int id = ++mNextId;
    mTimers.push_back({id, when, std::move(fired)});
    return id;
  }
  void UnregisterTimer(int id) override {
    std::erase_if(mTimers, [id](const Timer& t) { return t.id == id; });
  }

  int RegisterNotifier(int fd, short events, std::function<void(short)> ready) override {
    const int id = ++mNextId;
    mNotifiers.push_back({id, fd, events, std::move(ready)});
    return id;
  }
  void UnregisterNotifier(int id) override {
    std::erase_if(mNotifiers, [id](const Notifier& n) { return n.id == id; });
  }

private:
  struct Timer {
    int id;
    TimePoint when;
    Callback fired;
  };
  struct Notifier {
    int id;
    int fd;
    short events;
    std::function<void(short)> ready;
  };

  const int mWakeFd;
  DeadlineTimer mDeadline;
  std::mutex mDeferredLock;
  std::deque<Callback> mDeferred;
  std::vector<Timer> mTimers;
  std::vector<Notifier> mNotifiers;
  int mNextId = 0;
};

}  // namespace

std::unique_ptr<RunLoopImplementation> MakePollRunLoopImplementation() {
  return std::make_unique<PollRunLoopImplementation>();
}

}  // namespace CF
