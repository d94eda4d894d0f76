// Which run loop belongs to which thread: the main thread's lives as long as the process, any other thread's
// is made on first use and released when the thread ends.
#include "CFRunLoopObject.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace CF {
namespace {

bool IsMainThread() {
  thread_local const bool isMain = syscall(SYS_gettid) == getpid();
  return isMain;
}

RunLoop* MainLoop() {
  static RunLoop* main = [] {
    auto* loop = new RunLoop;
    loop->MakeImmortal();
    return loop;
  }();
  return main;
}

struct CurrentLoop {
  RunLoop* loop = nullptr;
  ~CurrentLoop() {
    if (loop) loop->Release();
  }
};
thread_local CurrentLoop tCurrentLoop;

}  // namespace
}  // namespace CF

Boolean _CFIsMainThread() { return CF::IsMainThread(); }

CFRunLoopRef CFRunLoopGetMain() { return CF::MainLoop(); }

CFRunLoopRef CFRunLoopGetCurrent() {
  if (CF::IsMainThread()) return CF::MainLoop();
  auto& current = CF::tCurrentLoop;
  if (!current.loop) current.loop = new CF::RunLoop;
  return current.loop;
}
