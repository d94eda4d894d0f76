/*
 * Exercises reading, writing, copying and validating property lists through the CoreFoundation C
 * API, plus basic date arithmetic. Inputs are XML strings: Data wraps them as CFData, Read parses
 * them, and Write turns a plist back into text that is compared exactly with a document built by
 * Plist. EveryType supplies a mixed dictionary for the tests that write, round-trip and validate.
 * Ownership follows the Create and Get rule: what a helper, Create or Copy call returns is
 * released by the test, what a Get call returns is not. The tests share no state and can run in
 * any order.
 */
#include <CoreFoundation/CoreFoundation.h>

#include <Testing/CFText.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Testing::Text;

// Copies by explicit length, because the bytes have no terminating zero and may contain zeros
// themselves. Null data gives the text "(null)" instead of a read through a null pointer.
std::string Bytes(CFDataRef data) {
  return data ? std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)))
              : "(null)";
}

// The caller owns the result. An empty string gives data of length zero, which serves as the empty
// document in BadInputRefused.
CFDataRef Data(const std::string& bytes) {
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
}

// Used both as input and as expected output, so the header must match what the writer emits byte
// for byte. The closing tag follows body directly, so body has to end with its own newline.
std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n" +
         body + "</plist>\n";
}

// Returns a plist the caller owns, or null if the input is refused. A caller that passes error
// also owns the error it gets back.
CFPropertyListRef Read(const std::string& xml, CFOptionFlags options = kCFPropertyListImmutable,
                       CFErrorRef* error = nullptr) {
  CFDataRef data = Data(xml);
  CFPropertyListFormat format = 0;
  CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, options, &format, error);
  // The format is checked only on success, so that refusal cases can pass through here without a
  // failure of their own. It starts at 0, which is not the XML constant, so a reader that never
  // sets it is caught.
  if (plist) {
    EXPECT_EQ(format, kCFPropertyListXMLFormat_v1_0);
  }
  CFRelease(data);
  return plist;
}

// For plists that are expected to be writable: any error fails the test. Tests of refusals call
// CFPropertyListCreateData themselves.
std::string Write(CFPropertyListRef plist) {
  CFErrorRef error = nullptr;
  CFDataRef data = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, &error);
  EXPECT_EQ(error, nullptr);
  const std::string text = Bytes(data);
  CFRelease(data);
  return text;
}

// A dictionary holding one value of every kind, with keys added out of order.
CFDictionaryRef EveryType() {
  // The type callbacks make the dictionary retain its values, which the releases at the end of
  // this function depend on.
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  const long long integer = -42;
  const double real = 0.1;
  const UInt8 bytes[] = {0, 1, 2, 0xFF};
  CFNumberRef i = CFNumberCreate(nullptr, kCFNumberSInt64Type, &integer);
  CFNumberRef r = CFNumberCreate(nullptr, kCFNumberDoubleType, &real);
  CFDataRef d = CFDataCreate(nullptr, bytes, 4);
  CFDateRef date = CFDateCreate(nullptr, 86400.0 * 366 + 3661);  // 2002-01-02 01:01:01
  // Mixes markup characters, quotes, and characters of two and four bytes in UTF-8. The writer
  // must escape < and & but leave the quotes and the non-ASCII characters as they are.
  CFStringRef s = CFSTR("a < b & \"c\" \u00E9\U0001F600");
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(array, s);
  CFArrayAppendValue(array, kCFBooleanFalse);
  CFDictionaryRef empty =
      CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFArrayRef none = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
  const std::pair<CFStringRef, CFTypeRef> entries[] = {
      {CFSTR("string"), s},       {CFSTR("integer"), i},      {CFSTR("real"), r},
      {CFSTR("true"), kCFBooleanTrue}, {CFSTR("data"), d},    {CFSTR("date"), date},
      {CFSTR("array"), array},    {CFSTR("Zempty"), empty},   {CFSTR("none"), none},
  };
  for (const auto& [key, value] : entries) CFDictionarySetValue(dict, key, value);
  // Gives up the creating references: the dictionary now keeps these objects alive, and releasing
  // it frees them. The constant strings and booleans were not created here, so they are not in the
  // list.
  for (CFTypeRef t : {CFTypeRef(i), CFTypeRef(r), CFTypeRef(d), CFTypeRef(date), CFTypeRef(array), CFTypeRef(empty),
                      CFTypeRef(none)})
    CFRelease(t);
  return dict;
}

TEST(CFPropertyList, WritesTheStandardXMLForm) {
  CFDictionaryRef dict = EveryType();
  // Keys are expected in character code order, not in insertion or dictionary order: "Zempty"
  // comes first because 'Z' is 0x5A and 'a' is 0x61. The bytes 0, 1, 2 encode to AAEC and the lone
  // 0xFF to /w==, on a line indented like the data tag itself.
  EXPECT_EQ(Write(dict), Plist("<dict>\n"
                               "\t<key>Zempty</key>\n"
                               "\t<dict/>\n"
                               "\t<key>array</key>\n"
                               "\t<array>\n"
                               "\t\t<string>a &lt; b &amp; \"c\" \u00E9\U0001F600</string>\n"
                               "\t\t<false/>\n"
                               "\t</array>\n"
                               "\t<key>data</key>\n"
                               "\t<data>\n"
                               "\tAAEC/w==\n"
                               "\t</data>\n"
                               "\t<key>date</key>\n"
                               "\t<date>2002-01-02T01:01:01Z</date>\n"
                               "\t<key>integer</key>\n"
                               "\t<integer>-42</integer>\n"
                               "\t<key>none</key>\n"
                               "\t<array/>\n"
                               "\t<key>real</key>\n"
                               "\t<real>0.1</real>\n"
                               "\t<key>string</key>\n"
                               "\t<string>a &lt; b &amp; \"c\" \u00E9\U0001F600</string>\n"
                               "\t<key>true</key>\n"
                               "\t<true/>\n"
                               "</dict>\n"));
  CFRelease(dict);
  // Long data is cut into lines that shrink with the indentation.
  std::vector<UInt8> bytes(120, 0);
  // 120 zero bytes give 120 / 3 * 4 = 160 base64 characters, all 'A' and without padding. With no
  // indentation a line takes 76 of them, so the lines hold 76, 76 and 8.
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  const std::string text = Write(data);
  EXPECT_NE(text.find("<data>\n" + std::string(76, 'A') + "\n" + std::string(76, 'A') + "\nAAAAAAAA\n</data>\n"),
            std::string::npos)
      << text;
  CFRelease(data);
}

TEST(CFPropertyList, EveryTypeSurvivesARoundTrip) {
  CFDictionaryRef dict = EveryType();
  const std::string text = Write(dict);
  CFPropertyListRef back = Read(text);
  ASSERT_NE(back, nullptr);
  // CFEqual compares the contents, through the nested containers. Writing the result again also
  // checks that key order and number formatting are stable.
  EXPECT_TRUE(CFEqual(dict, back));
  EXPECT_EQ(Write(back), text);
  CFRelease(back);
  CFRelease(dict);

  // One element and the text it must come back as. The two differ where the reader accepts more
  // spellings than the writer uses.
  struct Value {
    const char* xml;
    const char* written;  // how it is written back
  };
  // For example, 0x1F between blanks is 1 * 16 + 15 = 31. The CDATA section, &#x41; and &amp; join
  // into the single string <b>A&, which is written with escapes instead of CDATA. Both limits of a
  // signed 64-bit integer must survive exactly, which rules out parsing integers through a double.
  // CR LF inside a string is kept as it stands.
  const Value values[] = {
      {"<integer>9223372036854775807</integer>", "<integer>9223372036854775807</integer>"},
      {"<integer>-9223372036854775808</integer>", "<integer>-9223372036854775808</integer>"},
      {"<integer> 0x1F </integer>", "<integer>31</integer>"},
      {"<integer>+7</integer>", "<integer>7</integer>"},
      {"<real>-1.5e3</real>", "<real>-1500</real>"},
      {"<real>+infinity</real>", "<real>+infinity</real>"},
      {"<real>-INF</real>", "<real>-infinity</real>"},
      {"<real>1e-300</real>", "<real>1e-300</real>"},
      {"<date>1970-01-01T00:00:00Z</date>", "<date>1970-01-01T00:00:00Z</date>"},
      {"<date>2024-02-29T23:59:59Z</date>", "<date>2024-02-29T23:59:59Z</date>"},
      {"<date>1600-03-01T12:00:00Z</date>", "<date>1600-03-01T12:00:00Z</date>"},
      {"<string>  </string>", "<string>  </string>"},
      {"<string/>", "<string></string>"},
      {"<string><![CDATA[<b>]]>&#x41;&amp;</string>", "<string>&lt;b&gt;A&amp;</string>"},
      {"<string>line\r\nbreak</string>", "<string>line\r\nbreak</string>"},
      {"<data>\n  AAEC\n  Aw==\n</data>", "<data>\nAAECAw==\n</data>"},
      {"<data></data>", "<data>\n</data>"},
      {"<dict><key>b</key><true/><key>a</key><false/></dict>",
       "<dict>\n\t<key>a</key>\n\t<false/>\n\t<key>b</key>\n\t<true/>\n</dict>"},
      {"<array><!-- skipped --><array/></array>", "<array>\n\t<array/>\n</array>"},
  };
  for (const auto& v : values) {
    CFPropertyListRef plist = Read(Plist(std::string(v.xml) + "\n"));
    ASSERT_NE(plist, nullptr) << v.xml;
    EXPECT_EQ(Write(plist), Plist(std::string(v.written) + "\n")) << v.xml;
    CFRelease(plist);
  }
  // A bare value without the plist element is read too.
  CFPropertyListRef bare = Read("<string>x</string>");
  EXPECT_TRUE(CFEqual(bare, CFSTR("x")));
  CFRelease(bare);
  CFPropertyListRef epoch = Read("<plist><date>1970-01-01T00:00:00Z</date></plist>");
  // 1970 lies 978307200 seconds before the 2001 reference date. A double holds that whole number
  // exactly, so no tolerance is needed.
  EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(epoch)), -kCFAbsoluteTimeIntervalSince1970);
  CFRelease(epoch);
}

TEST(CFPropertyList, BadInputRefused) {
  struct Case {
    std::string xml;
    CFIndex code;
  };
  // Several cases sit just past something accepted: 9223372036854775808 is one above the largest
  // signed 64-bit integer, and 2021 has no 29 February while 2024 does. A single base64 character
  // carries 6 bits, too few for a byte. Only the binary header gets the unknown version code.
  const Case cases[] = {
      {"bplist00\xD1\x01\x02", kCFPropertyListReadUnknownVersionError},
      {"", kCFPropertyListReadCorruptError},
      {"{ a = b; }", kCFPropertyListReadCorruptError},
      {"<plist><dict><key>a</key><true/>", kCFPropertyListReadCorruptError},  // truncated
      {"<plist/>", kCFPropertyListReadCorruptError},
      {"<plist><true/><false/></plist>", kCFPropertyListReadCorruptError},
      {"<plist>x<true/></plist>", kCFPropertyListReadCorruptError},
      {"<plist><foo/></plist>", kCFPropertyListReadCorruptError},
      {"<plist><key>a</key></plist>", kCFPropertyListReadCorruptError},
      {"<plist><dict><key>a</key></dict></plist>", kCFPropertyListReadCorruptError},
      {"<plist><dict><string>a</string><true/></dict></plist>", kCFPropertyListReadCorruptError},
      {"<plist><dict><key>a</key><true/>stray</dict></plist>", kCFPropertyListReadCorruptError},
      {"<plist><integer>12x</integer></plist>", kCFPropertyListReadCorruptError},
      {"<plist><integer></integer></plist>", kCFPropertyListReadCorruptError},
      {"<plist><integer>9223372036854775808</integer></plist>", kCFPropertyListReadCorruptError},
      {"<plist><integer>-9223372036854775809</integer></plist>", kCFPropertyListReadCorruptError},
      {"<plist><real>1.2.3</real></plist>", kCFPropertyListReadCorruptError},
      {"<plist><date>2021-02-29T00:00:00Z</date></plist>", kCFPropertyListReadCorruptError},
      {"<plist><date>2021-01-01 00:00:00</date></plist>", kCFPropertyListReadCorruptError},
      {"<plist><data>A</data></plist>", kCFPropertyListReadCorruptError},
      {"<plist><data>AA*A</data></plist>", kCFPropertyListReadCorruptError},
      {"<plist><data>AA==AA</data></plist>", kCFPropertyListReadCorruptError},
      {"<plist><string>a<b/></string></plist>", kCFPropertyListReadCorruptError},
      {"<plist><string>&nbsp;</string></plist>", kCFPropertyListReadCorruptError},
      {"<plist><true>yes</true></plist>", kCFPropertyListReadCorruptError},
  };
  for (const auto& c : cases) {
    // Reset for each case, so that an error left from the previous one cannot satisfy the check
    // below.
    CFErrorRef error = nullptr;
    CFPropertyListRef plist = Read(c.xml, kCFPropertyListImmutable, &error);
    EXPECT_EQ(plist, nullptr) << c.xml;
    ASSERT_NE(error, nullptr) << c.xml;
    EXPECT_EQ(CFErrorGetCode(error), c.code) << c.xml;
    EXPECT_TRUE(CFEqual(CFErrorGetDomain(error), kCFErrorDomainCocoa));
    CFStringRef description = CFErrorCopyDescription(error);
    EXPECT_FALSE(Text(description).empty());
    CFRelease(description);
    CFRelease(error);
    if (plist) CFRelease(plist);
  }
  // This call reports failure through a string that the caller releases, not through a CFError.
  CFStringRef errorString = nullptr;
  CFDataRef binary = Data("bplist00");
  EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, binary, 0, &errorString), nullptr);
  EXPECT_NE(Text(errorString).find("binary"), std::string::npos);
  CFRelease(errorString);
  CFRelease(binary);
}

TEST(CFPropertyList, MutabilityOptions) {
  const std::string xml = Plist("<dict><key>list</key><array><string>s</string><data>AA==</data></array></dict>\n");
  // containers covers the dictionary and the array, leaves the string and the data.
  struct Case {
    CFOptionFlags option;
    bool containers;
    bool leaves;
  };
  const Case cases[] = {
      {kCFPropertyListImmutable, false, false},
      {kCFPropertyListMutableContainers, true, false},
      {kCFPropertyListMutableContainersAndLeaves, true, true},
  };
  for (const auto& c : cases) {
    // Read, and deep-copied from an immutable reading: both must honour the option.
    CFPropertyListRef read = Read(xml, c.option);
    // A separate parse, so changes to read cannot reach it. It is both the source of the copy and
    // the unchanged reference for CFEqual.
    CFPropertyListRef fixed = Read(xml);
    CFPropertyListRef copied = CFPropertyListCreateDeepCopy(nullptr, fixed, c.option);
    for (CFPropertyListRef plist : {read, copied}) {
      ASSERT_NE(plist, nullptr);
      // Has to come before the changes below, after which a mutable plist no longer equals fixed.
      EXPECT_TRUE(CFEqual(plist, fixed));
      auto dict = (CFMutableDictionaryRef)plist;
      // The list and its elements are borrowed from the dictionary, so they are not released here.
      auto list = (CFMutableArrayRef)CFDictionaryGetValue(dict, CFSTR("list"));
      auto string = (CFMutableStringRef)CFArrayGetValueAtIndex(list, 0);
      auto data = (CFMutableDataRef)CFArrayGetValueAtIndex(list, 1);
      // All four changes are tried under each option, and a call on an object that is not mutable
      // must leave it as it was. With mutable containers only, the dictionary grows from 1 to 2
      // entries and the list from 2 to 3, while the string stays "s" and the data stays one byte
      // long.
      CFDictionarySetValue(dict, CFSTR("new"), kCFBooleanTrue);
      CFArrayAppendValue(list, kCFBooleanTrue);
      CFStringAppend(string, CFSTR("+"));
      const UInt8 byte = 1;
      CFDataAppendBytes(data, &byte, 1);
      EXPECT_EQ(CFDictionaryGetCount(dict), c.containers ? 2 : 1) << c.option;
      EXPECT_EQ(CFArrayGetCount(list), c.containers ? 3 : 2) << c.option;
      EXPECT_EQ(Text(string), c.leaves ? "s+" : "s") << c.option;
      EXPECT_EQ(CFDataGetLength(data), c.leaves ? 2 : 1) << c.option;
    }
    // Even an immutable copy of an immutable plist must be a new object, not the same one retained
    // again.
    EXPECT_NE(copied, fixed);
    for (CFTypeRef t : {read, fixed, copied}) CFRelease(t);
  }
}

TEST(CFPropertyList, ValidityAndWriteRefusals) {
  CFDictionaryRef dict = EveryType();
  EXPECT_TRUE(CFPropertyListIsValid(dict, kCFPropertyListXMLFormat_v1_0));
  // The OpenStep format has no numbers, dates or booleans, so the dictionary that is valid as XML
  // is not valid there.
  EXPECT_FALSE(CFPropertyListIsValid(dict, kCFPropertyListOpenStepFormat));
  CFErrorRef error = nullptr;
  EXPECT_EQ(CFPropertyListCreateData(nullptr, dict, kCFPropertyListBinaryFormat_v1_0, 0, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListWriteStreamError);
  CFRelease(error);
  CFRelease(dict);

  const int one = 1;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberIntType, &one);
  CFMutableDictionaryRef numberKey =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // A plist dictionary may have only strings as keys; the number is acceptable as the value, not
  // as the key.
  CFDictionarySetValue(numberKey, number, number);
  CFMutableArrayRef loop = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  // The array now retains itself. Code that walks a plist must notice the cycle, or it would
  // recurse without end.
  CFArrayAppendValue(loop, loop);
  CFMutableArrayRef shared = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(shared, number);
  CFMutableArrayRef twice = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(twice, shared);
  CFArrayAppendValue(twice, shared);  // shared, not a cycle: valid
  // A tree is a CoreFoundation object but not one of the property list types.
  CFTreeRef tree = CFTreeCreate(nullptr, nullptr);
  EXPECT_TRUE(CFPropertyListIsValid(twice, kCFPropertyListXMLFormat_v1_0));
  for (CFTypeRef invalid : {CFTypeRef(numberKey), CFTypeRef(loop), CFTypeRef(tree), CFTypeRef(nullptr)}) {
    EXPECT_FALSE(CFPropertyListIsValid(invalid, kCFPropertyListXMLFormat_v1_0));
    EXPECT_EQ(CFPropertyListCreateData(nullptr, invalid, kCFPropertyListXMLFormat_v1_0, 0, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListWriteStreamError);
    CFRelease(error);
    // Deep copying has to refuse the same inputs as writing, though it has no error to report.
    EXPECT_EQ(CFPropertyListCreateDeepCopy(nullptr, invalid, kCFPropertyListImmutable), nullptr);
  }
  CFArrayRemoveAllValues(loop);  // break the cycle so that it can be freed
  for (CFTypeRef t : {CFTypeRef(number), CFTypeRef(numberKey), CFTypeRef(loop), CFTypeRef(shared), CFTypeRef(twice),
                      CFTypeRef(tree)})
    CFRelease(t);
}

TEST(CFDate, AbsoluteTimeFrom2001) {
  CFDateRef date = CFDateCreate(nullptr, 12.5);
  // 20 - 12.5 is exact in binary, so the interval can be compared for equality. It is positive
  // because the later date is the first argument.
  CFDateRef later = CFDateCreate(nullptr, 20);
  EXPECT_EQ(CFDateGetAbsoluteTime(date), 12.5);
  EXPECT_EQ(CFDateGetTimeIntervalSinceDate(later, date), 7.5);
  EXPECT_EQ(CFDateCompare(date, later, nullptr), kCFCompareLessThan);
  CFStringRef description = CFCopyDescription(date);
  // The description shows whole seconds: 12.5 appears as 12.
  EXPECT_EQ(Text(description), "2001-01-01 00:00:12 +0000");
  CFRelease(description);
  CFRelease(date);
  CFRelease(later);
  // std::time counts whole seconds and can lag the real time by almost one, so the comparison
  // needs a tolerance; 5 seconds also leaves room for a slow machine.
  const double now = double(std::time(nullptr)) - kCFAbsoluteTimeIntervalSince1970;
  EXPECT_NEAR(CFAbsoluteTimeGetCurrent(), now, 5.0);
}

}  // namespace
