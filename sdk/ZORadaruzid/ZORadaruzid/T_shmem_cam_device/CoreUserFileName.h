// A file name made for the user logged in at the console: a format whose %@ is that user's name
// and whose %s is a fixed suffix, held as UTF-8 in a 1,024-byte buffer.
#pragma once

#include <cstddef>

class CoreUserFileName {
public:
  static constexpr size_t kPathNameSize = 1024;

  CoreUserFileName() = default;
  // Builds the name at once (CreateFileName).
  CoreUserFileName(const char* format, const char* suffix);

  // The format, with the console user for %@ and `suffix` for %s. On failure the name is empty (so
  // every open of it fails) and the failed step is reported. A name that does not fit the buffer
  // counts as a failed conversion.
  bool CreateFileName(const char* format, const char* suffix);

  const char* Get() const { return mPathName; }
  bool IsEmpty() const { return mPathName[0] == '\0'; }

private:
  char mPathName[kPathNameSize] = {};
};
