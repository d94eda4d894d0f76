/*
 * Holds a name and a number under one lock, each owned by the object. The convenience constructors
 * end in connectionIDwithPortName_portNumber, with nil for the half they lack, and the setters are
 * the one place where ownership changes hands.
 */
#include "IOSurfaceSharingConnectionID.h"

NS_DEFINE_CLASS(IOSurfaceSharingConnectionID, c) {
  c.property("portName", &IOSurfaceSharingConnectionID::portName, &IOSurfaceSharingConnectionID::setPortName);
  c.property("portNumber", &IOSurfaceSharingConnectionID::portNumber, &IOSurfaceSharingConnectionID::setPortNumber);
}

bool import_IOSurfaceSharingConnectionID() { return IOSurfaceSharingConnectionID::class_() != nullptr; }

IOSurfaceSharingConnectionID::~IOSurfaceSharingConnectionID() {
  // Setting nil releases what is held through the same code that replaces a value.
  setPortName(nil);
  setPortNumber(nil);
}

IOSurfaceSharingConnectionID* IOSurfaceSharingConnectionID::initWithPortName_portNumber(NSString* portName,
                                                                                       NSNumber* portNumber) {
  if (!NSObject::init()) return nil;
  setPortName(portName);
  setPortNumber(portNumber);
  return this;
}

IOSurfaceSharingConnectionID* IOSurfaceSharingConnectionID::connectionIDwithPortName_portNumber(NSString* portName,
                                                                                               NSNumber* portNumber) {
  IOSurfaceSharingConnectionID* connectionID = alloc()->initWithPortName_portNumber(portName, portNumber);
  return connectionID ? connectionID->autorelease() : nil;
}

IOSurfaceSharingConnectionID* IOSurfaceSharingConnectionID::connectionIDwithPortNumber(NSNumber* portNumber) {
  return connectionIDwithPortName_portNumber(nil, portNumber);
}

IOSurfaceSharingConnectionID* IOSurfaceSharingConnectionID::connectionIDwithPortName(NSString* portName) {
  return connectionIDwithPortName_portNumber(portName, nil);
}

NSString* IOSurfaceSharingConnectionID::portName() const {
  std::lock_guard<std::mutex> lock(mLock);
  return __portName;
}

void IOSurfaceSharingConnectionID::setPortName(NSString* portName) {
  // A copy, so a mutable string the caller changes later does not alter the name. It is made
  // before the old name is released, so the current name can be passed back in.
  NSString* copy = portName ? portName->copy() : nil;
  std::lock_guard<std::mutex> lock(mLock);
  if (__portName) __portName->release();
  __portName = copy;
}

NSNumber* IOSurfaceSharingConnectionID::portNumber() const {
  std::lock_guard<std::mutex> lock(mLock);
  return __portNumber;
}

void IOSurfaceSharingConnectionID::setPortNumber(NSNumber* portNumber) {
  // Retained before the old number is released, or setting the number already held could free it
  // first.
  if (portNumber) portNumber->retain();
  std::lock_guard<std::mutex> lock(mLock);
  if (__portNumber) __portNumber->release();
  __portNumber = portNumber;
}

uint32_t IOSurfaceSharingConnectionID::unsignedPortNumber() const {
  // A stored number 0 and no number at all answer alike.
  NSNumber* number = portNumber();
  return number ? number->unsignedIntValue() : 0;
}
