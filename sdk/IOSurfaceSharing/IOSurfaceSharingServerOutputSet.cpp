/*
 * Makes several outputs act as one output. Ids go through the base's factory, and the resulting
 * outputs are kept in a retained mutable set. Operations run over a snapshot of that set, and
 * anyAnswered joins the answers into one. Port changes go only to members that respond to the
 * matching selector.
 */
#include "IOSurfaceSharingServerOutputSet.h"

NS_DEFINE_CLASS(IOSurfaceSharingServerOutputSet, c) {}

bool import_IOSurfaceSharingServerOutputSet() {
  return import_IOSurfaceSharingServerOutput() && IOSurfaceSharingServerOutputSet::class_() != nullptr;
}

IOSurfaceSharingServerOutputSet::~IOSurfaceSharingServerOutputSet() {
  // Must come before the release, because the disconnect reads its members from __outputs.
  outputDisconnect();
  if (__outputs) __outputs->release();
}

// The id is ignored: the set has none of its own, and the ids belong to its members.
IOSurfaceSharingServerOutputSet* IOSurfaceSharingServerOutputSet::initWithConnectionID(id) {
  if (!IOSurfaceSharingServerOutput::initWithConnectionID(nil)) return nil;
  __outputs = NSMutableSet::set()->retain();
  return this;
}

IOSurfaceSharingServerOutputSet* IOSurfaceSharingServerOutputSet::serverOutputSet() {
  IOSurfaceSharingServerOutputSet* set = alloc()->initWithConnectionID(nil);
  return set ? set->autorelease() : nil;
}

IOSurfaceSharingServerOutputSet* IOSurfaceSharingServerOutputSet::serverOutputWithConnectionIDs(id connectionIDs) {
  IOSurfaceSharingServerOutputSet* set = serverOutputSet();
  if (set && connectionIDs) set->addServerOutputsWithConnectionIDs(connectionIDs);
  return set;
}

// Adding the same object twice keeps one entry and still answers YES.
BOOL IOSurfaceSharingServerOutputSet::addServerOutput(IOSurfaceSharingServerOutput* output) {
  if (!output || !__outputs) return NO;
  __outputs->addObject(output);
  return YES;
}

BOOL IOSurfaceSharingServerOutputSet::addServerOutputWithConnectionID(id connectionID) {
  IOSurfaceSharingServerOutput* output = IOSurfaceSharingServerOutput::serverOutputWithConnectionID(connectionID);
  return output ? addServerOutput(output) : NO;
}

BOOL IOSurfaceSharingServerOutputSet::addServerOutputsWithConnectionIDs(id connectionIDs) {
  BOOL added = NO;
  if (auto* array = dynamic_cast<NSArray*>(connectionIDs)) {
    // The add stands left of ||, so it runs for every id; with the operands swapped, the first
    // success would skip the rest. Of three ids with an unsupported second, the other two are
    // added and the result is YES.
    for (NSUInteger i = 0; i < array->count(); ++i) added = addServerOutputWithConnectionID(array->objectAtIndex(i)) || added;
  } else if (auto* set = dynamic_cast<NSSet*>(connectionIDs)) {
    for (id connectionID : *set) added = addServerOutputWithConnectionID(connectionID) || added;
  }
  return added;
}

NSArray* IOSurfaceSharingServerOutputSet::serverOutputs() const {
  return __outputs ? __outputs->allObjects() : NSArray::array();
}

// Looping over a separate vector lets an operation add or remove members without disturbing the
// enumeration, which a mutable set does not allow while it is being walked.
std::vector<NS::Ref<IOSurfaceSharingServerOutput>> IOSurfaceSharingServerOutputSet::snapshot() const {
  std::vector<NS::Ref<IOSurfaceSharingServerOutput>> outputs;
  if (!__outputs) return outputs;
  outputs.reserve(__outputs->count());
  for (id object : *__outputs)
    if (auto* output = dynamic_cast<IOSurfaceSharingServerOutput*>(object)) outputs.emplace_back(output);
  return outputs;
}

// Compares for the exact class, so an instance of a subclass does not match. Sets have no order,
// so with two outputs of one class either may be returned. The pointer is not retained for the
// caller.
IOSurfaceSharingServerOutput* IOSurfaceSharingServerOutputSet::outputWithClass(Class cls) const {
  for (const auto& output : snapshot())
    if (output->getClass() == cls) return output.get();
  return nil;
}

// Does not stop at the first YES: answers of NO, YES, NO give YES after all three calls, so one
// output's success never keeps another from connecting or broadcasting. An empty set gives NO.
template <class Operation>
BOOL IOSurfaceSharingServerOutputSet::anyAnswered(Operation operation) const {
  BOOL any = NO;
  for (const auto& output : snapshot())
    if (operation(output.get())) any = YES;
  return any;
}

BOOL IOSurfaceSharingServerOutputSet::broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) {
  // All members receive the same time, so clients of different outputs see one stamp for the
  // frame.
  return anyAnswered([&](IOSurfaceSharingServerOutput* o) { return o->broadcastSurface_withSurfaceTime(surface, surfaceTime); });
}

BOOL IOSurfaceSharingServerOutputSet::outputConnect() {
  return anyAnswered([](IOSurfaceSharingServerOutput* o) { return o->outputConnect(); });
}

BOOL IOSurfaceSharingServerOutputSet::outputDisconnect() {
  return anyAnswered([](IOSurfaceSharingServerOutput* o) { return o->outputDisconnect(); });
}

BOOL IOSurfaceSharingServerOutputSet::hasClients() {
  // Asking every member matters, since an output may serve waiting client messages during this
  // call.
  return anyAnswered([](IOSurfaceSharingServerOutput* o) { return o->hasClients(); });
}

BOOL IOSurfaceSharingServerOutputSet::hasServerConnection() {
  return anyAnswered([](IOSurfaceSharingServerOutput* o) { return o->hasServerConnection(); });
}

// Each output kind registers the setters it answers.
void IOSurfaceSharingServerOutputSet::setServerOutputPortName(NSString* name) {
  // A Mach output takes the name; a UDP output does not register this selector and is passed over.
  for (const auto& output : snapshot())
    if (output->respondsToSelector("setServerOutputPortName:"_sel))
      output->performSelector_withObject("setServerOutputPortName:"_sel, name);
}

void IOSurfaceSharingServerOutputSet::setServerOutputPortNumber(NSNumber* portNumber) {
  // The counterpart for ports: a UDP output answers here, and a Mach output is passed over.
  for (const auto& output : snapshot())
    if (output->respondsToSelector("setServerOutputPortNumber:"_sel))
      output->performSelector_withObject("setServerOutputPortNumber:"_sel, portNumber);
}
