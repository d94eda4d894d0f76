// For fuzz targets of readers that take a file by name: the input written to a private file of its own,
// made once per process and written anew for each input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Testing {

// The file's path, holding the bytes; the process ends on a failure to write (a broken target, not a find).
inline const std::string& WriteFuzzInput(const uint8_t* bytes, size_t size) {
  static const std::string path = [] {
    char pattern[] = "/tmp/lumivex-fuzz-input-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(pattern);
  }();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) std::abort();
  return path;
}

}  // namespace Testing
