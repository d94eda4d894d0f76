/*
 * Keeps the process-wide list of components and the set of live instances, both behind one mutex.
 * A Component is the address of its record and a ComponentInstance the address of its object, so
 * pointers from callers are looked up in these collections before they are followed. Opening
 * copies the record's opener under the lock, runs it unlocked and then tracks the new object;
 * closing untracks the object under the lock and deletes it unlocked. The mutex is not recursive,
 * so component code must not run while it is held.
 */
#include "ComponentRegistry.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_set>

struct ComponentRecord {
  ComponentDescription description{};
  std::string name;
  std::string info;
  QuickTimeEngine::ComponentOpener opener;
};

namespace QuickTimeEngine {
namespace {

struct Registry {
  std::mutex mutex;
  std::deque<ComponentRecord> components;  // a deque keeps every record where it is
  std::unordered_set<ComponentInstanceRecord*> instances;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every static that might close an instance
  return *registry;
}

// Call this before taking the registry lock: a registration that goes through
// RegisterComponentOpener takes that lock itself.
void RegisterBuiltInComponents() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterSequenceGrabberComponents();
    RegisterGraphicsImporterComponents();
  });
}

bool Matches(const ComponentDescription& have, const ComponentDescription* looking) {
  if (!looking) return true;
  // For the flags, the exclusive or leaves the bits that differ and the mask keeps those that
  // matter. Flags 0101 against wanted 0001 with mask 0011 differ only in bit 0100, which is masked
  // out, so they match. A mask of 0 accepts any flags.
  return (looking->componentType == kAnyComponentType || looking->componentType == have.componentType) &&
         (looking->componentSubType == kAnyComponentSubType || looking->componentSubType == have.componentSubType) &&
         (looking->componentManufacturer == kAnyComponentManufacturer ||
          looking->componentManufacturer == have.componentManufacturer) &&
         ((have.componentFlags ^ looking->componentFlags) & looking->componentFlagsMask) == 0;
}

// The record behind a Component, or null when it is not one of ours. Called with the lock held.
ComponentRecord* FindRecord(Registry& registry, Component component) {
  // Only addresses are compared, so a stale or foreign Component is never followed.
  for (ComponentRecord& record : registry.components)
    if (&record == component) return &record;
  return nullptr;
}

void PutPascalString(Handle h, const std::string& text) {
  if (!h) return;
  // A Pascal string has a single length byte, so longer text is cut to 255 bytes.
  const size_t length = std::min<size_t>(text.size(), 255);
  // Resizing can move the block, so the handle is dereferenced only afterwards. If the resize
  // fails, nothing is written.
  SetHandleSize(h, Size(length + 1));
  if (MemError() != noErr) return;
  (*h)[0] = char(length);
  std::memcpy(*h + 1, text.data(), length);
}

}  // namespace

Component RegisterComponentOpener(const ComponentDescription& description, const std::string& name,
                                  const std::string& info, ComponentOpener opener) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.components.push_back(ComponentRecord{description, name, info, std::move(opener)});
  // This address is the Component that callers keep. Adding to the end of a deque does not move
  // its elements, and no record is ever removed.
  return &registry.components.back();
}

void TrackInstance(ComponentInstanceRecord* instance) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.instances.insert(instance);
}

void UntrackInstance(ComponentInstanceRecord* instance) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.instances.erase(instance);
}

bool IsLiveInstance(ComponentInstance instance) {
  if (!instance) return false;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // The pointer serves only as a key and is not dereferenced, so this may be asked about an
  // instance that is already deleted.
  return registry.instances.count(instance) != 0;
}

}  // namespace QuickTimeEngine

using namespace QuickTimeEngine;

Component FindNextComponent(Component aComponent, ComponentDescription* looking) {
  RegisterBuiltInComponents();
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.components.begin();
  if (aComponent) {
    while (it != registry.components.end() && &*it != aComponent) ++it;
    // An unknown starting component ends the search; starting over at the first could make a
    // caller's loop endless.
    if (it == registry.components.end()) return nullptr;
    ++it;
  }
  for (; it != registry.components.end(); ++it)
    if (Matches(it->description, looking)) return &*it;
  return nullptr;
}

long CountComponents(ComponentDescription* looking) {
  long count = 0;
  // Each step takes the lock anew, so a component registered during the count may be included.
  for (Component c = FindNextComponent(nullptr, looking); c; c = FindNextComponent(c, looking)) ++count;
  return count;
}

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci) {
  if (!ci) return paramErr;
  *ci = nullptr;
  RegisterBuiltInComponents();
  Registry& registry = TheRegistry();
  ComponentOpener opener;
  {
    std::lock_guard lock(registry.mutex);
    ComponentRecord* record = FindRecord(registry, aComponent);
    if (!record) return invalidComponentID;
    // A copy, so that the opener can be called once the lock is released.
    opener = record->opener;
  }
  // The opener runs unlocked: opening may itself use the registry.
  std::unique_ptr<ComponentInstanceRecord> instance = opener ? opener() : nullptr;
  if (!instance) return couldntGetRequiredComponent;
  // These fields are set after the opener has run, so during a component's open request mComponent
  // is still nil. Tracking comes last, so until then InstanceCast refuses the instance unless the
  // opener tracked it itself.
  instance->mComponent = aComponent;
  instance->mOpenedByComponentManager = true;
  TrackInstance(instance.get());
  *ci = instance.release();
  return noErr;
}

ComponentInstance OpenComponent(Component aComponent) {
  ComponentInstance ci = nullptr;
  OpenAComponent(aComponent, &ci);
  return ci;
}

ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType) {
  // The zero mask makes the flags irrelevant. A match that fails to open is passed over and the
  // next one tried.
  ComponentDescription looking{componentType, componentSubType, kAnyComponentManufacturer, 0, kAnyComponentFlagsMask};
  for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking))
    if (ComponentInstance ci = OpenComponent(c)) return ci;
  return nullptr;
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
  Registry& registry = TheRegistry();
  {
    std::lock_guard lock(registry.mutex);
    // The order matters: mOpenedByComponentManager may be read only after the set has shown that
    // the pointer is a live instance.
    if (!aComponentInstance || !registry.instances.count(aComponentInstance) ||
        !aComponentInstance->mOpenedByComponentManager)
      return invalidComponentID;
    // Removed under the same lock as the check, so of two closes of one instance only one goes on
    // to delete it. Calls made on it while it is being destroyed are refused as well.
    registry.instances.erase(aComponentInstance);
  }
  delete aComponentInstance;  // unlocked: closing may dispose instances the component made
  return noErr;
}

Component GetComponentIdentifier(ComponentInstance ci) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return ci && registry.instances.count(ci) ? ci->mComponent : nullptr;
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle componentInfo,
                       Handle componentIcon) {
  RegisterBuiltInComponents();
  Registry& registry = TheRegistry();
  // Takes copies under the lock so that the caller's handles are resized and filled without
  // holding it. The opener is not needed and stays empty.
  ComponentRecord record;
  {
    std::lock_guard lock(registry.mutex);
    ComponentRecord* found = FindRecord(registry, aComponent);
    // As on the original platform, an instance stands for the component it was opened from.
    if (!found) {
      // The cast pointer is only a key until the set confirms it. An instance that a component
      // made itself can have a nil mComponent, which finds no record and ends in
      // invalidComponentID.
      auto* instance = reinterpret_cast<ComponentInstanceRecord*>(aComponent);
      if (registry.instances.count(instance)) found = FindRecord(registry, instance->mComponent);
    }
    if (!found) return invalidComponentID;
    record.description = found->description;
    record.name = found->name;
    record.info = found->info;
  }
  if (cd) *cd = record.description;
  PutPascalString(componentName, record.name);
  PutPascalString(componentInfo, record.info);
  if (componentIcon) SetHandleSize(componentIcon, 0);
  return noErr;
}
