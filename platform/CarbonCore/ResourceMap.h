// The bytes of a resource fork: the classic layout of a header, the resources' data and the map
// (types, references, names), all big-endian. Read from stored files, so every offset and length
// is checked against the fork before it is followed.
#pragma once

#include "MacErrors.h"

#include <CoreFoundation/MacTypes.h>

#include <string>
#include <vector>

typedef FourCharCode ResType;
typedef SInt16 ResID;

namespace resource_map {

struct Resource {
  ResType type = 0;
  ResID id = 0;
  bool hasName = false;
  std::string name;  // Pascal bytes, at most 255
  UInt8 attributes = 0;
  std::vector<UInt8> data;
};

struct Fork {
  UInt16 attributes = 0;
  std::vector<Resource> resources;  // no two with the same type and id
};

// mapReadErr for a fork that is not a resource fork of this layout; eofErr for an empty one.
OSErr Parse(const UInt8* bytes, size_t size, Fork& out);
// addResFailed when the resources do not fit the layout's offsets (16 MiB of data, 64 KiB of map).
OSErr Write(const Fork& fork, std::vector<UInt8>& out);

}  // namespace resource_map
