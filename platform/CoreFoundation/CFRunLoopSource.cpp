// Run-loop sources: their invalidation, and the loop's list of them by mode.
#include "CFRunLoopObject.h"

#include <algorithm>

namespace CF {

// Keeps each loop's source list and each source's list of loops in step under RunLoopLock. A loop
// holds one entry and one reference per source, however many modes it was added to; the source
// points back without retaining. Changes are made under the lock, while releases, wake-ups and
// callouts follow after it is dropped. A woken loop then looks at its sources again, and
// HandleSource checks a ready source once more before performing it.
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
    // Lets only the first call through, so Cancelled runs once.
    if (!mValid) return;
    mValid = false;
    loops = std::move(mLoops);
    mLoops.clear();
    for (RunLoop* loop : loops) {
      // Keeps the loop alive until the Wake below, which runs without the lock.
      loop->Retain();
      loop->RemoveSourceEverywhereLocked(this, drop);
    }
  }
  Retain();  // the loops may have held the last references
  // One release per loop that held the source: with two loops, drop lists it twice.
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
    // Works on a retained copy, as mLoops may change once the lock is gone.
    loops = mLoops;
    for (RunLoop* loop : loops) loop->Retain();
  }
  for (RunLoop* loop : loops) {
    loop->Wake();
    loop->Release();
  }
}

void RunLoop::HandleSource(RunLoopSource* source, short ready) {
  Run* run = Innermost();
  if (!run) return;
  {
    std::lock_guard lock(RunLoopLock());
    // An earlier callout may have invalidated or removed the source, or it may not belong to the
    // mode now running.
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
  // Marks the run found before Perform, not a nested one that Perform may have started.
  run->handledSource = true;
}

void RunLoop::AddSource(RunLoopSource* source, const std::string& mode) {
  {
    std::lock_guard lock(RunLoopLock());
    if (!source->mValid) return;
    auto it = std::find_if(mSources.begin(), mSources.end(), [&](const SourceEntry& e) { return e.source == source; });
    // Adding to "A" and then "B" gives one entry with both names and one reference; repeating a
    // mode changes no names.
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
    // Erases the exact name only: a source added under the common modes stays when one of those
    // modes is named here.
    it->modes.names.erase(mode);
    if (it->modes.names.empty()) {
      std::erase(source->mLoops, this);
      drop = source;
      mSources.erase(it);
    }
  }
  // Released outside the lock, since the last release may run a destructor that needs it.
  if (drop) drop->Release();
  mImpl->Wake();
}

bool RunLoop::ContainsSource(RunLoopSource* source, const std::string& mode) {
  std::lock_guard lock(RunLoopLock());
  // The exact name is tried first, which also answers for the common pseudo-mode itself.
  for (const auto& s : mSources)
    if (s.source == source) return s.modes.names.count(mode) || s.modes.Contains(mode, mCommonModes);
  return false;
}

void RunLoop::RemoveSourceEverywhereLocked(RunLoopSource* source, std::vector<const Object*>& drop) {
  auto it = std::find_if(mSources.begin(), mSources.end(), [&](const SourceEntry& e) { return e.source == source; });
  if (it == mSources.end()) return;
  // Leaves the reference to the caller to release after unlocking; the caller also clears mLoops.
  drop.push_back(source);
  mSources.erase(it);
}

}  // namespace CF

using CF::RunLoopArgumentGiven;

CFTypeID CFRunLoopSourceGetTypeID() { return CF::RunLoopSource::Type(); }

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  // The checks stop at the first null argument, so just that one is reported.
  if (RunLoopArgumentGiven(rl, __func__, "run loop") && RunLoopArgumentGiven(source, __func__, "source") &&
      RunLoopArgumentGiven(mode, __func__, "mode"))
    rl->AddSource(source, CF::ModeName(mode));
}

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (RunLoopArgumentGiven(rl, __func__, "run loop") && RunLoopArgumentGiven(source, __func__, "source") &&
      RunLoopArgumentGiven(mode, __func__, "mode"))
    rl->RemoveSource(source, CF::ModeName(mode));
}

Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  return RunLoopArgumentGiven(rl, __func__, "run loop") && RunLoopArgumentGiven(source, __func__, "source") &&
         RunLoopArgumentGiven(mode, __func__, "mode") && rl->ContainsSource(source, CF::ModeName(mode));
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source) {
  if (RunLoopArgumentGiven(source, __func__, "source")) source->Invalidate();
}

Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source) {
  return RunLoopArgumentGiven(source, __func__, "source") && source->IsValid();
}

CFIndex CFRunLoopSourceGetOrder(CFRunLoopSourceRef source) {
  // A null source gives 0, the same answer as a source of order 0.
  return RunLoopArgumentGiven(source, __func__, "source") ? source->Order() : 0;
}
