// Bindings: a property of one object kept equal to a key path of another. bind:toObject:withKeyPath:options:
// observes the key path and sets the receiver's binding (for a control's NSValueBinding its object value,
// otherwise the key of the same name) whenever the key path changes, starting at once. A control pushes its
// value back into the key path when the user changes it (before its action is sent).
#pragma once

#include <Foundation/Foundation.h>

extern NSString* const NSValueBinding;
extern NSString* const NSEnabledBinding;
extern NSString* const NSHiddenBinding;
extern NSString* const NSObservedObjectKey;
extern NSString* const NSObservedKeyPathKey;
extern NSString* const NSOptionsKey;

namespace NSObject_NSKeyValueBindingCreation {

// The observed object is retained while the binding lasts, so it outlives every element bound to it.
// Views and controls unbind themselves as they go.
void bind_toObject_withKeyPath_options(NSObject* receiver, NSString* binding, id observable, NSString* keyPath,
                                       NSDictionary* options);
void unbind(NSObject* receiver, NSString* binding);
// NSObservedObjectKey, NSObservedKeyPathKey and NSOptionsKey, or nil when the binding is not bound.
NSDictionary* infoForBinding(NSObject* receiver, NSString* binding);

}  // namespace NSObject_NSKeyValueBindingCreation

namespace AppKit {
// Every binding of the receiver ends (called as a view goes away).
void UnbindAll(NSObject* receiver);
// While one lives, bindings made on this thread to `owner` do not keep it: a nib's owner keeps the nib's
// objects, so a binding to the owner would be a cycle; the owner's objects unbind as they go with it.
class NibOwnerBindings {
public:
  explicit NibOwnerBindings(id owner);
  ~NibOwnerBindings();
  NibOwnerBindings(const NibOwnerBindings&) = delete;
  NibOwnerBindings& operator=(const NibOwnerBindings&) = delete;

private:
  id mOuter;
};
// The user changed the receiver's value: it goes to the observed key path of its binding.
void PushBindingValue(NSObject* receiver, NSString* binding, id value);
}  // namespace AppKit
