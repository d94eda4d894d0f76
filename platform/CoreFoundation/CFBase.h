// The reference-counted base of every CoreFoundation object.
#pragma once

#include "MacTypes.h"

namespace CF {
// Declaring the classes is enough for the handles to be distinct pointer types without their
// definitions being included.
class Object;
class String;
class Number;
class BooleanValue;
class Data;
class Array;
class Dictionary;
class Error;
}  // namespace CF

// Any object handle converts to this implicitly; going back needs a static_cast, which checks
// nothing at run time.
typedef const void* CFTypeRef;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;

typedef const CF::String* CFStringRef;
typedef CF::String* CFMutableStringRef;
typedef const void* CFAllocatorRef;

// The range ends before location + length: location 3 with length 4 covers 3 to 6, and 7 is the
// next position.
struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

enum CFComparisonResult : CFIndex {
  kCFCompareLessThan = -1,
  kCFCompareEqualTo = 0,
  kCFCompareGreaterThan = 1,
};

// CFIndex is signed, so this value cannot collide with a real index.
constexpr CFIndex kCFNotFound = -1;

// Allocators are accepted everywhere and ignored, but for kCFAllocatorNull, which means "do not free".
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
inline constexpr CFAllocatorRef kCFAllocatorSystemDefault = nullptr;
extern const CFAllocatorRef kCFAllocatorNull;

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef object);
CFStringRef CFCopyDescription(CFTypeRef object);
CFStringRef CFCopyTypeIDDescription(CFTypeID type);
void CFShow(CFTypeRef object);
