/*
 * Checks entitlements at three levels: signature blobs that parse or are refused, the answers
 * given for a dictionary set by hand, and the line printed by a copied host program that reads its
 * own entitlements at load. Small helpers build a property list, wrap it in a blob and parse it
 * for the first two levels. Each test walks a table whose row names label the failures.
 */
#include <CoreMediaIOHardVirtual/UCodeEntitlements.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

// Grants one network right and leaves out the others, so a row using it shows both a granted and a
// denied answer.
const std::string kSandboxed = Plist(
    "<key>com.apple.security.app-sandbox</key><true/>"
    "<key>com.apple.security.network.client</key><true/>");

// A signature blob around a document; `lengthAdjust` corrupts the length word.
CFDataRef Blob(const std::string& document, int lengthAdjust = 0, uint8_t firstByte = 0xFA) {
  // The length word counts the 8 header bytes as well: a 100-byte document gives 108, stored as 0,
  // 0, 0, 108. An adjustment of -1 stores 107 while the blob keeps its 108 bytes.
  const uint32_t length = uint32_t(document.size() + 8 + lengthAdjust);
  // Four magic bytes, then the length with its highest byte first whatever the host's byte order.
  std::vector<UInt8> bytes = {firstByte, 0xDE, 0x71, 0x71, UInt8(length >> 24), UInt8(length >> 16),
                              UInt8(length >> 8), UInt8(length)};
  bytes.insert(bytes.end(), document.begin(), document.end());
  return CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
}

// Consumes the blob, so a call to Blob can be nested directly; the caller owns the returned
// dictionary, which is null for a refused blob.
CFDictionaryRef Parse(CFDataRef blob) {
  CFDictionaryRef dictionary = UCodeEntitlements::copyEntitlementsDictionaryFromBlobData(blob);
  CFRelease(blob);
  return dictionary;
}

}  // namespace

TEST(UCodeEntitlements, BlobsAreCheckedBeforeParsing) {
  // The two length rows change nothing but the length word, so it must match the data exactly in
  // both directions. HeaderOnly has a correct length of 8 but no document behind it.
  struct Case {
    const char* name;
    CFDataRef blob;
    bool dictionary;
  } cases[] = {
      {"Sandboxed", Blob(kSandboxed), true},
      {"EmptyDictionary", Blob(Plist("")), true},
      {"LengthOneShort", Blob(kSandboxed, -1), false},
      {"LengthOneLong", Blob(kSandboxed, +1), false},
      {"OtherMagic", Blob(kSandboxed, 0, 0xFB), false},
      {"HeaderOnly", Blob(""), false},
      {"NotADictionary", Blob("<plist version=\"1.0\"><array/></plist>"), false},
      {"NotAPropertyList", Blob("<plist><dict><key>a</key>"), false},
  };
  for (const auto& c : cases) {
    CFDictionaryRef dictionary = Parse(c.blob);
    EXPECT_EQ(dictionary != nullptr, c.dictionary) << c.name;
    if (dictionary) CFRelease(dictionary);
  }
  // Called directly because Parse would pass the null on to CFRelease, which crashes on it.
  EXPECT_EQ(UCodeEntitlements::copyEntitlementsDictionaryFromBlobData(nullptr), nullptr);
}

TEST(UCodeEntitlements, AnswersFollowTheEntitlements) {
  // Without an active sandbox all the rights are expected to be granted; with one, a right needs
  // its own entitlement.
  struct Case {
    const char* name;
    std::function<void(UCodeEntitlements&)> set;
    bool sandbox, printing, server, client, camera;
  } cases[] = {
      {"NoEntitlements", [](auto& e) { e.SetCodeSignedEntitlementsCopy(nullptr); }, false, true, true, true, true},
      {"SandboxWithClientOnly", [](auto& e) { e.SetCodeSignedEntitlementsCopy(Parse(Blob(kSandboxed))); }, true,
       false, false, true, false},
      {"SandboxNotBoolean",
       [](auto& e) {
         // Only a boolean true turns the sandbox on, so the string "yes" counts as no sandbox and
         // everything is granted.
         e.SetCodeSignedEntitlementsCopy(Parse(Blob(Plist("<key>com.apple.security.app-sandbox</key><string>yes</string>"))));
       },
       false, true, true, true, true},
      {"SandboxFalse",
       [](auto& e) {
         e.SetCodeSignedEntitlementsCopy(Parse(Blob(Plist("<key>com.apple.security.app-sandbox</key><false/>"))));
       },
       false, true, true, true, true},
      {"CameraWrongType",
       [](auto& e) {
         // The same strictness works towards denial here: the integer 1 is not a boolean, so the
         // camera stays refused.
         e.SetCodeSignedEntitlementsCopy(Parse(Blob(Plist("<key>com.apple.security.app-sandbox</key><true/>"
                                                          "<key>com.apple.security.device.camera</key><integer>1</integer>"))));
       },
       true, false, false, false, false},
      {"Unreadable",
       [](auto& e) {
         // The dictionary set next is null, as in NoEntitlements, yet the answers are the
         // opposite: the unreadable mark has to outlast that call and means a sandbox with no
         // rights.
         e.SetCodeSignatureUnreadable();
         e.SetCodeSignedEntitlementsCopy(nullptr);
       },
       true, false, false, false, false},
  };
  for (const auto& c : cases) {
    // A new object for each row, so the unreadable mark or a dictionary cannot carry over.
    UCodeEntitlements entitlements;
    c.set(entitlements);
    EXPECT_EQ(entitlements.HasActiveSecuritySandbox(), c.sandbox) << c.name;
    EXPECT_EQ(entitlements.HasAccessToAllEntitlements(), !c.sandbox) << c.name;
    EXPECT_EQ(entitlements.HasAccessToPrinting(), c.printing) << c.name;
    EXPECT_EQ(entitlements.HasAccessToNetworkServer(), c.server) << c.name;
    EXPECT_EQ(entitlements.HasAccessToNetworkClient(), c.client) << c.name;
    EXPECT_EQ(entitlements.HasAccessToCameraDevice(), c.camera) << c.name;
  }
}

// The instance every deliverable consults is read at load from the host's own signature: here
// copies of a small host with different files beside it.
TEST(UCodeEntitlements, HostEntitlementsAreReadAtLoad) {
  // No file beside the host means no sandbox, while a file that is present but unusable means a
  // sandbox with nothing granted. The unreadable row gets this by putting a directory where the
  // file belongs, the garbled one by cutting the property list short.
  struct Case {
    const char* name;
    std::function<void(const std::string& program)> prepare;
    const char* output;
  } cases[] = {
      {"unsigned", [](const auto&) {}, "sandbox=0 all=1 print=1 server=1 client=1 camera=1 id=unsigned\n"},
      {"sandboxed", [](const auto& program) { std::ofstream(program + ".entitlements") << kSandboxed; },
       "sandbox=1 all=0 print=0 server=0 client=1 camera=0 id=sandboxed\n"},
      {"unreadable", [](const auto& program) { std::filesystem::create_directory(program + ".entitlements"); },
       "sandbox=1 all=0 print=0 server=0 client=0 camera=0 id=unreadable\n"},
      {"garbled", [](const auto& program) { std::ofstream(program + ".entitlements") << "<plist><dict><key>"; },
       "sandbox=1 all=0 print=0 server=0 client=0 camera=0 id=garbled\n"},
  };
  for (const auto& c : cases) {
    // The process id keeps test runs side by side out of each other's folders.
    const auto folder =
        std::filesystem::temp_directory_path() / ("UCodeEntitlements_test." + std::to_string(getpid()) + "." + c.name);
    std::filesystem::create_directories(folder);
    const std::string program = (folder / c.name).string();
    // Throws if the target exists, so a folder left behind under the same name would stop the
    // test. The copy bears the row's name, which the id in the expected output repeats.
    std::filesystem::copy_file(UCODEENTITLEMENTS_TEST_PEER, program);
    // Has to come before the start, since the host reads its entitlements at load; the temporary
    // streams are closed, and so written out, when their statements end.
    c.prepare(program);
    std::string output;
    if (FILE* pipe = popen(program.c_str(), "r")) {
      char buffer[512];
      while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
      // Waits for the host to finish; 0 means it exited normally with status 0.
      EXPECT_EQ(pclose(pipe), 0) << c.name;
    }
    // Outside the if, so a host that could not be started also fails here, with empty output.
    EXPECT_EQ(output, c.output) << c.name;
    std::filesystem::remove_all(folder);
  }
}
