#include "CFRunLoop.h"

#include "CFRunLoopImplementation.h"
#include "CFRunLoopObject.h"
#include "CFStringObject.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <string>

const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

namespace CF {
namespace {

using Clock = RunLoopImplementation::Clock;
using TimePoint = RunLoopImplementation::TimePoint;

constexpr const char* kDefaultModeName = "kCFRunLoopDefaultMode";
constexpr const char* kCommonModesName = "kCFRunLoopCommonModes";

std::string ModeName(CFStringRef mode) {
  const auto* s = AsString(mode);
  return s ? s->UTF8() : std::string();
}

// The modes a timer, source or block was added to; kCFRunLoopCommonModes stands for the loop's common modes.
struct ModeSet {
  std::set<std::string> names;
  bool Contains(const std::string& mode, const std::set<std::string>& common) const {
    return names.count(mode) || (names.count(kCommonModesName) && common.count(mode));
  }
};

AutoreleaseHooks sAutoreleaseHooks{nullptr, nullptr};

}  // namespace

std::mutex& RunLoopLock() {
  static auto* lock = new std::mutex;  // never destroyed: loops of exiting threads may still take it
  return *lock;
}

void SetAutoreleaseHooks(AutoreleaseHooks hooks) { sAutoreleaseHooks = hooks; }

AutoreleaseScope::AutoreleaseScope() {
  if (sAutoreleaseHooks.push) {
    mToken = sAutoreleaseHooks.push();
    mPop = sAutoreleaseHooks.pop;
  }
}

AutoreleaseScope::~AutoreleaseScope() {
  if (mPop) mPop(mToken);
}

CFAbsoluteTime AbsoluteTimeNow() { return CFAbsoluteTimeGetCurrent(); }

TimePoint SteadyTimeFor(CFAbsoluteTime date) {
  const double delta = date - AbsoluteTimeNow();
  if (std::isnan(delta)) return Clock::now();
  if (delta > 1e9) return TimePoint::max();  // "distant future": beyond what the clock can hold
  const auto now = Clock::now();
  if (delta < -1e9) return now - std::chrono::seconds(1000000000);
  return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delta));
}

CFAbsoluteTime AbsoluteTimeFor(TimePoint time) {
  if (time == TimePoint::max()) return 1e300;
  return AbsoluteTimeNow() + std::chrono::duration<double>(time - Clock::now()).count();
}

class RunLoopTimer final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFRunLoopTimer");
    return type;
  }
  RunLoopTimer(CFAbsoluteTime fireDate, CFTimeInterval interval, CFIndex order)
      : Object(Type()), mNext(SteadyTimeFor(fireDate)), mInterval(interval > 0 ? interval : 0), mOrder(order) {}
  ~RunLoopTimer() override { ReleaseInfo(); }

  void ReleaseInfo() {
    if (mContext.release && mContext.info) mContext.release(mContext.info);
    mContext.info = nullptr;
  }

  // All under RunLoopLock.
  TimePoint mNext;
  const double mInterval;
  const CFIndex mOrder;
  bool mValid = true;
  bool mFiring = false;
  bool mRescheduled = false;  // the fire date was set during the callout
  RunLoop* mLoop = nullptr;
  CFRunLoopTimerCallBack mCallout = nullptr;
  CFRunLoopTimerContext mContext{};
  std::function<void(CFRunLoopTimerRef)> mBlock;
};

class RunLoop final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFRunLoop");
    return type;
  }
  RunLoop() : Object(Type()), mImpl(MakePollRunLoopImplementation()) { mCommonModes.insert(kDefaultModeName); }
  ~RunLoop() override {
    ClearRegistrations();
    std::vector<const Object*> drop;
    std::deque<Block> blocks;  // destroyed without the lock: they may release objects
    {
      std::lock_guard lock(RunLoopLock());
      blocks.swap(mBlocks);
      for (auto& t : mTimers) {
        t.timer->mLoop = nullptr;
        drop.push_back(t.timer);
      }
      for (auto& s : mSources) {
        std::erase(s.source->mLoops, this);
        drop.push_back(s.source);
      }
      mTimers.clear();
      mSources.clear();
    }
    for (const auto* o : drop) o->Release();
  }

  CFRunLoopRunResult RunInMode(const std::string& mode, double seconds, bool returnAfterSourceHandled);
  void Stop() {
    {
      std::lock_guard lock(RunLoopLock());
      mStopped = true;
    }
    mImpl->Wake();
  }
  void Wake() { mImpl->Wake(); }

  void AddTimer(RunLoopTimer* timer, const std::string& mode);
  void RemoveTimer(RunLoopTimer* timer, const std::string& mode);
  bool ContainsTimer(RunLoopTimer* timer, const std::string& mode);
  TimePoint NextTimerDate(const std::string& mode);
  void AddSource(RunLoopSource* source, const std::string& mode);
  void RemoveSource(RunLoopSource* source, const std::string& mode);
  bool ContainsSource(RunLoopSource* source, const std::string& mode);
  void RemoveSourceEverywhereLocked(RunLoopSource* source, std::vector<const Object*>& drop);
  void RemoveTimerEverywhereLocked(RunLoopTimer* timer, std::vector<const Object*>& drop);
  void PerformBlock(ModeSet modes, std::function<void()> block);

  void AddCommonMode(const std::string& mode) {
    std::lock_guard lock(RunLoopLock());
    if (mode != kCommonModesName) mCommonModes.insert(mode);
  }
  std::vector<std::string> AllModes() {
    std::lock_guard lock(RunLoopLock());
    std::set<std::string> all = mCommonModes;
    auto add = [&](const ModeSet& m) {
      for (const auto& n : m.names)
        if (n != kCommonModesName) all.insert(n);
    };
    for (auto& t : mTimers) add(t.modes);
    for (auto& s : mSources) add(s.modes);
    return {all.begin(), all.end()};
  }
  bool CurrentMode(std::string* mode) {
    std::lock_guard lock(RunLoopLock());
    if (mRuns.empty()) return false;
    *mode = mRuns.back()->mode;
    return true;
  }
  bool IsWaiting() {
    std::lock_guard lock(RunLoopLock());
    return mWaiting;
  }
  void SetImplementation(std::unique_ptr<RunLoopImplementation> implementation) {
    ClearRegistrations();
    mImpl = std::move(implementation);
    bool repost;
    {
      std::lock_guard lock(RunLoopLock());
      repost = !mBlocks.empty();
      mBlocksPosted = repost;
    }
    if (repost) PostBlocks();  // the old implementation took its deferred calls with it
  }

private:
  struct Run {
    std::string mode;
    bool handledSource = false;
  };
  struct TimerEntry {
    RunLoopTimer* timer;
    ModeSet modes;
  };
  struct SourceEntry {
    RunLoopSource* source;
    ModeSet modes;
  };
  struct Block {
    uint64_t sequence;
    ModeSet modes;
    std::function<void()> call;
  };
  struct Registration {
    int id;
    short events;
  };

  bool IsEmptyLocked(const std::string& mode) const {
    for (const auto& t : mTimers)
      if (t.modes.Contains(mode, mCommonModes)) return false;
    for (const auto& s : mSources)
      if (s.modes.Contains(mode, mCommonModes)) return false;
    for (const auto& b : mBlocks)
      if (b.modes.Contains(mode, mCommonModes)) return false;
    return true;
  }
  Run* Innermost() {
    std::lock_guard lock(RunLoopLock());
    return mRuns.empty() ? nullptr : mRuns.back();
  }
  bool RunBlocks(Run& run);
  bool FireDueTimers(Run& run);
  void HandleSource(RunLoopSource* source, short ready);
  void Synchronize(Run& run);
  void ClearRegistrations();
  void PostBlocks();

  std::unique_ptr<RunLoopImplementation> mImpl;
  // Under RunLoopLock.
  std::set<std::string> mCommonModes;
  std::vector<TimerEntry> mTimers;  // each retains its timer
  std::vector<SourceEntry> mSources;  // each retains its source
  std::deque<Block> mBlocks;
  uint64_t mBlockSequence = 0;
  bool mBlocksPosted = false;
  std::vector<Run*> mRuns;
  bool mStopped = false;
  bool mWaiting = false;
  // The loop thread's registrations with the implementation (loop thread only).
  int mArmedTimer = 0;
  TimePoint mArmedAt{};
  std::map<RunLoopSource*, Registration> mRegistered;  // each retains its source
};

CFRunLoopRunResult RunLoop::RunInMode(const std::string& mode, double seconds, bool returnAfterSourceHandled) {
  const auto start = Clock::now();
  TimePoint deadline = start;
  if (seconds > 1e9 || std::isnan(seconds)) deadline = TimePoint::max();
  else if (seconds > 0) deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

  Run run{mode};
  {
    std::lock_guard lock(RunLoopLock());
    if (IsEmptyLocked(mode)) return kCFRunLoopRunFinished;
    mRuns.push_back(&run);
  }
  struct PopRun {
    RunLoop* loop;
    ~PopRun() {
      std::lock_guard lock(RunLoopLock());
      loop->mRuns.pop_back();
    }
  } popRun{this};

  bool pumped = false;
  for (;;) {
    AutoreleaseScope pool;
    RunBlocks(run);
    FireDueTimers(run);
    bool blocksPending = false;
    {
      std::lock_guard lock(RunLoopLock());
      if (mStopped) {
        mStopped = false;
        return kCFRunLoopRunStopped;
      }
      if (returnAfterSourceHandled && run.handledSource) return kCFRunLoopRunHandledSource;
      if (IsEmptyLocked(mode)) return kCFRunLoopRunFinished;
      if (pumped && Clock::now() >= deadline) return kCFRunLoopRunTimedOut;
      for (const auto& b : mBlocks) blocksPending |= b.modes.Contains(mode, mCommonModes);
      mWaiting = !blocksPending;
    }
    Synchronize(run);
    mImpl->Pump(blocksPending ? TimePoint::min() : deadline);
    pumped = true;
    std::lock_guard lock(RunLoopLock());
    mWaiting = false;
  }
}

bool RunLoop::RunBlocks(Run& run) {
  bool ran = false;
  uint64_t last;
  {
    std::lock_guard lock(RunLoopLock());
    last = mBlockSequence;  // blocks queued by these blocks wait for the next pass
  }
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(RunLoopLock());
      auto it = std::find_if(mBlocks.begin(), mBlocks.end(), [&](const Block& b) {
        return b.sequence <= last && b.modes.Contains(run.mode, mCommonModes);
      });
      if (it == mBlocks.end()) break;
      call = std::move(it->call);
      mBlocks.erase(it);
    }
    // One at a time, so that a nested run inside a block goes on with the next ones in order.
    call();
    ran = true;
    run.handledSource = true;
  }
  return ran;
}

bool RunLoop::FireDueTimers(Run& run) {
  const auto now = Clock::now();
  bool fired = false;
  for (;;) {
    RunLoopTimer* timer = nullptr;
    void* info = nullptr;
    bool infoRetained = false;
    CFRunLoopTimerCallBack callout = nullptr;
    std::function<void(CFRunLoopTimerRef)> block;  // a copy: the callout may invalidate the timer
    {
      std::lock_guard lock(RunLoopLock());
      for (auto& t : mTimers) {
        RunLoopTimer* c = t.timer;
        if (!c->mValid || c->mFiring || c->mNext > now || !t.modes.Contains(run.mode, mCommonModes)) continue;
        if (!timer || c->mNext < timer->mNext || (c->mNext == timer->mNext && c->mOrder < timer->mOrder)) timer = c;
      }
      if (!timer) break;
      timer->mFiring = true;
      timer->mRescheduled = false;
      timer->Retain();
      info = timer->mContext.info;
      infoRetained = info && timer->mContext.retain && timer->mContext.release;
      if (infoRetained) timer->mContext.retain(info);  // alive through the callout
      callout = timer->mCallout;
      block = timer->mBlock;
    }
    struct AfterFire {
      RunLoopTimer* timer;
      void* info;
      bool infoRetained;
      TimePoint now;
      ~AfterFire() {
        bool invalidate = false;
        {
          std::lock_guard lock(RunLoopLock());
          timer->mFiring = false;
          if (timer->mValid && !timer->mRescheduled) {
            if (timer->mInterval > 0) {
              const auto interval =
                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timer->mInterval));
              // Missed fires are dropped: the next date is the first on the timer's grid after now.
              auto next = timer->mNext + interval;
              if (next <= now && interval.count() > 0) next += interval * ((now - next) / interval + 1);
              timer->mNext = next;
            } else {
              invalidate = true;
            }
          }
        }
        if (invalidate) CFRunLoopTimerInvalidate(timer);
        if (infoRetained) timer->mContext.release(info);
        timer->Release();
      }
    } after{timer, info, infoRetained, now};
    if (block) block(timer);
    else if (callout) callout(timer, info);
    fired = true;
  }
  return fired;
}

void RunLoop::HandleSource(RunLoopSource* source, short ready) {
  Run* run = Innermost();
  if (!run) return;
  {
    std::lock_guard lock(RunLoopLock());
    if (!source->mValid) return;
    auto it = std::find_if(mSources.begin(), mSources.end(), [&](const SourceEntry& e) { return e.source == source; });
    if (it == mSources.end() || !it->modes.Contains(run->mode, mCommonModes)) return;
    source->Retain();
  }
  struct ReleaseSource {
    RunLoopSource* s;
    ~ReleaseSource() { s->Release(); }
  } keep{source};
  source->Perform(ready);
  run->handledSource = true;
}

void RunLoop::Synchronize(Run& run) {
  std::map<RunLoopSource*, short> wanted;
  TimePoint nextTimer = TimePoint::max();
  {
    std::lock_guard lock(RunLoopLock());
    for (const auto& s : mSources) {
      if (!s.source->mValid || !s.modes.Contains(run.mode, mCommonModes)) continue;
      short events = 0;
      if (s.source->DescriptorLocked(&events) >= 0 && events) wanted[s.source] = events;
    }
    for (const auto& t : mTimers)
      if (t.timer->mValid && !t.timer->mFiring && t.modes.Contains(run.mode, mCommonModes))
        nextTimer = std::min(nextTimer, t.timer->mNext);
  }

  for (auto it = mRegistered.begin(); it != mRegistered.end();) {
    auto w = wanted.find(it->first);
    if (w != wanted.end() && w->second == it->second.events) {
      wanted.erase(w);
      ++it;
      continue;
    }
    mImpl->UnregisterNotifier(it->second.id);
    it->first->Release();
    it = mRegistered.erase(it);
  }
  for (const auto& [source, events] : wanted) {
    int fd;
    {
      std::lock_guard lock(RunLoopLock());
      short ignored;
      fd = source->DescriptorLocked(&ignored);
    }
    source->Retain();
    const int id = mImpl->RegisterNotifier(fd, events, [this, source](short ready) { HandleSource(source, ready); });
    mRegistered[source] = {id, events};
  }

  if (mArmedTimer && mArmedAt != nextTimer) {
    mImpl->UnregisterTimer(mArmedTimer);
    mArmedTimer = 0;
  }
  if (!mArmedTimer && nextTimer != TimePoint::max()) {
    mArmedAt = nextTimer;
    mArmedTimer = mImpl->RegisterTimer(nextTimer, [this] {
      mArmedTimer = 0;
      if (Run* r = Innermost()) FireDueTimers(*r);
    });
  }
}

void RunLoop::ClearRegistrations() {
  for (auto& [source, registration] : mRegistered) {
    mImpl->UnregisterNotifier(registration.id);
    source->Release();
  }
  mRegistered.clear();
  if (mArmedTimer) mImpl->UnregisterTimer(mArmedTimer);
  mArmedTimer = 0;
}

void RunLoop::AddTimer(RunLoopTimer* timer, const std::string& mode) {
  {
    std::lock_guard lock(RunLoopLock());
    if (!timer->mValid || (timer->mLoop && timer->mLoop != this)) return;
    auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const TimerEntry& e) { return e.timer == timer; });
    if (it == mTimers.end()) {
      timer->Retain();
      timer->mLoop = this;
      mTimers.push_back({timer, {{mode}}});
    } else {
      it->modes.names.insert(mode);
    }
  }
  mImpl->Wake();
}

void RunLoop::RemoveTimer(RunLoopTimer* timer, const std::string& mode) {
  const Object* drop = nullptr;
  {
    std::lock_guard lock(RunLoopLock());
    auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const TimerEntry& e) { return e.timer == timer; });
    if (it == mTimers.end()) return;
    it->modes.names.erase(mode);
    if (it->modes.names.empty()) {
      timer->mLoop = nullptr;
      drop = timer;
      mTimers.erase(it);
    }
  }
  if (drop) drop->Release();
}

bool RunLoop::ContainsTimer(RunLoopTimer* timer, const std::string& mode) {
  std::lock_guard lock(RunLoopLock());
  for (const auto& t : mTimers)
    if (t.timer == timer) return t.modes.names.count(mode) || t.modes.Contains(mode, mCommonModes);
  return false;
}

TimePoint RunLoop::NextTimerDate(const std::string& mode) {
  std::lock_guard lock(RunLoopLock());
  TimePoint next = TimePoint::max();
  for (const auto& t : mTimers)
    if (t.timer->mValid && t.modes.Contains(mode, mCommonModes)) next = std::min(next, t.timer->mNext);
  return next;
}

void RunLoop::RemoveTimerEverywhereLocked(RunLoopTimer* timer, std::vector<const Object*>& drop) {
  auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const TimerEntry& e) { return e.timer == timer; });
  if (it == mTimers.end()) return;
  timer->mLoop = nullptr;
  drop.push_back(timer);
  mTimers.erase(it);
}

void RunLoop::AddSource(RunLoopSource* source, const std::string& mode) {
  {
    std::lock_guard lock(RunLoopLock());
    if (!source->mValid) return;
    auto it = std::find_if(mSources.begin(), mSources.end(), [&](const SourceEntry& e) { return e.source == source; });
    if (it == mSources.end()) {
      source->Retain();
      source->mLoops.push_back(this);
      mSources.push_back({source, {{mode}}});
    } else {
      it->modes.names.insert(mode);
    }
  }
  mImpl->Wake();
}

void RunLoop::RemoveSource(RunLoopSource* source, const std::string& mode) {
  const Object* drop = nullptr;
  {
    std::lock_guard lock(RunLoopLock());
    auto it = std::find_if(mSources.begin(), mSources.end(), [&](const SourceEntry& e) { return e.source == source; });
    if (it == mSources.end()) return;
    it->modes.names.erase(mode);
    if (it->modes.names.empty()) {
      std::erase(source->mLoops, this);
      drop = source;
      mSources.erase(it);
    }
  }
  if (drop) drop->Release();
  mImpl->Wake();
}

bool RunLoop::ContainsSource(RunLoopSource* source, const std::string& mode) {
  std::lock_guard lock(RunLoopLock());
  for (const auto& s : mSources)
    if (s.source == source) return s.modes.names.count(mode) || s.modes.Contains(mode, mCommonModes);
  return false;
}

void RunLoop::RemoveSourceEverywhereLocked(RunLoopSource* source, std::vector<const Object*>& drop) {
  auto it = std::find_if(mSources.begin(), mSources.end(), [&](const SourceEntry& e) { return e.source == source; });
  if (it == mSources.end()) return;
  drop.push_back(source);
  mSources.erase(it);
}

void RunLoop::PerformBlock(ModeSet modes, std::function<void()> block) {
  bool post;
  {
    std::lock_guard lock(RunLoopLock());
    mBlocks.push_back({++mBlockSequence, std::move(modes), std::move(block)});
    post = !mBlocksPosted;
    mBlocksPosted = true;
  }
  if (post) PostBlocks();
}

// One deferred call drains what the current mode may run; the rest waits for a run in its mode. The call
// lives in the implementation, which the loop owns, so it never outlives the loop.
void RunLoop::PostBlocks() {
  mImpl->PostDeferred([this] {
    {
      std::lock_guard lock(RunLoopLock());
      mBlocksPosted = false;
    }
    if (Run* run = Innermost()) RunBlocks(*run);
  });
}

CFTypeID RunLoopSource::Type() {
  static const CFTypeID type = RegisterType("CFRunLoopSource");
  return type;
}

bool RunLoopSource::IsValid() const {
  std::lock_guard lock(RunLoopLock());
  return mValid;
}

void RunLoopSource::Invalidate() {
  std::vector<const Object*> drop;
  std::vector<RunLoop*> loops;
  {
    std::lock_guard lock(RunLoopLock());
    if (!mValid) return;
    mValid = false;
    loops = std::move(mLoops);
    mLoops.clear();
    for (RunLoop* loop : loops) {
      loop->Retain();
      loop->RemoveSourceEverywhereLocked(this, drop);
    }
  }
  Retain();  // the loops may have held the last references
  for (const auto* o : drop) o->Release();
  for (RunLoop* loop : loops) {
    loop->Wake();
    loop->Release();
  }
  Cancelled();
  Release();
}

void RunLoopSource::Changed() {
  std::vector<RunLoop*> loops;
  {
    std::lock_guard lock(RunLoopLock());
    loops = mLoops;
    for (RunLoop* loop : loops) loop->Retain();
  }
  for (RunLoop* loop : loops) {
    loop->Wake();
    loop->Release();
  }
}

void SetRunLoopImplementation(CFRunLoopRef rl, std::unique_ptr<RunLoopImplementation> implementation) {
  if (rl && implementation) rl->SetImplementation(std::move(implementation));
}

namespace {

bool IsMainThread() {
  thread_local const bool isMain = syscall(SYS_gettid) == getpid();
  return isMain;
}

RunLoop* MainLoop() {
  static RunLoop* main = [] {
    auto* loop = new RunLoop;
    loop->MakeImmortal();
    return loop;
  }();
  return main;
}

struct CurrentLoop {
  RunLoop* loop = nullptr;
  ~CurrentLoop() {
    if (loop) loop->Release();
  }
};
thread_local CurrentLoop tCurrentLoop;

ModeSet ModesOf(CFTypeRef mode) {
  ModeSet modes;
  if (CFGetTypeID(mode) == CFStringGetTypeID()) {
    modes.names.insert(ModeName(static_cast<CFStringRef>(mode)));
  } else if (CFGetTypeID(mode) == CFArrayGetTypeID()) {
    auto array = static_cast<CFArrayRef>(mode);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
      modes.names.insert(ModeName(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i))));
  }
  return modes;
}

}  // namespace
}  // namespace CF

using CF::ModeName;

CFTypeID CFRunLoopGetTypeID() { return CF::RunLoop::Type(); }
CFTypeID CFRunLoopTimerGetTypeID() { return CF::RunLoopTimer::Type(); }
CFTypeID CFRunLoopSourceGetTypeID() { return CF::RunLoopSource::Type(); }

Boolean _CFIsMainThread() { return CF::IsMainThread(); }

CFRunLoopRef CFRunLoopGetMain() { return CF::MainLoop(); }

CFRunLoopRef CFRunLoopGetCurrent() {
  if (CF::IsMainThread()) return CF::MainLoop();
  auto& current = CF::tCurrentLoop;
  if (!current.loop) current.loop = new CF::RunLoop;
  return current.loop;
}

void CFRunLoopRun() {
  CFRunLoopRunResult result;
  do {
    result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e10, false);
  } while (result != kCFRunLoopRunStopped && result != kCFRunLoopRunFinished);
}

CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled) {
  return CFRunLoopGetCurrent()->RunInMode(ModeName(mode), seconds, returnAfterSourceHandled);
}

void CFRunLoopStop(CFRunLoopRef rl) {
  if (rl) rl->Stop();
}

void CFRunLoopWakeUp(CFRunLoopRef rl) {
  if (rl) rl->Wake();
}

Boolean CFRunLoopIsWaiting(CFRunLoopRef rl) { return rl && rl->IsWaiting(); }

CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef rl) {
  std::string mode;
  return rl && rl->CurrentMode(&mode) ? CF::MakeString(mode) : nullptr;
}

void CFRunLoopAddCommonMode(CFRunLoopRef rl, CFRunLoopMode mode) {
  if (rl && mode) rl->AddCommonMode(ModeName(mode));
}

CFArrayRef CFRunLoopCopyAllModes(CFRunLoopRef rl) {
  CFMutableArrayRef modes = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  if (rl) {
    for (const auto& name : rl->AllModes()) {
      CFStringRef s = CF::MakeString(name);
      CFArrayAppendValue(modes, s);
      CFRelease(s);
    }
  }
  return modes;
}

void CFRunLoopPerformBlock(CFRunLoopRef rl, CFTypeRef mode, std::function<void()> block) {
  if (!rl || !mode || !block) return;
  auto modes = CF::ModesOf(mode);
  if (!modes.names.empty()) rl->PerformBlock(std::move(modes), std::move(block));
}

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags,
                                       CFIndex order, CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context) {
  auto* timer = new CF::RunLoopTimer(fireDate, interval, order);
  timer->mCallout = callout;
  if (context) {
    timer->mContext = *context;
    if (context->info && context->retain) timer->mContext.info = const_cast<void*>(context->retain(context->info));
  }
  return timer;
}

CFRunLoopTimerRef CFRunLoopTimerCreateWithHandler(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                                  CFOptionFlags, CFIndex order,
                                                  std::function<void(CFRunLoopTimerRef)> block) {
  auto* timer = new CF::RunLoopTimer(fireDate, interval, order);
  timer->mBlock = std::move(block);
  return timer;
}

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (rl && timer && mode) rl->AddTimer(timer, ModeName(mode));
}

void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (rl && timer && mode) rl->RemoveTimer(timer, ModeName(mode));
}

Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  return rl && timer && mode && rl->ContainsTimer(timer, ModeName(mode));
}

CFAbsoluteTime CFRunLoopGetNextTimerFireDate(CFRunLoopRef rl, CFRunLoopMode mode) {
  if (!rl || !mode) return 0;
  const auto next = rl->NextTimerDate(ModeName(mode));
  return next == CF::TimePoint::max() ? 0 : CF::AbsoluteTimeFor(next);
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer) {
  if (!timer) return;
  std::vector<const CF::Object*> drop;
  CF::RunLoop* loop = nullptr;
  void* info = nullptr;
  std::function<void(CFRunLoopTimerRef)> block;
  {
    std::lock_guard lock(CF::RunLoopLock());
    if (!timer->mValid) return;
    timer->mValid = false;
    loop = timer->mLoop;
    if (loop) {
      loop->Retain();
      loop->RemoveTimerEverywhereLocked(timer, drop);
    }
    info = timer->mContext.info;
    timer->mContext.info = nullptr;
    block = std::move(timer->mBlock);  // it may hold what keeps the timer's owner alive; dropped below
    timer->mBlock = nullptr;
  }
  timer->Retain();
  if (info && timer->mContext.release) timer->mContext.release(info);
  for (const auto* o : drop) o->Release();
  if (loop) {
    loop->Wake();
    loop->Release();
  }
  timer->Release();
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer) {
  if (!timer) return false;
  std::lock_guard lock(CF::RunLoopLock());
  return timer->mValid;
}

CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer) {
  if (!timer) return 0;
  CF::TimePoint next;
  {
    std::lock_guard lock(CF::RunLoopLock());
    next = timer->mNext;
  }
  return CF::AbsoluteTimeFor(next);
}

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate) {
  if (!timer) return;
  CF::RunLoop* loop;
  {
    std::lock_guard lock(CF::RunLoopLock());
    if (!timer->mValid) return;
    timer->mNext = CF::SteadyTimeFor(fireDate);
    timer->mRescheduled = true;
    loop = timer->mLoop;
    if (loop) loop->Retain();
  }
  if (loop) {
    loop->Wake();
    loop->Release();
  }
}

CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer) { return timer ? timer->mInterval : 0; }

Boolean CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer) { return timer && timer->mInterval > 0; }

void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context) {
  if (!timer || !context) return;
  std::lock_guard lock(CF::RunLoopLock());
  *context = timer->mContext;
}

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (rl && source && mode) rl->AddSource(source, ModeName(mode));
}

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (rl && source && mode) rl->RemoveSource(source, ModeName(mode));
}

Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  return rl && source && mode && rl->ContainsSource(source, ModeName(mode));
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source) {
  if (source) source->Invalidate();
}

Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source) { return source && source->IsValid(); }

CFIndex CFRunLoopSourceGetOrder(CFRunLoopSourceRef source) { return source ? source->Order() : 0; }
