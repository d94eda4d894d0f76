// A user domain (LUMIVEX_USER_LIBRARY) of its own for a test, so that tests may run side by side; the
// standard user defaults start afresh in it and again after it. Needs Foundation.
#pragma once

#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <Foundation/NSUserDefaults.h>

#include <filesystem>
#include <string>

namespace Testing {

class UserLibrary {
public:
  explicit UserLibrary(const std::string& prefix = "lumivex-defaults")
      : mFolder(prefix), mVariable("LUMIVEX_USER_LIBRARY", mFolder.path().c_str()) {
    NSUserDefaults::resetStandardUserDefaults();
  }
  ~UserLibrary() { NSUserDefaults::resetStandardUserDefaults(); }

  const std::filesystem::path& path() const { return mFolder.path(); }
  std::filesystem::path preferences() const { return path() / "Preferences"; }

private:
  TemporaryFolder mFolder;
  ScopedEnvironment mVariable;
};

}  // namespace Testing
