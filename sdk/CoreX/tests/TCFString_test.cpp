/*
 * Checks that TCFString carries text unchanged between C, Pascal, wide and UTF-16 strings and HFS
 * name records, and what it does when it cannot. Results are mostly read back as UTF-8 and
 * compared with literals. Failures are checked in three ways: the return value, what is left in
 * the holder or output, and the captured reports in the order the calls were made. The last test
 * covers the unit-by-unit string buffer on its own.
 */
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <CoreX/T_CFString.h>

#include <cstdlib>
#include <cstring>

namespace {

// The result of GetValue is ignored: an empty or unconvertible string comes out as "", which the
// callers compare like any other text.
std::string Utf8(const TCFString& s) {
  std::string out;
  s.GetValue(out, kCFStringEncodingUTF8);
  return out;
}

// Reports start with the condition and file and end with the function; the line is left out.
void ExpectReport(const asl::Message& m, const std::string& code, const std::string& function) {
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test.
  EXPECT_EQ(m.text.rfind("VERIFY FAILED:  code : " + code + " in sdk/CoreX/T_CFString.cpp:", 0), 0u) << m.text;
  EXPECT_TRUE(m.text.ends_with(" (" + function + ")\n")) << m.text;
}

TEST(TCFString, ConvertsThroughEveryNamedEncoding) {
  struct Case {
    const char* name;
    CFStringEncoding encoding;
    std::string bytes;  // the text in that encoding
    std::string utf8;
  };
  // In the last row the bytes hold a backslash escape for the accented letter and a doubled
  // backslash for a single one, so the text is shorter than its encoded form.
  const Case cases[] = {
      {"UTF-8", kCFStringEncodingUTF8, "\u00e9t\u00e9 \u20ac \U0001F600", "\u00e9t\u00e9 \u20ac \U0001F600"},
      {"Mac Roman", kCFStringEncodingMacRoman, "caf\x8e \xa5", "caf\u00e9 \u2022"},
      {"Windows Latin 1", kCFStringEncodingWindowsLatin1, "\x80 \xe9", "\u20ac \u00e9"},
      {"ISO Latin 1", kCFStringEncodingISOLatin1, "\xe9\xff", "\u00e9\u00ff"},
      {"ASCII", kCFStringEncodingASCII, "plain ascii", "plain ascii"},
      {"NonLossyASCII", kCFStringEncodingNonLossyASCII, "caf\\u00e9 \\\\", "caf\u00e9 \\"},
  };
  for (const auto& c : cases) {
    TCFString s;
    ASSERT_TRUE(s.SetValue(c.bytes.c_str(), c.encoding)) << c.name;
    EXPECT_EQ(Utf8(s), c.utf8) << c.name;
    std::string back;
    EXPECT_TRUE(s.GetValue(back, c.encoding)) << c.name;
    // A true result is not enough here, because GetValue may fall back to another encoding; equal
    // bytes show that the requested one was used.
    EXPECT_EQ(back, c.bytes) << c.name;
  }

  // Unicode: UTF-16 units in host order, in and out.
  const UniChar units[] = {'a', 0x00e9, 0xd83d, 0xde00, 0};
  TCFString u;
  ASSERT_TRUE(u.SetValue(units));
  EXPECT_EQ(u.strlen(), 4);
  EXPECT_EQ(Utf8(u), "a\u00e9\U0001F600");
  CoreUnicode::string_t<UniChar> out;
  ASSERT_TRUE(u.GetValue(out));
  // The size includes the closing zero, so the terminator is compared along with the four units.
  EXPECT_EQ(std::memcmp(out.m_cstring, units, sizeof units), 0);
  UniChar* copy = nullptr;
  long length = 0;
  ASSERT_TRUE(u.GetValue(&copy, &length));
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::memcmp(copy, units, sizeof units), 0);
  // This form allocates the buffer and hands it to the caller, who frees it. The length leaves out
  // the terminator, though the buffer has one.
  std::free(copy);
}

TEST(TCFString, FailedConversionsAndTheFallbackEncodings) {
  Testing::ReportCapture observed;
  TCFString s("text");
  EXPECT_FALSE(s.SetValue("\xff\xfe", kCFStringEncodingUTF8));  // not UTF-8
  EXPECT_EQ(s.Get(), nullptr);  // the previous string is gone, the holder empty
  ASSERT_EQ(observed.messages().size(), 1u);
  // The encoding is printed in decimal: 134217984 is 0x08000100, the value of
  // kCFStringEncodingUTF8.
  EXPECT_EQ(observed.messages()[0].text, "TCFString::SetValue in_cstring:\xff\xfe inFromThisEncoding:134217984\n");

  TCFString empty("");
  // Old text shows that a failed conversion clears the output.
  std::string out = "stale";
  EXPECT_FALSE(empty.GetValue(out));  // an empty string never converts
  EXPECT_EQ(out, "");

  // An encoding that cannot be used, or cannot hold the text: the first available fallback (UTF-8).
  TCFString accented("\u00e9");
  EXPECT_TRUE(accented.GetValue(out, kCFStringEncodingInvalidId));
  EXPECT_EQ(out, "\u00e9");
  EXPECT_TRUE(accented.GetValue(out, 0x7777));
  EXPECT_EQ(out, "\u00e9");
  EXPECT_TRUE(accented.GetValue(out, kCFStringEncodingASCII));
  EXPECT_EQ(out, "\u00e9");
  EXPECT_EQ(PreferredEncoding[0], kCFStringEncodingUTF8);
  EXPECT_EQ(PreferredEncoding[7], kCFStringEncodingNonLossyASCII);

  // A lone surrogate has no UTF-8 form: the fallback fails and says so.
  const UniChar lone[] = {0xd800, 0};
  TCFString broken;
  // UTF-16 units are taken as they are, so the unpaired one gets in and fails later, on the way
  // out.
  ASSERT_TRUE(broken.SetValue(lone));
  // Earlier steps have already reported, so the new report is counted from here.
  const size_t before = observed.messages().size();
  EXPECT_FALSE(broken.GetValue(out, kCFStringEncodingInvalidId));
  EXPECT_EQ(out, "");
  ASSERT_EQ(observed.messages().size(), before + 1);
  ExpectReport(observed.messages().back(),
               "fOk = ::CFStringGetCString(mValueRef,buffer_raw_string,_max_buffer_size,PreferredEncoding[i])",
               "GetConstCharStarValue");
}

TEST(TCFString, NullArgumentsAreReportedAndLeaveTheHolderAlone) {
  Testing::ReportCapture observed;
  // The casts choose the overload, since a bare null would fit several of them.
  TCFString fromNull(static_cast<const char*>(nullptr));
  EXPECT_EQ(fromNull.Get(), nullptr);
  TCFString wideNull(static_cast<const wchar_t*>(nullptr));
  TCFString kept("kept");
  kept = static_cast<const char*>(nullptr);
  // A null argument is turned away before the holder is touched, whereas text that fails to
  // convert empties it.
  EXPECT_EQ(Utf8(kept), "kept");
  // -1 is also the answer for "less than", so the result alone does not tell a null argument from
  // an ordinary comparison; the report does.
  EXPECT_EQ(kept.strcmp(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(kept.strcmp(static_cast<CFStringRef>(nullptr)), -1);
  EXPECT_EQ(TCFString().strcmp("x"), -1);
  EXPECT_FALSE(kept.SetValue(static_cast<ConstStr255Param>(nullptr), kCFStringEncodingMacRoman));
  HFSUniStr255 name;
  EXPECT_FALSE(TCFString::ToUnicode(static_cast<const char*>(nullptr), name, kCFStringEncodingUTF8));
  std::string out;
  EXPECT_FALSE(TCFString::FromUnicode(static_cast<const wchar_t*>(nullptr), out, kCFStringEncodingUTF8));

  const auto messages = observed.messages();
  // One report for each of the nine calls with a null argument or an empty holder, in call order.
  // It is an ASSERT because the list is indexed next.
  ASSERT_EQ(messages.size(), 9u);
  ExpectReport(messages[0], "in_cstring!=NULL", "TCFString");
  ExpectReport(messages[1], "in_wide_cstring!=NULL", "TCFString");
  ExpectReport(messages[2], "in_cstring!=NULL", "operator=");
  ExpectReport(messages[3], "in_rhs_utf8_cstring!=NULL", "strcmp");
  ExpectReport(messages[4], "rhs_StringRef!=NULL", "strcmp");
  ExpectReport(messages[5], "IsValid()", "strcmp");
  ExpectReport(messages[6], "in_pstring!=NULL", "SetValue");
  ExpectReport(messages[7], "in_utf8_cstring!=NULL", "ToUnicode");
  ExpectReport(messages[8], "in_wide_cstring!=NULL", "FromUnicode");
}

TEST(TCFString, ComparesLikeCFStringCompare) {
  const TCFString b("b");
  struct Case {
    const char* other;
    int result;
  };
  // When one string is the start of the other, the shorter comes first: "b" against "bb" gives -1,
  // and against "" gives 1.
  const Case cases[] = {{"b", 0}, {"a", 1}, {"c", -1}, {"bb", -1}, {"", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(b.strcmp(c.other), c.result) << c.other;
    const TCFString other(c.other);
    // Runs the same cases through the overload that takes a CFStringRef.
    EXPECT_EQ(b.strcmp(other.Get()), c.result) << c.other;
  }
}

TEST(TCFString, HfsNamesPascalStringsAndWideText) {
  const std::string long_text(300, 'n');
  HFSUniStr255 name;
  // Text that is too long is cut without failing: 300 characters give true and a name of 255.
  ASSERT_TRUE(TCFString::ToUnicode(long_text.c_str(), name, kCFStringEncodingUTF8));
  EXPECT_EQ(name.length, 255);
  EXPECT_EQ(name.unicode[254], 'n');
  std::string out;
  ASSERT_TRUE(TCFString::FromUnicode(name, out, kCFStringEncodingUTF8));
  EXPECT_EQ(out, long_text.substr(0, 255));
  EXPECT_FALSE(TCFString("").GetValue(name));
  // The name held 255 units before, so 0 shows that the failed call reset it.
  EXPECT_EQ(name.length, 0);

  // The first byte is the length, 5, so the Mac Roman byte 0x8e is character 3 of the name.
  const unsigned char pascal[] = {5, 'c', 'a', 'f', 0x8e, '!'};
  ASSERT_TRUE(TCFString::ToUnicode(pascal, name, kCFStringEncodingMacRoman));
  EXPECT_EQ(name.length, 5);
  EXPECT_EQ(name.unicode[3], 0x00e9);
  TCFString fromName(name);
  EXPECT_EQ(Utf8(fromName), "caf\u00e9!");
  name.length = 400;  // a corrupt length reads no further than the name's 255 units
  EXPECT_EQ(TCFString(name).strlen(), 255);

  unsigned char back[256];
  ASSERT_TRUE(fromName.GetValue(back));
  EXPECT_EQ(std::memcmp(back, pascal, sizeof pascal), 0);
  // A length byte can count to 255, so 300 characters are cut to that, and with the length byte
  // they fill all 256 bytes of the buffer.
  ASSERT_TRUE(TCFString(std::string(300, 'p')).GetValue(back));
  EXPECT_EQ(back[0], 255);

  const std::wstring wide = L"gr\u00fc\u00df \u20ac";
  TCFString fromWide(wide);
  EXPECT_EQ(Utf8(fromWide), "gr\u00fc\u00df \u20ac");
  std::wstring wideBack;
  ASSERT_TRUE(fromWide.GetValue(wideBack));
  EXPECT_EQ(wideBack, wide);
  ASSERT_TRUE(TCFString::ToUnicode("\u00e9t\u00e9", wideBack, kCFStringEncodingUTF8));
  EXPECT_EQ(wideBack, L"\u00e9t\u00e9");
  ASSERT_TRUE(TCFString::FromUnicode(L"\u00e9", out, kCFStringEncodingISOLatin1));
  EXPECT_EQ(out, "\xe9");

  // Wide characters above U+FFFF keep their low 16 bits, one unit each.
  TCFString narrowed(L"a\U0001F600");
  EXPECT_EQ(narrowed.strlen(), 2);
  CoreUnicode::string_t<UniChar> units;
  ASSERT_TRUE(narrowed.GetValue(units));
  EXPECT_EQ(units.m_cstring[1], 0xF600);
}

TEST(CoreUnicode, UnitByUnitCopies) {
  CoreUnicode::string_t<wchar_t> wide;
  static const UniChar units[] = {'x', 0x20ac, 0};
  wide.assign(units);
  ASSERT_NE(wide.m_cstring, nullptr);
  EXPECT_EQ(std::wstring(wide.m_cstring), L"x\u20ac");
  CoreUnicode::string_t<UniChar> narrow;
  // 0x12345 does not fit 16 bits and keeps 0x2345, so two wide characters stay two units where
  // wchar_t has 32 bits.
  narrow.assign(L"y\U00012345");
  EXPECT_EQ(narrow.length(), 2u);
  EXPECT_EQ(narrow.m_cstring[1], 0x2345);
  // Assigning null is allowed and drops the text held before, leaving a null pointer, not an empty
  // string.
  narrow.assign(static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(narrow.m_cstring, nullptr);
}

}  // namespace
