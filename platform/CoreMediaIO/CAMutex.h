// A mutex that knows its owning thread, so that a call can take it only when its caller does not hold it yet
// (Locker) or give it up for the length of a call out (Unlocker).
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class CAMutex {
public:
  explicit CAMutex(const char* name = "") : mName(name) {}
  CAMutex(const CAMutex&) = delete;
  CAMutex& operator=(const CAMutex&) = delete;

  // True when this call took the mutex, false when the calling thread held it already.
  bool Lock() {
    if (IsOwnedByCurrentThread()) return false;
    mMutex.lock();
    mOwner.store(std::this_thread::get_id());
    return true;
  }
  void Unlock() {
    if (!IsOwnedByCurrentThread()) return;
    mOwner.store(std::thread::id());
    mMutex.unlock();
  }
  bool IsOwnedByCurrentThread() const { return mOwner.load() == std::this_thread::get_id(); }
  const char* GetName() const { return mName; }

  class Locker {
  public:
    explicit Locker(CAMutex& mutex) : mMutex(mutex), mTook(mutex.Lock()) {}
    explicit Locker(CAMutex* mutex) : Locker(*mutex) {}
    ~Locker() {
      if (mTook) mMutex.Unlock();
    }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

  private:
    CAMutex& mMutex;
    bool mTook;
  };

  class Unlocker {
  public:
    explicit Unlocker(CAMutex& mutex) : mMutex(mutex), mWasOwned(mutex.IsOwnedByCurrentThread()) {
      if (mWasOwned) mMutex.Unlock();
    }
    ~Unlocker() {
      if (mWasOwned) mMutex.Lock();
    }
    Unlocker(const Unlocker&) = delete;
    Unlocker& operator=(const Unlocker&) = delete;

  private:
    CAMutex& mMutex;
    bool mWasOwned;
  };

private:
  const char* mName;
  std::mutex mMutex;
  std::atomic<std::thread::id> mOwner{};
};
