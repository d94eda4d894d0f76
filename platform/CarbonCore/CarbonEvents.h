// Carbon Event Manager: event loops and their timers. Every thread's event loop is its CFRunLoop; a
// timer fires only while that loop runs (in any of its common modes), on the loop's thread.
#pragma once

#include "MacErrors.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OpaqueEventLoopRef* EventLoopRef;
typedef struct __EventLoopTimer* EventLoopTimerRef;

typedef double EventTime;  // seconds
typedef EventTime EventTimeout;
typedef EventTime EventTimerInterval;

#define kEventDurationSecond ((EventTime)1.0)
#define kEventDurationMillisecond ((EventTime)(kEventDurationSecond / 1000))
#define kEventDurationMicrosecond ((EventTime)(kEventDurationSecond / 1000000))
#define kEventDurationNoWait ((EventTime)0.0)
#define kEventDurationForever ((EventTime)(-1.0))

typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef inTimer, void* inUserData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;

EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr userRoutine);
void DisposeEventLoopTimerUPP(EventLoopTimerUPP userUPP);

EventLoopRef GetCurrentEventLoop(void);
EventLoopRef GetMainEventLoop(void);
// The loop's CFRunLoopRef.
const void* GetCFRunLoopFromEventLoop(EventLoopRef inEventLoop);

// Seconds of the monotonic clock, the time base of every event time.
EventTime GetCurrentEventTime(void);

// The timer first fires inFireDelay seconds from now, then every inInterval seconds; an interval of
// 0 fires once. The timer stays installed (and its reference valid) until RemoveEventLoopTimer,
// which may be called from inside its own procedure.
OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc, void* inTimerData,
                               EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer);
// Next fire inNextFire seconds from now (kEventDurationForever: not until set again).
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire);

// Runs the current thread's loop in the default mode until the timeout passes (eventLoopTimedOutErr)
// or QuitEventLoop stops it (eventLoopQuitErr); kEventDurationForever waits for the quit only. A
// loop with no timers or sources has nothing to wait for and returns at once.
OSStatus RunCurrentEventLoop(EventTimeout inTimeout);
// Stops the loop's innermost run; callable from any thread.
OSStatus QuitEventLoop(EventLoopRef inEventLoop);

#ifdef __cplusplus
}
#endif
