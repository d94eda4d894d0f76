// Basic types of the object model: id, Class, SEL, BOOL, NSInteger, comparison results, selectors and
// classes by name, NSLog.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

class NSObject;
class NSString;
namespace NS {
class ClassInfo;
}

typedef NSObject* id;
// A class of the object model; its name, superclass, methods and allocation live in NS::ClassInfo.
typedef const NS::ClassInfo* Class;
struct objc_selector;
// A selector: a method name interned once, compared by pointer.
typedef const objc_selector* SEL;

typedef bool BOOL;
inline constexpr BOOL YES = true;
inline constexpr BOOL NO = false;
inline constexpr std::nullptr_t nil = nullptr;

typedef long NSInteger;
typedef unsigned long NSUInteger;
inline constexpr NSInteger NSIntegerMax = LONG_MAX;
inline constexpr NSInteger NSIntegerMin = LONG_MIN;
inline constexpr NSUInteger NSUIntegerMax = ULONG_MAX;
inline constexpr NSInteger NSNotFound = NSIntegerMax;

typedef double NSTimeInterval;
struct NSZone;

enum NSComparisonResult : NSInteger {
  NSOrderedAscending = -1,
  NSOrderedSame = 0,
  NSOrderedDescending = 1,
};

// Selectors: "doThis:withThat:" is the method doThis_withThat(a, b).
SEL sel_registerName(const char* name);
const char* sel_getName(SEL selector);
SEL NSSelectorFromString(NSString* name);
NSString* NSStringFromSelector(SEL selector);

// Classes registered with the runtime, by name.
Class NSClassFromString(NSString* name);
NSString* NSStringFromClass(Class cls);
Class objc_getClass(const char* name);
const char* class_getName(Class cls);

// "The message %@", like printf with %@ for an object's description, to standard error with the time, the
// program name and the process and thread ids.
void NSLog(NSString* format, ...);
void NSLogv(NSString* format, va_list arguments);

namespace NS {
// A string literal as a template argument: "name:"_sel and "text"_ns intern their literal once.
template <size_t N>
struct Literal {
  char chars[N];
  constexpr Literal(const char (&text)[N]) { std::copy_n(text, N, chars); }
};
}  // namespace NS

template <NS::Literal S>
SEL operator""_sel() {
  static const SEL selector = sel_registerName(S.chars);
  return selector;
}
