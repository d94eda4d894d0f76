// The main run loop waits in Qt's event loop: timers are Qt timers, descriptors are socket notifiers,
// deferred calls are posted events, and a wake-up is the event dispatcher's. So Qt's own events (input,
// painting, window management) are handled while the run loop waits, and the run loop's timers and sources
// go on while Qt runs a loop of its own.
#include "QtRunLoopImplementation.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace AppKit {
namespace {

const QEvent::Type kDeferredEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class QtRunLoopImplementation final : public QObject, public CF::RunLoopImplementation {
public:
  ~QtRunLoopImplementation() override {
    for (auto& [id, timer] : mTimers) killTimer(id);
    for (auto& [id, n] : mNotifiers) {
      delete n.read;
      delete n.write;
    }
    CollectGraveyard(true);
  }

  size_t Pump(TimePoint limit) override {
    const size_t before = mHandled;
    if (mWakePending.exchange(false) || limit <= Clock::now()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      mWakePending.store(false);
      CollectGraveyard(false);
      return mHandled - before;
    }
    int limitTimer = 0;
    if (limit != TimePoint::max()) {
      limitTimer = startTimer(MillisecondsUntil(limit), Qt::PreciseTimer);
      mLimitTimers.insert(limitTimer);
    }
    while (mHandled == before && !mWakePending.load() && Clock::now() < limit)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    mWakePending.store(false);
    if (limitTimer) {
      killTimer(limitTimer);
      mLimitTimers.erase(limitTimer);
    }
    CollectGraveyard(false);
    return mHandled - before;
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
    const int id = startTimer(MillisecondsUntil(when), Qt::PreciseTimer);
    mTimers[id] = std::move(fired);
    return id;
  }

  void UnregisterTimer(int id) override {
    if (mTimers.erase(id)) killTimer(id);
  }

  int RegisterNotifier(int fd, short events, std::function<void(short ready)> ready) override {
    const int id = ++mLastNotifier;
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
  void timerEvent(QTimerEvent* event) override {
    const int id = event->timerId();
    if (mLimitTimers.count(id)) return;  // Pump looks at the clock itself
    auto it = mTimers.find(id);
    killTimer(id);
    if (it == mTimers.end()) return;
    Callback fired = std::move(it->second);
    mTimers.erase(it);
    Run(fired);
  }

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
  struct Notifier {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    std::function<void(short)> ready;
  };

  static int MillisecondsUntil(TimePoint when) {
    const auto now = Clock::now();
    if (when <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return ms > 1'000'000'000 ? 1'000'000'000 : int(ms);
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

  std::map<int, Callback> mTimers;
  std::set<int> mLimitTimers;
  std::map<int, Notifier> mNotifiers;
  std::vector<QSocketNotifier*> mGraveyard;
  int mLastNotifier = 0;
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
