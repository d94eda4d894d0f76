// The main run loop waits in Qt's event loop: descriptors are socket notifiers, deferred calls are posted
// events, and a wake-up is the event dispatcher's. So Qt's own events (input, painting, window management)
// are handled while the run loop waits, and the run loop's timers and sources go on while Qt runs a loop of
// its own.
//
// Timers are not Qt timers: those count whole milliseconds (and the glib dispatcher rounds its poll timeout
// to them again), so a 90 Hz tick would come up to a millisecond late. The run loop's deadline timer, armed
// at the nearest deadline, is watched by a socket notifier instead; Qt's poll returns when the kernel's timer
// expires, whichever dispatcher Qt uses.
#include "QtRunLoopImplementation.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <type_traits>
#include <vector>

namespace AppKit {
namespace {

const QEvent::Type kDeferredEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class QtRunLoopImplementation final : public QObject, public CF::RunLoopImplementation {
public:
  QtRunLoopImplementation() {
    mTimerNotifier = new QSocketNotifier(mDeadline.Descriptor(), QSocketNotifier::Read);
    QObject::connect(mTimerNotifier, &QSocketNotifier::activated, this, [this] { TimerExpired(); });
  }

  ~QtRunLoopImplementation() override {
    delete mTimerNotifier;
    for (auto& [id, n] : mNotifiers) {
      delete n.read;
      delete n.write;
    }
    CollectGraveyard(true);
  }

  std::optional<size_t> Pump(TimePoint limit) override {
    const size_t before = mHandled;
    if (mWakePending.exchange(false) || limit <= Clock::now()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      mWakePending.store(false);
      CollectGraveyard(false);
      return Answer(before);
    }
    // The limit wakes Qt's wait through the deadline timer too; each nested pump adds its own.
    auto limitEntry = mLimits.end();
    if (limit != TimePoint::max()) {
      limitEntry = mLimits.insert(limit);
      Arm();
    }
    while (mHandled == before && !mWakePending.load() && !mFailed && Clock::now() < limit)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    mWakePending.store(false);
    if (limitEntry != mLimits.end()) {
      mLimits.erase(limitEntry);
      Arm();
    }
    CollectGraveyard(false);
    return Answer(before);
  }

  void Wake() override {
    mWakePending.store(true);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) dispatcher->wakeUp();
  }

  void PostDeferred(Callback call) override {
    {
      std::lock_guard lock(mDeferredLock);
      mDeferred.push_back(std::move(call));
    }
    QCoreApplication::postEvent(this, new QEvent(kDeferredEvent));
  }

  int RegisterTimer(TimePoint when, Callback fired) override {
    const int id = ++mLastId;
    mTimers[id] = {when, std::move(fired)};
    Arm();
    return id;
  }

  void UnregisterTimer(int id) override {
    if (mTimers.erase(id)) Arm();
  }

  int RegisterNotifier(int fd, short events, std::function<void(short ready)> ready) override {
    const int id = ++mLastId;
    Notifier n;
    n.ready = std::move(ready);
    if (events & kReadable) {
      n.read = new QSocketNotifier(fd, QSocketNotifier::Read);
      QObject::connect(n.read, &QSocketNotifier::activated, this, [this, id] { Ready(id, kReadable); });
    }
    if (events & kWritable) {
      n.write = new QSocketNotifier(fd, QSocketNotifier::Write);
      QObject::connect(n.write, &QSocketNotifier::activated, this, [this, id] { Ready(id, kWritable); });
    }
    mNotifiers[id] = std::move(n);
    return id;
  }

  void UnregisterNotifier(int id) override {
    auto it = mNotifiers.find(id);
    if (it == mNotifiers.end()) return;
    // The notifier may be the one whose signal is being delivered: it goes once no callback runs.
    for (QSocketNotifier* q : {it->second.read, it->second.write}) {
      if (!q) continue;
      q->setEnabled(false);
      QObject::disconnect(q, nullptr, this, nullptr);
      mGraveyard.push_back(q);
    }
    mNotifiers.erase(it);
  }

protected:
  void customEvent(QEvent* event) override {
    if (event->type() != kDeferredEvent) return;
    std::deque<Callback> calls;
    {
      std::lock_guard lock(mDeferredLock);
      calls.swap(mDeferred);
    }
    for (auto& call : calls) Run(call);
  }

private:
  struct Timer {
    TimePoint when;
    Callback fired;
  };
  struct Notifier {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    std::function<void(short)> ready;
  };

  std::optional<size_t> Answer(size_t before) {
    if (!mFailed) return mHandled - before;
    mFailed = false;  // this run stops; the next one tries again
    return std::nullopt;
  }

  // Sets the deadline to the nearest timer or pump limit (disarmed when there is none); a timer already due
  // expires at once. A limit that has passed is left out: its pump sees the clock once the nested pump it
  // waits for returns, and waking that one for it again and again would only spin. A failure is reported and
  // ends the pump in progress, or the next one.
  void Arm() {
    const auto now = Clock::now();
    auto limit = mLimits.upper_bound(now);
    TimePoint next = limit == mLimits.end() ? TimePoint::max() : *limit;
    for (const auto& [id, timer] : mTimers) next = std::min(next, timer.when);
    if (!mDeadline.Arm(next)) mFailed = true;
  }

  void TimerExpired() {
    mDeadline.Expired();
    // One at a time, earliest first: a callback may register, unregister or pump again.
    for (;;) {
      const auto now = Clock::now();
      auto due = mTimers.end();
      for (auto it = mTimers.begin(); it != mTimers.end(); ++it)
        if (it->second.when <= now && (due == mTimers.end() || it->second.when < due->second.when)) due = it;
      if (due == mTimers.end()) break;
      Callback fired = std::move(due->second.fired);
      mTimers.erase(due);
      Run(fired);
    }
    Arm();
  }

  void Ready(int id, short what) {
    auto it = mNotifiers.find(id);
    if (it == mNotifiers.end()) return;
    auto ready = it->second.ready;  // a copy: the callback may unregister it
    Run([&] { ready(what); });
  }

  template <class F>
  void Run(F&& call) {
    ++mHandled;
    ++mDepth;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{mDepth};
    call();
  }

  void CollectGraveyard(bool always) {
    if (mDepth > 0 && !always) return;
    for (QSocketNotifier* q : mGraveyard) delete q;
    mGraveyard.clear();
  }

  CF::DeadlineTimer mDeadline;
  QSocketNotifier* mTimerNotifier = nullptr;
  std::map<int, Timer> mTimers;
  std::multiset<TimePoint> mLimits;  // of the pumps in progress
  bool mFailed = false;
  std::map<int, Notifier> mNotifiers;
  std::vector<QSocketNotifier*> mGraveyard;
  int mLastId = 0;
  size_t mHandled = 0;
  int mDepth = 0;
  std::atomic<bool> mWakePending{false};
  std::mutex mDeferredLock;
  std::deque<Callback> mDeferred;
};

}  // namespace

std::unique_ptr<CF::RunLoopImplementation> MakeQtRunLoopImplementation() {
  return std::make_unique<QtRunLoopImplementation>();
}

}  // namespace AppKit
