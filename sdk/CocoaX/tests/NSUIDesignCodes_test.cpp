/*
 * Checks how NSUIDesignCodes writes a dictionary as "key=value;" text between two markers, reads
 * such text back, and judges required flags, versions and numbers against given values. Most tests
 * walk a table of cases, and each opens an autorelease pool before it creates objects. Dict and
 * Entries convert between standard containers and dictionaries, so expectations can be written as
 * plain strings. ReportCapture collects the reports raised for refused entries, and TenfoldGrowth
 * measures how reading time scales.
 */
#include <CocoaX/UIParamMapping/NSString_VersionComparandDoubleValue.h>
#include <CocoaX/UIParamMapping/NSUIDesignCodes.h>

#include <Testing/GrowthFactor.h>
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A key given twice keeps its last value, since setObject_forKey replaces the earlier one.
NSDictionary* Dict(const std::vector<std::pair<std::string, std::string>>& entries) {
  NSMutableDictionary* d = NSMutableDictionary::dictionary();
  for (const auto& [k, v] : entries) d->setObject_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
  return d;
}

// Values pass through description, so a number and its digits look alike here; a test that cares
// about the class must check it separately. The map sorts by key, which makes comparisons
// independent of the dictionary's own order.
std::map<std::string, std::string> Entries(NSDictionary* d) {
  std::map<std::string, std::string> out;
  for (id key : *d) out[key->description()->utf8()] = d->objectForKey(key)->description()->utf8();
  return out;
}

TEST(DesignCodesWriting, MarkersEntriesInCaseInsensitiveOrder) {
  NS::AutoreleasePool pool;
  struct Case {
    const char* name;
    NSDictionary* dictionary;
    std::string text;
  };
  // "b" goes in before "A", so the expected order A, b cannot come from insertion. In the
  // mixed-case entry below, comparing by character code would put "B" and "C" ahead of "a".
  NSMutableDictionary* numbers = NSMutableDictionary::dictionary();
  numbers->setObject_forKey(NSNumber::numberWithInt(2), "b"_ns);
  numbers->setObject_forKey(NSNumber::numberWithInt(1), "A"_ns);
  const Case cases[] = {
      {"empty", NSDictionary::dictionary(), "x.begin;\r\nx.end;\r\n"},
      {"numbers as their digits", numbers, "x.begin;\r\nA=1;\r\nb=2;\r\nx.end;\r\n"},
      {"case-insensitive order", Dict({{"C", "3"}, {"a", "1"}, {"B", "2"}}), "x.begin;\r\na=1;\r\nB=2;\r\nC=3;\r\nx.end;\r\n"},
      {"spaces kept", Dict({{" k ", " v "}}), "x.begin;\r\n k = v ;\r\nx.end;\r\n"},
      {"empty key and value", Dict({{"", ""}}), "x.begin;\r\n=;\r\nx.end;\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NSUIDesignCodes::codeStringFromDictionary_identifier(c.dictionary, "x"_ns)->utf8(), c.text) << c.name;
  EXPECT_EQ(NSUIDesignCodes::codeStringFromDictionary(NSDictionary::dictionary())->utf8(),
            "com.q-u-o-r-v-e-l.bookmark.begin;\r\ncom.q-u-o-r-v-e-l.bookmark.end;\r\n");
}

// Takes UTF-16 units with an explicit length, so embedded NULs and unpaired surrogates reach the
// string unchanged.
NSString* U16(const std::u16string& text) {
  return NSString::stringWithCharacters_length(reinterpret_cast<const unichar*>(text.data()), text.size());
}

TEST(DesignCodesWriting, EntriesTheFormatCannotCarryAreLeftOutAndReported) {
  NS::AutoreleasePool pool;
  struct Case {
    std::u16string key;
    std::u16string value;
  };
  // Semicolons and equals signs are the format's separators, and line breaks vanish when text is
  // read, so none of them could survive a round trip. NUL and surrogates without their partner in
  // the right order are refused too. The s suffix on the NUL literals keeps the characters after
  // the NUL, which a plain literal would lose when converted to a string.
  const Case refused[] = {
      {u"a;b", u"1"},          {u"c", u"x;y"},           {u"d=e", u"2"},
      {u"f", u"g=h"},          {u"i", u"two\nlines"},    {u"j\r", u"3"},
      {u"k", u"crlf\r\n"},     {u"nul", u"cut\0here"s},  {u"n\0ul"s, u"4"},
      {u"high", u"\xD83D"},    {u"high", u"\xD83Dx"},    {u"low", u"x\xDE00"},
      {u"swapped", u"\xDE00\xD83D"},
  };
  // A new capture for each case keeps the count at exactly one report per refused entry. "zafter"
  // sorts behind all the refused keys, so its presence shows that writing carries on after a
  // refusal.
  for (const auto& c : refused) {
    Testing::ReportCapture verify;
    NSMutableDictionary* d = NSMutableDictionary::dictionary();
    d->setObject_forKey("1"_ns, "before"_ns);
    d->setObject_forKey(U16(c.value), U16(c.key));
    d->setObject_forKey("2"_ns, "zafter"_ns);
    const std::string text = NSUIDesignCodes::codeStringFromDictionary_identifier(d, "x"_ns)->utf8();
    const std::string name = U16(c.key)->utf8() + "=" + U16(c.value)->utf8();
    // The other entries come through whole, and nothing was injected.
    EXPECT_EQ(text, "x.begin;\r\nbefore=1;\r\nzafter=2;\r\nx.end;\r\n") << name;
    auto lines = verify.VerifyLines();
    // Stops the test here if the count is wrong, because the next lines index the first report.
    ASSERT_EQ(lines.size(), 1u) << name;
    // The report has to name the failed check and the source path, so renaming entryFitsFormat or
    // moving its file means changing these expectations.
    EXPECT_NE(lines[0].find(" code : entryFitsFormat"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("sdk/CocoaX/UIParamMapping/NSUIDesignCodes.cpp"), std::string::npos) << lines[0];
  }

  // A whole surrogate pair is an ordinary character and survives writing and reading.
  Testing::ReportCapture verify;
  NSMutableDictionary* d = NSMutableDictionary::dictionary();
  d->setObject_forKey(U16(u"smile \xD83D\xDE00"), U16(u"\xD83D\xDE00"));
  // The dictionary is written to text and read back inside this call. Its values are already
  // strings, so the result can equal the input as a whole.
  NSUIDesignCodes* back = NSUIDesignCodes::codesWithCodeDictionary(d);
  EXPECT_TRUE(back->codeDictionary()->isEqual(d));
  EXPECT_TRUE(verify.VerifyLines().empty());
}

TEST(DesignCodesReading, PiecesBetweenSemicolons) {
  NS::AutoreleasePool pool;
  struct Case {
    const char* name;
    const char* text;
    bool result;
    std::map<std::string, std::string> entries;
  };
  // A piece counts as a pair only with exactly one equals sign: "=;" gives an empty key and value,
  // while "a=b=c;" gives nothing. The result is true once at least one pair was read, so
  // "a=b=c=d=e;f=g;" succeeds with f alone. Markers contain no equals sign and drop out like any
  // other such piece, which is why a foreign identifier's markers do no harm.
  const Case cases[] = {
      {"with markers", "x.begin;\r\nA=1;\r\nb=2;\r\nx.end;\r\n", true, {{"A", "1"}, {"b", "2"}}},
      {"without markers", "A=1;b=2;", true, {{"A", "1"}, {"b", "2"}}},
      {"spaces kept", "key = value;", true, {{"key ", " value"}}},
      {"later entry wins", "a=1;a=2;", true, {{"a", "2"}}},
      {"two equals signs", "a=b=c;", false, {}},
      {"many equals signs", "a=b=c=d=e;f=g;", true, {{"f", "g"}}},
      {"last piece without semicolon", "a=1;b=2", true, {{"a", "1"}, {"b", "2"}}},
      {"empty key and value", "=;", true, {{"", ""}}},
      {"line breaks join", "x.begin;\r\nv=long\r\ntext;\rw=a\nb;\r\nx.end;", true, {{"v", "longtext"}, {"w", "ab"}}},
      {"other identifier", "other.begin;k=v;other.end;", true, {{"k", "v"}}},
      {"no pair", "x.begin;x.end;", false, {}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh object made with nil text, so no entries carry over from the
    // case before.
    NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString_title_identifier(nil, "T"_ns, "x"_ns);
    EXPECT_EQ(bool(codes->setCodeString(NSString::stringWithUTF8String(c.text))), c.result) << c.name;
    EXPECT_EQ(Entries(codes->codeDictionary()), c.entries) << c.name;
    EXPECT_EQ(codes->identifier()->utf8(), "x") << "reading never changes the identifier";
  }

  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString("a=1;"_ns);
  // Both nil and empty text return false, so the result does not tell whether the old entries are
  // still there: nil keeps them, empty text removes them.
  EXPECT_FALSE(codes->setCodeString(nil));
  EXPECT_EQ(Entries(codes->codeDictionary()), (std::map<std::string, std::string>{{"a", "1"}})) << "nil keeps";
  EXPECT_FALSE(codes->setCodeString(""_ns));
  EXPECT_TRUE(Entries(codes->codeDictionary()).empty()) << "empty text clears";

  // Reading one of the object's own values: the old entries go before the text is read.
  NSUIDesignCodes* nested = NSUIDesignCodes::alloc()->initWithCodeString_title_identifier(nil, "T"_ns, "x"_ns);
  {
    // Once this inner pool drains, the dictionary owns the string. Reading that string clears the
    // dictionary that holds it, so setCodeString must keep the text alive until parsing is done.
    NS::AutoreleasePool inner;
    nested->dictionary()->setObject_forKey(NSMutableString::stringWithUTF8String("p=1XXXXXXXXXXXXXXXXXXXXXXXXXXXX;q=2;"), "codes"_ns);
  }
  EXPECT_TRUE(nested->setCodeString(static_cast<NSString*>(nested->objectForKey("codes"_ns))));
  EXPECT_EQ(Entries(nested->codeDictionary()),
            (std::map<std::string, std::string>{{"p", "1XXXXXXXXXXXXXXXXXXXXXXXXXXXX"}, {"q", "2"}}));
  // Made with alloc and never autoreleased, so it is released by hand.
  nested->release();
}

TEST(DesignCodesReading, ConstructionAndRoundTrips) {
  NS::AutoreleasePool pool;
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString("k=v;"_ns);
  EXPECT_EQ(codes->title()->utf8(), "Bookmark");
  EXPECT_EQ(codes->identifier()->utf8(), "com.q-u-o-r-v-e-l.bookmark");
  EXPECT_EQ(codes->description()->utf8(), "<NSUIDesignCodes title:Bookmark>");
  EXPECT_EQ(codes->beginCodeMarker()->utf8(), "com.q-u-o-r-v-e-l.bookmark.begin;\r\n");
  EXPECT_EQ(codes->endCodeMarker()->utf8(), "com.q-u-o-r-v-e-l.bookmark.end;\r\n");
  EXPECT_TRUE("v"_ns->isEqual(codes->objectForKey("k"_ns)));
  EXPECT_EQ(NSUIDesignCodes::codesWithCodeString_title("not codes"_ns, "Empty"_ns)->title()->utf8(), "Empty")
      << "made even when nothing was read";

  // From a dictionary: the values are the texts that survived writing and reading.
  NSMutableDictionary* settings = NSMutableDictionary::dictionary();
  // The number 1 comes back as the string "1", and the entry "a;b" is dropped because its value
  // holds a separator.
  settings->setObject_forKey(NSNumber::numberWithInt(1), "one"_ns);
  settings->setObject_forKey("a;b"_ns, "bad"_ns);
  NSUIDesignCodes* fromDictionary = NSUIDesignCodes::codesWithCodeDictionary(settings);
  EXPECT_TRUE(fromDictionary->objectForKey("one"_ns)->isKindOfClass(NSString::class_()));
  EXPECT_EQ(Entries(fromDictionary->codeDictionary()), (std::map<std::string, std::string>{{"one", "1"}}));

  NSUIDesignCodes* mine = NSUIDesignCodes::codesWithCodeString_title_identifier(nil, "Mine"_ns, "x"_ns);
  mine->setCodeDictionary(Dict({{"z", "26"}, {"Y", "25"}}));
  EXPECT_EQ(mine->codeString()->utf8(), "x.begin;\r\nY=25;\r\nz=26;\r\nx.end;\r\n");
  // The title can also be read by name through key-value coding.
  EXPECT_TRUE(mine->valueForKey("title"_ns)->isEqual("Mine"_ns));
}

// Language presets, command files and design feeds bring texts of thousands of settings, read on the main thread:
// ten times the settings take about ten times as long, not a hundred.
TEST(DesignCodesReading, TimeGrowsInProportionToTheText) {
  NS::AutoreleasePool pool;
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString(nil);
  // The outer lambda builds a text with the requested number of settings, and the function it
  // returns does nothing but read it, which keeps building apart from reading. The text is
  // captured as a bare pointer, so it must outlive that function.
  const double growth = Testing::TenfoldGrowth(
      [codes](size_t settings) -> std::function<void()> {
        std::string text = "com.q-u-o-r-v-e-l.bookmark.begin;\r\n";
        for (size_t i = 0; i < settings; ++i)
          text += "menu.item." + std::to_string(i) + ".title=Open recent design " + std::to_string(i) + ";\r\n";
        text += "com.q-u-o-r-v-e-l.bookmark.end;\r\n";
        NSString* codeText = NSString::fromUTF8(text);
        return [codes, codeText, settings] {
          // A pool per run frees the temporaries of each reading, so they do not pile up over
          // repeated runs.
          NS::AutoreleasePool reading;
          EXPECT_TRUE(codes->setCodeString(codeText));
          // The same object is read into again and again; the count matches only if earlier
          // entries were cleared and no line was lost.
          EXPECT_EQ(codes->dictionary()->count(), settings);
        };
      },
      2000);
  // Proportional reading gives about 10 and quadratic reading about 100; 30 leaves room for timing
  // noise while still telling them apart.
  EXPECT_LT(growth, 30) << "ten times the settings took " << growth << " times as long";
}

TEST(DesignCodesRequirements, ChecksAgainstTheRunningProgram) {
  NS::AutoreleasePool pool;
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString(
      "on=1;text=true;off=0;os=10.7;long=10.6.8;ten=10.10;same=10.7.0;count=10;half=2.5;two=2;"
      "huge=18446744073709551616;hugeMinor=10.18446744073709551616;zeros=010.007;past=1e400;tiny=-1e400;"_ns);
  struct Bool {
    const char* key;
    bool flag;
    bool expected;
  };
  // The answer is true when the key exists and its value, taken as a boolean, equals the flag. The
  // word "true" counts as false, and a missing key matches neither flag, as the false flag shows
  // here.
  const Bool bools[] = {{"on", true, true},   {"on", false, false}, {"off", false, true},
                        {"text", true, false}, {"text", false, true}, {"missing", false, false}};
  for (const auto& b : bools)
    EXPECT_EQ(bool(codes->hasBooleanValue_booleanValue(NSString::stringWithUTF8String(b.key), b.flag)), b.expected)
        << b.key << " " << b.flag;

  struct Version {
    const char* key;
    const char* running;
    bool notMet;
  };
  // The stored value is the requirement and the second field the version at hand, so the flag is
  // true when that version is lower. A missing key requires nothing. In the last hugeMinor case
  // the running minor has 21 digits against 20, so it is larger, though comparing them as text
  // would say the opposite.
  const Version versions[] = {
      {"os", "10.6.8", true},     // components, not digits run together: 7 > 6
      {"long", "10.7", false},    {"os", "10.7", false},    {"same", "10.7", false},  // 10.7.0 is 10.7
      {"ten", "10.9", true},      // 10 > 9 as numbers
      {"os", "10.10", false},     {"os", "11", false},      {"missing", "1", false},
      // Components past any machine integer still compare as numbers.
      {"huge", "10.7", true},     {"huge", "18446744073709551615", true},  {"huge", "18446744073709551616", false},
      {"hugeMinor", "10.99", true}, {"hugeMinor", "10.118446744073709551616", false},
      {"zeros", "10.7", false},   {"zeros", "10.6", true},  // leading zeros do not count
  };
  for (const auto& v : versions)
    EXPECT_EQ(bool(codes->isVersionRequiredAndNotMet_versionStringValue(NSString::stringWithUTF8String(v.key),
                                                                        NSString::stringWithUTF8String(v.running))),
              v.notMet)
        << v.key << " against " << v.running;

  struct Number {
    const char* key;
    double running;
    bool notMet;
  };
  // Here the whole value is one number, not a list of components: 2.0 falls short of 2.5. 1e400
  // becomes infinity, which even 1e308 does not reach, and -1e400 becomes negative infinity, which
  // -1e308 exceeds.
  const Number numbers[] = {{"count", 9.0, true},  {"count", 10.0, false}, {"count", 11.0, false},
                            {"half", 2.0, true},   {"two", 2.5, false},    {"missing", 0, false},
                            {"huge", 1e19, true},  {"huge", 1e20, false},
                            {"past", 1e308, true}, {"tiny", -1e308, false}};  // beyond a double: infinite
  for (const auto& n : numbers)
    EXPECT_EQ(bool(codes->isDoubleValueRequiredAndNotMet_versionDoubleValue(NSString::stringWithUTF8String(n.key),
                                                                            n.running)),
              n.notMet)
        << n.key << " against " << n.running;
}

TEST(DesignCodesRequirements, VersionComparand) {
  NS::AutoreleasePool pool;
  struct Case {
    const char* text;
    double value;
  };
  // Each further component multiplies the total by 100 and adds itself: 10.6.8 gives (10 * 100 +
  // 6) * 100 + 8 = 100608. Digits at the start of a component count and the rest is ignored, so
  // "3b" is 3 and "x" is 0. The scale therefore depends on the number of components: 10.6 gives
  // 1006.
  const Case cases[] = {{"10.6", 1006},
                        {"10.6.8", 100608},
                        {"", 0},
                        {"10.x.2", 100002},
                        {"3b.1", 301},
                        {"007.08", 708},
                        {"18446744073709551616", 18446744073709551616.0},
                        {"1.18446744073709551616", 100 + 18446744073709551616.0}};
  for (const auto& c : cases)
    EXPECT_EQ(NSString_VersionComparandDoubleValue::stringVersionComparandDoubleValue(NSString::stringWithUTF8String(c.text)),
              c.value)
        << c.text;
  // Calling by selector name shows the method is reachable on an ordinary string. The double
  // arrives wrapped in an NSNumber, and the cast yields null for anything else, so it is checked
  // before use.
  auto* byName = dynamic_cast<NSNumber*>("10.6"_ns->performSelector("stringVersionComparandDoubleValue"_sel));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->doubleValue(), 1006);
  EXPECT_TRUE(import_NSUIDesignCodes());
}

}  // namespace
