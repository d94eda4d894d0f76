// CFRunLoop: one event loop per thread, run in named modes, with timers, file-descriptor sources and queued
// blocks. A timer or source added to a mode fires only while the loop runs in that mode; the pseudo-mode
// kCFRunLoopCommonModes stands for every mode in the loop's set of common modes. The waiting itself is done
// by a CF::RunLoopImplementation (CFRunLoopImplementation.h): poll() by default, a display backend's own
// event loop on the application's main thread.
#pragma once

#include "CFArray.h"
#include "CFBase.h"
#include "CFDate.h"

#include <functional>

namespace CF {
class RunLoop;
class RunLoopTimer;
class RunLoopSource;
}  // namespace CF

typedef CF::RunLoop* CFRunLoopRef;
typedef CF::RunLoopTimer* CFRunLoopTimerRef;
typedef CF::RunLoopSource* CFRunLoopSourceRef;
typedef CFStringRef CFRunLoopMode;

extern const CFRunLoopMode kCFRunLoopDefaultMode;
extern const CFRunLoopMode kCFRunLoopCommonModes;

typedef SInt32 CFRunLoopRunResult;
enum : CFRunLoopRunResult {
  kCFRunLoopRunFinished = 1,       // the mode has no sources and no timers
  kCFRunLoopRunStopped = 2,        // CFRunLoopStop
  kCFRunLoopRunTimedOut = 3,       // the time limit passed
  kCFRunLoopRunHandledSource = 4,  // returnAfterSourceHandled and a source (or a queued block) was handled
};

CFTypeID CFRunLoopGetTypeID();
CFRunLoopRef CFRunLoopGetCurrent();
CFRunLoopRef CFRunLoopGetMain();
// Whether the calling thread is the process's main thread.
Boolean _CFIsMainThread();

// Runs the loop in the default mode until it is stopped or has nothing left to wait for.
void CFRunLoopRun();
// Runs the loop in `mode` for at most `seconds` (0: one pass without waiting). Runs nest: a callout may run
// the same loop again, in the same or another mode.
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled);
// Makes the innermost run of `rl` return kCFRunLoopRunStopped; any thread.
void CFRunLoopStop(CFRunLoopRef rl);
// Makes a waiting loop look again at its timers, sources and blocks; any thread.
void CFRunLoopWakeUp(CFRunLoopRef rl);
Boolean CFRunLoopIsWaiting(CFRunLoopRef rl);
// The mode of the innermost run in progress, or null; the caller owns the result.
CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef rl);
void CFRunLoopAddCommonMode(CFRunLoopRef rl, CFRunLoopMode mode);
CFArrayRef CFRunLoopCopyAllModes(CFRunLoopRef rl);

// Queues `block` to run on the loop's thread, in FIFO order with the other queued blocks, the next time the
// loop runs in `mode` (a CFString, kCFRunLoopCommonModes, or a CFArray of modes). Any thread; follow it with
// CFRunLoopWakeUp when the loop may be waiting.
void CFRunLoopPerformBlock(CFRunLoopRef rl, CFTypeRef mode, std::function<void()> block);

// Timers.
struct CFRunLoopTimerContext {
  CFIndex version;
  void* info;
  const void* (*retain)(const void* info);
  void (*release)(const void* info);
  CFStringRef (*copyDescription)(const void* info);
};
typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void* info);

CFTypeID CFRunLoopTimerGetTypeID();
// A timer first due at `fireDate`; it repeats every `interval` seconds when interval > 0, else fires once
// and invalidates itself. The context's info is retained with its retain callback until invalidation.
CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef alloc, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                       CFOptionFlags flags, CFIndex order, CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext* context);
CFRunLoopTimerRef CFRunLoopTimerCreateWithHandler(CFAllocatorRef alloc, CFAbsoluteTime fireDate,
                                                  CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                                  std::function<void(CFRunLoopTimerRef)> block);
// A timer belongs to at most one run loop, in any number of its modes.
void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
// The next due date of the loop's timers in `mode`, or 0 when there is none.
CFAbsoluteTime CFRunLoopGetNextTimerFireDate(CFRunLoopRef rl, CFRunLoopMode mode);
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);
CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer);
void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate);
CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer);
Boolean CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer);
void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context);

// Sources (made by CFFileDescriptorCreateRunLoopSource and the like).
CFTypeID CFRunLoopSourceGetTypeID();
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source);
Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source);
CFIndex CFRunLoopSourceGetOrder(CFRunLoopSourceRef source);
