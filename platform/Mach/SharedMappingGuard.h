// Keeps a process alive when the file behind one of its shared mappings is truncated by another
// process. Touching a page past the file's new end raises SIGBUS; for a guarded range the handler
// puts anonymous zero pages over the whole range, marks the guard broken and lets the access
// complete. The owner checks broken() after each access or copy, and then drops the mapping (its
// contents are no longer the file's). A SIGBUS anywhere else goes to the handler that was there
// before, or kills the process as it would have.
#pragma once

#include <cstddef>

class SharedMappingGuard {
public:
  // Guards [address, address + length); the range is widened to whole pages. When the table of
  // guarded ranges is full (or address is null) the guard is not registered: check registered().
  SharedMappingGuard(void* address, size_t length);
  // Unregisters; call it before unmapping the range.
  ~SharedMappingGuard();
  SharedMappingGuard(const SharedMappingGuard&) = delete;
  SharedMappingGuard& operator=(const SharedMappingGuard&) = delete;

  bool registered() const { return mSlot >= 0; }
  // True once a fault in the range has been answered with zero pages: the range no longer shows the
  // file, and writes into it go nowhere.
  bool broken() const;

  // How many ranges a process can guard at once.
  static constexpr int kCapacity = 256;

private:
  int mSlot = -1;
};
