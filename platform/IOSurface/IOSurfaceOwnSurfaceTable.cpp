#include "IOSurfaceOwnSurfaceTable.h"

#include "IOSurfaceRegistry.h"

#include <algorithm>

namespace IOSurfaceRuntime {

OwnSurfaceTable& OwnSurfaceTable::Shared() {
  static OwnSurfaceTable* table = new OwnSurfaceTable;  // references may be released by static destructors
  return *table;
}

void OwnSurfaceTable::Enter(uint32_t id, int file) {
  std::lock_guard guard(mMutex);
  mFiles[id].push_back(file);
}

void OwnSurfaceTable::Leave(uint32_t id, int file) {
  std::lock_guard guard(mMutex);
  const auto entry = mFiles.find(id);
  if (entry == mFiles.end()) return;
  std::vector<int>& files = entry->second;
  const auto at = std::find(files.begin(), files.end(), file);
  if (at != files.end()) files.erase(at);
  if (files.empty()) mFiles.erase(entry);
}

int OwnSurfaceTable::Reopen(uint32_t id) {
  std::lock_guard guard(mMutex);
  const auto entry = mFiles.find(id);
  // Under the mutex the file cannot close: its reference has to leave first.
  return entry == mFiles.end() ? -1 : Registry::Reopen(entry->second.front());
}

}  // namespace IOSurfaceRuntime
