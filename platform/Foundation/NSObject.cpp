/*
 * Implements the root object on top of CF::Object: allocation, reference counting, default
 * comparison and copying, and message sends by selector. Allocation goes through the registered
 * class method allocWithZone:, so alloc() and new_() reach a class's constructor by way of the
 * runtime's tables. Equals, Hash and Description pass CoreFoundation's calls on to the virtual
 * isEqual, hash and description, so a subclass overrides just those.
 */
#include "NSObject.h"

#include "NSAutoreleasePool.h"
#include "NSException.h"
#include "NSObjectInternal.h"
#include "NSString.h"

#include <cstdio>

namespace {

CFTypeID ObjectTypeID() {
  static const CFTypeID type = CF::RegisterType("NSObject");
  return type;
}

NSObject* AllocWithZone(Class self, id) { return self->construct(); }

}  // namespace

NS_DEFINE_CLASS(NSObject, c) {
  // Subclasses inherit this through the class method lookup; self is the class the message was
  // sent to, so its own constructor runs.
  c.classMethod("allocWithZone:", &AllocWithZone);
  c.method("description", &NSObject::description);
  c.method("isEqual:", &NSObject::isEqual);
  c.method("hash", &NSObject::hash);
  c.method("className", &NSObject::className);
}

NSObject::NSObject() : CF::Object(ObjectTypeID()) {}

NSObject::~NSObject() {
  // The flags spare objects that took no part in observing the search for registrations. Subclass
  // parts are already destroyed here, so virtual calls would reach NSObject's versions.
  const unsigned flags = NSObjectRuntimeFlags::Get(this);
  if (flags & (NSObjectRuntimeFlags::kObserved | NSObjectRuntimeFlags::kObserver)) NS::ForgetKeyValueObservations(this);
  if (flags & NSObjectRuntimeFlags::kNotificationObserver) NS::ForgetNotificationObserver(this);
}

Class NSObject::getClass() const { return class_(); }

NSObject* NSObject::alloc() { return NS::Alloc(class_()); }

NSObject* NSObject::new_() { return alloc()->init(); }

id NSObject::init() { return this; }

NSObject* NSObject::retain() const {
  Retain();
  return const_cast<NSObject*>(this);
}

void NSObject::release() const { Release(); }

NSObject* NSObject::autorelease() const {
  NSAutoreleasePool::addObject(this);
  return const_cast<NSObject*>(this);
}

NSUInteger NSObject::retainCount() const {
  const CFIndex count = RetainCount();
  // Counts of 2^60 or more read as NSUIntegerMax.
  return count >= (CFIndex(1) << 60) ? NSUIntegerMax : NSUInteger(count);
}

id NSObject::copy() const { return copyWithZone(nullptr); }

id NSObject::mutableCopy() const { return mutableCopyWithZone(nullptr); }

id NSObject::copyWithZone(NSZone*) const { doesNotRecognizeSelector("copyWithZone:"_sel); }

id NSObject::mutableCopyWithZone(NSZone*) const { doesNotRecognizeSelector("mutableCopyWithZone:"_sel); }

BOOL NSObject::isEqual(id object) const { return object == this; }

// Drops the low four address bits: 0x5010 gives 0x501. A class that overrides isEqual must
// override hash too, so that equal objects hash alike.
NSUInteger NSObject::hash() const { return reinterpret_cast<NSUInteger>(this) >> 4; }

NSString* NSObject::description() const {
  char text[128];
  std::snprintf(text, sizeof text, "<%s: %p>", class_getName(getClass()), static_cast<const void*>(this));
  return NSString::stringWithUTF8String(text);
}

NSString* NSObject::className() const { return NSStringFromClass(getClass()); }

BOOL NSObject::isKindOfClass(Class cls) const { return cls && getClass()->isSubclassOfClass(cls); }

BOOL NSObject::isMemberOfClass(Class cls) const { return getClass() == cls; }

BOOL NSObject::respondsToSelector(SEL selector) const { return getClass()->instancesRespondToSelector(selector); }

id NSObject::performSelector(SEL selector) { return performSelector_withObject_withObject(selector, nil, nil); }

id NSObject::performSelector_withObject(SEL selector, id object) {
  return performSelector_withObject_withObject(selector, object, nil);
}

id NSObject::performSelector_withObject_withObject(SEL selector, id object1, id object2) {
  // Holding the shared pointer keeps the method alive while it runs, even if it is replaced
  // meanwhile.
  auto method = getClass()->instanceMethod(selector);
  if (!method) doesNotRecognizeSelector(selector);
  const id arguments[3] = {object1, object2, nil};
  return method->invoke(this, arguments);
}

void NSObject::doesNotRecognizeSelector(SEL selector) const {
  NS::Raise(NSInvalidArgumentException, "-[%s %s]: unrecognized selector sent to instance %p",
            class_getName(getClass()), sel_getName(selector), static_cast<const void*>(this));
}

bool NSObject::Equals(const CF::Object& other) const {
  // The cast is unchecked, so other must be an NSObject.
  return isEqual(const_cast<NSObject*>(static_cast<const NSObject*>(&other)));
}

CFHashCode NSObject::Hash() const { return hash(); }

std::string NSObject::Description() const {
  // Takes what description() autoreleases. The text is copied into the returned string before the
  // pool drains.
  NS::AutoreleasePool pool;
  NSString* text = description();
  return text ? text->utf8() : std::string("(null)");
}
