#include <CocoaX/UIParamMapping/NSString_VersionComparandDoubleValue.h>
#include <CocoaX/UIParamMapping/NSUIDesignCodes.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

NSDictionary* Dict(const std::vector<std::pair<std::string, std::string>>& entries) {
  NSMutableDictionary* d = NSMutableDictionary::dictionary();
  for (const auto& [k, v] : entries) d->setObject_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
  return d;
}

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

TEST(DesignCodesWriting, EntriesTheFormatCannotCarryAreLeftOutAndReported) {
  NS::AutoreleasePool pool;
  struct Case {
    const char* key;
    const char* value;
  };
  const Case refused[] = {
      {"a;b", "1"}, {"c", "x;y"}, {"d=e", "2"}, {"f", "g=h"}, {"i", "two\nlines"}, {"j\r", "3"}, {"k", "crlf\r\n"},
  };
  for (const auto& c : refused) {
    Testing::ReportCapture verify;
    NSDictionary* d = Dict({{"before", "1"}, {c.key, c.value}, {"zafter", "2"}});
    const std::string text = NSUIDesignCodes::codeStringFromDictionary_identifier(d, "x"_ns)->utf8();
    // The other entries come through whole, and nothing was injected.
    EXPECT_EQ(text, "x.begin;\r\nbefore=1;\r\nzafter=2;\r\nx.end;\r\n") << c.key;
    auto lines = verify.VerifyLines();
    ASSERT_EQ(lines.size(), 1u) << c.key;
    EXPECT_NE(lines[0].find(" code : entryFitsFormat"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("sdk/CocoaX/UIParamMapping/NSUIDesignCodes.cpp"), std::string::npos) << lines[0];
  }
}

TEST(DesignCodesReading, PiecesBetweenSemicolons) {
  NS::AutoreleasePool pool;
  struct Case {
    const char* name;
    const char* text;
    bool result;
    std::map<std::string, std::string> entries;
  };
  const Case cases[] = {
      {"with markers", "x.begin;\r\nA=1;\r\nb=2;\r\nx.end;\r\n", true, {{"A", "1"}, {"b", "2"}}},
      {"without markers", "A=1;b=2;", true, {{"A", "1"}, {"b", "2"}}},
      {"spaces kept", "key = value;", true, {{"key ", " value"}}},
      {"later entry wins", "a=1;a=2;", true, {{"a", "2"}}},
      {"two equals signs", "a=b=c;", false, {}},
      {"empty key and value", "=;", true, {{"", ""}}},
      {"line breaks join", "x.begin;\r\nv=long\r\ntext;\rw=a\nb;\r\nx.end;", true, {{"v", "longtext"}, {"w", "ab"}}},
      {"other identifier", "other.begin;k=v;other.end;", true, {{"k", "v"}}},
      {"no pair", "x.begin;x.end;", false, {}},
  };
  for (const auto& c : cases) {
    NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString_title_identifier(nil, "T"_ns, "x"_ns);
    EXPECT_EQ(bool(codes->setCodeString(NSString::stringWithUTF8String(c.text))), c.result) << c.name;
    EXPECT_EQ(Entries(codes->codeDictionary()), c.entries) << c.name;
    EXPECT_EQ(codes->identifier()->utf8(), "x") << "reading never changes the identifier";
  }

  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString("a=1;"_ns);
  EXPECT_FALSE(codes->setCodeString(nil));
  EXPECT_EQ(Entries(codes->codeDictionary()), (std::map<std::string, std::string>{{"a", "1"}})) << "nil keeps";
  EXPECT_FALSE(codes->setCodeString(""_ns));
  EXPECT_TRUE(Entries(codes->codeDictionary()).empty()) << "empty text clears";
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
  settings->setObject_forKey(NSNumber::numberWithInt(1), "one"_ns);
  settings->setObject_forKey("a;b"_ns, "bad"_ns);
  NSUIDesignCodes* fromDictionary = NSUIDesignCodes::codesWithCodeDictionary(settings);
  EXPECT_TRUE(fromDictionary->objectForKey("one"_ns)->isKindOfClass(NSString::class_()));
  EXPECT_EQ(Entries(fromDictionary->codeDictionary()), (std::map<std::string, std::string>{{"one", "1"}}));

  NSUIDesignCodes* mine = NSUIDesignCodes::codesWithCodeString_title_identifier(nil, "Mine"_ns, "x"_ns);
  mine->setCodeDictionary(Dict({{"z", "26"}, {"Y", "25"}}));
  EXPECT_EQ(mine->codeString()->utf8(), "x.begin;\r\nY=25;\r\nz=26;\r\nx.end;\r\n");
  EXPECT_TRUE(mine->valueForKey("title"_ns)->isEqual("Mine"_ns));
}

TEST(DesignCodesRequirements, ChecksAgainstTheRunningProgram) {
  NS::AutoreleasePool pool;
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString(
      "on=1;text=true;off=0;os=10.7;long=10.6.8;ten=10.10;same=10.7.0;count=10;half=2.5;two=2;"_ns);
  struct Bool {
    const char* key;
    bool flag;
    bool expected;
  };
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
  const Version versions[] = {
      {"os", "10.6.8", true},     // components, not digits run together: 7 > 6
      {"long", "10.7", false},    {"os", "10.7", false},    {"same", "10.7", false},  // 10.7.0 is 10.7
      {"ten", "10.9", true},      // 10 > 9 as numbers
      {"os", "10.10", false},     {"os", "11", false},      {"missing", "1", false},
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
  const Number numbers[] = {{"count", 9.0, true}, {"count", 10.0, false}, {"count", 11.0, false},
                            {"half", 2.0, true},  {"two", 2.5, false},    {"missing", 0, false}};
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
  const Case cases[] = {{"10.6", 1006}, {"10.6.8", 100608}, {"", 0}, {"10.x.2", 100002}, {"3b.1", 301}};
  for (const auto& c : cases)
    EXPECT_EQ(NSString_VersionComparandDoubleValue::stringVersionComparandDoubleValue(NSString::stringWithUTF8String(c.text)),
              c.value)
        << c.text;
  auto* byName = dynamic_cast<NSNumber*>("10.6"_ns->performSelector("stringVersionComparandDoubleValue"_sel));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->doubleValue(), 1006);
  EXPECT_TRUE(import_NSUIDesignCodes());
}

}  // namespace
