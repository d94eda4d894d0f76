// CFBag: unordered collections in which a value may occur more than once.
#pragma once

#include "CFBase.h"

namespace CF {
class Bag;
}

typedef const CF::Bag* CFBagRef;
typedef CF::Bag* CFMutableBagRef;

typedef const void* (*CFBagRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFBagReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFBagCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFBagEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFBagHashCallBack)(const void* value);

struct CFBagCallBacks {
  CFIndex version;
  CFBagRetainCallBack retain;
  CFBagReleaseCallBack release;
  CFBagCopyDescriptionCallBack copyDescription;
  CFBagEqualCallBack equal;
  CFBagHashCallBack hash;
};
extern const CFBagCallBacks kCFTypeBagCallBacks;  // retain, release and compare as CF objects

CFTypeID CFBagGetTypeID();
// Null callbacks: values are plain pointers, neither retained nor compared by content.
CFBagRef CFBagCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues, const CFBagCallBacks* callBacks);
CFMutableBagRef CFBagCreateMutable(CFAllocatorRef alloc, CFIndex capacity, const CFBagCallBacks* callBacks);
CFIndex CFBagGetCount(CFBagRef bag);
Boolean CFBagContainsValue(CFBagRef bag, const void* value);
