/*
 * Answers version questions from one cached Gestalt value and looks functions up in system
 * frameworks by name.
 */
#include "CoreSystem.h"

#include "CFBaseDLL.h"
#include "CoreMachDebugLog.h"

#include <CarbonCore/Gestalt.h>

#include <atomic>

namespace {
std::atomic<SInt32> sCachedVersion{0};
}

SInt32 CoreSystem::GetVersion() {
  SInt32 cachedGestaltVersion = sCachedVersion.load(std::memory_order_relaxed);
  if (cachedGestaltVersion == 0) {
    if (VERIFY_OSERR(Gestalt(gestaltSystemVersion, &cachedGestaltVersion)) != noErr) return 0;
    // Threads racing here each ask Gestalt and store the same answer, so relaxed ordering is
    // enough.
    sCachedVersion.store(cachedGestaltVersion, std::memory_order_relaxed);
  }
  return cachedGestaltVersion;
}

// An unknown version is 0, which counts as earlier than any positive version.
bool CoreSystem::IsEarlierThanRevision(CoreSystemName version) { return GetVersion() < version; }

bool CoreSystem::IsAtLeast(CoreSystemName version) { return GetVersion() >= version; }

bool CoreSystem::SystemFrameworkHasFunction(CFStringRef frameworkName, CFStringRef functionName) {
  CFFrameworkDLL framework(frameworkName);
  return framework.LoadSystemFramework() && framework.GetFunctionPointerForName(functionName) != nullptr;
}
