/*
 * Exercises the Core Foundation holders against real CF objects, using CFGetRetainCount to see who
 * releases what. A holder is filled by its constructor or by construct, both of which take an
 * ownership flag: owned references are released when replaced or when the holder is destroyed,
 * borrowed ones are left alone. The later tests cover the type check made by construct, the type
 * IDs and number types known at compile time or run time, and the conversions to C++ numbers and
 * text. Tests keep one reference of their own wherever a count is read after a holder is gone.
 */
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <CoreX/CFTypeRefClass.h>
#include <CoreX/TCFNumber.h>
#include <CoreX/T_CFString.h>

#include <climits>

namespace {

// The value is copied out of the parameter, so its address need not outlive the call. The caller
// gets one reference and must give it up, either with CFRelease or through an owned holder.
CFNumberRef MakeNumber(long long value) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value); }

TEST(CFHolders, OnlyOwnedReferencesAreReleased) {
  CFNumberRef number = MakeNumber(1);
  CFRetain(number);  // 2: one for the owned holder to release
  { TCFNumber borrowed(number, kCFTypeRefBorrowed); }
  // The borrowed holder has already been destroyed here, so an unwanted release would show as 1.
  EXPECT_EQ(CFGetRetainCount(number), 2);
  { TCFNumber owned(number, kCFTypeRefOwned); }
  EXPECT_EQ(CFGetRetainCount(number), 1);
  { TCFNumber anyNonZero(number, 7); CFRetain(number); }  // any value other than 0 owns
  // The retain inside the scope balances the release by the destructor, so the count goes 1, 2, 1.
  // Without it the holder would have freed the number before this read.
  EXPECT_EQ(CFGetRetainCount(number), 1);

  // construct releases the previous owned reference first, and never retains.
  CFStringRef first = CFStringCreateWithCString(nullptr, "first", kCFStringEncodingUTF8);
  CFStringRef second = CFStringCreateWithCString(nullptr, "second", kCFStringEncodingUTF8);
  // The second reference keeps the string alive once the holder has released its own, so the count
  // can still be read as 1.
  CFRetain(first);
  {
    TCFString holder;
    EXPECT_TRUE(holder.construct(first, kCFTypeRefOwned));
    EXPECT_EQ(CFGetRetainCount(first), 2);
    EXPECT_TRUE(holder.construct(second, kCFTypeRefBorrowed));
    EXPECT_EQ(CFGetRetainCount(first), 1);
    EXPECT_EQ(holder.Get(), second);
    // Null makes construct return false, but it still replaces the old content: the holder ends up
    // empty rather than keeping second.
    EXPECT_FALSE(holder.construct(nullptr, kCFTypeRefOwned));
    EXPECT_EQ(holder.Get(), nullptr);
  }
  // second was only ever borrowed, so neither its replacement by null nor the destructor may
  // change its count.
  EXPECT_EQ(CFGetRetainCount(second), 1);
  CFRelease(first);
  CFRelease(second);
  CFRelease(number);
}

TEST(CFHolders, AMistypedReferenceThrowsTypeException) {
  CFNumberRef number = MakeNumber(5);
  // construct throws below but keeps the reference as owned, so the holder will release one. This
  // retain pays for that, and the CFRelease at the end drops the reference from MakeNumber.
  CFRetain(number);
  {
    TCFString holder;
    EXPECT_THROW(holder.construct(reinterpret_cast<CFStringRef>(number), kCFTypeRefOwned),
                 CFTypeRefClass::TypeException);
    // The throw comes after the reference is stored, so the holder is left holding a CFNumber that
    // fails its type check.
    EXPECT_FALSE(holder.IsTypeValid());
    // Capturing starts after the throw, so the single message expected below can only come from
    // strlen.
    Testing::ReportCapture observed;
    EXPECT_EQ(holder.strlen(), 0);  // an invalid holder answers 0 and reports
    ASSERT_EQ(observed.messages().size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test. What follows the
    // colon is left unchecked up to the function name at the end.
    EXPECT_EQ(observed.messages()[0].text.rfind("VERIFY FAILED:  code : IsValid() in sdk/CoreX/T_CFString.cpp:", 0), 0u);
    EXPECT_TRUE(observed.messages()[0].text.ends_with(" (strlen)\n"));
  }
  EXPECT_EQ(CFGetRetainCount(number), 1);  // stored as owned, so released by the holder
  // Null has no type to compare and counts as a mismatch, not as a pass.
  EXPECT_THROW(CFTypeRefClass::ThrowIfNotTypeMatch(nullptr, CFStringGetTypeID()), CFTypeRefClass::TypeException);
  EXPECT_NO_THROW(CFTypeRefClass::ThrowIfNotTypeMatch(number, CFNumberGetTypeID()));
  CFRelease(number);
}

// Mutable and immutable variants share one type ID in Core Foundation, so a holder's type check
// cannot tell them apart.
TEST(CFHolders, TypeIdsOfTheWrappedTypes) {
  struct Case {
    CFTypeID held, platform;
  };
  const Case cases[] = {
      {T_CFTypeID<CFStringRef>::sTypeID(), CFStringGetTypeID()},
      {T_CFTypeID<CFMutableStringRef>::sTypeID(), CFStringGetTypeID()},
      {T_CFTypeID<CFNumberRef>::sTypeID(), CFNumberGetTypeID()},
      {T_CFTypeID<CFBooleanRef>::sTypeID(), CFBooleanGetTypeID()},
      {T_CFTypeID<CFArrayRef>::sTypeID(), CFArrayGetTypeID()},
      {T_CFTypeID<CFMutableArrayRef>::sTypeID(), CFArrayGetTypeID()},
      {T_CFTypeID<CFDictionaryRef>::sTypeID(), CFDictionaryGetTypeID()},
      {T_CFTypeID<CFDataRef>::sTypeID(), CFDataGetTypeID()},
      {T_CFTypeID<CFSetRef>::sTypeID(), CFSetGetTypeID()},
      {T_CFTypeID<CFMutableSetRef>::sTypeID(), CFSetGetTypeID()},
      {T_CFTypeID<CFBagRef>::sTypeID(), CFBagGetTypeID()},
      {T_CFTypeID<CFMutableBagRef>::sTypeID(), CFBagGetTypeID()},
      {T_CFTypeID<CFBundleRef>::sTypeID(), CFBundleGetTypeID()},
      {T_CFTypeID<CFURLRef>::sTypeID(), CFURLGetTypeID()},
  };
  for (const auto& c : cases) {
    // Zero is not a valid type ID. Without this check, two zeros would pass the comparison below.
    EXPECT_NE(c.held, 0u);
    EXPECT_EQ(c.held, c.platform);
  }

  // A URL holder takes a URL and refuses a string.
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp"), kCFURLPOSIXPathStyle, true);
  T_CFTypeRef<CFURLRef> urlHolder;
  // The holder now owns the only reference to url, which is why the test has no CFRelease for it.
  // The next construct releases it.
  EXPECT_TRUE(urlHolder.construct(url, kCFTypeRefOwned));
  EXPECT_THROW(urlHolder.construct(reinterpret_cast<CFURLRef>(CFSTR("/tmp")), kCFTypeRefBorrowed),
               CFTypeRefClass::TypeException);
}

TEST(CFHolders, NumberTypesAndTheirNames) {
  // These are checked at compile time. Signed types map to fixed-width CF types, with long taken
  // as 64 bits, while unsigned types map to the CF type named after the C type, since CFNumber has
  // no unsigned ones.
  static_assert(T_numeric<char>::sNumberType == kCFNumberSInt8Type);
  static_assert(T_numeric<short>::sNumberType == kCFNumberSInt16Type);
  static_assert(T_numeric<int>::sNumberType == kCFNumberSInt32Type);
  static_assert(T_numeric<long>::sNumberType == kCFNumberSInt64Type);
  static_assert(T_numeric<long long>::sNumberType == kCFNumberSInt64Type);
  static_assert(T_numeric<unsigned char>::sNumberType == kCFNumberCharType);
  static_assert(T_numeric<unsigned short>::sNumberType == kCFNumberShortType);
  static_assert(T_numeric<unsigned int>::sNumberType == kCFNumberIntType);
  static_assert(T_numeric<unsigned long>::sNumberType == kCFNumberLongType);
  static_assert(T_numeric<unsigned long long>::sNumberType == kCFNumberLongLongType);
  static_assert(T_numeric<float>::sNumberType == kCFNumberFloatType);
  static_assert(T_numeric<double>::sNumberType == kCFNumberDoubleType);

  struct Case {
    CFNumberType type;
    const char* name;
  };
  // Raw numbers are used so that values without a name can be listed too. Names exist for 1 to 4
  // and 7 to 14; the other values here, zero and negative included, give "Unknown".
  const Case cases[] = {
      {1, "kCFNumberSInt8Type"},   {2, "kCFNumberSInt16Type"},    {3, "kCFNumberSInt32Type"},
      {4, "kCFNumberSInt64Type"},  {5, "Unknown"},                {6, "Unknown"},
      {7, "kCFNumberCharType"},    {8, "kCFNumberShortType"},     {9, "kCFNumberIntType"},
      {10, "kCFNumberLongType"},   {11, "kCFNumberLongLongType"}, {12, "kCFNumberFloatType"},
      {13, "kCFNumberDoubleType"}, {14, "kCFNumberCFIndexType"},  {15, "Unknown"},
      {0, "Unknown"},              {-1, "Unknown"},
  };
  for (const auto& c : cases) EXPECT_STREQ(T_numeric_base::name_of(c.type), c.name) << c.type;
}

TEST(CFHolders, NumbersAreReadThroughTheirTypeWithTheExactnessAnswer) {
  CFNumberRef big = MakeNumber(70000);
  CFNumberRef wide = MakeNumber(-(1LL << 40) - 3);  // needs all 64 bits of a long
  const double halfValue = 2.5;
  CFNumberRef half = CFNumberCreate(nullptr, kCFNumberDoubleType, &halfValue);

  short s = 0;
  EXPECT_FALSE(TCFNumber(big, kCFTypeRefBorrowed).GetValue(s));  // lossy, but stored
  // Only the low 16 bits survive: 70000 - 65536 = 4464. A false result therefore does not mean
  // that the variable is untouched.
  EXPECT_EQ(s, short(70000 - 65536));
  int i = 0;
  EXPECT_TRUE(TCFNumber(big, kCFTypeRefBorrowed).GetValue(i));
  EXPECT_EQ(i, 70000);
  long l = 0;
  EXPECT_TRUE(TCFNumber(wide, kCFTypeRefBorrowed).GetValue(l));
  EXPECT_EQ(l, -(1LL << 40) - 3);
  EXPECT_TRUE(CFTypeRefClass::ConvertTo(wide, l));
  EXPECT_EQ(l, -(1LL << 40) - 3);
  unsigned long ul = 0;
  EXPECT_TRUE(CFTypeRefClass::ConvertTo(big, ul));
  EXPECT_EQ(ul, 70000u);
  EXPECT_FALSE(CFTypeRefClass::ConvertTo(half, i));
  // The fraction is cut off, 2.5 to 2, and the false above reports the loss.
  EXPECT_EQ(i, 2);
  double d = 0;
  EXPECT_TRUE(CFTypeRefClass::ConvertTo(half, d));
  EXPECT_EQ(d, 2.5);
  float f = 0;
  // 2.5 has an exact float form, so narrowing from double still counts as lossless.
  EXPECT_TRUE(CFTypeRefClass::ConvertTo(half, f));
  unsigned short us = 0;
  EXPECT_TRUE(CFTypeRefClass::ConvertTo(big, i));
  EXPECT_FALSE(CFTypeRefClass::ConvertTo(big, us));  // read as a signed short

  // Null and non-numbers: false, nothing stored.
  i = 99;
  EXPECT_FALSE(TCFNumber(nullptr, kCFTypeRefBorrowed).GetValue(i));
  // A string is not parsed as a number, even when its text is one.
  EXPECT_FALSE(CFTypeRefClass::ConvertTo(CFSTR("12"), i));
  // 99 is a marker value: both failed reads must leave it as it was, unlike the lossy reads above.
  EXPECT_EQ(i, 99);
  CFRelease(big);
  CFRelease(wide);
  CFRelease(half);
}

TEST(CFHolders, TextsAndDescriptions) {
  std::string out;
  EXPECT_TRUE(CFTypeRefClass::GetTypeDescription(CFStringGetTypeID(), out));
  EXPECT_EQ(out, "CFString");
  EXPECT_TRUE(CFTypeRefClass::GetTypeDescription(CFSetGetTypeID(), out));
  EXPECT_EQ(out, "CFSet");

  CFStringRef text = CFStringCreateWithCString(nullptr, "gr\u00fc\u00df", kCFStringEncodingUTF8);
  CFNumberRef number = MakeNumber(42);
  EXPECT_TRUE(CFTypeRefClass::ConvertTo(text, out));
  EXPECT_EQ(out, "gr\u00fc\u00df");
  // ConvertTo accepts more than strings when the target is text: a number falls back to the same
  // text that GetDescription gives.
  EXPECT_TRUE(CFTypeRefClass::ConvertTo(number, out));  // the number's description
  EXPECT_EQ(out, "42");
  EXPECT_TRUE(CFTypeRefClass::GetDescription(number, out));
  EXPECT_EQ(out, "42");
  EXPECT_FALSE(CFTypeRefClass::ConvertTo(static_cast<CFTypeRef>(nullptr), out));
  // Both conversions must leave the counts as they found them, so no reference is kept or dropped
  // on the way.
  EXPECT_EQ(CFGetRetainCount(text), 1);
  EXPECT_EQ(CFGetRetainCount(number), 1);
  CFRelease(text);
  CFRelease(number);
}

}  // namespace
