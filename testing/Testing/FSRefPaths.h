// FSRefs of paths and paths of FSRefs for the tests of the File Manager and its users. Only for test
// programs that link CarbonCore.
#pragma once

#include <CarbonCore/Files.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Testing {

// The ref of an existing item; a test failure when there is none.
inline FSRef RefOf(const std::filesystem::path& path) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}

// The path of a ref, or "<error>".
inline std::string PathOf(const FSRef& ref) {
  char path[4096];
  return FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), sizeof path) == noErr ? path : "<error>";
}

}  // namespace Testing
