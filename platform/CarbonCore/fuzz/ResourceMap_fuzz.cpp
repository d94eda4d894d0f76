// Resource forks come from stored files: any bytes either parse into a map that writes back and
// parses to the same resources, or are refused.
#include <CarbonCore/ResourceMap.h>

#include <cstdlib>
#include <vector>

namespace {

bool Same(const resource_map::Fork& a, const resource_map::Fork& b) {
  if (a.attributes != b.attributes || a.resources.size() != b.resources.size()) return false;
  for (size_t i = 0; i < a.resources.size(); ++i) {
    const auto &x = a.resources[i], &y = b.resources[i];
    if (x.type != y.type || x.id != y.id || x.hasName != y.hasName || x.name != y.name ||
        x.attributes != y.attributes || x.data != y.data)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  resource_map::Fork fork;
  if (resource_map::Parse(data, size, fork) != noErr) return 0;
  // Written back, the same resources come out (grouped by type in the order first met).
  resource_map::Fork grouped;
  grouped.attributes = fork.attributes;
  std::vector<ResType> types;
  for (const auto& r : fork.resources) {
    bool known = false;
    for (ResType t : types) known = known || t == r.type;
    if (!known) types.push_back(r.type);
  }
  for (ResType t : types)
    for (const auto& r : fork.resources)
      if (r.type == t) grouped.resources.push_back(r);
  std::vector<UInt8> bytes;
  if (resource_map::Write(fork, bytes) != noErr) return 0;  // too big for the layout's offsets
  resource_map::Fork again;
  if (resource_map::Parse(bytes.data(), bytes.size(), again) != noErr || !Same(grouped, again)) std::abort();
  return 0;
}
