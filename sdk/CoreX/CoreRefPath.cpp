/*
 * Fills both forms of an item together, or empties both when a conversion fails.
 */
#include "CoreRefPath.h"

#include <climits>

bool CoreRefPath::Construct(const FSRef& in_file_ref) {
  UInt8 path[PATH_MAX];
  if (FSRefMakePath(&in_file_ref, path, sizeof path) != noErr) {
    Empty();
    return false;
  }
  mFileRef = in_file_ref;
  mUnixPath = reinterpret_cast<const char*>(path);
  return true;
}

bool CoreRefPath::Construct(const char* in_unix_path) {
  FSRef ref;
  if (!in_unix_path || FSPathMakeRef(reinterpret_cast<const UInt8*>(in_unix_path), &ref, nullptr) != noErr) {
    Empty();
    return false;
  }
  // The stored path is derived from the reference, so it can differ in spelling from the one
  // passed in.
  return Construct(ref);
}

void CoreRefPath::Empty() {
  mFileRef = FSRef{};
  mUnixPath.clear();
}
