/*
 * Converts between the stored bytes of a resource fork and a list of resources held in memory.
 * Parse follows the header to the map, then type entries to reference records, and from each
 * record to a name and a length-prefixed data block. Write goes the other way: it lays out data
 * and names first, because the reference records need their offsets, then fills the map and joins
 * the pieces. Both share the layout constants and the big-endian helpers, and neither keeps state
 * between calls.
 */
#include "ResourceMap.h"

#include <algorithm>
#include <set>
#include <utility>

namespace resource_map {

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kDataStart = 256;  // the header, then room the system and the application reserve
constexpr size_t kMapHeaderSize = 28;
constexpr size_t kTypeEntrySize = 8;
constexpr size_t kReferenceSize = 12;
constexpr UInt16 kNoName = 0xFFFF;

UInt32 Read32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }
UInt32 Read24(const UInt8* p) { return UInt32(p[0]) << 16 | UInt32(p[1]) << 8 | p[2]; }
UInt16 Read16(const UInt8* p) { return UInt16(p[0] << 8 | p[1]); }

void Put32(std::vector<UInt8>& out, size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = UInt8(v >> (24 - 8 * i));
}
void Put24(std::vector<UInt8>& out, size_t at, UInt32 v) {
  for (int i = 0; i < 3; ++i) out[at + size_t(i)] = UInt8(v >> (16 - 8 * i));
}
void Put16(std::vector<UInt8>& out, size_t at, UInt16 v) {
  out[at] = UInt8(v >> 8);
  out[at + 1] = UInt8(v);
}

// A span [offset, offset + length) inside [0, limit), computed without overflow.
bool Inside(UInt64 offset, UInt64 length, UInt64 limit) { return offset <= limit && length <= limit - offset; }

}  // namespace

// Clears out before checking anything. A failure halfway through can leave the resources read so
// far in it, so use the result only on noErr.
OSErr Parse(const UInt8* bytes, size_t size, Fork& out) {
  out = Fork();
  if (size == 0) return eofErr;
  if (!bytes || size < kHeaderSize) return mapReadErr;
  const UInt32 dataOffset = Read32(bytes), mapOffset = Read32(bytes + 4);
  const UInt32 dataLength = Read32(bytes + 8), mapLength = Read32(bytes + 12);
  // The smallest map is 30 bytes: the 28-byte map header and a 2-byte type count. Write produces
  // exactly that for a fork without resources.
  if (!Inside(dataOffset, dataLength, size) || !Inside(mapOffset, mapLength, size) || mapLength < kMapHeaderSize + 2)
    return mapReadErr;
  const UInt8* map = bytes + mapOffset;
  const UInt8* data = bytes + dataOffset;
  out.attributes = Read16(map + 22);
  const UInt16 typeListOffset = Read16(map + 24), nameListOffset = Read16(map + 26);
  if (!Inside(typeListOffset, 2, mapLength) || nameListOffset > mapLength) return mapReadErr;
  const UInt8* typeList = map + typeListOffset;
  // The cast back to 16 bits makes the stored 0xFFFF wrap to 0 types, while a stored 0 means one
  // type.
  const size_t typeCount = size_t(UInt16(Read16(typeList) + 1));  // stored as count - 1: 0xFFFF is none
  if (!Inside(typeListOffset + 2, UInt64(typeCount) * kTypeEntrySize, mapLength)) return mapReadErr;
  // Reference lists may overlap in a damaged map: never read more references than the map holds.
  size_t budget = mapLength / kReferenceSize;
  // Enforces Fork's rule of unique type and id pairs; a repeat rejects the whole fork.
  std::set<std::pair<ResType, ResID>> seen;
  for (size_t t = 0; t < typeCount; ++t) {
    const UInt8* entry = typeList + 2 + t * kTypeEntrySize;
    const ResType type = Read32(entry);
    const size_t count = size_t(Read16(entry + 4)) + 1;
    // Reference list offsets count from the start of the type list, not from the start of the map.
    const UInt64 referencesAt = UInt64(typeListOffset) + Read16(entry + 6);
    // The budget is charged across all types. A 120-byte map allows 10 references in total, even
    // if several types point at the same records, which bounds the work and the copying of data.
    if (count > budget || !Inside(referencesAt, UInt64(count) * kReferenceSize, mapLength)) return mapReadErr;
    budget -= count;
    for (size_t r = 0; r < count; ++r) {
      // A record holds the id in bytes 0-1, the name offset in 2-3, the attributes in 4 and the
      // data offset in 5-7. The last four bytes are not read.
      const UInt8* reference = map + referencesAt + r * kReferenceSize;
      Resource resource;
      resource.type = type;
      resource.id = ResID(Read16(reference));
      if (!seen.insert({type, resource.id}).second) return mapReadErr;
      const UInt16 nameOffset = Read16(reference + 2);
      resource.attributes = reference[4];
      const UInt32 at = Read24(reference + 5);
      if (nameOffset != kNoName) {
        const UInt64 nameAt = UInt64(nameListOffset) + nameOffset;
        // The length byte must be proven inside the map before the second test reads it to check
        // the name's characters.
        if (!Inside(nameAt, 1, mapLength) || !Inside(nameAt + 1, map[nameAt], mapLength)) return mapReadErr;
        resource.hasName = true;
        resource.name.assign(reinterpret_cast<const char*>(map + nameAt + 1), map[nameAt]);
      }
      if (!Inside(at, 4, dataLength)) return mapReadErr;
      // Data offsets count from the data area and lead to a 4-byte length, with the contents right
      // after it.
      const UInt32 length = Read32(data + at);
      if (!Inside(UInt64(at) + 4, length, dataLength)) return mapReadErr;
      resource.data.assign(data + at + 4, data + at + 4 + length);
      out.resources.push_back(std::move(resource));
    }
  }
  return noErr;
}

// Leaves out empty on every failure, since it is filled after all the limits have been checked.
OSErr Write(const Fork& fork, std::vector<UInt8>& out) {
  out.clear();
  // Types in the order first met; each type's references together.
  std::vector<ResType> types;
  for (const Resource& r : fork.resources)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  if (types.size() > 0x10000) return addResFailed;

  std::vector<UInt8> data, names;
  std::vector<UInt32> dataAt(fork.resources.size());
  std::vector<UInt16> nameAt(fork.resources.size(), kNoName);
  for (size_t i = 0; i < fork.resources.size(); ++i) {
    const Resource& r = fork.resources[i];
    // The data offset must fit the 24 bits a reference has for it. The test looks at where this
    // resource starts, so the last one may extend past that point.
    if (data.size() > 0xFFFFFF || r.data.size() > 0xFFFFFFFFu || r.name.size() > 255) return addResFailed;
    dataAt[i] = UInt32(data.size());
    const size_t at = data.size();
    data.resize(at + 4 + r.data.size());
    Put32(data, at, UInt32(r.data.size()));
    std::copy(r.data.begin(), r.data.end(), data.begin() + long(at) + 4);
    if (r.hasName) {
      // 0xFFFF marks a resource without a name, so it can't be used as a name offset.
      if (names.size() >= kNoName) return addResFailed;
      nameAt[i] = UInt16(names.size());
      names.push_back(UInt8(r.name.size()));
      names.insert(names.end(), r.name.begin(), r.name.end());
    }
  }
  const size_t typeListSize = 2 + types.size() * kTypeEntrySize;
  const size_t referencesSize = fork.resources.size() * kReferenceSize;
  const size_t mapLength = kMapHeaderSize + typeListSize + referencesSize + names.size();
  // The first sum is the name list's offset, stored in 16 bits. One type with two references gives
  // 28 + 10 + 24 = 62.
  if (kMapHeaderSize + typeListSize + referencesSize > 0xFFFF || mapLength > 0xFFFFFF) return addResFailed;

  std::vector<UInt8> map(mapLength, 0);
  Put16(map, 22, fork.attributes);
  Put16(map, 24, UInt16(kMapHeaderSize));
  Put16(map, 26, UInt16(kMapHeaderSize + typeListSize + referencesSize));
  // With no types, the subtraction wraps to 0xFFFF, which Parse reads back as none.
  Put16(map, kMapHeaderSize, UInt16(types.size() - 1));
  size_t referenceAt = typeListSize;  // from the type list's start
  for (size_t t = 0; t < types.size(); ++t) {
    const size_t entry = kMapHeaderSize + 2 + t * kTypeEntrySize;
    size_t count = 0;
    // One pass over all resources per type gathers its references into one run, whatever order the
    // fork lists them in. Offsets already stored in dataAt and nameAt are looked up by the same
    // index.
    for (size_t i = 0; i < fork.resources.size(); ++i) {
      const Resource& r = fork.resources[i];
      if (r.type != types[t]) continue;
      const size_t at = kMapHeaderSize + referenceAt + count * kReferenceSize;
      Put16(map, at, UInt16(r.id));
      Put16(map, at + 2, nameAt[i]);
      map[at + 4] = r.attributes;
      Put24(map, at + 5, dataAt[i]);
      ++count;
    }
    Put32(map, entry, types[t]);
    Put16(map, entry + 4, UInt16(count - 1));
    Put16(map, entry + 6, UInt16(referenceAt));
    referenceAt += count * kReferenceSize;
  }
  // Names fill the tail of the map, directly after the last reference, where the offset stored at
  // byte 26 points.
  std::copy(names.begin(), names.end(), map.end() - long(names.size()));

  out.assign(kDataStart, 0);
  const UInt32 mapOffset = UInt32(kDataStart + data.size());
  Put32(out, 0, UInt32(kDataStart));
  Put32(out, 4, mapOffset);
  Put32(out, 8, UInt32(data.size()));
  Put32(out, 12, UInt32(mapLength));
  // Must follow the four header writes, and come before the map is appended to out.
  std::copy(out.begin(), out.begin() + kHeaderSize, map.begin());  // the map starts with a copy of the header
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), map.begin(), map.end());
  return noErr;
}

}  // namespace resource_map
