// A repeating event-loop timer that forwards each fire to a virtual operation.
#pragma once

#include <CarbonCore/CarbonEvents.h>

class CarbTimer {
 public:
  CarbTimer();
  virtual ~CarbTimer();  // removes the timer when installed
  CarbTimer(const CarbTimer&) = delete;
  CarbTimer& operator=(const CarbTimer&) = delete;

  virtual void TimerFired();

  // First fire at once, then every inIntervalSeconds on the current event loop. A timer already
  // installed is removed first, so that no fire outlives this object.
  OSStatus InstallTimer(Float32 inIntervalSeconds);
  void RemoveTimer();
  bool IsInstalled() const { return mTimer != nullptr; }

 protected:
  EventLoopTimerRef mTimer;

 private:
  static void TimerProc(EventLoopTimerRef inTimer, void* inUserData);
};

// A timer whose fires call an operation of its owner.
template <class T>
class T_ThisCarbTimer : public CarbTimer {
 public:
  using Action = void (T::*)();
  T_ThisCarbTimer(T* inThis, Action inAction) : mThis(inThis), mAction(inAction) {}

  void TimerFired() override {
    if (mThis && mAction) (mThis->*mAction)();
  }

 protected:
  T* mThis;
  Action mAction;
};
