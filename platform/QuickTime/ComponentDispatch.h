// Components with a dispatch entry: every request to an instance is one call of the component's
// entry with the request's selector, its arguments and the instance's storage. The component makes
// its storage when it is opened and frees it when it is closed.
//
// The open request's only argument is the new instance, on which the component sets its storage;
// the close request's is the instance too. An open that answers an error fails the open.
#pragma once

#include "ComponentRegistry.h"

#include <initializer_list>

enum : SInt16 {
  kComponentOpenSelect = -1,
  kComponentCloseSelect = -2,
  kComponentCanDoSelect = -3,  // argument: a selector; answers 1 when the component implements it
  kComponentVersionSelect = -4,
};

enum { kComponentMaxParameters = 8 };

struct ComponentParameters {
  UInt8 flags;
  UInt8 paramSize;  // bytes of params in use
  SInt16 what;      // the request's selector
  long params[kComponentMaxParameters];  // the arguments in call order, each widened to a long
};

typedef ComponentResult (*ComponentRoutineProcPtr)(ComponentParameters* params, Handle storage);
typedef ComponentRoutineProcPtr ComponentRoutineUPP;

// Defined here so that a component's own executable sets its storage without linking the
// Component Manager: the instance it is given is the one the manager is opening.
inline void SetComponentInstanceStorage(ComponentInstance ci, Handle storage) {
  if (ci) static_cast<ComponentInstanceRecord*>(ci)->mStorage = storage;
}
inline Handle GetComponentInstanceStorage(ComponentInstance ci) {
  return ci ? static_cast<ComponentInstanceRecord*>(ci)->mStorage : nullptr;
}

// Registers a component with a dispatch entry for this process. `global` must be 0 (registering
// for other processes is not offered); the name and information handles hold Pascal strings and
// may be nil; the icon is ignored. Nil for a missing description or entry.
Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint, SInt16 global,
                            Handle componentName, Handle componentInfo, Handle componentIcon);

// One request to an instance of a component with a dispatch entry: badComponentInstance for any
// other instance, paramErr for more than kComponentMaxParameters arguments.
ComponentResult CallComponentDispatch(ComponentInstance ci, SInt16 what, std::initializer_list<long> arguments);
// 1 when the instance's component implements the selector, else 0.
ComponentResult ComponentFunctionImplemented(ComponentInstance ci, SInt16 ftnNumber);

namespace QuickTimeEngine {

// The opener of a component with a dispatch entry, for the registry.
ComponentOpener DispatchComponentOpener(ComponentRoutineUPP entry);

}  // namespace QuickTimeEngine
