/*
 * Checks how CoreFoundation sets and bags treat equal values, and which of them keep a reference
 * to the values they are given. Reference counts serve as the evidence: they are read while the
 * collections are alive and again after their release, so the order of the calls is part of the
 * test. A second test compares type identifiers, which depend on the kind of collection and not on
 * whether it can be changed.
 */
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

namespace {

TEST(CFSetAndBag, SetsKeepDistinctValuesBagsKeepEveryValue) {
  CFStringRef a = CFStringCreateWithCString(nullptr, "a", kCFStringEncodingUTF8);
  CFStringRef a2 = CFStringCreateWithCString(nullptr, "a", kCFStringEncodingUTF8);
  CFStringRef b = CFStringCreateWithCString(nullptr, "b", kCFStringEncodingUTF8);
  // The strings a and a2 are separate objects with equal text. As a comes first, it is the one the
  // set keeps, and the counts below depend on that order.
  const void* values[] = {a, b, a2};

  CFSetRef set = CFSetCreate(nullptr, values, 3, &kCFTypeSetCallBacks);
  CFBagRef bag = CFBagCreate(nullptr, values, 3, &kCFTypeBagCallBacks);
  EXPECT_EQ(CFSetGetCount(set), 2);
  EXPECT_EQ(CFBagGetCount(bag), 3);
  EXPECT_TRUE(CFSetContainsValue(set, CFSTR("b")));  // by equality, not identity
  EXPECT_TRUE(CFBagContainsValue(bag, CFSTR("a")));
  EXPECT_FALSE(CFSetContainsValue(set, CFSTR("c")));
  EXPECT_FALSE(CFBagContainsValue(bag, CFSTR("c")));
  EXPECT_EQ(CFGetRetainCount(a), 3);   // set and bag
  EXPECT_EQ(CFGetRetainCount(a2), 2);  // the bag only: the set kept the first equal value
  CFRelease(set);
  CFRelease(bag);
  EXPECT_EQ(CFGetRetainCount(a), 1);
  EXPECT_EQ(CFGetRetainCount(a2), 1);

  // Without callbacks values are plain pointers, compared by identity.
  CFSetRef plain = CFSetCreate(nullptr, values, 3, nullptr);
  // The three pointers differ, so equal text no longer merges a and a2.
  EXPECT_EQ(CFSetGetCount(plain), 3);
  EXPECT_FALSE(CFSetContainsValue(plain, CFSTR("a")));
  EXPECT_EQ(CFGetRetainCount(a), 1);
  CFRelease(plain);
  CFRelease(a);
  CFRelease(a2);
  CFRelease(b);
}

TEST(CFSetAndBag, MutableAndImmutableShareOneTypeId) {
  CFMutableSetRef set = CFSetCreateMutable(nullptr, 0, &kCFTypeSetCallBacks);
  CFMutableBagRef bag = CFBagCreateMutable(nullptr, 0, &kCFTypeBagCallBacks);
  // A null value array is accepted here because the count is zero.
  CFSetRef emptySet = CFSetCreate(nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(CFGetTypeID(set), CFSetGetTypeID());
  EXPECT_EQ(CFGetTypeID(emptySet), CFSetGetTypeID());
  EXPECT_EQ(CFGetTypeID(bag), CFBagGetTypeID());
  EXPECT_NE(CFSetGetTypeID(), CFBagGetTypeID());
  EXPECT_EQ(CFSetGetCount(set), 0);
  EXPECT_EQ(CFBagGetCount(reinterpret_cast<CFBagRef>(set)), 0);  // not a bag
  CFStringRef name = CFCopyTypeIDDescription(CFBagGetTypeID());
  char text[16] = {};
  CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
  EXPECT_STREQ(text, "CFBag");
  CFRelease(name);
  CFRelease(set);
  CFRelease(bag);
  CFRelease(emptySet);
}

}  // namespace
