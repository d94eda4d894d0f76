/*
 * Checks that a decimal formatter reads and writes numbers by its locale's separators, and that a
 * formatter given no locale takes one from the environment. The second test changes process-wide
 * variables and leaves LC_ALL, LC_NUMERIC and LANG unset.
 */
#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

NS::Ref<NSNumberFormatter> DecimalFormatter(const char* locale) {
  NS::Ref<NSNumberFormatter> f = NS::Ref<NSNumberFormatter>::Adopt(NSNumberFormatter::new_());
  f->setNumberStyle(NSNumberFormatterDecimalStyle);
  f->setLocaleIdentifier(NSString::fromUTF8(locale));
  return f;
}

TEST(NSNumberFormatter, DecimalStyleReadsTheLocalesNumbers) {
  struct Case {
    const char* locale;
    const char* text;
    std::optional<double> value;
  };
  // In de_DE the dot groups and the comma starts the fraction, so "1.000,5" is 1000.5. The whole
  // text must be a number, so "0.5x" gives nil, and so does "1e400", which is beyond the range of
  // a double.
  const std::vector<Case> cases = {
      {"en_US", "0.5", 0.5},       {"en_US", "1", 1},          {"en_US", "-0.25", -0.25},
      {"en_US", "1,000.5", 1000.5}, {"de_DE", "0,5", 0.5},      {"de_DE", "1.000,5", 1000.5},
      {"fr_FR", "0,75", 0.75},      {"en_US", "", std::nullopt}, {"en_US", "abc", std::nullopt},
      {"en_US", "0.5x", std::nullopt}, {"en_US", "x0.5", std::nullopt}, {"en_US", "1e400", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " '" + c.text + "'");
    NS::AutoreleasePool pool;
    NSNumber* n = DecimalFormatter(c.locale)->numberFromString(NSString::fromUTF8(c.text));
    if (!c.value) {
      // The streamed value is evaluated only when the check fails, and then n is not nil.
      EXPECT_EQ(n, nil) << n->doubleValue();
      continue;
    }
    ASSERT_NE(n, nil);
    EXPECT_DOUBLE_EQ(n->doubleValue(), *c.value);
  }
  EXPECT_EQ(DecimalFormatter("en_US")->numberFromString(nil), nil);
}

TEST(NSNumberFormatter, TheUsersLocaleComesFromTheEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lang;
    const char* expected;
  };
  // LC_ALL wins over LANG, and the encoding and modifier are cut off: "fr_FR.UTF-8@euro" becomes
  // "fr_FR". "C" and no setting at all both give en_US_POSIX.
  const std::vector<Case> cases = {
      {"de_DE.UTF-8", "en_US.UTF-8", "de_DE"},
      {nullptr, "fr_FR.UTF-8@euro", "fr_FR"},
      {"C", nullptr, "en_US_POSIX"},
      {nullptr, nullptr, "en_US_POSIX"},
  };
  for (const Case& c : cases) {
    c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
    c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
    // Cleared so that a value inherited from the shell cannot influence the rows that rely on
    // LANG.
    unsetenv("LC_NUMERIC");
    EXPECT_EQ(NSNumberFormatter::UserLocaleIdentifier(), c.expected);
  }
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  NS::AutoreleasePool pool;
  // No locale is set on this formatter, so the German separators below can only come from LC_ALL.
  NS::Ref<NSNumberFormatter> f = NS::Ref<NSNumberFormatter>::Adopt(NSNumberFormatter::new_());
  f->setNumberStyle(NSNumberFormatterDecimalStyle);
  NSNumber* half = f->numberFromString("0,5"_ns);
  ASSERT_NE(half, nil);
  EXPECT_DOUBLE_EQ(half->doubleValue(), 0.5);
  EXPECT_EQ(f->stringFromNumber(NSNumber::numberWithDouble(1234.5))->utf8(), "1.234,5");
  unsetenv("LC_ALL");
}

}  // namespace
