// NSObject: the root of the object model. Objects are reference counted (retain, release, autorelease with
// autorelease pools), belong to a class registered by name (NSClassFromString), answer messages by selector
// (performSelector:...), key-value coding and key-value observing. Every NSObject is also a CF object, so
// CFRetain, CFRelease, CFEqual and "%@" work on it.
//
// A class of the object model:
//
//   // Foo.h
//   class Foo : public NSObject {
//     NS_DECLARE_CLASS(Foo, NSObject)
//   public:
//     NSString* name() const;
//     void setName(NSString* name);
//     void tick_(NSTimer* timer);                  // the selector "tick:"
//     static NSSet* persistentObjectKeyPaths();    // a class method reachable by selector
//   };
//
//   // Foo.cpp
//   NS_DEFINE_CLASS(Foo, c) {
//     c.property("name", &Foo::name, &Foo::setName);   // selectors "name" and "setName:", so KVC key "name"
//     c.method("tick:", &Foo::tick_);
//     c.classMethod("persistentObjectKeyPaths", &Foo::persistentObjectKeyPaths);
//   }
//
// Names: "doThis:withThat:" is doThis_withThat(a, b); "tick:" is tick_(t); a class method is a static member
// (taking `Class self` first when it must answer for the subclass it was sent to). Where a class method and
// an instance method share a selector, the class method keeps the name and the instance method is named
// instance_<name> (-[NSThread isMainThread] is instance_isMainThread()).
//
// Only what is registered is reachable by selector, key or class name; C++ calls reach everything as usual.
// A registered member function that is virtual dispatches to the override, so a subclass registers only
// what it adds. Objects are made with Foo::alloc()->init...(...) (owned), Foo::new_() (owned), or a class's
// convenience constructors (autoreleased); Cocoa's ownership rules hold throughout.
#pragma once

#include "NSObjCRuntime.h"

#include <CoreFoundation/CFRuntime.h>

#include <atomic>
#include <string>

class NSArray;
class NSDictionary;
class NSSet;
class NSThread;

typedef NSUInteger NSKeyValueObservingOptions;
enum : NSKeyValueObservingOptions {
  NSKeyValueObservingOptionNew = 0x01,
  NSKeyValueObservingOptionOld = 0x02,
  NSKeyValueObservingOptionInitial = 0x04,
  NSKeyValueObservingOptionPrior = 0x08,
};

namespace NS {
id Alloc(Class cls);
template <class T>
class ClassBuilder;
}  // namespace NS

class NSObject : public CF::Object {
public:
  NSObject();
  ~NSObject() override;  // Objective-C's dealloc

  static Class class_();
  virtual Class getClass() const;  // -class
  static NSObject* alloc();
  static NSObject* new_();
  // Designated initialiser of the root class; subclasses chain to their superclass's and may answer another
  // object (then they release the receiver) or nil.
  virtual id init();

  // Reference counting. A new object has one reference, owned by whoever made it.
  NSObject* retain() const;
  void release() const;
  NSObject* autorelease() const;  // released when the innermost autorelease pool of this thread drains
  NSUInteger retainCount() const;

  // Copying: copyWithZone: answers an owned copy; objects that cannot be copied raise.
  id copy() const;
  id mutableCopy() const;
  virtual id copyWithZone(NSZone* zone) const;
  virtual id mutableCopyWithZone(NSZone* zone) const;

  virtual BOOL isEqual(id object) const;
  virtual NSUInteger hash() const;
  virtual NSString* description() const;
  NSString* className() const;

  BOOL isKindOfClass(Class cls) const;
  BOOL isMemberOfClass(Class cls) const;
  BOOL respondsToSelector(SEL selector) const;

  // Sends a registered message; arguments and results that are numbers travel as NSNumber. An unknown
  // selector raises NSInvalidArgumentException.
  id performSelector(SEL selector);
  id performSelector_withObject(SEL selector, id object);
  id performSelector_withObject_withObject(SEL selector, id object1, id object2);
  [[noreturn]] void doesNotRecognizeSelector(SEL selector) const;

  // Sends later on another thread's run loop; the receiver and the argument stay retained until delivery.
  // On the main thread: the run loop's common modes; FIFO with dispatch_get_main_queue(). With wait, an
  // exception raised by the message is raised in the waiting caller as well.
  void performSelectorOnMainThread_withObject_waitUntilDone(SEL selector, id object, BOOL wait);
  void performSelectorOnMainThread_withObject_waitUntilDone_modes(SEL selector, id object, BOOL wait, NSArray* modes);
  void performSelector_onThread_withObject_waitUntilDone(SEL selector, NSThread* thread, id object, BOOL wait);
  void performSelectorInBackground_withObject(SEL selector, id object);
  // Sends after `delay` seconds from the current thread's run loop, in the default mode (or the given modes).
  void performSelector_withObject_afterDelay(SEL selector, id object, NSTimeInterval delay);
  void performSelector_withObject_afterDelay_inModes(SEL selector, id object, NSTimeInterval delay, NSArray* modes);
  static void cancelPreviousPerformRequestsWithTarget(id target);
  static void cancelPreviousPerformRequestsWithTarget_selector_object(id target, SEL selector, id object);

  // Key-value coding through the registered accessors: "key" (or "isKey") and "setKey:". Unknown keys
  // raise NSUndefinedKeyException; a nil for a number raises NSInvalidArgumentException; a value of the wrong
  // class raises NSInvalidArgumentException.
  virtual id valueForKey(NSString* key);
  virtual void setValue_forKey(id value, NSString* key);
  id valueForKeyPath(NSString* keyPath);
  void setValue_forKeyPath(id value, NSString* keyPath);
  virtual id valueForUndefinedKey(NSString* key);
  virtual void setValue_forUndefinedKey(id value, NSString* key);
  virtual void setNilValueForKey(NSString* key);
  NSDictionary* dictionaryWithValuesForKeys(NSArray* keys);
  void setValuesForKeysWithDictionary(NSDictionary* keyedValues);

  // Key-value observing. Observers are not retained; an observer or observed object that goes away is
  // unregistered with it. A key path follows every object along it, and a key also changes when a key path
  // of +keyPathsForValuesAffecting<Key> changes.
  void addObserver_forKeyPath_options_context(NSObject* observer, NSString* keyPath, NSKeyValueObservingOptions options,
                                              void* context);
  void removeObserver_forKeyPath(NSObject* observer, NSString* keyPath);
  void removeObserver_forKeyPath_context(NSObject* observer, NSString* keyPath, void* context);
  virtual void observeValueForKeyPath_ofObject_change_context(NSString* keyPath, id object, NSDictionary* change,
                                                              void* context);
  void willChangeValueForKey(NSString* key);
  void didChangeValueForKey(NSString* key);
  // Class side, through the class methods "keyPathsForValuesAffectingValueForKey:" (default: the class method
  // "keyPathsForValuesAffecting<Key>") and "automaticallyNotifiesObserversForKey:" (default YES).
  static NSSet* keyPathsForValuesAffectingValueForKey(Class cls, NSString* key);
  static BOOL automaticallyNotifiesObserversForKey(Class cls, NSString* key);

protected:
  bool Equals(const CF::Object& other) const override;
  CFHashCode Hash() const override;
  std::string Description() const override;

private:
  friend struct NSObjectRuntimeFlags;
  mutable std::atomic<unsigned> mRuntimeFlags{0};
};

// @synchronized: a recursive monitor per object (or per any address, such as a Class).
void objc_sync_enter(const void* object);
void objc_sync_exit(const void* object);

namespace NS {

// @synchronized (object) { ... }  ->  { NS::Synchronized lock(object); ... }
class Synchronized {
public:
  explicit Synchronized(const void* object) : mObject(object) { objc_sync_enter(object); }
  ~Synchronized() { objc_sync_exit(mObject); }
  Synchronized(const Synchronized&) = delete;
  Synchronized& operator=(const Synchronized&) = delete;

private:
  const void* mObject;
};

// A strong reference: retains what it holds, releases it when it lets go.
template <class T>
class Ref {
public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : mObject(object) { Keep(); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : mObject(other.get()) {
    Keep();
  }
  Ref(const Ref& other) : mObject(other.mObject) { Keep(); }
  Ref(Ref&& other) noexcept : mObject(other.mObject) { other.mObject = nullptr; }
  ~Ref() { Drop(); }
  Ref& operator=(Ref other) noexcept {
    std::swap(mObject, other.mObject);
    return *this;
  }
  // Takes over a reference the caller owns (from alloc/init, new_, copy).
  static Ref Adopt(T* owned) {
    Ref r;
    r.mObject = owned;
    return r;
  }
  T* get() const { return mObject; }
  operator T*() const { return mObject; }
  T* operator->() const { return mObject; }
  explicit operator bool() const { return mObject != nullptr; }
  // Gives up the reference without releasing it.
  T* leak() {
    T* object = mObject;
    mObject = nullptr;
    return object;
  }

private:
  void Keep() {
    if (mObject) static_cast<const NSObject*>(mObject)->retain();
  }
  void Drop() {
    if (mObject) static_cast<const NSObject*>(mObject)->release();
  }
  T* mObject = nullptr;
};

}  // namespace NS

// Inside a class body: the class object, typed alloc/new_/retain/autorelease and `super`.
#define NS_DECLARE_CLASS(Self, Super)                                        \
public:                                                                      \
  using super = Super;                                                       \
  static Class class_();                                                     \
  Class getClass() const override { return class_(); }                       \
  static Self* alloc() { return dynamic_cast<Self*>(NS::Alloc(class_())); }  \
  static Self* new_() {                                                      \
    Self* object = alloc();                                                  \
    return object ? dynamic_cast<Self*>(object->init()) : nullptr;           \
  }                                                                          \
  Self* retain() const {                                                     \
    NSObject::retain();                                                      \
    return const_cast<Self*>(this);                                          \
  }                                                                          \
  Self* autorelease() const {                                                \
    NSObject::autorelease();                                                 \
    return const_cast<Self*>(this);                                          \
  }                                                                          \
                                                                             \
private:

// In the class's source file: registers the class under its name when the program loads, with the methods
// and properties the body adds to the builder `builder`.
#define NS_DEFINE_CLASS(Self, builder)                                                 \
  static void NSDescribeClass_##Self(NS::ClassBuilder<Self>& builder);                 \
  Class Self::class_() {                                                               \
    static const Class sClass = NS::DefineClass<Self>(#Self, &NSDescribeClass_##Self); \
    return sClass;                                                                     \
  }                                                                                    \
  [[maybe_unused]] static const Class sClassRegistered_##Self = Self::class_();        \
  static void NSDescribeClass_##Self([[maybe_unused]] NS::ClassBuilder<Self>& builder)

// A category: adds registered methods to an existing class when the program loads (the methods are free
// functions or members taking the receiver first).
#define NS_DEFINE_CATEGORY(Base, Category, builder)                                                     \
  static void NSDescribeCategory_##Base##_##Category(NS::ClassBuilder<Base>& builder);                  \
  [[maybe_unused]] static const bool sCategoryAdded_##Base##_##Category =                               \
      NS::AddCategory<Base>(&NSDescribeCategory_##Base##_##Category);                                   \
  static void NSDescribeCategory_##Base##_##Category([[maybe_unused]] NS::ClassBuilder<Base>& builder)

#include "NSRuntime.h"
