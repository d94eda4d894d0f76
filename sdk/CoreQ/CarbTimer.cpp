/*
 * Hands the object's address to a Carbon event-loop timer and turns each fire into a virtual
 * TimerFired call. The loop keeps that raw address, so the timer has to be removed before the
 * object goes; the destructor does this.
 */
#include "CarbTimer.h"

#include <CoreX/CoreMachDebugLog.h>

namespace {

// The one timer procedure shared by every timer: made on the first install, disposed at exit.
struct SharedTimerUPP {
  EventLoopTimerUPP upp = nullptr;
  ~SharedTimerUPP() {
    if (upp) DisposeEventLoopTimerUPP(upp);
    upp = nullptr;
  }
};

SharedTimerUPP& SharedUPP() {
  static SharedTimerUPP shared;
  return shared;
}

}  // namespace

CarbTimer::CarbTimer() : mTimer(nullptr) {}

CarbTimer::~CarbTimer() { RemoveTimer(); }

void CarbTimer::TimerFired() {}

void CarbTimer::TimerProc(EventLoopTimerRef, void* inUserData) {
  if (CarbTimer* timer = static_cast<CarbTimer*>(inUserData)) timer->TimerFired();
}

OSStatus CarbTimer::InstallTimer(Float32 inIntervalSeconds) {
  RemoveTimer();
  SharedTimerUPP& shared = SharedUPP();
  if (!shared.upp) shared.upp = NewEventLoopTimerUPP(TimerProc);
  return VERIFY_OSERR(
      InstallEventLoopTimer(GetCurrentEventLoop(), 0.0, double(inIntervalSeconds), shared.upp, this, &mTimer));
}

void CarbTimer::RemoveTimer() {
  if (mTimer) {
    VERIFY_OSERR(RemoveEventLoopTimer(mTimer));
    // Clearing the reference makes a second removal do nothing, so InstallTimer and the destructor
    // can call this at any time.
    mTimer = nullptr;
  }
}
