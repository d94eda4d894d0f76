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

// The observed object is not retained: unbind before it goes away. Views and controls unbind themselves
// as they go.
void bind_toObject_withKeyPath_options(NSObject* receiver, NSString* binding, id observable, NSString* keyPath,
                                       NSDictionary* options);
void unbind(NSObject* receiver, NSString* binding);
// NSObservedObjectKey, NSObservedKeyPathKey and NSOptionsKey, or nil when the binding is not bound.
NSDictionary* infoForBinding(NSObject* receiver, NSString* binding);

}  // namespace NSObject_NSKeyValueBindingCreation

namespace AppKit {
// Every binding of the receiver ends (called as a view goes away).
void UnbindAll(NSObject* receiver);
// The user changed the receiver's value: it goes to the observed key path of its binding.
void PushBindingValue(NSObject* receiver, NSString* binding, id value);
}  // namespace AppKit
