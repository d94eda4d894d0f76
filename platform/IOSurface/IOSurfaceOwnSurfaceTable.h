// Inside of the IOSurface stand-in: the surfaces that are not global and that this process made. The
// process finds them by id (IOSurfaceLookup) while any reference of its own holds them; no other
// process finds them that way.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace IOSurfaceRuntime {

class OwnSurfaceTable {
public:
  // The one table of the process.
  static OwnSurfaceTable& Shared();

  // A reference that maps the surface `id` through `file` now lives.
  void Enter(uint32_t id, int file);
  // That reference goes; called before it closes `file`. The entry goes with its last reference.
  void Leave(uint32_t id, int file);
  // A new description of the surface's file, held like any reference's (-1 when no reference of this
  // process holds the surface any more).
  int Reopen(uint32_t id);

private:
  OwnSurfaceTable() = default;
  ~OwnSurfaceTable() = delete;

  std::mutex mMutex;
  // By id, the files of the live references; a reference leaves before its file closes, so every file
  // here is open while the mutex is held.
  std::unordered_map<uint32_t, std::vector<int>> mFiles;
};

}  // namespace IOSurfaceRuntime
