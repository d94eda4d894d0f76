// CFPlugIn: bundles whose Info.plist registers factories ("CFPlugInFactories": factory UUID -> function name)
// for plug-in types ("CFPlugInTypes": type UUID -> factory UUIDs); an instance is made by calling the factory.
#pragma once

#include "CFArray.h"
#include "CFBundle.h"
#include "CFUUID.h"

typedef CFBundleRef CFPlugInRef;
typedef UInt32 ULONG;
typedef void* (*CFPlugInFactoryFunction)(CFAllocatorRef allocator, CFUUIDRef typeUUID);

// The bundle at `url`, with its factories registered; null when it is no bundle.
CFPlugInRef CFPlugInCreate(CFAllocatorRef allocator, CFURLRef plugInURL);
CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn);
// The factory UUIDs the plug-in registers for the type (caller releases); empty when none.
CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn);
// Loads the factory's bundle and calls its factory function; null when the factory is unknown or
// its function cannot be found.
void* CFPlugInInstanceCreate(CFAllocatorRef allocator, CFUUIDRef factoryUUID, CFUUIDRef typeUUID);
