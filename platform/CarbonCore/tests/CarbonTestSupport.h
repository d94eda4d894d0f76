// Helpers of the CarbonCore tests: temporary folders and environment variables set for a scope.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace test {

namespace fs = std::filesystem;

class TempFolder {
public:
  TempFolder() {
    // mkdtemp writes the unique letters over the X's, so it needs a string it can change.
    std::string pattern = (fs::temp_directory_path() / "carboncore-XXXXXX").string();
    mPath = ::mkdtemp(pattern.data());
    // Resolves links in the temporary path, so that it compares equal to resolved paths.
    mPath = fs::canonical(mPath);
  }
  ~TempFolder() { fs::remove_all(mPath); }
  const fs::path& path() const { return mPath; }

private:
  fs::path mPath;
};

// Keeps the name's pointer, not a copy, so the name must outlive this object. A null value unsets
// the variable.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : mName(name) {
    // Copied before setenv, which may invalidate the old pointer.
    if (const char* old = std::getenv(name)) mOld = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { mOld ? ::setenv(mName, mOld->c_str(), 1) : ::unsetenv(mName); }

private:
  const char* mName;
  std::optional<std::string> mOld;
};

}  // namespace test
