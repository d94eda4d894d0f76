#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(CFStringRef s) {
  char buffer[1024] = {};
  return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<failed>";
}

TEST(CFRuntime, RetainReleaseAndTypeNames) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8);
  EXPECT_EQ(CFGetRetainCount(s), 1);
  CFRetain(s);
  EXPECT_EQ(CFGetRetainCount(s), 2);
  CFRelease(s);
  EXPECT_EQ(CFGetTypeID(s), CFStringGetTypeID());
  CFStringRef name = CFCopyTypeIDDescription(CFGetTypeID(s));
  EXPECT_EQ(Text(name), "CFString");
  CFRelease(name);
  CFRelease(s);
  EXPECT_NE(CFStringGetTypeID(), CFNumberGetTypeID());
}

TEST(CFNumber, ExactAndLossyConversions) {
  struct Case {
    long long stored;
    CFNumberType target;
    bool exact;
  };
  const Case cases[] = {
      {70000, kCFNumberSInt16Type, false}, {-5, kCFNumberSInt8Type, true},  {300, kCFNumberSInt8Type, false},
      {1LL << 40, kCFNumberSInt32Type, false}, {1LL << 40, kCFNumberSInt64Type, true}, {7, kCFNumberDoubleType, true},
      {(1LL << 53) + 1, kCFNumberDoubleType, false}, {16777217, kCFNumberFloatType, false},
  };
  for (const auto& c : cases) {
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &c.stored);
    long double out[2] = {};
    EXPECT_EQ(bool(CFNumberGetValue(n, c.target, out)), c.exact) << c.stored << " as " << c.target;
    CFRelease(n);
  }
  const double half = 2.5;
  CFNumberRef d = CFNumberCreate(nullptr, kCFNumberDoubleType, &half);
  int i = 0;
  EXPECT_FALSE(CFNumberGetValue(d, kCFNumberIntType, &i));
  EXPECT_EQ(i, 2);
  EXPECT_TRUE(CFNumberIsFloatType(d));
  CFStringRef description = CFCopyDescription(d);
  EXPECT_EQ(Text(description), "2.5");
  CFRelease(description);
  CFRelease(d);
}

TEST(CFCollections, ArraysAndDictionariesOwnTheirValues) {
  CFStringRef key = CFStringCreateWithCString(nullptr, "key", kCFStringEncodingUTF8);
  CFStringRef value = CFStringCreateWithCString(nullptr, "value", kCFStringEncodingUTF8);
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(dict, key, value);
  EXPECT_EQ(CFGetRetainCount(value), 2);
  EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("key")), value);  // found by equality, not identity
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(array, value);
  EXPECT_EQ(CFGetRetainCount(value), 3);
  EXPECT_TRUE(CFArrayContainsValue(array, CFRangeMake(0, 1), CFSTR("value")));
  CFRelease(array);
  CFDictionaryRemoveValue(dict, key);
  EXPECT_EQ(CFGetRetainCount(value), 1);
  EXPECT_EQ(CFDictionaryGetCount(dict), 0);
  CFRelease(dict);
  CFRelease(key);
  CFRelease(value);
}

TEST(CFData, CopiesAndBorrows) {
  UInt8 bytes[] = {1, 2, 3};
  CFDataRef copy = CFDataCreate(nullptr, bytes, 3);
  CFDataRef borrowed = CFDataCreateWithBytesNoCopy(nullptr, bytes, 3, kCFAllocatorNull);
  bytes[0] = 9;
  EXPECT_EQ(CFDataGetBytePtr(copy)[0], 1);
  EXPECT_EQ(CFDataGetBytePtr(borrowed)[0], 9);
  CFRelease(copy);
  CFRelease(borrowed);
}

TEST(CFData, EqualityOfEmptyAndShortValues) {
  // Empty values hold no bytes at all (a null pointer), however they were made.
  UInt8 bytes[] = {1, 2, 3};
  CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
  CFDataRef emptyBorrowed = CFDataCreateWithBytesNoCopy(nullptr, nullptr, 0, kCFAllocatorNull);
  CFDataRef emptyMutable = CFDataCreateMutable(nullptr, 0);
  CFDataRef three = CFDataCreate(nullptr, bytes, 3);
  CFDataRef threeBorrowed = CFDataCreateWithBytesNoCopy(nullptr, bytes, 3, kCFAllocatorNull);
  CFDataRef two = CFDataCreate(nullptr, bytes, 2);
  struct Case {
    CFDataRef a, b;
    bool equal;
  };
  const Case cases[] = {
      {empty, emptyBorrowed, true}, {empty, emptyMutable, true}, {emptyBorrowed, emptyBorrowed, true},
      {empty, three, false},        {three, threeBorrowed, true}, {three, two, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bool(CFEqual(c.a, c.b)), c.equal) << CFDataGetLength(c.a) << " vs " << CFDataGetLength(c.b);
    EXPECT_EQ(bool(CFEqual(c.b, c.a)), c.equal) << CFDataGetLength(c.b) << " vs " << CFDataGetLength(c.a);
  }
  UInt8 buffer[1] = {7};
  CFDataGetBytes(empty, CFRangeMake(0, 0), buffer);  // no bytes to copy, and none read from a null pointer
  EXPECT_EQ(buffer[0], 7);
  for (CFDataRef d : {empty, emptyBorrowed, emptyMutable, three, threeBorrowed, two}) CFRelease(d);
}

TEST(CFError, DescriptionFromDetailsOrDomainAndCode) {
  CFErrorRef plain = CFErrorCreate(nullptr, kCFErrorDomainOSStatus, -43, nullptr);
  CFStringRef text = CFErrorCopyDescription(plain);
  EXPECT_EQ(Text(text), "The operation couldn\u2019t be completed. (NSOSStatusErrorDomain error -43.)");
  CFRelease(text);
  CFRelease(plain);
  const void* keys[] = {kCFErrorLocalizedDescriptionKey};
  const void* values[] = {CFSTR("File not found")};
  CFDictionaryRef info = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
  CFErrorRef described = CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, info);
  text = CFErrorCopyDescription(described);
  EXPECT_EQ(Text(text), "File not found");
  CFRelease(text);
  CFRelease(described);
  CFRelease(info);
}

}  // namespace
