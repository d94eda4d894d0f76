// UPersistentObjectsController: the registry of persistent objects. Objects registered before the
// application will finish launching are restored when it does; an object registered later is restored on
// request, on a later pass of the main queue; all are saved when the application will terminate, and an
// object is saved when it is unregistered. Each object is restored and saved inside a guard of its own, so
// that one object's exception cannot cost the others their settings.
#pragma once

#include "UNibSingleton.h"

bool import_UPersistentObjectsController();

class UPersistentObjectsController : public UNibSingleton {
  NS_DECLARE_CLASS(UPersistentObjectsController, UNibSingleton)

public:
  static UPersistentObjectsController* sharedPersistentObjectsController();
  // Class operations: nothing for nil, else the shared controller's operation of that name.
  static void registerPersistentObject(id object);
  static void registerPersistentObject_restoreIfAlreadyLaunched(id object, BOOL restore);
  static void unregisterPersistentObject(id object);

  void initOnceInstance() override;
  // A persistent object: its class answers "persistentObjectKeyPaths" and it answers the operations of
  // the UPersistentObject category.
  BOOL conformsPersistentObject(id object) const;
  void instance_registerPersistentObject(id object);
  void instance_registerPersistentObject_restoreIfAlreadyLaunched(id object, BOOL restore);
  void instance_unregisterPersistentObject(id object);
  void applicationWillFinishLaunching_(NSNotification* notification);
  void applicationWillTerminate_(NSNotification* notification);

  NSSet* objects() const;
  BOOL wasLaunched() const { return mWasLaunched; }

private:
  NSMutableSet* mObjects = nullptr;  // retains the registered objects
  std::atomic<bool> mWasLaunched{false};
};
