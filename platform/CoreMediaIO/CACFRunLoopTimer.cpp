#include "CACFRunLoopTimer.h"

CACFRunLoopTimer::CACFRunLoopTimer(CFAbsoluteTime firstFireDate, CFTimeInterval interval) {
  CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
  mTimer = CFRunLoopTimerCreate(nullptr, firstFireDate, interval, 0, 0, &FireCallBack, &context);
  if (mTimer) CFRunLoopAddTimer(CFRunLoopGetCurrent(), mTimer, kCFRunLoopCommonModes);
}

CACFRunLoopTimer::~CACFRunLoopTimer() {
  if (!mTimer) return;
  CFRunLoopTimerInvalidate(mTimer);
  CFRelease(mTimer);
}

void CACFRunLoopTimer::FireCallBack(CFRunLoopTimerRef, void* info) { static_cast<CACFRunLoopTimer*>(info)->Fire(); }
