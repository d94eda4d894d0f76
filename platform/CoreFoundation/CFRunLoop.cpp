// The run loop: runs in modes, queued blocks, and the hand-over of each wait to the loop's implementation.
#include "CFRunLoop.h"

#include "CFRunLoopObject.h"
#include "CFStringObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Runs an event loop in named modes, serving queued blocks, timers and descriptor sources through
// a replaceable implementation that does the waiting. Each pass of a run first runs the blocks and
// due timers of its mode, then checks whether to return, then brings the implementation's
// registrations in line with that mode and pumps it. One process-wide lock guards the queues, the
// stack of nested runs and the stop flag, and it is given up before blocks are called. The C
// functions at the end check their arguments for null and forward to the loop object.
const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

namespace CF {
namespace {

constexpr const char* kDefaultModeName = "kCFRunLoopDefaultMode";
constexpr const char* kCommonModesName = "kCFRunLoopCommonModes";

// A string gives one name and an array one per element, with duplicates folded by the set. Another
// type gives an empty set, which CFRunLoopPerformBlock refuses.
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

// One lock serves all loops, since a source can belong to several of them and keeps its own list.
// It is not recursive, so code holding it must not call anything that takes it again.
std::mutex& RunLoopLock() {
  static auto* lock = new std::mutex;  // never destroyed: loops of exiting threads may still take it
  return *lock;
}

void ReportRunLoopProblem(const char* function, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", function, what.c_str());
}

bool RunLoopArgumentGiven(const void* argument, const char* function, const char* name) {
  if (argument) return true;
  ReportRunLoopProblem(function, std::string("null ") + name + ", nothing done");
  return false;
}

std::string ModeName(CFStringRef mode) {
  const auto* s = AsString(mode);
  return s ? s->UTF8() : std::string();
}

// Matches by name or through the common set: with names {kCFRunLoopCommonModes} and common {A, B},
// B matches and C does not. Callers pass mCommonModes, so they hold the lock.
bool ModeSet::Contains(const std::string& mode, const std::set<std::string>& common) const {
  return names.count(mode) || (names.count(kCommonModesName) && common.count(mode));
}

CFTypeID RunLoop::Type() {
  static const CFTypeID type = RegisterType("CFRunLoop");
  return type;
}

RunLoop::RunLoop() : Object(Type()), mImpl(MakePollRunLoopImplementation()) { mCommonModes.insert(kDefaultModeName); }

// Registrations go first, while mImpl still exists to drop them. Back pointers are cleared under
// the lock, but the releases wait until it is given up, because a last release may run code that
// takes it.
RunLoop::~RunLoop() {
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

CFRunLoopRunResult RunLoop::RunInMode(const std::string& mode, double seconds, bool returnAfterSourceHandled) {
  const auto start = Clock::now();
  TimePoint deadline = start;
  // The cap keeps the conversion below from overflowing: in 64-bit nanoseconds, the 1e10 seconds
  // of CFRunLoopRun would be 1e19 ticks, above the limit of about 9.2e18. Zero or negative seconds
  // leave the deadline at the start, which still allows one pump.
  if (seconds > 1e9 || std::isnan(seconds)) deadline = TimePoint::max();
  else if (seconds > 0) deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

  Run run{mode};
  {
    std::lock_guard lock(RunLoopLock());
    // Returns before the run is pushed and before PopRun exists, so pushes and pops stay paired.
    if (IsEmptyLocked(mode)) return kCFRunLoopRunFinished;
    mRuns.push_back(&run);
  }
  // Pops the run on every return below. The lock guards there sit in inner scopes and end first,
  // so taking the lock here cannot deadlock.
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
    // If a block ran in the first pass with returnAfterSourceHandled set, this pass pumps without
    // waiting and the second returns kCFRunLoopRunHandledSource.
    bool busy = returnAfterSourceHandled && run.handledSource;  // pumps without waiting, then returns
    {
      std::lock_guard lock(RunLoopLock());
      if (mStopped) {
        mStopped = false;
        return kCFRunLoopRunStopped;
      }
      // Every run looks at its descriptors at least once: blocks queued faster than they run would otherwise
      // end each run before its sources, and a caller that runs again and again would never see them.
      if (returnAfterSourceHandled && run.handledSource && pumped) return kCFRunLoopRunHandledSource;
      if (IsEmptyLocked(mode)) return kCFRunLoopRunFinished;
      if (pumped && Clock::now() >= deadline) return kCFRunLoopRunTimedOut;
      // A block queued since RunBlocks, even by another block, must not sit through a wait, so it
      // makes this pump return at once.
      for (const auto& b : mBlocks) busy |= b.modes.Contains(mode, mCommonModes);
      mWaiting = !busy;
    }
    Synchronize(run);
    const bool waited = mImpl->Pump(busy ? TimePoint::min() : deadline).has_value();
    pumped = true;
    std::lock_guard lock(RunLoopLock());
    mWaiting = false;
    // A stop from a callout of this pump ends the run before another pass runs more of them.
    if (!waited || mStopped) {
      mStopped = false;
      return kCFRunLoopRunStopped;
    }
  }
}

// The flag is set before the wake, so the woken run finds it. The run that sees it clears it, so
// one stop ends one run and an outer run goes on. With no run active, it stays set for a later
// one.
void RunLoop::Stop() {
  {
    std::lock_guard lock(RunLoopLock());
    mStopped = true;
  }
  mImpl->Wake();
}

bool RunLoop::IsWaiting() {
  std::lock_guard lock(RunLoopLock());
  return mWaiting;
}

bool RunLoop::CurrentMode(std::string* mode) {
  std::lock_guard lock(RunLoopLock());
  if (mRuns.empty()) return false;
  *mode = mRuns.back()->mode;
  return true;
}

void RunLoop::AddCommonMode(const std::string& mode) {
  std::lock_guard lock(RunLoopLock());
  if (mode != kCommonModesName) mCommonModes.insert(mode);
}

// Blocks' modes are not counted. The set removes duplicates and sorts the names.
std::vector<std::string> RunLoop::AllModes() {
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

// The old registrations are dropped while their implementation is still in place, since the ids
// belong to it. The next Synchronize registers everything with the new one.
void RunLoop::SetImplementation(std::unique_ptr<RunLoopImplementation> implementation) {
  ClearRegistrations();
  mImpl = std::move(implementation);
  bool repost;
  {
    std::lock_guard lock(RunLoopLock());
    repost = !mBlocks.empty();
    // A leftover true would keep PerformBlock from ever posting to the new implementation.
    mBlocksPosted = repost;
  }
  if (repost) PostBlocks();  // the old implementation took its deferred calls with it
}

bool RunLoop::IsEmptyLocked(const std::string& mode) const {
  for (const auto& t : mTimers)
    if (t.modes.Contains(mode, mCommonModes)) return false;
  for (const auto& s : mSources)
    if (s.modes.Contains(mode, mCommonModes)) return false;
  for (const auto& b : mBlocks)
    if (b.modes.Contains(mode, mCommonModes)) return false;
  return true;
}

RunLoop::Run* RunLoop::Innermost() {
  std::lock_guard lock(RunLoopLock());
  return mRuns.empty() ? nullptr : mRuns.back();
}

// Runs the matching blocks in queue order. If last is 5 and block 5 queues block 6, 6 stays queued
// and RunInMode then pumps without waiting. A block counts as a handled source.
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
      // Taken out of the queue before the lock is given up, so it runs once and may itself queue
      // blocks. The search restarts from the front each time, as the call may have changed the
      // queue.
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

void RunLoop::PerformBlock(ModeSet modes, std::function<void()> block) {
  bool post;
  {
    std::lock_guard lock(RunLoopLock());
    mBlocks.push_back({++mBlockSequence, std::move(modes), std::move(block)});
    // Only the first block since the last deferred call posts: three queued in a row share one
    // call.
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
      // Cleared before draining, so that a block queued by a running block posts a new call. With
      // no run active nothing is drained, and the blocks wait for RunInMode.
      mBlocksPosted = false;
    }
    if (Run* run = Innermost()) RunBlocks(*run);
  });
}

// Compares what the mode wants with what is registered and changes only the difference. Since it
// runs before each pump, an outer run gets its own registrations back after a nested run in
// another mode.
void RunLoop::Synchronize(Run& run) {
  // Each wanted source is retained while the lock is held: once it is given up, another thread may invalidate
  // the source and let it go.
  std::vector<WantedSource>& wanted = mWanted;
  wanted.clear();
  TimePoint nextTimer = TimePoint::max();
  {
    std::lock_guard lock(RunLoopLock());
    for (const auto& s : mSources) {
      if (!s.source->mValid || !s.modes.Contains(run.mode, mCommonModes)) continue;
      short events = 0;
      const int fd = s.source->DescriptorLocked(&events);
      if (fd < 0 || !events) continue;
      s.source->Retain();
      wanted.push_back({s.source, events, fd});
    }
    // A timer that is firing is left out, so a nested run inside its callout does not arm it
    // again.
    for (const auto& t : mTimers)
      if (t.timer->mValid && !t.timer->mFiring && t.modes.Contains(run.mode, mCommonModes))
        nextTimer = std::min(nextTimer, t.timer->mNext);
  }

  for (auto it = mRegistered.begin(); it != mRegistered.end();) {
    auto w = std::find_if(wanted.begin(), wanted.end(), [&](const WantedSource& x) { return x.source == it->first; });
    // An unchanged registration already owns a reference, so the new one is given back and the
    // entry nulled for the loop below. If the events changed, the old registration goes and the
    // entry gets a fresh one.
    if (w != wanted.end() && w->events == it->second.events) {
      w->source->Release();
      w->source = nullptr;
      ++it;
      continue;
    }
    mImpl->UnregisterNotifier(it->second.id);
    it->first->Release();
    it = mRegistered.erase(it);
  }
  for (const WantedSource& want : wanted) {  // the reference taken above is the registration's
    if (!want.source) continue;
    RunLoopSource* source = want.source;
    // The callback holds a bare pointer, kept valid by the reference that mRegistered owns until
    // the notifier is unregistered.
    const int id = mImpl->RegisterNotifier(want.fd, want.events, [this, source](short ready) {
      HandleSource(source, ready);
    });
    mRegistered[source] = {id, want.events};
  }
  wanted.clear();

  if (mArmedTimer && mArmedAt != nextTimer) {
    mImpl->UnregisterTimer(mArmedTimer);
    mArmedTimer = 0;
  }
  if (!mArmedTimer && nextTimer != TimePoint::max()) {
    mArmedAt = nextTimer;
    mArmedTimer = mImpl->RegisterTimer(nextTimer, [this] {
      // Reset before firing, because a callout may start a nested run whose Synchronize arms a
      // timer of its own; a later reset would lose that id.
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

}  // namespace CF

CFTypeID CFRunLoopGetTypeID() { return CF::RunLoop::Type(); }

void CFRunLoopRun() {
  CFRunLoopRunResult result;
  do {
    result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e10, false);
  } while (result != kCFRunLoopRunStopped && result != kCFRunLoopRunFinished);
}

CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled) {
  // Reporting finished rather than timed out lets a caller that repeats runs, as CFRunLoopRun
  // does, come to an end.
  if (!CF::RunLoopArgumentGiven(mode, __func__, "mode")) return kCFRunLoopRunFinished;
  return CFRunLoopGetCurrent()->RunInMode(CF::ModeName(mode), seconds, returnAfterSourceHandled);
}

void CFRunLoopStop(CFRunLoopRef rl) {
  if (CF::RunLoopArgumentGiven(rl, __func__, "run loop")) rl->Stop();
}

void CFRunLoopWakeUp(CFRunLoopRef rl) {
  if (CF::RunLoopArgumentGiven(rl, __func__, "run loop")) rl->Wake();
}

Boolean CFRunLoopIsWaiting(CFRunLoopRef rl) { return CF::RunLoopArgumentGiven(rl, __func__, "run loop") && rl->IsWaiting(); }

// Gives the innermost run's mode as a string the caller releases, or null when no run is active.
CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef rl) {
  std::string mode;
  return CF::RunLoopArgumentGiven(rl, __func__, "run loop") && rl->CurrentMode(&mode) ? CF::MakeString(mode) : nullptr;
}

void CFRunLoopAddCommonMode(CFRunLoopRef rl, CFRunLoopMode mode) {
  if (CF::RunLoopArgumentGiven(rl, __func__, "run loop") && CF::RunLoopArgumentGiven(mode, __func__, "mode"))
    rl->AddCommonMode(CF::ModeName(mode));
}

CFArrayRef CFRunLoopCopyAllModes(CFRunLoopRef rl) {
  CFMutableArrayRef modes = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  if (CF::RunLoopArgumentGiven(rl, __func__, "run loop")) {
    for (const auto& name : rl->AllModes()) {
      CFStringRef s = CF::MakeString(name);
      CFArrayAppendValue(modes, s);
      // The array's callbacks retain the string, so the reference from MakeString is given back.
      CFRelease(s);
    }
  }
  return modes;
}

void CFRunLoopPerformBlock(CFRunLoopRef rl, CFTypeRef mode, std::function<void()> block) {
  if (!CF::RunLoopArgumentGiven(rl, __func__, "run loop") || !CF::RunLoopArgumentGiven(mode, __func__, "mode") ||
      !CF::RunLoopArgumentGiven(block ? &block : nullptr, __func__, "block"))
    return;
  auto modes = CF::ModesOf(mode);
  // An empty array ends up here too: a block without modes could never run.
  if (modes.names.empty()) {
    CF::ReportRunLoopProblem(__func__, "the mode is neither a string nor an array of strings, nothing done");
    return;
  }
  rl->PerformBlock(std::move(modes), std::move(block));
}
