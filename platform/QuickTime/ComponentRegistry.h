// Inside the Component Manager: how components are registered and how the calls of a component
// family find the object behind an instance.
//
// A component is a description, a name, an information text and an opener that makes a new
// instance object. Built-in components give a C++ opener; a component registered later with an
// entry point gets an opener that wraps the entry point, so both kinds live in the one registry.
#pragma once

#include "Components.h"

#include <functional>
#include <memory>
#include <string>

// The object behind a ComponentInstance. Component families derive their instance classes from it.
struct ComponentInstanceRecord {
  virtual ~ComponentInstanceRecord() = default;
  Component mComponent = nullptr;   // what it was opened from; nil for instances a component makes itself
  bool mOpenedByComponentManager = false;  // only those are closed by CloseComponent
  Handle mStorage = nullptr;  // a component with a dispatch entry keeps its own state here
};

namespace QuickTimeEngine {

using ComponentOpener = std::function<std::unique_ptr<ComponentInstanceRecord>()>;

// The entry point a component file exports for each of its components: a new instance (the caller
// owns it), or null when none can be made.
extern "C" typedef ComponentInstanceRecord* (*ComponentInstanceFactory)();

// Adds a component; it stays registered for the life of the process.
Component RegisterComponentOpener(const ComponentDescription& description, const std::string& name,
                                  const std::string& info, ComponentOpener opener);

// Instances that a component makes itself (a grabber's channels) are tracked like opened ones,
// so that calls given a stale or foreign pointer are refused instead of followed.
void TrackInstance(ComponentInstanceRecord* instance);
void UntrackInstance(ComponentInstanceRecord* instance);
bool IsLiveInstance(ComponentInstance instance);

// The object behind `instance` when it is a live instance of T, else null.
template <class T>
T* InstanceCast(ComponentInstance instance) {
  return IsLiveInstance(instance) ? dynamic_cast<T*>(static_cast<ComponentInstanceRecord*>(instance)) : nullptr;
}

// Called once, on first use of the registry, by the files that implement built-in components.
void RegisterSequenceGrabberComponents();
void RegisterGraphicsImporterComponents();

}  // namespace QuickTimeEngine
