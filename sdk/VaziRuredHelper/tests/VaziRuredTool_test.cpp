// The location table, the packed system versions, the payload list of the pane's nib and where a helper's
// bundle lies.
#include <VaziRuredHelper/VaziRuredSystem.h>
#include <VaziRuredTool/VaziRuredTool.h>
#include <VaziRuredTool/VaziRuredToolRequest.h>

#include <Testing/ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Checks string and table functions against literal results: where a payload lands for a location
// name, how a version packs into a number, which payloads a nib lists, which app bundle holds a
// tool, and how text is escaped for the log. The tables pair an input with its expected output,
// and a trace or message names the row that failed. Text turns an NSString into a std::string for
// comparison and shows nil as "(nil)" instead of dereferencing it.
std::string Text(NSString* text) { return text ? text->UTF8String() : "(nil)"; }

}  // namespace

TEST(VaziRuredTool, LocationsAndDestinations) {
  // Both variables must be set before the first lookup, since the expected paths start with their
  // values: /L for the Library keys, /S for System.Library.KEXT.
  Testing::ScopedEnvironment local("LUMIVEX_LOCAL_LIBRARY", "/L");
  Testing::ScopedEnvironment system("LUMIVEX_SYSTEM_LIBRARY", "/S");
  struct {
    const char* key;
    const char* destination;
  } cases[] = {
      {"Library.QuickTime", "/L/QuickTime/Foo.plugin"},
      {"Library.CoreMediaIO", "/L/CoreMediaIO/Plug-Ins/DAL/Foo.plugin"},
      {"Library.CoreImage", "/L/Graphics/Image Units/Foo.plugin"},
      {"Library.QuartzComposer", "/L/Graphics/Quartz Composer Plug-Ins/Foo.plugin"},
      {"Library.Compositions", "/L/Compositions/Foo.plugin"},
      {"System.Library.KEXT", "/S/Extensions/Foo.plugin"},
      {"library.quicktime", "(null)/Foo.plugin"},  // case matters: no folder
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.key);
    NSString* key = NSString::stringWithUTF8String(row.key);
    EXPECT_EQ(Text(VaziRuredTool::destinationWithLocationName_sourcePath(key, "/App.app/Contents/PlugIns/Foo.plugin"_ns)),
              row.destination);
    // The first character of the expected path doubles as the flag: '/' for a known key, '(' for
    // library.quicktime, so both functions must agree on which keys exist.
    EXPECT_EQ(VaziRuredToolRequest::IsKnownLocation(row.key), row.destination[0] == '/');
  }
}

TEST(VaziRuredSystem, PackedVersions) {
  struct {
    const char* text;
    // Minor and patch take one hex digit each after 0x10, so 10.10.1 gives 0x10A1. 9.2.0 does not
    // keep its own digits and gives 0x1060.
    uint32_t packed;
  } cases[] = {{"10.6.6", 0x1066}, {"10.10.1", 0x10A1}, {"9.2.0", 0x1060}, {"10.9.0", 0x1090}, {"10.7.5", 0x1075}};
  for (const auto& row : cases)
    EXPECT_EQ(VaziRuredSystem::systemVersionWithSystemVersionString(NSString::stringWithUTF8String(row.text)),
              row.packed)
        << row.text;
  // Two parts, four parts and an empty string must each throw instead of yielding a number.
  for (const char* bad : {"10.6", "10.6.6.1", ""})
    EXPECT_THROW(VaziRuredSystem::systemVersionWithSystemVersionString(NSString::stringWithUTF8String(bad)),
                 NS::Exception)
        << bad;
  NS::Ref<VaziRuredSystem> system = NS::Ref<VaziRuredSystem>::Adopt(static_cast<VaziRuredSystem*>(VaziRuredSystem::alloc()->init()));
  EXPECT_EQ(system->systemMinimumRequiredUINT32(), 0x1066u);
}

// The pane's nib is the payload list the helper checks requests against.
TEST(VaziRuredToolRequest, PayloadsOfThePaneNib) {
  std::ifstream file(PANE_NIB, std::ios::binary);
  std::ostringstream bytes;
  // If the nib cannot be opened, bytes stays empty and the failure shows up below as an empty
  // list.
  bytes << file.rdbuf();
  std::vector<VaziRuredToolRequest::Payload> payloads = VaziRuredToolRequest::PayloadsFromNibData(bytes.str());
  std::vector<std::pair<std::string, std::string>> listed;
  // Pairs let one vector comparison check names, locations, count and order together.
  for (const auto& payload : payloads) listed.emplace_back(payload.fileName, payload.systemLocation);
  std::vector<std::pair<std::string, std::string>> expected{{"Lumivex.VDIG.component", "Library.QuickTime"},
                                                            {"Lumivex64.component", "Library.QuickTime"},
                                                            {"Panecatch.VDIG.component", "Library.QuickTime"},
                                                            {"CILumivexInput.plugin", "Library.CoreImage"},
                                                            {"Lumivex.CMIO", "Library.CoreMediaIO"}};
  EXPECT_EQ(listed, expected);
  // Empty input, an "objects" entry that is a string, and bytes that are no text must give an
  // empty list without throwing.
  for (const char* garbage : {"", "<plist><dict><key>objects</key><string>x</string></dict></plist>", "\xff\xfe<"})
    EXPECT_TRUE(VaziRuredToolRequest::PayloadsFromNibData(garbage).empty()) << garbage;
}

TEST(VaziRuredToolRequest, BundleOfTool) {
  struct {
    const char* tool;
    // Empty means no bundle: the tool must lie in Contents/Helpers or Contents/MacOS under a named
    // .app folder.
    const char* bundle;
  } cases[] = {
      {"/A/Lumivex.app/Contents/Helpers/LumivexInstallHelper", "/A/Lumivex.app"},
      {"/A/Lumivex.app/Contents/MacOS/LumivexInstallHelper", "/A/Lumivex.app"},
      {"/A/Lumivex.app/Other/Helpers/LumivexInstallHelper", ""},
      {"/A/Lumivex.app/Contents/Frameworks/LumivexInstallHelper", ""},
      {"/Contents/Helpers/LumivexInstallHelper", ""},
      {"LumivexInstallHelper", ""},
  };
  for (const auto& row : cases) EXPECT_EQ(VaziRuredToolRequest::BundleOfTool(row.tool), row.bundle) << row.tool;
}

TEST(VaziRuredToolRequest, LogTextEscapesWhatCouldBreakALine) {
  struct {
    const char* text;
    // A backslash is doubled so that a logged \n can only stand for a real line feed. Malformed
    // UTF-8 is escaped byte by byte.
    const char* logged;
  } cases[] = {
      {"/A/Lumivex.app/Contents/PlugIns/Foo.plugin", "/A/Lumivex.app/Contents/PlugIns/Foo.plugin"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"bell\a del\x7f esc\x1b", "bell\\x07 del\\x7f esc\\x1b"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},               // UTF-8 stays
      {"c1 \xc2\x85 ls \xe2\x80\xa8 ps \xe2\x80\xa9", "c1 \\u0085 ls \\u2028 ps \\u2029"},  // line breaks of Unicode
      {"bad \xff \xc3 \xe0\x80\x80 \xed\xa0\x80", "bad \\xff \\xc3 \\xe0\\x80\\x80 \\xed\\xa0\\x80"},  // no UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(VaziRuredToolRequest::LogText(c.text), c.logged) << c.text;
  // The explicit length 8 carries the text past its NUL; a plain C string would end after "nul".
  EXPECT_EQ(VaziRuredToolRequest::LogText(std::string("nul\0byte", 8)), "nul\\x00byte");
}
