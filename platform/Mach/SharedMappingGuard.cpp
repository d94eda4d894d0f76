#include "SharedMappingGuard.h"

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace {

// The handler may run on any thread at any moment, so the table is plain atomics in static storage:
// no locks, no allocation. A slot is only read by the handler while it is active; unregistering
// waits until no handler is looking at the slot, so a range is never replaced after its owner has
// unmapped it (and something else may have been mapped there).
enum SlotState : int { kFree, kClaimed, kActive, kRetiring };

struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<int> handlersInside{0};
  std::atomic<bool> broken{false};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<uintptr_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

Slot sSlots[SharedMappingGuard::kCapacity];
struct sigaction sPrevious;  // written once, before the handler is installed

bool IsFault(const siginfo_t* info) { return info->si_code > 0; }  // not sent by kill() or raise()

// What would have happened without us: the previous handler, else the default action.
void PassOn(int signal, siginfo_t* info, void* context) {
  if (sPrevious.sa_flags & SA_SIGINFO) {
    if (sPrevious.sa_sigaction) return sPrevious.sa_sigaction(signal, info, context);
  } else if (sPrevious.sa_handler == SIG_IGN) {
    if (!IsFault(info)) return;  // an ignored SIGBUS from kill(); a fault cannot be ignored
  } else if (sPrevious.sa_handler != SIG_DFL) {
    return sPrevious.sa_handler(signal);
  }
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // A fault happens again when the access is retried, now with the default action; a sent signal
  // is raised again and delivered when the handler returns.
  if (!IsFault(info)) raise(signal);
}

bool ReplaceWithZeroPages(int signal, siginfo_t* info) {
  if (signal != SIGBUS || !IsFault(info)) return false;
  const uintptr_t address = uintptr_t(info->si_addr);
  for (Slot& slot : sSlots) {
    bool answered = false;
    slot.handlersInside.fetch_add(1);
    if (slot.state.load() == kActive) {
      const uintptr_t begin = slot.begin.load(), end = slot.end.load();
      if (address >= begin && address < end &&
          mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE,
               MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
        slot.broken.store(true);
        answered = true;
      }
    }
    slot.handlersInside.fetch_sub(1);
    if (answered) return true;
  }
  return false;
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const bool answered = ReplaceWithZeroPages(signal, info);
  errno = savedErrno;
  if (!answered) PassOn(signal, info, context);
}

bool InstallHandler() {
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGBUS, &action, &sPrevious) == 0;
}

}  // namespace

SharedMappingGuard::SharedMappingGuard(void* address, size_t length) {
  static const bool sInstalled = InstallHandler();
  if (!sInstalled || !address || length == 0) return;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = uintptr_t(address) & ~(page - 1);
  const uintptr_t end = (uintptr_t(address) + length + page - 1) & ~(page - 1);
  for (int i = 0; i < kCapacity; ++i) {
    int expected = kFree;
    if (!sSlots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
    sSlots[i].broken.store(false);
    sSlots[i].begin.store(begin);
    sSlots[i].end.store(end);
    sSlots[i].state.store(kActive);
    mSlot = i;
    return;
  }
}

SharedMappingGuard::~SharedMappingGuard() {
  if (mSlot < 0) return;
  Slot& slot = sSlots[mSlot];
  slot.state.store(kRetiring);
  while (slot.handlersInside.load() != 0) sched_yield();
  slot.begin.store(0);
  slot.end.store(0);
  slot.state.store(kFree);
}

bool SharedMappingGuard::broken() const { return mSlot >= 0 && sSlots[mSlot].broken.load(); }
