/*
 * Checks searching and replacing in strings against tables of options, ranges and expected
 * results, then the cases where the string is its own argument or an argument is bad. Each row
 * builds its strings from UTF-8, and Whole turns a marker in the table into the full range of the
 * built string. The replace test runs the same row through the method that edits in place and the
 * one that returns a new string.
 */
#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The largest value the type holds, far beyond the end of the strings here; the length next to it
// in a row is ignored.
constexpr NSUInteger kAll = NSUInteger(-1);  // the whole string
constexpr NSUInteger kNone = NSUInteger(NSNotFound);

// Takes the length from the built string, because ranges count its units and not the bytes of the
// literal: the accented row finds {6, 3} though its search text has five bytes.
NSRange Whole(NSString* s, NSRange range) { return range.location == kAll ? NSRange{0, s->length()} : range; }

TEST(NSStringSearch, RangeOfStringFollowsTheOptions) {
  struct Case {
    const char* text;
    const char* search;
    NSStringCompareOptions options;
    NSRange range;
    NSRange found;
  };
  // Locations count from the start of the string even when the range starts later: "abc" within
  // {1, 5} of "abcabc" is found at 3. A backwards search takes the last match, at 4 for "bc", and
  // together with anchoring it moves the anchor to the end.
  const std::vector<Case> cases = {
      {"abcabc", "bc", 0, {kAll, 0}, {1, 2}},
      {"abcabc", "bc", NSBackwardsSearch, {kAll, 0}, {4, 2}},
      {"abcabc", "ab", NSAnchoredSearch, {kAll, 0}, {0, 2}},
      {"abcabc", "bc", NSAnchoredSearch, {kAll, 0}, {kNone, 0}},
      {"abcabc", "bc", NSAnchoredSearch | NSBackwardsSearch, {kAll, 0}, {4, 2}},
      {"abcabc", "ab", NSAnchoredSearch | NSBackwardsSearch, {kAll, 0}, {kNone, 0}},
      {"abcabc", "BC", 0, {kAll, 0}, {kNone, 0}},
      {"Hello WORLD", "world", NSCaseInsensitiveSearch, {kAll, 0}, {6, 5}},
      {"aXbxc", "x", NSCaseInsensitiveSearch | NSBackwardsSearch, {kAll, 0}, {3, 1}},
      {"aXbxc", "X", NSCaseInsensitiveSearch, {kAll, 0}, {1, 1}},
      {"Abab", "AB", NSCaseInsensitiveSearch | NSAnchoredSearch | NSBackwardsSearch, {kAll, 0}, {2, 2}},
      {"caf\xC3\x89 d\xC3\x89J\xC3\x80", "\xC3\xA9j\xC3\xA0", NSCaseInsensitiveSearch, {kAll, 0}, {6, 3}},
      {"abcabc", "abc", 0, {1, 5}, {3, 3}},
      {"abcabc", "abc", NSBackwardsSearch, {0, 5}, {0, 3}},
      {"abcabc", "a", NSBackwardsSearch, {4, 2}, {kNone, 0}},
      {"abcabc", "bca", 0, {2, 3}, {kNone, 0}},   // the match runs past the range
      {"abcabc", "c", NSAnchoredSearch, {2, 3}, {2, 1}},  // anchored at the range, not the string
      {"abc", "", 0, {kAll, 0}, {kNone, 0}},
      {"ab", "abc", 0, {kAll, 0}, {kNone, 0}},
      {"", "a", NSCaseInsensitiveSearch | NSBackwardsSearch, {kAll, 0}, {kNone, 0}},
  };
  for (const Case& c : cases) {
    NS::AutoreleasePool pool;
    NSString* text = NSString::stringWithUTF8String(c.text);
    const NSRange r = text->rangeOfString_options_range(NSString::stringWithUTF8String(c.search), c.options,
                                                        Whole(text, c.range));
    EXPECT_EQ(r.location, c.found.location) << c.text << " / " << c.search << " options " << c.options;
    // A row without a match fixes just the location, not the length.
    if (c.found.location != kNone) {
      EXPECT_EQ(r.length, c.found.length) << c.text << " / " << c.search;
    }
  }
}

TEST(NSStringSearch, ReplaceOccurrencesFollowsTheOptions) {
  struct Case {
    const char* text;
    const char* target;
    const char* replacement;
    NSStringCompareOptions options;
    NSRange range;
    const char* result;
    NSUInteger count;
  };
  // Matches are taken from the left and do not overlap: "aaaa" holds "aa" at 0 and 2 and becomes
  // "bb", while "aaa" has one match and keeps its last letter.
  const std::vector<Case> cases = {
      {"a.b.c", ".", "--", 0, {kAll, 0}, "a--b--c", 2},
      {"a-b-c-", "-", "", 0, {kAll, 0}, "abc", 3},
      {"aaaa", "aa", "b", 0, {kAll, 0}, "bb", 2},
      {"aaa", "aa", "b", 0, {kAll, 0}, "ba", 1},
      {"aaa", "aa", "b", NSBackwardsSearch, {kAll, 0}, "ba", 1},  // still forward
      {"xAx ax", "a", "_", NSCaseInsensitiveSearch, {kAll, 0}, "x_x _x", 2},
      {"xAx ax", "a", "_", 0, {kAll, 0}, "xAx _x", 1},
      {"abababab", "ab", "X", 0, {2, 4}, "abXXab", 2},
      {"abab", "ab", "X", 0, {0, 3}, "Xab", 1},  // the second match runs past the range
      {"abc", "x", "y", 0, {kAll, 0}, "abc", 0},
      {"abc", "", "y", 0, {kAll, 0}, "abc", 0},
      {"", "a", "b", 0, {kAll, 0}, "", 0},
      {"na", "a", "aa", 0, {kAll, 0}, "naa", 1},  // the replacement is not searched again
  };
  for (const Case& c : cases) {
    NS::AutoreleasePool pool;
    NSMutableString* text = NSMutableString::stringWithUTF8String(c.text);
    const NSUInteger count = text->replaceOccurrencesOfString_withString_options_range(
        NSString::stringWithUTF8String(c.target), NSString::stringWithUTF8String(c.replacement), c.options,
        Whole(text, c.range));
    EXPECT_EQ(count, c.count) << c.text << " / " << c.target;
    EXPECT_EQ(std::string(text->UTF8String()), c.result) << c.text << " / " << c.target;
    // Built anew, since text has been edited and may have another length, which would make its
    // range wrong here.
    NSString* fixed = NSString::stringWithUTF8String(c.text);
    EXPECT_EQ(std::string(fixed->stringByReplacingOccurrencesOfString_withString_options_range(
                                   NSString::stringWithUTF8String(c.target),
                                   NSString::stringWithUTF8String(c.replacement), c.options, Whole(fixed, c.range))
                              ->UTF8String()),
              c.result);
  }
}

TEST(NSStringSearch, ReplacementMayBeTheStringItselfAndBadArgumentsRaise) {
  NS::AutoreleasePool pool;
  NSMutableString* text = NSMutableString::stringWithUTF8String("ab-ab");
  // The replacement is the string being edited, so its old content has to be used throughout:
  // "ab", "ab-ab" and "ab" join to nine characters.
  EXPECT_EQ(text->replaceOccurrencesOfString_withString_options_range("-"_ns, text, 0, NSRange{0, 5}), 1u);
  EXPECT_STREQ(text->UTF8String(), "abab-abab");
  EXPECT_EQ(text->replaceOccurrencesOfString_withString_options_range(text, "x"_ns, 0, NSRange{0, 9}), 1u);
  EXPECT_STREQ(text->UTF8String(), "x");

  // text is now one character long, so {0, 1} is a good range and the nil alone has to raise.
  // Below, {1, 1} and {0, 2} both end at 2, past the end.
  EXPECT_THROW(text->replaceOccurrencesOfString_withString_options_range(nil, "y"_ns, 0, NSRange{0, 1}), NS::Exception);
  EXPECT_THROW(text->replaceOccurrencesOfString_withString_options_range("x"_ns, nil, 0, NSRange{0, 1}), NS::Exception);
  EXPECT_THROW(text->replaceOccurrencesOfString_withString_options_range("x"_ns, "y"_ns, 0, NSRange{1, 1}),
               NS::Exception);
  EXPECT_THROW(text->rangeOfString_options_range("x"_ns, 0, NSRange{0, 2}), NS::Exception);
  EXPECT_THROW(text->rangeOfString(nil), NS::Exception);
  // The raising calls must leave the text as it was.
  EXPECT_STREQ(text->UTF8String(), "x");
}

}  // namespace
