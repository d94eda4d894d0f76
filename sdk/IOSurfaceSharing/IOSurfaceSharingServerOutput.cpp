/*
 * Turns a connection id into an output of the matching kind and holds what the kinds share: the
 * retained id, its reading as port number or name, and the frame clock. The factory chooses by the
 * id's class and calls through a selector, so this code needs no derived type at compile time.
 * Derived outputs override the virtual operations, which broadcastSurface also goes through.
 */
#include "IOSurfaceSharingServerOutput.h"

#include <CoreX/CoreMachElapsedTime.h>

NS_DEFINE_CLASS(IOSurfaceSharingServerOutput, c) {
  c.classMethod("serverOutputWithConnectionID:", &IOSurfaceSharingServerOutput::serverOutputWithConnectionID);
}

bool import_IOSurfaceSharingServerOutput() {
  return import_IOSurfaceSharingConnectionID() && import_CoreMachElapsedTime() &&
         IOSurfaceSharingServerOutput::class_() != nullptr;
}

IOSurfaceSharingServerOutput::~IOSurfaceSharingServerOutput() {
  if (__connectionID) __connectionID->release();
}

id IOSurfaceSharingServerOutput::init() { return initWithConnectionID(nil); }

IOSurfaceSharingServerOutput* IOSurfaceSharingServerOutput::initWithConnectionID(id connectionID) {
  if (!NSObject::init()) return nil;
  // The call is virtual, so a derived override runs here before the derived initialiser has set up
  // its own members.
  setConnectionID(connectionID);
  return this;
}

IOSurfaceSharingServerOutput* IOSurfaceSharingServerOutput::serverOutputWithConnectionID(id connectionID) {
  if (!connectionID) return nil;
  // The UDP and Mach kinds come from categories of their modules; the window kind from its class.
  Class receiver = class_();
  // Stays null for an id of another class, which ends in nil below.
  SEL selector = nullptr;
  if (connectionID->isKindOfClass(NSNumber::class_())) {
    selector = "networkServerOutputWithConnectionID:"_sel;
  } else if (connectionID->isKindOfClass(NSString::class_())) {
    selector = "machServerOutputWithConnectionID:"_sel;
  } else if (connectionID->isKindOfClass(IOSurfaceSharingConnectionID::class_())) {
    receiver = NSClassFromString("IOSurfaceSharingNSWindowServer"_ns);
    selector = "serverOutputWithConnectionID:"_sel;
  }
  // A category or class that is not linked in fails this test, so the caller gets nil instead of a
  // failed call.
  if (!receiver || !selector || !receiver->respondsToSelector(selector)) return nil;
  return dynamic_cast<IOSurfaceSharingServerOutput*>(receiver->perform(selector, connectionID));
}

uint64_t IOSurfaceSharingServerOutput::currentSurfaceTimeStamp() { return CoreMachElapsedTime::GetNanoseconds(); }

id IOSurfaceSharingServerOutput::connectionID() const { return __connectionID; }

void IOSurfaceSharingServerOutput::setConnectionID(id connectionID) {
  // Retain before release, so that setting the current id again cannot free it.
  if (connectionID) connectionID->retain();
  if (__connectionID) __connectionID->release();
  __connectionID = connectionID;
}

// A number id is returned itself, a combined id yields a newly boxed number, and a string or nil
// id gives nil.
NSNumber* IOSurfaceSharingServerOutput::serverOutputPortNumber() const {
  if (auto* number = dynamic_cast<NSNumber*>(__connectionID)) return number;
  if (auto* both = dynamic_cast<IOSurfaceSharingConnectionID*>(__connectionID))
    return NSNumber::numberWithUnsignedInt(both->unsignedPortNumber());
  return nil;
}

NSString* IOSurfaceSharingServerOutput::serverOutputPortName() const {
  if (auto* name = dynamic_cast<NSString*>(__connectionID)) return name;
  if (auto* both = dynamic_cast<IOSurfaceSharingConnectionID*>(__connectionID)) return both->portName();
  return nil;
}

BOOL IOSurfaceSharingServerOutput::broadcastSurface(IOSurfaceRef surface) {
  // Takes a new time on each call; outputs that must share one frame time need the two-argument
  // call.
  return broadcastSurface_withSurfaceTime(surface, currentSurfaceTimeStamp());
}
