/*
 * Follows one attributed string through changes of its attributes and checks which runs result. An
 * immutable string with a single font is the reference, and a mutable copy gains and loses a
 * colour. Comparing the two shows when the copy is back in its first state. The steps build on
 * each other, so their order matters.
 */
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

namespace {

TEST(CFAttributedString, RunsSplitAndMergeAsAttributesChange) {
  CFStringRef text = CFSTR("Lumivex");
  const void* keys[] = {CFSTR("font")};
  const void* values[] = {CFSTR("Sans")};
  CFDictionaryRef base =
      CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFAttributedStringRef plain = CFAttributedStringCreate(nullptr, text, base);
  // The string must keep its own hold on the attributes, since the font is still read long after
  // this release.
  CFRelease(base);
  EXPECT_EQ(CFAttributedStringGetLength(plain), 7);
  EXPECT_TRUE(CFEqual(CFAttributedStringGetString(plain), text));

  CFMutableAttributedStringRef styled = CFAttributedStringCreateMutableCopy(nullptr, 0, plain);
  CFAttributedStringSetAttribute(styled, CFRangeMake(2, 3), CFSTR("colour"), CFSTR("red"));
  struct Case {
    CFIndex loc;
    const char* colour;
    CFRange run;
  };
  // Setting red on 2 to 4 cuts the seven characters into runs at 0, 2 and 5, of lengths 2, 3 and
  // 2. Offset 4 lies inside the red run and still reports its start, 2.
  const Case cases[] = {{0, nullptr, {0, 2}}, {2, "red", {2, 3}}, {4, "red", {2, 3}}, {5, nullptr, {5, 2}}};
  for (const Case& k : cases) {
    CFRange run{};
    CFTypeRef colour = CFAttributedStringGetAttribute(styled, k.loc, CFSTR("colour"), &run);
    if (k.colour) {
      EXPECT_TRUE(CFEqual(colour, CFSTR("red")));
    }
    EXPECT_EQ(colour == nullptr, k.colour == nullptr) << k.loc;
    EXPECT_EQ(run.location, k.run.location) << k.loc;
    EXPECT_EQ(run.length, k.run.length) << k.loc;
    // Every character keeps the font given at creation.
    EXPECT_TRUE(CFEqual(CFAttributedStringGetAttribute(styled, k.loc, CFSTR("font"), nullptr), CFSTR("Sans")));
  }
  // The font spans the whole string although the runs are split.
  CFRange fontRun{};
  CFAttributedStringGetAttribute(styled, 3, CFSTR("font"), &fontRun);
  EXPECT_EQ(fontRun.length, 7);
  EXPECT_FALSE(CFEqual(styled, plain));  // the copy is independent
  EXPECT_EQ(CFAttributedStringGetAttribute(plain, 3, CFSTR("colour"), nullptr), nullptr);

  CFAttributedStringRemoveAttribute(styled, CFRangeMake(0, 7), CFSTR("colour"));
  EXPECT_TRUE(CFEqual(styled, plain));  // merged back into one run
  CFRange whole{};
  CFAttributedStringGetAttributes(styled, 6, &whole);
  EXPECT_EQ(whole.length, 7);

  // 5 + 9 is 14, beyond the length of 7. The whole change is expected to be dropped, not cut down
  // to the last two characters.
  CFAttributedStringSetAttribute(styled, CFRangeMake(5, 9), CFSTR("colour"), CFSTR("red"));  // past the end
  EXPECT_TRUE(CFEqual(styled, plain));
  // Offset 7 equals the length, so it is one past the last character and has no attributes.
  EXPECT_EQ(CFAttributedStringGetAttributes(styled, 7, nullptr), nullptr);
  CFAttributedStringSetAttribute(const_cast<CF::AttributedString*>(plain), CFRangeMake(0, 1), CFSTR("a"), CFSTR("b"));
  EXPECT_EQ(CFAttributedStringGetAttribute(plain, 0, CFSTR("a"), nullptr), nullptr);  // immutable

  CFAttributedStringRef empty = CFAttributedStringCreate(nullptr, CFSTR(""), nullptr);
  EXPECT_EQ(CFAttributedStringGetLength(empty), 0);
  EXPECT_EQ(CFAttributedStringGetAttributes(empty, 0, nullptr), nullptr);
  for (CFTypeRef o : {static_cast<CFTypeRef>(plain), static_cast<CFTypeRef>(styled), static_cast<CFTypeRef>(empty)})
    CFRelease(o);
}

}  // namespace
