/*
 * Pins down how CoreCString and its fixed-size relative CoreCStringSized manage a NUL-terminated
 * text and its buffer. CoreCString grows when a text needs more room, while CoreCStringSized
 * either cuts the text, in its safe_ calls, or throws. Failures arrive as CoreException, and the
 * Thrown helper turns them into strings so that a test can tell a null pointer from a broken
 * limit. Most cases sit right at a limit, since the terminating NUL counts toward every buffer
 * size.
 */
#include <gtest/gtest.h>

#include <CoreX/CoreCString.h>
#include <CoreX/CorePString.h>

#include <cstring>
#include <memory>

namespace {

// The message of the CoreException that `action` throws, or "" when it throws none.
template <class F>
std::string Thrown(F&& action) {
  try {
    action();
  } catch (const CoreException& e) {
    // Returning std::string copies the message, so it outlives the exception object. Exceptions of
    // other types pass through and fail the test.
    return e.mMessage;
  }
  return "";
}

// The first text is expected for a null pointer or a missing text, the second for a size or
// position out of range.
constexpr const char* kNil = "Nil exception pointer";
constexpr const char* kInvariant = "Invariant failed";

TEST(CoreCString, AllocationSizes) {
  CoreCString empty;
  EXPECT_STREQ(empty.c_str(), "");
  // An empty text still owns one byte, for its NUL.
  EXPECT_EQ(empty.AllocatedSize(), 1u);

  CoreCString s;
  s.Alloc("abc", 16);
  EXPECT_STREQ(s.c_str(), "abc");
  EXPECT_EQ(s.AllocatedSize(), 16u);
  s.Alloc("abcdefgh", 4);  // a buffer that is large enough is kept
  EXPECT_EQ(s.AllocatedSize(), 16u);
  s = "twenty characters!!!";
  EXPECT_STREQ(s.c_str(), "twenty characters!!!");
  // 20 characters and the NUL need 21 bytes, more than the 16 at hand, so the buffer grows to
  // exactly that size.
  EXPECT_EQ(s.AllocatedSize(), 21u);

  struct Case {
    const char* name;
    CoreCString value;
    const char* text;
    size_t size;
  };
  // The length byte says 3, so the W behind the text must not be copied.
  const unsigned char pascal[] = {3, 'x', 'y', 'z', 'W'};
  const Case cases[] = {
      {"C text", CoreCString("abc"), "abc", 4},
      {"C text, larger size", CoreCString("abc", 10), "abc", 10},
      {"null C text", CoreCString(static_cast<const char*>(nullptr)), "", 1},
      {"std::string up to its NUL", CoreCString(std::string("ab\0cd", 5)), "ab", 3},
      {"Pascal string", CoreCString(pascal), "xyz", 4},
      {"CorePString", CoreCString(CorePString("pq"), 8), "pq", 8},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.value.c_str(), c.text) << c.name;
    EXPECT_EQ(c.value.AllocatedSize(), c.size) << c.name;
  }

  const CoreCString source("copy", 30);
  // A copy is sized by the text, not by the source's buffer: 4 characters and a NUL give 5, not
  // 30. A second argument asks for a larger buffer.
  const CoreCString copy(source), larger(source, 12);
  EXPECT_STREQ(copy.c_str(), "copy");
  EXPECT_EQ(copy.AllocatedSize(), 5u);
  EXPECT_EQ(larger.AllocatedSize(), 12u);

  // Sizes are 16-bit: a text that needs more than 65,535 bytes is refused.
  const std::string fits(65534, 'a'), tooLong(65535, 'a');
  // 65,534 characters and the NUL make 65,535, the largest 16-bit value. One more would wrap to 0,
  // hence the refusal below.
  EXPECT_EQ(CoreCString(fits.c_str()).AllocatedSize(), 65535u);
  EXPECT_EQ(Thrown([&] { CoreCString big(tooLong.c_str()); }), kInvariant);
  // The limit applies to the combined text: 1 + 65,534 characters and the NUL come to 65,536.
  EXPECT_EQ(Thrown([&] { CoreCString("x").strcat(fits.c_str()); }), kInvariant);
}

TEST(CoreCString, SafeCopiesNeverReadOrWritePastTheirBounds) {
  // A source of exactly three bytes on the heap: reading past it would be caught.
  std::unique_ptr<char[]> source(new char[3]{'a', 'b', '\0'});
  struct Case {
    size_t size, count;
    const char* text;
  };
  // Whichever is smaller wins, the count or the size less one for the NUL. With size 2 and count
  // 10 only "a" fits; with size 1 there is room for the NUL alone.
  const Case cases[] = {{32, 10, "ab"}, {32, 1, "a"}, {32, 0, ""}, {2, 10, "a"}, {1, 10, ""}};
  for (const auto& c : cases) {
    CoreCStringSized s(UInt16(c.size));
    EXPECT_STREQ(s.safe_strncpy(source.get(), c.count), c.text) << c.size << "/" << c.count;
  }
  std::unique_ptr<char[]> unterminated(new char[4]{'w', 'x', 'y', 'z'});
  CoreCStringSized s(16);
  // The source has no NUL, so the count alone must stop the read after the fourth byte.
  EXPECT_STREQ(s.safe_strncpy(unterminated.get(), 4), "wxyz");
  EXPECT_STREQ(s.safe_strncpy(nullptr, 4), "");

  CoreCStringSized eight("abcd", 8);
  // Eight bytes hold seven characters, so only "efg" is added to "abcd". The next call finds the
  // buffer full and changes nothing.
  EXPECT_STREQ(eight.safe_strcat("efghij"), "abcdefg");
  EXPECT_STREQ(eight.safe_strcat("more"), "abcdefg");
  EXPECT_EQ(Thrown([&] { eight.safe_strcat(nullptr); }), kNil);
}

TEST(CoreCString, ConcatenationGrowsOrRefuses) {
  CoreCString s("ab");
  EXPECT_STREQ(s.strcat("cd"), "abcd");
  // Null adds nothing here, whereas strcat on a CoreCStringSized throws for it.
  EXPECT_STREQ(s.strcat(nullptr), "abcd");
  s += CoreCString("ef");
  const unsigned char pascal[] = {2, 'g', 'h'};
  s += pascal;
  s += "ij";
  EXPECT_STREQ(s.c_str(), "abcdefghij");
  // The argument points into the buffer that has to grow, so the old text must stay readable until
  // it has been copied.
  EXPECT_STREQ(s.strcat(s.c_str()), "abcdefghijabcdefghij");  // its own text

  struct Case {
    const char* added;
    const char* result;  // null: refused
  };
  // Size 10: the combined length must stay below 9, so a text that would just fit is refused.
  const Case cases[] = {{"efg", "abcdefg"}, {"efgh", "abcdefgh"}, {"efghi", nullptr}, {"efghij", nullptr}, {"", "abcd"}};
  for (const auto& c : cases) {
    // Each row needs a new holder, because an accepted append changes the text. 4 + 4 = 8 passes,
    // 4 + 5 = 9 is refused.
    CoreCStringSized ten("abcd", 10);
    if (c.result) {
      EXPECT_STREQ(ten.strcat(c.added), c.result);
    } else {
      EXPECT_EQ(Thrown([&] { ten.strcat(c.added); }), kInvariant) << c.added;
      // A refused append must leave the old text whole, so the length is checked before anything
      // is written.
      EXPECT_STREQ(ten.c_str(), "abcd");
    }
  }
  CoreCStringSized ten("abcd", 10);
  EXPECT_EQ(Thrown([&] { ten.strcat(nullptr); }), kNil);
}

TEST(CoreCString, TruncateWithinTheTextOrOnItsNul) {
  CoreCStringSized s("abcdef", 16);
  // truncate takes a position inside the holder's own buffer, so this pointer serves for all the
  // calls below.
  char* text = const_cast<char*>(s.c_str());
  EXPECT_STREQ(s.truncate(text + 6), "abcdef");
  // The limit is the end of the text, not of the buffer: byte 7 lies within the 16 allocated but
  // is still refused.
  EXPECT_EQ(Thrown([&] { s.truncate(text + 7); }), kInvariant);
  EXPECT_EQ(Thrown([&] { s.truncate(text - 1); }), kInvariant);
  EXPECT_STREQ(s.truncate(text + 3), "abc");
  EXPECT_STREQ(s.truncate(text), "");
}

TEST(CoreCString, FormattingAndFourCharacterCodes) {
  CoreCString s;
  EXPECT_STREQ(s.printf("%d-%s", 7, "x"), "7-x");
  const std::string limit(2048, 'p');
  // 2048 characters is the longest result printf accepts; the added "!" makes 2049 and throws.
  EXPECT_STREQ(s.printf("%s", limit.c_str()), limit.c_str());
  EXPECT_EQ(Thrown([&] { s.printf("%s!", limit.c_str()); }), kInvariant);

  char buffer[8];
  // Seven characters and the NUL fill the 8 bytes exactly. An eighth character would leave no room
  // for the NUL, so the call throws instead of cutting the text.
  EXPECT_STREQ(s.sprintf(buffer, sizeof buffer, "%s", "1234567"), "1234567");
  EXPECT_EQ(Thrown([&] { s.sprintf(buffer, sizeof buffer, "%s", "12345678"); }), kInvariant);
  EXPECT_EQ(Thrown([&] { s.sprintf(nullptr, 8, "x"); }), kNil);

  struct Case {
    FourCharCode code;
    const char* text;
    const char* sized;  // in memory order
  };
  const Case cases[] = {
      {'abcd', "0x61626364 'abcd'", "'dcba'"},
      {'2vuy', "0x32767579 '2vuy'", "'yuv2'"},
      {0x41424300, "0x41424300 'ABC", "'"},  // a zero byte ends the text
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(CoreCString(c.code, 0).c_str(), c.text);
    // The sized class takes the bytes as they lie in memory, which on a little-endian machine is
    // lowest first: 'abcd' reads as dcba. For 0x41424300 the zero byte comes first, so only the
    // opening quote is left.
    EXPECT_STREQ(CoreCStringSized(c.code, 0).c_str(), c.sized);
    CoreCString t("old");
    EXPECT_TRUE(t.ConstructFourCharCode(c.code));
    EXPECT_STREQ(t.c_str(), c.text);
  }
}

TEST(CoreCString, TrimsTheSixAsciiWhiteSpaces) {
  struct Case {
    const char* text;
    const char* leading;
    const char* trailing;
    const char* both;
  };
  const Case cases[] = {
      {"   ", "", "", ""},
      {" a ", "a ", " a", "a"},
      {"\t\n\v\f\r x \r\n", "x \r\n", "\t\n\v\f\r x", "x"},
      {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},  // bytes above 127 are never white space
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    // Trimming changes the holder itself, so each of the three calls gets its own copy of the
    // text.
    CoreCString a(c.text), b(c.text), d(c.text);
    EXPECT_STREQ(a.trim_leading_whitespace(), c.leading);
    EXPECT_STREQ(b.trim_trailing_whitespace(), c.trailing);
    EXPECT_STREQ(d.trim_trailing_and_leading_whitespace(), c.both);
  }
}

TEST(CoreCString, HexadecimalTexts) {
  struct Pair {
    UInt8 byte;
    char separator;
    const char* text;
  };
  // A separator of 0 adds nothing. A tab and a byte above 127 both come out as a space, while
  // printable characters are kept.
  const Pair pairs[] = {
      {0x0F, 0, "0F"}, {0x0F, 9, "0F "}, {0xA5, ',', "A5,"}, {0x00, char(0xE9), "00 "}, {0xFF, '~', "FF~"},
  };
  for (const auto& p : pairs) EXPECT_STREQ(CoreCString::HexDigitPairFromByte(&p.byte, p.separator), p.text);

  const UInt8 data[] = {'A', 'B', 0x01};
  struct Encode {
    size_t maxCount;
    char separator;
    const char* text;
  };
  // A maxCount of 0 means no limit, and one beyond the data stops at its end. The separator
  // follows every byte, the last one included.
  const Encode encodes[] = {{0, '-', "41-42-01-"}, {2, '-', "41-42-"}, {10, 0, "414201"}, {0, ' ', "41 42 01 "}};
  for (const auto& e : encodes) {
    CoreCString s;
    EXPECT_STREQ(s.EncodeHexString(data, 3, e.maxCount, e.separator), e.text);
  }
  CoreCString s;
  EXPECT_STREQ(s.EncodeHexString(data, 0, 0, ' '), "");
  EXPECT_STREQ(s.HexData(data, 3, 1), "41 ");

  CoreCString ab("AB"), none("");
  EXPECT_STREQ(ab.AsHexString(), "41 42 ");
  EXPECT_STREQ(none.AsHexString(), "");

  struct Decode {
    const char* hex;
    const char* bytes;
  };
  // Characters that are not hex digits are skipped, so "4 1-42x" reads as 41 42. A digit left
  // without a partner is dropped, as in "414". In "41004142" the decoded zero byte ends the text
  // after "A".
  const Decode decodes[] = {{"4 1-42x", "AB"}, {"414", "A"}, {"", ""}, {"4a4B", "JK"}, {"zz", ""}, {"41004142", "A"}};
  for (const auto& d : decodes) {
    CoreCString t;
    EXPECT_STREQ(t.DecodeHexString(d.hex), d.bytes) << d.hex;
  }
  CoreCString own("4142");
  // The source is the holder's own buffer, so decoding must not destroy digits it has yet to read.
  EXPECT_STREQ(own.DecodeHexString(own.c_str()), "AB");
  EXPECT_EQ(Thrown([&] { own.DecodeHexString(nullptr); }), kNil);
}

TEST(CoreCString, AccessAssignmentAndComparison) {
  CoreCString s("hello");
  char buffer[8];
  EXPECT_STREQ(s.AssignTo(buffer), "hello");
  unsigned char pascal[8] = {};
  s.AssignTo(pascal, 3);
  EXPECT_EQ(pascal[0], 3);
  // A Pascal string has no NUL, so its bytes are compared by count. The limit of 3 shortened the
  // text, and the length byte says so.
  EXPECT_EQ(std::memcmp(pascal + 1, "hel", 3), 0);
  // A null source gives an empty Pascal string; a null destination is handed back as null.
  EXPECT_EQ(CoreCString::AssignTo(pascal, 200, nullptr)[0], 0);
  EXPECT_EQ(CoreCString::AssignTo(nullptr, 5, "abc"), nullptr);

  EXPECT_DOUBLE_EQ(CoreCString("3.5 volts").AsDouble(), 3.5);
  // Parsing stops at the first character that cannot belong to a number, and a text with no number
  // at the start gives 0.
  EXPECT_DOUBLE_EQ(CoreCString("volts").AsDouble(), 0.0);

  EXPECT_TRUE(s == "hello");
  EXPECT_FALSE(s == "hell");
  const unsigned char hello[] = {5, 'h', 'e', 'l', 'l', 'o'};
  EXPECT_TRUE(s == hello);

  s = s;  // its own text
  EXPECT_STREQ(s.c_str(), "hello");
  // A null Pascal string leaves an empty text, but a null CFStringRef, further down, leaves no
  // text at all and c_str returns null.
  s = static_cast<ConstStr255Param>(nullptr);
  EXPECT_STREQ(s.c_str(), "");
  s = CorePString("from pascal");
  EXPECT_STREQ(s.c_str(), "from pascal");

  // From a CFString, in Mac Roman.
  CFStringRef cafe = CFStringCreateWithCString(nullptr, "caf\u00e9", kCFStringEncodingUTF8);
  CFStringRef japanese = CFStringCreateWithCString(nullptr, "\u65e5\u672c", kCFStringEncodingUTF8);
  s = cafe;
  // Mac Roman has é as the single byte 0x8E, where UTF-8 needs two.
  EXPECT_STREQ(s.c_str(), "caf\x8e");
  s = japanese;  // no Mac Roman form
  EXPECT_STREQ(s.c_str(), "");
  s = static_cast<CFStringRef>(nullptr);
  EXPECT_EQ(s.c_str(), nullptr);
  CFRelease(cafe);
  CFRelease(japanese);
}

TEST(CoreCString, WithoutATextEveryReadThrows) {
  CoreCString s("x");
  s.Delete();
  EXPECT_EQ(s.c_str(), nullptr);
  EXPECT_EQ(s.AllocatedSize(), 0u);
  char buffer[4];
  // All but the last share the one holder without a text, so none of them may give it a text. The
  // last shows that a null argument throws the same way even when the holder has a text.
  const std::function<void()> reads[] = {
      [&] { s.Empty(); },
      [&] { s.AssignTo(buffer); },
      [&] { (void)(s == "x"); },
      [&] { s.AsDouble(); },
      [&] { s.strcat("x"); },
      [&] { s.trim_leading_whitespace(); },
      [&] { s.trim_trailing_whitespace(); },
      [&] { s.AsHexString(); },
      [&] { (void)(CoreCString("x") == static_cast<const char*>(nullptr)); },
  };
  for (const auto& read : reads) EXPECT_EQ(Thrown(read), kNil);
  s = "back";  // an assignment gives it a text again
  EXPECT_STREQ(s.c_str(), "back");
}

TEST(CoreException, MessageIsFormattedAndBounded) {
  const std::string long_text(3000, 'm');
  const CoreException e("%s", long_text.c_str());
  // An overlong message is cut to 2047 characters, whereas CoreCString's printf refuses one that
  // is too long.
  EXPECT_EQ(std::strlen(e.mMessage), 2047u);
  const CoreException copy = CoreException("%d %s", 4, "x");
  EXPECT_STREQ(copy.mMessage, "4 x");
}

}  // namespace
