/*
 * Checks how text in many forms becomes an HFS name of UTF-16 units and comes back, and which
 * conditions are reported when a conversion is refused. Several tests are tables: a row holds the
 * input with the expected result, text and reports, and one loop runs the rows. A ReportCapture
 * has to be alive while the tested call runs, because Conditions() hands back what was reported in
 * that time. Those strings are the source text of the checked conditions, so rewording a check in
 * the tested code breaks the expectations here. The later tests drive the converter directly.
 */
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <CoreX/LHFSUnicodeName.h>
#include <CoreX/LUnicodeTextConverter.h>

#include <CarbonCore/Script.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The length is cut to the 255 units the array holds, so a record claiming 300 units yields 255
// and is not read past its end.
std::u16string Text(const HFSUniStr255& name) {
  return std::u16string(reinterpret_cast<const char16_t*>(name.unicode), std::min<size_t>(name.length, 255));
}

// Starts at the first unit after the text: a name of 3 units has indexes 3 to 254 examined, and
// one of 255 units passes without a look.
bool AllZeroAfterText(const LHFSUnicodeName& name) {
  for (size_t i = name.length; i < 255; ++i)
    if (name.unicode[i] != 0) return false;
  return true;
}

using Reports = std::vector<std::string>;

TEST(LHFSUnicodeName, ConstructFromEachTextForm) {
  // Copied into a string at once, because setenv may invalidate the pointer that getenv returned.
  const std::string savedLocale = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  ::setenv("LC_ALL", "en_US.UTF-8", 1);  // the user's region decides the script road's encoding
  // These sit on both sides of the limit: 254 units and a terminating zero fill the 255 places,
  // while 255 units leave no place for the zero.
  const std::u16string units254(254, u'a'), units255(255, u'b');
  const std::string utf8_255(255, 'c');
  // One length byte and 255 characters make 256 bytes, the longest Pascal string there is.
  std::vector<unsigned char> roman255(256, 'r');
  roman255[0] = 255;
  HFSUniStr255 long_record{};
  long_record.length = 255;

  struct Case {
    const char* name;
    std::function<bool(LHFSUnicodeName&)> construct;
    bool ok;
    std::u16string text;
    // Compared as a whole vector, so an extra, missing or reordered report fails the row.
    Reports reports;
  };
  // The row of 254 units succeeds and still reports: 254 is not below the limit of 254, but it
  // does not exceed it. Pascal literals are split after the length byte because C, a and f are hex
  // digits and would otherwise be read as part of the \x04 escape. In the wide row, 0x1F600 keeps
  // its low 16 bits, 0xF600.
  const Case cases[] = {
      {"UTF-16", [](auto& n) { return n.Construct(reinterpret_cast<const unsigned short*>(u"Été")); }, true, u"Été",
       {}},
      {"empty UTF-16", [](auto& n) { return n.Construct(reinterpret_cast<const unsigned short*>(u"")); }, false, u"",
       {}},
      {"null UTF-16", [](auto& n) { return n.Construct(static_cast<const unsigned short*>(nullptr)); }, false, u"",
       {"in_file_name!=__null"}},
      {"254 units, the most there is room for",
       [&](auto& n) { return n.Construct(reinterpret_cast<const unsigned short*>(units254.c_str())); }, true,
       units254, {"in_length<kMaxLength", "fOk = (superclass_t::length<kMaxLength)"}},
      {"255 units", [&](auto& n) { return n.Construct(reinterpret_cast<const unsigned short*>(units255.c_str())); },
       false, u"", {"in_length<=kMaxLength"}},
      {"wide, cut to 16 bits", [](auto& n) { return n.Construct(L"x\U0001F600"); }, true, u"x\uF600", {}},
      {"empty wide", [](auto& n) { return n.Construct(L""); }, false, u"", {}},
      {"UTF-8 keeps its composition", [](auto& n) { return n.Construct("Cafe\u0301 \u00e9"); }, true,
       u"Cafe\u0301 \u00e9", {}},
      {"UTF-8 string", [](auto& n) { return n.Construct(std::string("\u65e5\u672c")); }, true, u"\u65e5\u672c", {}},
      {"empty UTF-8", [](auto& n) { return n.Construct(""); }, false, u"", {"ConvertFileName(in_file_name, *this)"}},
      {"empty UTF-8 string", [](auto& n) { return n.Construct(std::string()); }, false, u"",
       {"ConvertFileName(in_file_name, *this)", "fOk = Construct(in_file_name.c_str())"}},
      {"UTF-8 of 255 units: no room for the terminating unit", [&](auto& n) { return n.Construct(utf8_255.c_str()); },
       false, u"", {"ConvertFileName(in_file_name, *this)"}},
      {"Mac Roman Pascal string",
       [](auto& n) { return n.Construct(reinterpret_cast<const unsigned char*>("\x04" "Caf\x8e")); }, true,
       u"Caf\u00e9", {}},
      {"Mac Roman of 255 characters", [&](auto& n) { return n.Construct(roman255.data()); }, false, u"",
       {"superclass_t::length<=kMaxLength"}},
      {"Pascal string of a script: decomposed",
       [](auto& n) { return n.Construct(reinterpret_cast<const unsigned char*>("\x04" "Caf\x8e"), smRoman); }, true,
       u"Cafe\u0301", {}},
      // The user's region (US) is not one of that script's: the script's own encoding.
      {"Pascal string of a two-byte script",
       [](auto& n) { return n.Construct(reinterpret_cast<const unsigned char*>("\x04\x93\xfa\x96\x7b"), smJapanese); },
       true, u"\u65e5\u672c", {"status!=paramErr"}},
      {"a record longer than a name holds", [&](auto& n) { return n.Construct(long_record); }, false, u"",
       {"copyOf.length<=kMaxLength"}},
  };
  for (const auto& c : cases) {
    // Starting from other text shows that a refused Construct empties the name instead of keeping
    // the old one, and that a shorter text leaves none of the old units behind it.
    LHFSUnicodeName name(reinterpret_cast<const unsigned short*>(u"previous"));
    // Created after the name, so that what is compared comes from the tested Construct and not
    // from building "previous".
    Testing::ReportCapture observed;
    EXPECT_EQ(c.construct(name), c.ok) << c.name;
    EXPECT_EQ(Text(name), c.text) << c.name;
    EXPECT_EQ(observed.Conditions(), c.reports) << c.name;
    EXPECT_TRUE(name.IsValid()) << c.name;
    EXPECT_TRUE(AllZeroAfterText(name)) << c.name;
  }
  // A variable that was unset or empty was saved as "", and both cases end up unset here.
  savedLocale.empty() ? ::unsetenv("LC_ALL") : ::setenv("LC_ALL", savedLocale.c_str(), 1);
}

TEST(LHFSUnicodeName, SpecialNamesAndTheForkConstants) {
  struct Case {
    int special;
    bool ok;
    std::u16string text;
  };
  // Empty text alone does not tell success from failure: 0 and 256 are accepted and give an empty
  // name, while 300 is refused and also leaves it empty.
  const Case cases[] = {{0, true, u""}, {256, true, u""}, {257, true, u"RESOURCE_FORK"}, {300, false, u""}};
  for (const auto& c : cases) {
    LHFSUnicodeName name("previous");
    EXPECT_EQ(name.Construct(LHFSUnicodeName::kSpecialName(c.special)), c.ok) << c.special;
    EXPECT_EQ(Text(name), c.text) << c.special;
    EXPECT_TRUE(name.IsValid());
  }
  EXPECT_EQ(Text(LHFSUnicodeName::sDataFork), u"");
  EXPECT_EQ(Text(LHFSUnicodeName::sResourceFork), u"RESOURCE_FORK");
}

TEST(LHFSUnicodeName, BackToUTF8AndWideText) {
  const LHFSUnicodeName name("\u00c9t\u00e9 \U0001F600");
  std::string utf8;
  ASSERT_TRUE(name.GetUnixPath(utf8));
  EXPECT_EQ(utf8, "\u00c9t\u00e9 \U0001F600");
  std::wstring wide;
  ASSERT_TRUE(name.GetUnixPath(wide));
  // U+1F600 becomes the pair D83D DE00. It is spelled as two elements because a wide literal would
  // hold it as one where wchar_t has 32 bits.
  EXPECT_EQ(wide, std::wstring(L"\u00c9t\u00e9 ") + wchar_t(0xD83D) + wchar_t(0xDE00));  // unit by unit

  const LHFSUnicodeName empty;
  // Old text in both outputs shows that an empty name overwrites them and does not merely return
  // true.
  utf8 = "old";
  wide = L"old";
  EXPECT_TRUE(empty.GetUnixPath(utf8));
  EXPECT_TRUE(empty.GetUnixPath(wide));
  EXPECT_EQ(utf8, "");
  EXPECT_EQ(wide, L"");

  // A record written past its bound by a caller is not read past its units.
  LHFSUnicodeName broken("abc");
  // With length 255 the terminator would sit at index 255, one past the last unit.
  broken.length = 255;
  Testing::ReportCapture observed;
  EXPECT_FALSE(broken.IsNullTerminated());
  EXPECT_FALSE(broken.GetUnixPath(utf8));
  EXPECT_FALSE(broken.GetUnixPath(wide));
  // Asking IsNullTerminated() directly reports nothing; the two reports come from the two
  // GetUnixPath calls.
  EXPECT_EQ(observed.Conditions(), (Reports{"IsNullTerminated()", "IsNullTerminated()"}));
  // Puts back the real length of "abc", so the record is consistent again when the name is
  // destroyed.
  broken.length = 3;
}

TEST(LHFSUnicodeName, IdentityLengthsGuardsAndTermination) {
  LHFSUnicodeName a("same"), b("same");
  b.unicode[10] = 'x';  // after the text: not part of the name
  EXPECT_TRUE(LHFSUnicodeName::Identical(&a, &b));
  EXPECT_TRUE(a == b);
  // The comparison is exact in case, and a name that is only a prefix of the other differs by its
  // length.
  EXPECT_FALSE(a == LHFSUnicodeName("Same"));
  EXPECT_FALSE(a == LHFSUnicodeName("sam"));
  EXPECT_FALSE(LHFSUnicodeName::Identical(&a, nullptr));

  Testing::ReportCapture observed;
  LHFSUnicodeName n("abc");
  // Too large a length is cut to 254 and reported; a negative one becomes 0 silently, which is why
  // a single report is expected below.
  n.set_length(300);
  EXPECT_EQ(n.length, 254);
  n.set_length(-5);
  EXPECT_EQ(n.length, 0);
  n.set_length(2);
  EXPECT_TRUE(n.NullTerminateIt());
  EXPECT_EQ(n.unicode[2], 0);
  EXPECT_EQ(observed.Conditions(), (Reports{"in_length<kMaxLength"}));

  // Something that wrote past the record is reported when the name goes.
  {
    // This capture outlives the inner block, so the report made while the name is destroyed still
    // reaches it.
    Testing::ReportCapture guards;
    {
      LHFSUnicodeName overwritten("x");
      overwritten.mGuard[1] = 0;
      EXPECT_FALSE(overwritten.IsValid());
    }
    EXPECT_EQ(guards.Conditions(), (Reports{"IsMarked()"}));
  }
}

TEST(LUnicodeTextConverter, ConvertsBetweenTheLegacyEncodingUTF8AndNames) {
  Testing::ReportCapture observed;
  LUnicodeTextConverter roman(kTextEncodingMacRoman);
  HFSUniStr255 name{};
  // Five bytes become seven units, as the two accented letters each turn into a base letter and a
  // combining mark.
  ASSERT_EQ(roman.TextToUnicode(reinterpret_cast<const unsigned char*>("\x05" "\x80" "t\x8e x"), name), noErr);
  EXPECT_EQ(Text(name), u"A\u0308te\u0301 x");  // decomposed, as names are kept
  ASSERT_EQ(roman.TextToUnicode(std::string("\xa5"), name), noErr);
  EXPECT_EQ(Text(name), u"\u2022");

  std::string text;
  ASSERT_EQ(roman.TextToUTF8("Caf\x8e", text), noErr);
  EXPECT_EQ(text, "Cafe\u0301");
  ASSERT_EQ(roman.UTF8ToText("Cafe\u0301", text), noErr);
  EXPECT_EQ(text, "Caf\x8e");
  ASSERT_EQ(roman.UTF8ToUnicode("\u00e9\U0001F600", name), noErr);
  EXPECT_EQ(Text(name), u"\u00e9\U0001F600");
  ASSERT_EQ(roman.UnicodeToUTF8(name, text), noErr);
  EXPECT_EQ(text, "\u00e9\U0001F600");
  ASSERT_EQ(roman.UnicodeToText(LHFSUnicodeName("Cafe\u0301"), text), noErr);
  EXPECT_EQ(text, "Caf\x8e");
  EXPECT_TRUE(observed.Conditions().empty());

  // One byte a unit is too little for two-byte text: the output grows until the name fits.
  LUnicodeTextConverter japanese(kTextEncodingMacJapanese);
  // The name has 7 units but needs 10 bytes: two for each of the three Japanese characters and one
  // for each of the four in ".mov".
  ASSERT_EQ(japanese.UnicodeToText(LHFSUnicodeName("\u65e5\u672c\u8a9e.mov"), text), noErr);
  EXPECT_EQ(text, "\x93\xfa\x96\x7b\x8c\xea.mov");
  ASSERT_EQ(japanese.UTF8ToText("\u65e5\u672c", text), noErr);
  EXPECT_EQ(text, "\x93\xfa\x96\x7b");

  // A name is at most 255 units: longer text fills it and is reported as not converted.
  const std::string long_text(300, 'z');
  // The error does not mean an empty result: the name is left holding 255 units.
  EXPECT_EQ(roman.UTF8ToUnicode(long_text, name), kTECOutputBufferFullStatus);
  EXPECT_EQ(name.length, 255);
  EXPECT_EQ(observed.Conditions(), (Reports{"status==noErr"}));
}

TEST(LUnicodeTextConverter, EncodingFromScriptAndRegion) {
  struct Case {
    short script, region;
    std::string legacy;
    std::u16string name;
    Reports reports;
  };
  const Case cases[] = {
      {smCyrillic, verUkraine, "\xb4", u"\u0456", {}},  // Mac Ukrainian
      {smCyrillic, verRussia, "\x8f", u"\u041f", {}},
      {smRoman, verTurkey, "\xda", u"G\u0306", {}},  // Mac Turkish, decomposed
      {smRoman, verJapan, "\x8e", u"e\u0301", {"status!=paramErr"}},  // region of another script: the script's own
  };
  for (const auto& c : cases) {
    // Covers the construction as well as the conversion, so a report from choosing the encoding is
    // counted too.
    Testing::ReportCapture observed;
    LUnicodeTextConverter converter(c.script, c.region);
    HFSUniStr255 name{};
    EXPECT_EQ(converter.TextToUnicode(c.legacy, name), noErr) << c.script << "/" << c.region;
    EXPECT_EQ(Text(name), c.name) << c.script << "/" << c.region;
    EXPECT_EQ(observed.Conditions(), c.reports) << c.script << "/" << c.region;
  }
}

TEST(LUnicodeTextConverter, AnEncodingWithoutConvertersFailsEveryConversion) {
  Testing::ReportCapture observed;
  LUnicodeTextConverter converter(TextEncoding(4));  // a script we hold no tables for
  EXPECT_EQ(converter.mTextToUnicodeInfo, nullptr);
  EXPECT_EQ(converter.mUTF8ToTextInfo, nullptr);
  ASSERT_NE(converter.mUTF8ToUnicode, nullptr);  // the Unicode converters do not depend on it
  HFSUniStr255 name{};
  EXPECT_NE(converter.TextToUnicode(std::string("a"), name), noErr);
  EXPECT_EQ(name.length, 0);
  const auto reports = observed.Conditions();
  // An ASSERT, because the indexing below would run off a shorter list.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], "status == noErr");
  EXPECT_EQ(reports[1],
            "CreateTextToUnicodeConverters(textEncodingHint, mUTF8ToTextInfo, mUnicodeToTextInfo, mTextToUTF8Info, "
            "mTextToUnicodeInfo)");
  EXPECT_EQ(reports[2], "status==noErr");
}

}  // namespace
