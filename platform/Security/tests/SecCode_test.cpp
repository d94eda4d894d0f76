/*
 * Checks the signing information by running copies of a small peer program, each in a folder of
 * its own with a different entitlements file beside it. RunPeerCopy builds the folder, lets the
 * case prepare it, collects what the peer prints and removes everything again. Bad arguments are
 * tested directly in this process.
 */
#include <Security/Security.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

std::string Hex(const std::string& bytes) {
  std::string hex;
  char pair[3];
  // Taken as unsigned so that a byte such as 0xFA prints as "fa" and is not sign-extended to a
  // longer number.
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

// Runs a copy of the peer program placed in a folder of its own, with `prepare` setting up what
// lies beside it; answers its output.
std::string RunPeerCopy(const std::string& name, const std::function<void(const std::filesystem::path&)>& prepare) {
  // The process id and case name keep runs at the same time out of each other's folders.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("SecCode_test." + std::to_string(getpid()) + "." + name);
  std::filesystem::create_directories(folder);
  const auto program = folder / name;
  // A copy is needed because the entitlements are looked up beside the file /proc/self/exe names,
  // which is then the one in this folder.
  std::filesystem::copy_file(SECCODE_TEST_PEER, program);
  prepare(program);
  std::string output;
  if (FILE* pipe = popen(program.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
  }
  std::filesystem::remove_all(folder);
  return output;
}

}  // namespace

TEST(SecCodeSigningInformation, EntitlementsComeFromTheFileBesideTheExecutable) {
  const std::string plist = "<plist version=\"1.0\"><dict/></plist>";
  // Header of 8 plus the list's 36 bytes makes 44, so the last byte alone holds the length.
  const std::string length = {0, 0, 0, char(8 + plist.size())};
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> prepare;
    std::string output;
  } cases[] = {
      {"unentitled", [](const auto&) {}, "0\nunentitled\n-\n"},
      {"entitled",
       [&](const auto& program) { std::ofstream(program.string() + ".entitlements") << plist; },
       "0\nentitled\nfade7171" + Hex(length) + Hex(plist) + "\n"},
      {"unreadable",
       [](const auto& program) { std::filesystem::create_directory(program.string() + ".entitlements"); },
       std::to_string(errSecCSSignatureFailed) + "\n"},
  };
  // The unreadable case puts a directory at the file's path: it can be opened for reading but is
  // not a regular file, so the call fails instead of leaving the item out.
  for (const auto& c : cases) EXPECT_EQ(RunPeerCopy(c.name, c.prepare), c.output) << c.name;
}

TEST(SecCodeSigningInformation, RefusesWhatIsNotACodeObject) {
  CFDictionaryRef information = nullptr;
  EXPECT_EQ(SecCodeCopySigningInformation(nullptr, kSecCSSigningInformation, &information), errSecParam);
  EXPECT_EQ(information, nullptr);
  SecCodeRef self = nullptr;
  ASSERT_EQ(SecCodeCopySelf(kSecCSDefaultFlags, &self), errSecSuccess);
  EXPECT_EQ(SecCodeCopySigningInformation(self, kSecCSSigningInformation, nullptr), errSecParam);
  CFRelease(self);
}
