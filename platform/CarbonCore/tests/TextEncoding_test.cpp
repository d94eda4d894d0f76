/*
 * Checks text conversion between Unicode and the older Mac encodings, and the lookup of an
 * encoding or region from script and locale settings. Two helpers run a one-shot conversion each
 * way: they create the info object, convert, dispose of it and hand back a Result, which the
 * table-driven tests compare field by field. Unicode-to-Unicode conversion goes through TEC
 * converter objects instead, which the test creates and disposes of itself. The region test
 * changes environment variables of the process, so it cannot share that process with code that
 * reads them at the same time.
 */
#include <Testing/ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <CarbonCore/CarbonCore.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Testing::ScopedEnvironment;

const TextEncoding kUTF8 = CreateTextEncoding(kTextEncodingUnicodeDefault, kUnicodeNoSubset, kUnicodeUTF8Format);
const TextEncoding kUTF16 = CreateTextEncoding(kTextEncodingUnicodeDefault, kUnicodeNoSubset, kUnicode16BitFormat);
// The decomposed pair asks for a letter and its accent as separate code points, so é comes out as
// e followed by U+0301. The plain pair above leaves é as U+00E9.
const TextEncoding kUTF8Decomposed =
    CreateTextEncoding(kTextEncodingUnicodeV2_0, kUnicodeCanonicalDecompVariant, kUnicodeUTF8Format);
const TextEncoding kUTF16Decomposed =
    CreateTextEncoding(kTextEncodingUnicodeV2_0, kUnicodeCanonicalDecompVariant, kUnicode16BitFormat);

// What one conversion gave: read counts input bytes consumed, and out holds the raw output bytes,
// for UTF-16 as well, so one string comparison serves both forms.
struct Result {
  OSStatus status;
  ByteCount read;
  std::string out;
};

// Takes source then target, like UnicodeToText, so that both fit the one function pointer type
// used by the output-full test.
Result TextToUnicode(TextEncoding legacy, TextEncoding unicode, const std::string& in, ByteCount capacity,
                     OptionBits flags = kUnicodeLooseMappingsMask) {
  // The Unicode side comes first in the mapping in both helpers, whichever way the text flows.
  const UnicodeMapping mapping{unicode, legacy, kUnicodeUseHFSPlusMapping};
  TextToUnicodeInfo info = nullptr;
  EXPECT_EQ(CreateTextToUnicodeInfo(&mapping, &info), noErr);
  // Rounds up to whole units and is never empty: a capacity of 3 gives 2 units, and a capacity of
  // 1 still gives a buffer to point at.
  std::vector<UniChar> buffer(capacity / 2 + 1);
  // Starts at 99 so that a count the call fails to set shows up as a wrong value instead of
  // passing as zero.
  ByteCount read = 99, written = 99;
  ItemCount offsets = 99;
  const OSStatus status = ConvertFromTextToUnicode(info, in.size(), in.data(), flags, 0, nullptr, &offsets, nullptr,
                                                   capacity, &read, &written, buffer.data());
  // No offsets were passed in, so none may be reported back.
  EXPECT_EQ(offsets, 0u);
  EXPECT_EQ(DisposeTextToUnicodeInfo(&info), noErr);
  // Disposal must also clear the caller's reference.
  EXPECT_EQ(info, nullptr);
  return {status, read, std::string(reinterpret_cast<const char*>(buffer.data()), written)};
}

Result UnicodeToText(TextEncoding unicode, TextEncoding legacy, const std::string& in, ByteCount capacity,
                     OptionBits flags = kUnicodeLooseMappingsMask) {
  const UnicodeMapping mapping{unicode, legacy, kUnicodeUseHFSPlusMapping};
  UnicodeToTextInfo info = nullptr;
  EXPECT_EQ(CreateUnicodeToTextInfo(&mapping, &info), noErr);
  std::string buffer(capacity, '\0');
  ByteCount read = 99, written = 99;
  const OSStatus status = ConvertFromUnicodeToText(info, in.size(), reinterpret_cast<const UniChar*>(in.data()), flags,
                                                   0, nullptr, nullptr, nullptr, capacity, &read, &written,
                                                   buffer.data());
  EXPECT_EQ(DisposeUnicodeToTextInfo(&info), noErr);
  return {status, read, buffer.substr(0, written)};
}

// The bytes of the UTF-16 text in the machine's own order, two for each unit. The length is passed
// explicitly because ASCII letters have a zero byte that would otherwise end the string.
std::string Units(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// Sizes differ on the two sides: the two Japanese characters are read as 4 bytes and written as 6
// bytes of UTF-8. The voiced kana is one two-byte character that becomes two code points.
TEST(TextEncodingConversion, LegacyTextToUnicodeInTheAskedForm) {
  struct Case {
    const char* name;
    TextEncodingBase legacy;
    TextEncoding unicode;
    std::string in, out;
  };
  const Case cases[] = {
      {"Mac Roman, decomposed UTF-8", kTextEncodingMacRoman, kUTF8Decomposed, "Caf\x8e \xa5", "Cafe\u0301 \u2022"},
      {"Mac Roman, UTF-8 as it is", kTextEncodingMacRoman, kUTF8, "Caf\x8e", "Caf\u00e9"},
      {"Mac Roman, decomposed UTF-16", kTextEncodingMacRoman, kUTF16Decomposed, "\x80\x8e",
       Units(u"A\u0308e\u0301")},
      {"Mac Cyrillic", kTextEncodingMacCyrillic, kUTF8, "\x8f\xf0\xe8", "\u041f\u0440\u0438"},
      {"Mac Central European", kTextEncodingMacCentralEurRoman, kUTF8, "\x8b", "\u010d"},
      {"Mac Japanese, two bytes a character", kTextEncodingMacJapanese, kUTF8, "\x93\xfa\x96\x7b", "\u65e5\u672c"},
      {"Mac Japanese, voiced kana decomposed", kTextEncodingMacJapanese, kUTF8Decomposed, "\x83\x4b",
       "\u30ab\u3099"},
  };
  for (const auto& c : cases) {
    const Result r = TextToUnicode(c.legacy, c.unicode, c.in, 64);
    EXPECT_EQ(r.status, noErr) << c.name;
    EXPECT_EQ(r.read, c.in.size()) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// Composed and decomposed é must give the same single byte 0x8E; only the read count differs, 5
// bytes against 6. For a character the target lacks, the text before it is still delivered and
// read points at the offender.
TEST(TextEncodingConversion, UnicodeToLegacyTextComposesFirst) {
  struct Case {
    const char* name;
    TextEncodingBase legacy;
    std::string in;  // UTF-8
    OSStatus status;
    ByteCount read;
    std::string out;
  };
  const Case cases[] = {
      {"composed", kTextEncodingMacRoman, "Caf\u00e9", noErr, 5, "Caf\x8e"},
      {"decomposed", kTextEncodingMacRoman, "Cafe\u0301", noErr, 6, "Caf\x8e"},
      {"Cyrillic", kTextEncodingMacCyrillic, "\u041f\u0440", noErr, 4, "\x8f\xf0"},
      {"two-byte", kTextEncodingMacJapanese, "\u65e5\u672c", noErr, 6, "\x93\xfa\x96\x7b"},
      {"no such character: stops before it", kTextEncodingMacRoman, "ab\u4e00c", kTECUnmappableElementErr, 2, "ab"},
  };
  for (const auto& c : cases) {
    const Result r = UnicodeToText(kUTF8, c.legacy, c.in, 64);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.read, c.read) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

TEST(TextEncodingConversion, AFullOutputKeepsWholeCharactersAndSaysSo) {
  struct Case {
    const char* name;
    // Default arguments don't carry over to a function pointer, so the flags are part of the type
    // and are passed explicitly below.
    Result (*convert)(TextEncoding, TextEncoding, const std::string&, ByteCount, OptionBits);
    TextEncoding from, to;
    std::string in;
    ByteCount capacity;
    ByteCount read;
    std::string out;
  };
  // Five bytes hold two of the three two-byte characters, so 4 are written and 6 UTF-8 bytes are
  // read. Decomposed "aé" needs 1 + 1 + 2 = 4 bytes, so with 3 only the a goes out and the e is
  // held back with its mark. One byte can't hold a UTF-16 unit, so nothing is read.
  const Case cases[] = {
      // Two bytes a character: never half of one.
      {"into Mac Japanese", UnicodeToText, kUTF8, kTextEncodingMacJapanese, "\u65e5\u672c\u8a9e", 5, 6,
       "\x93\xfa\x96\x7b"},
      // A base letter and its mark go together.
      {"decomposed", TextToUnicode, kTextEncodingMacRoman, kUTF8Decomposed, "a\x8e", 3, 1, "a"},
      {"nothing fits", TextToUnicode, kTextEncodingMacRoman, kUTF16, "ab", 1, 0, ""},
  };
  for (const auto& c : cases) {
    const Result r = c.convert(c.from, c.to, c.in, c.capacity, kUnicodeLooseMappingsMask);
    EXPECT_EQ(r.status, kTECOutputBufferFullStatus) << c.name;
    EXPECT_EQ(r.read, c.read) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// The read count must stop at the start of the bad character, not inside it. In UTF-16 the good
// "a" before the lone surrogate counts as 2 bytes; in Shift_JIS the first whole character does.
TEST(TextEncodingConversion, MalformedInputStopsWhereItIs) {
  struct Case {
    const char* name;
    TextEncoding from, to;
    std::string in;
    OSStatus status;
    ByteCount read;
  };
  const Case cases[] = {
      {"bad UTF-8", kUTF8, kTextEncodingMacRoman, "ab\xff", kTextMalformedInputErr, 2},
      {"UTF-8 cut in a character", kUTF8, kTextEncodingMacRoman, "a\xc3", kTextMalformedInputErr, 1},
      {"a lone surrogate", kUTF16, kTextEncodingMacRoman, Units(u"a") + Units(std::u16string(1, char16_t(0xDC00))),
       kTextMalformedInputErr, 2},
      {"Shift_JIS cut in a character", kTextEncodingMacJapanese, kUTF8, "\x93\xfa\x96", kTextMalformedInputErr, 2},
  };
  for (const auto& c : cases) {
    // Picks the direction from the source. The base is taken out first because the full encoding
    // value also carries variant and format.
    const bool toLegacy = GetTextEncodingBase(c.from) >= kTextEncodingUnicodeDefault;
    const Result r = toLegacy ? UnicodeToText(c.from, c.to, c.in, 64) : TextToUnicode(c.from, c.to, c.in, 64);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.read, c.read) << c.name;
  }
}

TEST(TextEncodingConversion, ConvertersBetweenUnicodeForms) {
  TECObjectRef toUTF16 = nullptr, toUTF8 = nullptr;
  // Asserts rather than expects, since the rest of the test can't run without both converters.
  ASSERT_EQ(TECCreateConverter(&toUTF16, kUTF8, kUTF16), noErr);
  ASSERT_EQ(TECCreateConverter(&toUTF8, kUTF16, kUTF8), noErr);

  // One, two and four bytes of UTF-8, 7 in all. In UTF-16 they take 1 + 1 + 2 units, which is 8
  // bytes.
  const std::string utf8 = "a\u00e9\U0001F600";
  UniChar units[8];
  ByteCount read = 0, written = 0;
  ASSERT_EQ(TECConvertText(toUTF16, reinterpret_cast<const UInt8*>(utf8.data()), utf8.size(), &read,
                           reinterpret_cast<TextPtr>(units), sizeof units, &written),
            noErr);
  EXPECT_EQ(read, utf8.size());
  // Must hold before four units are read back from the buffer below.
  ASSERT_EQ(written, 8u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(units), 4), u"a\u00e9\U0001F600");

  // Six bytes hold the first two units, not half of the pair.
  ASSERT_EQ(TECConvertText(toUTF16, reinterpret_cast<const UInt8*>(utf8.data()), utf8.size(), &read,
                           reinterpret_cast<TextPtr>(units), 6, &written),
            kTECOutputBufferFullStatus);
  // The a and é account for 1 + 2 bytes read and 2 + 2 written. The two bytes left over are too
  // few for the surrogate pair.
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(written, 4u);

  char back[16];
  // Converts all 8 bytes of the first result. The six-byte call wrote the same first two units
  // again, and this relies on it having left the pair after them alone.
  ASSERT_EQ(TECConvertText(toUTF8, reinterpret_cast<const UInt8*>(units), 8, &read, reinterpret_cast<TextPtr>(back),
                           sizeof back, &written),
            noErr);
  EXPECT_EQ(std::string(back, written), utf8);

  EXPECT_EQ(TECDisposeConverter(toUTF16), noErr);
  EXPECT_EQ(TECDisposeConverter(toUTF8), noErr);
}

// A refused create must leave the reference null, and disposing of that null reference reports
// paramErr.
TEST(TextEncodingConversion, UnknownEncodingsAreRefused) {
  TECObjectRef converter = nullptr;
  EXPECT_EQ(TECCreateConverter(&converter, kUTF8, CreateTextEncoding(kTextEncodingUnicodeDefault, 0, 3)),
            kTextUnsupportedEncodingErr);
  EXPECT_EQ(converter, nullptr);
  const UnicodeMapping mapping{kUTF8, 0x7777, kUnicodeUseLatestMapping};
  TextToUnicodeInfo info = nullptr;
  EXPECT_EQ(CreateTextToUnicodeInfo(&mapping, &info), kTextUnsupportedEncodingErr);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(DisposeTextToUnicodeInfo(&info), paramErr);
}

TEST(ScriptManager, EncodingOfAScriptAndRegion) {
  struct Case {
    ScriptCode script;
    RegionCode region;
    OSStatus status;
    TextEncoding encoding;
  };
  // A region can narrow its script, as Turkey does for Roman, or supply the encoding alone when
  // the script is left open. It may not contradict the script.
  const Case cases[] = {
      {smRoman, kTextRegionDontCare, noErr, kTextEncodingMacRoman},
      {smJapanese, kTextRegionDontCare, noErr, kTextEncodingMacJapanese},
      {smRoman, verFrance, noErr, kTextEncodingMacRoman},
      {smRoman, verTurkey, noErr, kTextEncodingMacTurkish},
      {smCyrillic, verUkraine, noErr, kTextEncodingMacUkrainian},
      {kTextScriptDontCare, verGreece, noErr, kTextEncodingMacGreek},
      {smRoman, verJapan, paramErr, 0},  // a region of another script
      {smRoman, 9999, paramErr, 0},
      {99, kTextRegionDontCare, paramErr, 0},
  };
  for (const auto& c : cases) {
    // A marker that matches no expected encoding. After a failure the output is not compared, so
    // the test promises nothing about it.
    TextEncoding encoding = 0x5555;
    EXPECT_EQ(UpgradeScriptInfoToTextEncoding(c.script, kTextLanguageDontCare, c.region, nullptr, &encoding), c.status)
        << c.script << "/" << c.region;
    if (c.status == noErr) {
      EXPECT_EQ(encoding, c.encoding) << c.script << "/" << c.region;
    }
  }
}

TEST(ScriptManager, RegionComesFromTheLocale) {
  struct Case {
    const char* lcAll;
    const char* lang;
    long region;
  };
  const Case cases[] = {
      {nullptr, "uk_UA.UTF-8", verUkraine}, {nullptr, "ja_JP", verJapan}, {"zh_TW.UTF-8", "ja_JP", verTaiwan},
      {nullptr, "fr_CA.UTF-8", verFrance},  // the language alone when the territory has no region
      {nullptr, "C", verUS},                 {nullptr, nullptr, verUS},
  };
  // Held at null for the whole test. By the POSIX order it ranks between LC_ALL and LANG, so a
  // value from the machine running the test would override the LANG cases.
  ScopedEnvironment messages("LC_MESSAGES", nullptr);
  for (const auto& c : cases) {
    // Set afresh for each case and restored at the end of the loop body. The zh_TW case sets both
    // variables to show that LC_ALL wins over LANG.
    ScopedEnvironment all("LC_ALL", c.lcAll);
    ScopedEnvironment lang("LANG", c.lang);
    EXPECT_EQ(GetScriptManagerVariable(smRegionCode), c.region) << (c.lang ? c.lang : "(none)");
  }
}

}  // namespace
