// The Component Manager: a registry of components, each named by type, subtype and manufacturer,
// and the instances opened from them. Built-in components (the sequence grabber, the graphics
// importers) are registered the first time the registry is used.
#pragma once

#include "MacMemory.h"

#include <CarbonCore/Files.h>
#include <CarbonCore/MacErrors.h>

typedef struct ComponentRecord* Component;
typedef struct ComponentInstanceRecord* ComponentInstance;
typedef long ComponentResult;

struct ComponentDescription {
  OSType componentType;          // 0 (kAnyComponentType) matches any when looking
  OSType componentSubType;       // 0 matches any
  OSType componentManufacturer;  // 0 matches any
  UInt32 componentFlags;
  UInt32 componentFlagsMask;     // looking: which flag bits must equal componentFlags
};

enum : OSType {
  kAnyComponentType = 0,
  kAnyComponentSubType = 0,
  kAnyComponentManufacturer = 0,
};
enum : UInt32 { kAnyComponentFlagsMask = 0 };

// The next registered component after aComponent (nil starts at the first) that matches `looking`
// (nil matches every component); nil when there is none.
Component FindNextComponent(Component aComponent, ComponentDescription* looking);
long CountComponents(ComponentDescription* looking);

// The first component of that type and subtype (0 matches any subtype), opened; nil when there is
// none or it cannot be opened.
ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType);
OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);
ComponentInstance OpenComponent(Component aComponent);
// Closes an instance opened by one of the calls above: invalidComponentID for anything else.
OSErr CloseComponent(ComponentInstance aComponentInstance);

// The description of a component, or of the component an instance was opened from. The name and
// the information text are Pascal strings put into the handles given (nil when not wanted); the
// icon handle is emptied.
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle componentInfo,
                       Handle componentIcon);
// The component an instance was opened from; nil for a handle that is not an open instance.
Component GetComponentIdentifier(ComponentInstance ci);

// Registers the components of a component file for this process, until it ends. A component file is
// a bundle of package type "thng" whose information dictionary lists its components under
// "QuickTimeComponents", each a dictionary of "type", "subtype" and "manufacturer" (four characters
// each), "flags" (a number, optional), "name" and "info" (texts, optional) and either "entry": the name
// of the function its executable exports to make an instance (a ComponentInstanceFactory), or
// "dispatch": the name of its dispatch entry (a ComponentRoutineUPP, ComponentDispatch.h). The executable is
// loaded now and every entry must be found, or nothing is registered. A file registered before adds
// nothing and answers noErr. `global` must be 0: registering for other processes is not offered
// (paramErr). fnfErr for a missing file, resFNotFound for a file that lists no valid components,
// couldntGetRequiredComponent for an executable that does not load or lacks an entry.
OSErr RegisterComponentFileRef(const FSRef* ref, SInt16 global);
