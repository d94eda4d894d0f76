/*
 * Keeps a set of registered objects and ties their saving and loading to the application's life.
 * Each is told to load when launching is about to finish and to save when the application
 * terminates or the object is unregistered. The class methods forward to the shared controller,
 * which has to be created before the launch notification is posted, or the loading at launch does
 * not happen. The set is used under a lock on the controller, and walks over it work on a copy.
 */
#include "UPersistentObjectsController.h"

#include "NSObject_UPersistentObject.h"
#include "UNibSingleton.h"

#include <AppKit/NSApplication.h>
#include <dispatch/dispatch.h>

bool import_UPersistentObjectsController() {
  return import_UNibSingleton() && import_NSObject_UPersistentObject();
}

namespace {

// Sends one persistence message inside a guard of its own: an exception is logged and the caller goes on
// with the next object.
void SendGuarded(id object, SEL message) {
  try {
    object->performSelector(message);
  } catch (const NS::Exception& e) {
    NSLog("UPersistentObjectsController::%@ of %@ exception:%@\n"_ns, NSStringFromSelector(message),
          object->className(), e.exception());
  }
}

}  // namespace

// The notification center calls the two application handlers by selector, so they have to be
// registered here like the public operations. Class and instance methods may share a selector
// name, while their C++ counterparts need the instance_ prefix to stay apart.
NS_DEFINE_CLASS(UPersistentObjectsController, c) {
  c.classMethod("sharedPersistentObjectsController", &UPersistentObjectsController::sharedPersistentObjectsController);
  c.classMethod("registerPersistentObject:", &UPersistentObjectsController::registerPersistentObject);
  c.classMethod("registerPersistentObject:restoreIfAlreadyLaunched:",
                &UPersistentObjectsController::registerPersistentObject_restoreIfAlreadyLaunched);
  c.classMethod("unregisterPersistentObject:", &UPersistentObjectsController::unregisterPersistentObject);
  c.method("conformsPersistentObject:", &UPersistentObjectsController::conformsPersistentObject);
  c.method("registerPersistentObject:", &UPersistentObjectsController::instance_registerPersistentObject);
  c.method("registerPersistentObject:restoreIfAlreadyLaunched:",
           &UPersistentObjectsController::instance_registerPersistentObject_restoreIfAlreadyLaunched);
  c.method("unregisterPersistentObject:", &UPersistentObjectsController::instance_unregisterPersistentObject);
  c.method("applicationWillFinishLaunching:", &UPersistentObjectsController::applicationWillFinishLaunching_);
  c.method("applicationWillTerminate:", &UPersistentObjectsController::applicationWillTerminate_);
  c.property("objects", &UPersistentObjectsController::objects);
  c.property("wasLaunched", &UPersistentObjectsController::wasLaunched);
}

UPersistentObjectsController* UPersistentObjectsController::sharedPersistentObjectsController() {
  static dispatch_once_t once = 0;
  static UPersistentObjectsController* shared = nullptr;
  // Threads that arrive together on first use wait here until the one controller has been made.
  dispatch_once(&once, [] { shared = new_(); });
  return shared;
}

void UPersistentObjectsController::registerPersistentObject(id object) {
  if (object) sharedPersistentObjectsController()->instance_registerPersistentObject(object);
}

void UPersistentObjectsController::registerPersistentObject_restoreIfAlreadyLaunched(id object, BOOL restore) {
  if (object) sharedPersistentObjectsController()->instance_registerPersistentObject_restoreIfAlreadyLaunched(object, restore);
}

void UPersistentObjectsController::unregisterPersistentObject(id object) {
  if (object) sharedPersistentObjectsController()->instance_unregisterPersistentObject(object);
}

void UPersistentObjectsController::initOnceInstance() {
  mWasLaunched = false;
  // setWithCapacity answers an autoreleased set, so the controller retains it. It is made before
  // the observers are added, so that no handler can run without it; the 9 is a size hint, not a
  // limit.
  mObjects = NSMutableSet::setWithCapacity(9)->retain();
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(this, "applicationWillFinishLaunching:"_sel,
                                           NSApplicationWillFinishLaunchingNotification, nil);
  center->addObserver_selector_name_object(this, "applicationWillTerminate:"_sel, NSApplicationWillTerminateNotification,
                                           nil);
}

BOOL UPersistentObjectsController::conformsPersistentObject(id object) const {
  if (!object) return NO;
  // The category on NSObject already supplies the three instance selectors, so for ordinary
  // objects the class method persistentObjectKeyPaths decides.
  return object->getClass()->respondsToSelector("persistentObjectKeyPaths"_sel) &&
         object->respondsToSelector("persistenceObjectKey"_sel) &&
         object->respondsToSelector("persistentObjectLoadData"_sel) &&
         object->respondsToSelector("persistentObjectSaveData"_sel);
}

void UPersistentObjectsController::instance_registerPersistentObject(id object) {
  // With NO, an object registered after launch keeps its current values and is not loaded, but it
  // is still saved on unregistering or termination.
  instance_registerPersistentObject_restoreIfAlreadyLaunched(object, NO);
}

void UPersistentObjectsController::instance_registerPersistentObject_restoreIfAlreadyLaunched(id object, BOOL restore) {
  // An object that does not conform is ignored without a log entry.
  if (!conformsPersistentObject(object)) return;
  {
    NS::Synchronized lock(this);
    // Registering an object twice leaves one entry, so it gets one load or save message for each
    // event.
    if (!mObjects->containsObject(object)) mObjects->addObject(object);
  }
  // Before launch nothing is queued, because applicationWillFinishLaunching_ loads the object with
  // the rest. After launch, restore YES queues a load even when the object was in the set already.
  if (mWasLaunched && restore) {
    // Later, never inside this call; the queued work keeps the object alive until it has run.
    NS::Ref<NSObject> keep(object);
    dispatch_async(dispatch_get_main_queue(), [keep] { SendGuarded(keep, "persistentObjectLoadData"_sel); });
  }
}

void UPersistentObjectsController::instance_unregisterPersistentObject(id object) {
  if (!conformsPersistentObject(object)) return;
  NS::Synchronized lock(this);
  // Only a registered object is saved, so unregistering it a second time writes nothing.
  if (!mObjects->containsObject(object)) return;
  // The set may hold the last reference; this one keeps the object alive past its removal. The
  // save comes first, while the object is still registered.
  NS::Ref<NSObject> keep(object);
  SendGuarded(object, "persistentObjectSaveData"_sel);
  mObjects->removeObject(object);
}

NSSet* UPersistentObjectsController::objects() const {
  NS::Synchronized lock(this);
  // Copied under the lock, so the caller can walk the result without it while other threads change
  // the set.
  return mObjects->copy()->autorelease();
}

void UPersistentObjectsController::applicationWillFinishLaunching_(NSNotification*) {
  // Set before the copy is taken: an object registered with restore YES during another's load is
  // not in that copy, and its registration queues the load instead.
  mWasLaunched = true;
  // A copy: an object may register or unregister others while it is restored.
  NSSet* registered = objects();
  for (id object : *registered) SendGuarded(object, "persistentObjectLoadData"_sel);
}

void UPersistentObjectsController::applicationWillTerminate_(NSNotification*) {
  NSSet* registered = objects();
  // The saves run inside the notification and are not queued, since the process ends soon after
  // and queued work might not run. An exception in one object does not keep the others from being
  // saved.
  for (id object : *registered) SendGuarded(object, "persistentObjectSaveData"_sel);
}
