// The bytes of an alias record: the public header (user type, size), then the target's path from
// the root with each folder's and the item's inode, and the path from the alias's own file when
// it was made relative to one. Big-endian. Records are read from stored files, so every length is
// checked and every stored name must be one item's name.
#pragma once

#include "MacErrors.h"

#include <CoreFoundation/MacTypes.h>

#include <string>
#include <vector>

namespace alias_record {

struct Step {
  std::string name;  // one item's name: never empty, ".", "..", nor holding "/" or a NUL
  UInt64 inode = 0;
};

struct Record {
  OSType userType = 0;
  bool isFolder = false;
  std::vector<Step> steps;    // from the root folder down to the target; empty for the root itself
  std::string relativePath;  // from the folder of the file the alias was made for; empty when none
};

// paramErr for bytes that are not an alias record of this layout.
OSErr Parse(const UInt8* bytes, size_t size, Record& out);
// paramErr when the record does not fit the header's 16-bit size.
OSErr Write(const Record& record, std::vector<UInt8>& out);

}  // namespace alias_record
