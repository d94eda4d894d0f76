// Alias records come from stored files: any bytes either parse into a record that writes back to
// the same bytes, or are refused; a parsed record never names a step that leaves its folder.
#include <CarbonCore/AliasRecord.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  alias_record::Record record;
  if (alias_record::Parse(data, size, record) != noErr) return 0;
  for (const auto& step : record.steps)
    if (step.name.empty() || step.name == "." || step.name == ".." || step.name.find('/') != std::string::npos)
      std::abort();
  std::vector<UInt8> bytes;
  if (alias_record::Write(record, bytes) != noErr || bytes.size() != size || std::memcmp(bytes.data(), data, size) != 0)
    std::abort();
  return 0;
}
