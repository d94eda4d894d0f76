// Inside of CFRunLoop: the loop object. It keeps its modes, timers, sources and queued blocks, and hands the
// waiting to its RunLoopImplementation. Its timer and source bookkeeping lives in CFRunLoopTimer.cpp and
// CFRunLoopSource.cpp, the finding of a thread's loop in CFRunLoopThreads.cpp.
#pragma once

#include "CFRunLoop.h"
#include "CFRunLoopImplementation.h"
#include "CFRunLoopSourceObject.h"
#include "CFRunLoopTimerObject.h"
#include "CFRuntime.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace CF {

// Reports a failure or a misuse of the run loop on standard error; the program goes on.
void ReportRunLoopProblem(const char* function, const std::string& what);
// Whether a required argument was given; a null one is reported, and the caller then does nothing.
bool RunLoopArgumentGiven(const void* argument, const char* function, const char* name);

std::string ModeName(CFStringRef mode);

// The modes a timer, source or block was added to; kCFRunLoopCommonModes stands for the loop's common modes.
struct ModeSet {
  std::set<std::string> names;
  bool Contains(const std::string& mode, const std::set<std::string>& common) const;
};

class RunLoop final : public Object {
public:
  using Clock = RunLoopImplementation::Clock;
  using TimePoint = RunLoopImplementation::TimePoint;

  static CFTypeID Type();
  RunLoop();
  ~RunLoop() override;

  CFRunLoopRunResult RunInMode(const std::string& mode, double seconds, bool returnAfterSourceHandled);
  void Stop();
  void Wake() { mImpl->Wake(); }
  bool IsWaiting();
  bool CurrentMode(std::string* mode);
  void AddCommonMode(const std::string& mode);
  std::vector<std::string> AllModes();
  void PerformBlock(ModeSet modes, std::function<void()> block);
  void SetImplementation(std::unique_ptr<RunLoopImplementation> implementation);

  // CFRunLoopTimer.cpp
  void AddTimer(RunLoopTimer* timer, const std::string& mode);
  void RemoveTimer(RunLoopTimer* timer, const std::string& mode);
  bool ContainsTimer(RunLoopTimer* timer, const std::string& mode);
  TimePoint NextTimerDate(const std::string& mode);
  void RemoveTimerEverywhereLocked(RunLoopTimer* timer, std::vector<const Object*>& drop);

  // CFRunLoopSource.cpp
  void AddSource(RunLoopSource* source, const std::string& mode);
  void RemoveSource(RunLoopSource* source, const std::string& mode);
  bool ContainsSource(RunLoopSource* source, const std::string& mode);
  void RemoveSourceEverywhereLocked(RunLoopSource* source, std::vector<const Object*>& drop);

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
  struct WantedSource {
    RunLoopSource* source;  // retained while wanted; null once handled
    short events;
    int fd;
  };

  bool IsEmptyLocked(const std::string& mode) const;
  Run* Innermost();
  bool RunBlocks(Run& run);
  void PostBlocks();
  void FireDueTimers(Run& run);        // CFRunLoopTimer.cpp
  void HandleSource(RunLoopSource* source, short ready);  // CFRunLoopSource.cpp
  // Hands the implementation what the innermost run waits for: its mode's descriptors and next timer date.
  void Synchronize(Run& run);
  void ClearRegistrations();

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
  std::vector<WantedSource> mWanted;  // Synchronize's, kept so that a pass with nothing new allocates nothing
};

}  // namespace CF
