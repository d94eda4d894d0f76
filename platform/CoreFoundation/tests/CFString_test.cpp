/*
 * Exercises CFString conversion to and from byte encodings, UTF-16 lengths, formatting and
 * comparison. Most conversion checks pass through one helper that turns a failed conversion into a
 * marker text, so success and refusal can be compared the same way.
 */
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives "<failed>" if the encoding can't hold the text or if the result and its NUL don't fit in
// 256 bytes.
std::string Bytes(CFStringRef s, CFStringEncoding encoding) {
  char buffer[256] = {};
  return CFStringGetCString(s, buffer, sizeof buffer, encoding) ? buffer : "<failed>";
}

// "café" in every byte encoding that can hold it, and the encodings that cannot.
TEST(CFString, RoundTripsThroughEveryNamedEncoding) {
  // The é is one precomposed unit, so the length is 4. The array has no terminator, and the count
  // passed below is what bounds it.
  const UniChar cafe[] = {'c', 'a', 'f', 0xE9};
  CFStringRef s = CFStringCreateWithCharacters(nullptr, cafe, 4);
  struct Case {
    CFStringEncoding encoding;
    const char* bytes;  // null: not representable
  };
  const Case cases[] = {
      {kCFStringEncodingUTF8, "caf\xC3\xA9"},       {kCFStringEncodingMacRoman, "caf\x8E"},
      {kCFStringEncodingWindowsLatin1, "caf\xE9"},  {kCFStringEncodingISOLatin1, "caf\xE9"},
      {kCFStringEncodingNextStepLatin, "caf\xDD"},  {kCFStringEncodingNonLossyASCII, "caf\\u00e9"},
      {kCFStringEncodingASCII, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(CFStringIsEncodingAvailable(c.encoding));
    EXPECT_EQ(Bytes(s, c.encoding), c.bytes ? c.bytes : "<failed>") << std::hex << c.encoding;
    // With no bytes for this encoding there is nothing to decode back.
    if (!c.bytes) continue;
    CFStringRef back = CFStringCreateWithCString(nullptr, c.bytes, c.encoding);
    EXPECT_TRUE(CFEqual(back, s)) << std::hex << c.encoding;
    CFRelease(back);
  }
  CFRelease(s);
}

TEST(CFString, RefusesInvalidBytesAndSmallBuffers) {
  // C3 opens a two-byte UTF-8 sequence, and "(" is not a continuation byte.
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xC3(", kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xE9", kCFStringEncodingASCII), nullptr);
  CFStringRef s = CFSTR("abcd");
  char small[4];
  EXPECT_FALSE(CFStringGetCString(s, small, sizeof small, kCFStringEncodingUTF8));  // no room for the NUL
  EXPECT_STREQ(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), "abcd");
  // Equal constant strings are expected to be the same object, so this compares pointers.
  EXPECT_EQ(CFSTR("abcd"), s);
}

TEST(CFString, UTF16LengthsAndSurrogates) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "a\xF0\x9F\x98\x80", kCFStringEncodingUTF8);  // a + U+1F600
  EXPECT_EQ(CFStringGetLength(s), 3);
  EXPECT_EQ(Bytes(s, kCFStringEncodingUTF8), "a\xF0\x9F\x98\x80");
  // The bound is three bytes for each UTF-16 unit, 3 * 3 = 9. The real text needs only 5, since
  // the surrogate pair takes four bytes for its two units.
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8), 9);
  CFRelease(s);
}

TEST(CFString, FormatAndCompare) {
  CFStringRef name = CFSTR("camera");
  // %5.2f pads "2.50" to five columns, which is why two spaces follow "of" in the result.
  CFStringRef s = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@ %d of %5.2f [%s] %%"), name, 3, 2.5, "x");
  EXPECT_EQ(Bytes(s, kCFStringEncodingUTF8), "camera 3 of  2.50 [x] %");
  CFRelease(s);
  EXPECT_EQ(CFStringCompare(CFSTR("a"), CFSTR("b"), 0), kCFCompareLessThan);
  EXPECT_EQ(CFStringCompare(CFSTR("B"), CFSTR("b"), kCFCompareCaseInsensitive), kCFCompareEqualTo);
  // Digit runs compare as numbers, so 10 is above 9. Character by character, "1" would sort before
  // "9".
  EXPECT_EQ(CFStringCompare(CFSTR("10.10"), CFSTR("10.9"), kCFCompareNumerically), kCFCompareGreaterThan);
}

}  // namespace
