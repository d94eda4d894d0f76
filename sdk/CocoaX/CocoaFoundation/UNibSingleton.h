// UNibSingleton: the base of controllers that nibs (and code) may instantiate any number of times but that
// exist once per instance key (by default the class name). Every allocation answers the one instance;
// its first init runs initOnceInstance, every init runs initEveryInstance; the instance is never freed.
//
// Both registries (key to instance, key to "initialised") are guarded by one lock for all classes, taken
// around the whole of allocation and initialisation, so that two threads making singletons at once can
// neither corrupt the registries nor allocate a second instance.
#pragma once

#include <Foundation/Foundation.h>

bool import_UNibSingleton();

class UNibSingleton : public NSObject {
  NS_DECLARE_CLASS(UNibSingleton, NSObject)

public:
  // Class operations take the receiving class, so that subclasses answer for themselves. Subclasses may
  // register their own "instanceKey" class method (a fixed string, so that a family shares one instance).
  static id allocWithZone(Class self, id zone);
  static id sharedInstance(Class self);
  static void setSharedInstance(Class self, id instance);
  static BOOL sharedInstanceWasInitialized(Class self);
  static void setSharedInstanceWasInitialized(Class self, BOOL initialized);
  static NSString* instanceKey(Class self);

  // The shared instance of the receiver's class, initialised (see above); nil when there is none.
  id init() override;
  // Hooks for subclasses: once per instance key, and on every init.
  virtual void initOnceInstance() {}
  virtual void initEveryInstance() {}
  // Runs on the shared instance after each nib load that holds the class; expect repeated calls.
  virtual void awakeFromNib() {}

  id copyWithZone(NSZone*) const override { return const_cast<UNibSingleton*>(this); }
  id mutableCopyWithZone(NSZone*) const override { return const_cast<UNibSingleton*>(this); }
};
