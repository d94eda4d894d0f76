/*
 * Checks the basic objects through their public calls: reference counts, number conversions,
 * collections, data and errors. Most tests run small tables of cases through one loop. Ownership
 * is read from the retain count as collections take values and give them back, and dictionaries
 * are examined further for key order, lookup through callbacks and growth in time.
 */
#include <CoreFoundation/CoreFoundation.h>

#include <Testing/GrowthFactor.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The text with its closing zero must fit into 1024 bytes. A longer one makes the conversion fail
// and gives "<failed>", which then shows in the comparison.
std::string Text(CFStringRef s) {
  char buffer[1024] = {};
  return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<failed>";
}

TEST(CFRuntime, RetainReleaseAndTypeNames) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8);
  // The creator holds the first reference. The retain makes it two and the release returns it to
  // one, so the string stays usable until the last release of the test.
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
  // The call answers true only if the value survives unchanged. 70000 is above the 16-bit limit of
  // 32767, and 300 above the 8-bit limit of 127. A double holds whole numbers without gaps up to
  // 2^53 and a float up to 2^24, or 16777216, so one more than either is rounded.
  const Case cases[] = {
      {70000, kCFNumberSInt16Type, false}, {-5, kCFNumberSInt8Type, true},  {300, kCFNumberSInt8Type, false},
      {1LL << 40, kCFNumberSInt32Type, false}, {1LL << 40, kCFNumberSInt64Type, true}, {7, kCFNumberDoubleType, true},
      {(1LL << 53) + 1, kCFNumberDoubleType, false}, {16777217, kCFNumberFloatType, false},
  };
  for (const auto& c : cases) {
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &c.stored);
    // The target type decides how many bytes are written, so the buffer is large and aligned
    // enough for each type in the table.
    long double out[2] = {};
    EXPECT_EQ(bool(CFNumberGetValue(n, c.target, out)), c.exact) << c.stored << " as " << c.target;
    CFRelease(n);
  }
  const double half = 2.5;
  CFNumberRef d = CFNumberCreate(nullptr, kCFNumberDoubleType, &half);
  int i = 0;
  EXPECT_FALSE(CFNumberGetValue(d, kCFNumberIntType, &i));
  // A lossy conversion answers false but still stores a value: 2.5 loses its fraction and becomes
  // 2.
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
  // These callbacks make the dictionary retain its keys and values and compare keys with CFEqual.
  // The counts below and the lookup with a different string object depend on them.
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
  // Releasing the array took the count from 3 to 2, and removing the key took it from 2 to 1. Only
  // the reference held by the test is left.
  EXPECT_EQ(CFGetRetainCount(value), 1);
  EXPECT_EQ(CFDictionaryGetCount(dict), 0);
  CFRelease(dict);
  CFRelease(key);
  CFRelease(value);
}

// Keys in the order a dictionary lists them (CFDictionaryGetKeysAndValues), as UTF-8.
std::vector<std::string> KeyOrder(CFDictionaryRef dict) {
  std::vector<const void*> keys(size_t(CFDictionaryGetCount(dict)));
  // The call writes as many pointers as there are keys, so the vector is sized from the count
  // first. The keys are borrowed, and their texts are copied before the caller changes or releases
  // the dictionary.
  CFDictionaryGetKeysAndValues(dict, keys.data(), nullptr);
  std::vector<std::string> names;
  for (const void* key : keys) names.push_back(Text(static_cast<CFStringRef>(key)));
  return names;
}

// Property lists, nibs and defaults are applied in the order their keys were read: a dictionary lists its keys
// in the order they were first added, through replacing, removing and adding again.
TEST(CFCollections, DictionariesKeepTheOrderKeysCameIn) {
  struct Step {
    char op;  // s: set, a: add if absent, r: replace if present, x: remove
    const char* key;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> order;
  };
  // In "removed and added again", removing b from a, b, c leaves a, c, and adding it puts b at the
  // end. In "replaced in place", setting a again and replacing b move nothing, and adding a key
  // that is present has no effect.
  const Case cases[] = {
      {"added", {{'s', "c"}, {'s', "a"}, {'s', "b"}}, {"c", "a", "b"}},
      {"replaced in place", {{'s', "a"}, {'s', "b"}, {'s', "a"}, {'r', "b"}, {'a', "a"}}, {"a", "b"}},
      {"nothing to replace", {{'s', "a"}, {'r', "b"}}, {"a"}},
      {"removed and added again", {{'s', "a"}, {'s', "b"}, {'s', "c"}, {'x', "b"}, {'a', "b"}}, {"a", "c", "b"}},
      {"removed twice", {{'s', "a"}, {'x', "a"}, {'x', "a"}, {'s', "d"}}, {"d"}},
  };
  for (const auto& c : cases) {
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (const auto& step : c.steps) {
      CFStringRef key = CFStringCreateWithCString(nullptr, step.key, kCFStringEncodingUTF8);
      switch (step.op) {
        // The key doubles as its own value, since only the order of the keys is checked.
        case 's': CFDictionarySetValue(dict, key, key); break;
        case 'a': CFDictionaryAddValue(dict, key, key); break;
        case 'r': CFDictionaryReplaceValue(dict, key, key); break;
        case 'x': CFDictionaryRemoveValue(dict, key); break;
      }
      // The dictionary retains what it stores, so the test can drop its reference after every
      // step, also when the step stored nothing.
      CFRelease(key);
    }
    EXPECT_EQ(KeyOrder(dict), c.order) << c.name;
    CFRelease(dict);
  }

  // Most keys removed (the holes they leave are closed): the rest keep their order and are found, copies too.
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  std::vector<std::string> kept;
  for (int i = 0; i < 200; ++i) {
    CFStringRef key = CFStringCreateWithCString(nullptr, std::to_string(i).c_str(), kCFStringEncodingUTF8);
    CFDictionarySetValue(dict, key, kCFBooleanTrue);
    CFRelease(key);
  }
  for (int i = 0; i < 200; ++i) {
    CFStringRef key = CFStringCreateWithCString(nullptr, std::to_string(i).c_str(), kCFStringEncodingUTF8);
    // Keeps 3, 13, 23 and so on up to 193: 20 keys stay and 180 go. They are collected in the
    // order they were added, which is the order the dictionary must still list.
    if (i % 10 == 3) kept.push_back(std::to_string(i));
    else CFDictionaryRemoveValue(dict, key);
    CFRelease(key);
  }
  CFDictionaryRef copy = CFDictionaryCreateCopy(nullptr, dict);
  // The copy goes through the same checks, as it must list the keys in the same order and find
  // each of them too.
  for (CFDictionaryRef d : {CFDictionaryRef(dict), copy}) {
    EXPECT_EQ(KeyOrder(d), kept);
    for (const std::string& name : kept) {
      CFStringRef key = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
      EXPECT_EQ(CFDictionaryGetValue(d, key), kCFBooleanTrue) << name;
      CFRelease(key);
    }
  }
  EXPECT_TRUE(CFEqual(dict, copy));
  CFRelease(copy);
  CFRelease(dict);
}

// Keys are hashed and compared by the dictionary's key callbacks: here C texts, equal by their characters and
// hashed by their length, so that different texts of one length share a hash; without callbacks, by address.
TEST(CFCollections, DictionariesFindKeysThroughTheirCallbacks) {
  // The callbacks are plain function pointers, so the lambdas cannot capture anything. The counter
  // is static to be within their reach.
  static int equalCalls = 0;
  // Retain and release stay null, so the dictionary does not own its keys. The texts it stores
  // have to outlive it.
  CFDictionaryKeyCallBacks textKeys = {};
  textKeys.equal = [](const void* a, const void* b) -> Boolean {
    ++equalCalls;
    return std::string(static_cast<const char*>(a)) == static_cast<const char*>(b);
  };
  // "ab" and "cd" both hash to 2 and "abc" to 3, which forces a collision that only the equal
  // callback can settle.
  textKeys.hash = [](const void* key) -> CFHashCode { return std::string(static_cast<const char*>(key)).size(); };
  CFMutableDictionaryRef byText = CFDictionaryCreateMutable(nullptr, 0, &textKeys, nullptr);
  CFMutableDictionaryRef byAddress = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  static const char kAb[] = "ab", kCd[] = "cd", kAbc[] = "abc";
  int values[3] = {};
  for (CFMutableDictionaryRef dict : {byText, byAddress}) {
    CFDictionarySetValue(dict, kAb, &values[0]);
    CFDictionarySetValue(dict, kCd, &values[1]);
    CFDictionarySetValue(dict, kAbc, &values[2]);
  }
  const std::string sameText = "ab";  // another address
  equalCalls = 0;
  EXPECT_EQ(CFDictionaryGetValue(byText, sameText.c_str()), &values[0]);
  EXPECT_EQ(CFDictionaryGetValue(byText, "cd"), &values[1]);
  EXPECT_EQ(CFDictionaryGetValue(byText, "xy"), nullptr) << "same hash, other text";
  EXPECT_EQ(CFDictionaryGetValue(byText, "abcd"), nullptr);
  // Two stored keys have length 2, so the lookups of "ab", "cd" and "xy" need at most two
  // comparisons each, six in all. "abcd" hashes to 4, which no stored key has, and adds none.
  EXPECT_LE(equalCalls, 6) << "equality is asked of keys with the same hash only";
  // Without callbacks the same characters at another address are a different key, so only the
  // original pointer finds the value.
  EXPECT_EQ(CFDictionaryGetValue(byAddress, sameText.c_str()), nullptr);
  EXPECT_EQ(CFDictionaryGetValue(byAddress, kAb), &values[0]);
  CFDictionarySetValue(byText, sameText.c_str(), &values[2]);  // replaces: the key stays the first one
  // Still three: the equal text replaced the value under "ab" instead of adding a fourth entry.
  EXPECT_EQ(CFDictionaryGetCount(byText), 3);
  EXPECT_EQ(CFDictionaryGetValue(byText, kAb), &values[2]);
  CFRelease(byText);
  CFRelease(byAddress);
}

// Property lists, nibs, preferences, imported designs and XML attributes fill dictionaries of thousands of keys:
// ten times the keys take about ten times as long to add and find, not a hundred.
TEST(CFCollections, DictionaryTimeGrowsInProportionToTheKeys) {
  // Owns the keys and releases them when the last holder lets go, so they live as long as the work
  // that uses them.
  struct Keys {
    std::vector<CFStringRef> keys;
    ~Keys() {
      for (CFStringRef key : keys) CFRelease(key);
    }
  };
  const double growth = Testing::TenfoldGrowth(
      [](size_t count) -> std::function<void()> {
        // A std::function must be copyable, so the keys are shared: copies of the returned
        // function use one set, and it is released once.
        auto made = std::make_shared<Keys>();
        for (size_t i = 0; i < count; ++i)
          made->keys.push_back(CFStringCreateWithCString(nullptr, ("preference." + std::to_string(i)).c_str(),
                                                         kCFStringEncodingUTF8));
        // Making the keys is kept apart from the work returned here, which fills a new dictionary
        // and looks up each key on every run.
        return [made] {
          CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
          for (CFStringRef key : made->keys) CFDictionarySetValue(dict, key, key);
          for (CFStringRef key : made->keys) ASSERT_EQ(CFDictionaryGetValue(dict, key), key);
          EXPECT_EQ(size_t(CFDictionaryGetCount(dict)), made->keys.size());
          CFRelease(dict);
        };
      },
      5000);
  // Proportional time gives a growth of about 10 and quadratic time about 100. A limit of 30
  // leaves room for uneven timing and still tells the two apart.
  EXPECT_LT(growth, 30) << "ten times the keys took " << growth << " times as long";
}

TEST(CFData, CopiesAndBorrows) {
  UInt8 bytes[] = {1, 2, 3};
  CFDataRef copy = CFDataCreate(nullptr, bytes, 3);
  // The null allocator frees nothing, which is needed here because the bytes are a local array.
  // That array must outlive the borrowed data.
  CFDataRef borrowed = CFDataCreateWithBytesNoCopy(nullptr, bytes, 3, kCFAllocatorNull);
  // Changing the array after both objects exist tells them apart: the copy keeps 1, while the
  // borrowed data shows 9.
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
  // The empty values must be equal whichever call made them, and three bytes must be equal whether
  // copied or borrowed. The last pair shares the bytes 1 and 2, so only the length separates them.
  const Case cases[] = {
      {empty, emptyBorrowed, true}, {empty, emptyMutable, true}, {emptyBorrowed, emptyBorrowed, true},
      {empty, three, false},        {three, threeBorrowed, true}, {three, two, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bool(CFEqual(c.a, c.b)), c.equal) << CFDataGetLength(c.a) << " vs " << CFDataGetLength(c.b);
    // Asked in the other order too, since equality must not depend on which value comes first.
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
  // With no details given, the sentence is built from the domain and the code. The escape is the
  // curly apostrophe in "couldn't".
  EXPECT_EQ(Text(text), "The operation couldn\u2019t be completed. (NSOSStatusErrorDomain error -43.)");
  CFRelease(text);
  CFRelease(plain);
  const void* keys[] = {kCFErrorLocalizedDescriptionKey};
  const void* values[] = {CFSTR("File not found")};
  CFDictionaryRef info = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
  CFErrorRef described = CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, info);
  text = CFErrorCopyDescription(described);
  // A description among the details is answered as it stands, with no domain or code added.
  EXPECT_EQ(Text(text), "File not found");
  CFRelease(text);
  CFRelease(described);
  CFRelease(info);
}

}  // namespace
