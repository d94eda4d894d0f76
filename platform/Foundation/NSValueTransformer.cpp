/*
 * Keeps a registry of value transformers by name, shared by the whole process, and supplies the
 * default behaviour of a transformer. Registration and lookup both go through one dictionary under
 * one lock. By default a value passes through unchanged and reversing is refused.
 */
#include "NSValueTransformer.h"

#include "NSDictionary.h"
#include "NSException.h"
#include "NSString.h"

#include <mutex>

namespace {

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

NSMutableDictionary* Registry() {
  static NSMutableDictionary* const registry = NSMutableDictionary::new_();  // lives as long as the program
  return registry;
}

}  // namespace

NS_DEFINE_CLASS(NSValueTransformer, c) {
  c.classMethod("setValueTransformer:forName:", &NSValueTransformer::setValueTransformer_forName);
  c.classMethod("valueTransformerForName:", &NSValueTransformer::valueTransformerForName);
  c.method("transformedValue:", &NSValueTransformer::transformedValue);
  c.method("reverseTransformedValue:", &NSValueTransformer::reverseTransformedValue);
  c.method("allowsReverseTransformation", &NSValueTransformer::allowsReverseTransformation);
}

void NSValueTransformer::setValueTransformer_forName(NSValueTransformer* transformer, NSString* name) {
  if (!name) return;
  // The registry gets its own copy of the name, so later changes to a mutable string cannot affect
  // the key. Adopt takes over the reference that copy returns.
  NS::Ref<NSString> key = NS::Ref<NSString>::Adopt(name->copy());
  std::lock_guard guard(RegistryLock());
  // Registering nil removes the name; an existing entry is replaced.
  if (transformer) Registry()->setObject_forKey(transformer, key);
  else Registry()->removeObjectForKey(key);
}

NSValueTransformer* NSValueTransformer::valueTransformerForName(NSString* name) {
  if (!name) return nil;
  std::lock_guard guard(RegistryLock());
  // Kept alive for the caller: a concurrent unregistration must not free it under them.
  id found = Registry()->objectForKey(name);
  if (!found) return nil;
  found->retain();
  found->autorelease();
  return dynamic_cast<NSValueTransformer*>(found);
}

Class NSValueTransformer::transformedValueClass() const { return NSObject::class_(); }

BOOL NSValueTransformer::allowsReverseTransformation() const { return NO; }

id NSValueTransformer::transformedValue(id value) { return value; }

id NSValueTransformer::reverseTransformedValue(id value) {
  if (!allowsReverseTransformation())
    NSException::raise_format(NSInvalidArgumentException, "%@ does not allow reverse transformations"_ns, className());
  // Applies the forward transformation again, which suits one that is its own inverse, such as
  // negation.
  return transformedValue(value);
}
