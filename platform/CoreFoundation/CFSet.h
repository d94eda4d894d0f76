// CFSet: unordered collections of distinct values.
#pragma once

#include "CFBase.h"

namespace CF {
class Set;
}

typedef const CF::Set* CFSetRef;
typedef CF::Set* CFMutableSetRef;

typedef const void* (*CFSetRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFSetReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFSetCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFSetEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFSetHashCallBack)(const void* value);

struct CFSetCallBacks {
  CFIndex version;
  CFSetRetainCallBack retain;
  CFSetReleaseCallBack release;
  CFSetCopyDescriptionCallBack copyDescription;
  CFSetEqualCallBack equal;
  CFSetHashCallBack hash;
};
extern const CFSetCallBacks kCFTypeSetCallBacks;  // retain, release and compare as CF objects

CFTypeID CFSetGetTypeID();
// Null callbacks: values are plain pointers, neither retained nor compared by content.
CFSetRef CFSetCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues, const CFSetCallBacks* callBacks);
CFMutableSetRef CFSetCreateMutable(CFAllocatorRef alloc, CFIndex capacity, const CFSetCallBacks* callBacks);
CFIndex CFSetGetCount(CFSetRef set);
Boolean CFSetContainsValue(CFSetRef set, const void* value);
