// Key-value observing. Each addObserver call makes a Registration: a tree of path observations, one per
// object along the key path and per dependent key path (+keyPathsForValuesAffecting<Key>). Every node puts
// an entry for (object, key) in one table; will/didChangeValueForKey reach the entries of that object and
// key, and each change climbs the tree to the registration, which tells the observer.
#include "NSKeyValueObserving.h"

#include "NSAutoreleasePool.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNull.h"
#include "NSObjectInternal.h"
#include "NSSet.h"
#include "NSString.h"
#include "NSValue.h"

#include <cctype>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

NSString* const NSKeyValueChangeKindKey = NSString::constant("kind");
NSString* const NSKeyValueChangeNewKey = NSString::constant("new");
NSString* const NSKeyValueChangeOldKey = NSString::constant("old");
NSString* const NSKeyValueChangeNotificationIsPriorKey = NSString::constant("notificationIsPrior");

namespace NS {
namespace {

// Each dependency step adds one to a node's depth, and a node at this depth looks up no further
// dependencies. Two keys that name each other thus build a finite chain. Steps along a key path do
// not count.
constexpr int kMaxDependencyDepth = 16;  // keys that depend on each other in a circle stop here

std::string Capitalized(const std::string& key) {
  std::string s = key;
  if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

class Registration;

// What a table entry calls: a node that is still attached. The owner is kept alive while it is called, so
// that an observer may remove itself (or others) from inside a notification.
struct EntryState {
  // Called with true before a change and false after it. It captures a bare pointer to its
  // PathObservation, so it may run only while valid is set and the owner is held.
  std::function<void(bool will)> changed;
  // Weak because the registration owns the tree and the tree owns this entry; a strong pointer
  // would close a circle and nothing would be freed.
  std::weak_ptr<Registration> owner;
  bool valid = true;  // under the table lock
};

struct Tables {
  std::mutex lock;
  // object -> key -> entries
  std::unordered_map<const NSObject*, std::unordered_map<std::string, std::vector<std::shared_ptr<EntryState>>>> entries;
  // The same registrations are listed here by observed object and below by observer. Both lists
  // hold strong references, so a registration has to leave both before it can be destroyed.
  std::unordered_map<const NSObject*, std::vector<std::shared_ptr<Registration>>> byRoot;
  std::unordered_map<const NSObject*, std::vector<std::shared_ptr<Registration>>> byObserver;
};

Tables& Table() {
  static auto* tables = new Tables;  // objects may go away during static destruction
  return *tables;
}

std::shared_ptr<EntryState> AddEntry(NSObject* object, const std::string& key, std::function<void(bool)> changed,
                                     std::weak_ptr<Registration> owner) {
  auto state = std::make_shared<EntryState>();
  state->changed = std::move(changed);
  state->owner = std::move(owner);
  // Dispatch reads this flag without taking the lock and returns at once when it is clear, so an
  // entry without the flag would not be called.
  NSObjectRuntimeFlags::Set(object, NSObjectRuntimeFlags::kObserved);
  auto& t = Table();
  std::lock_guard lock(t.lock);
  t.entries[object][key].push_back(state);
  return state;
}

void RemoveEntry(const NSObject* object, const std::string& key, const std::shared_ptr<EntryState>& state) {
  auto& t = Table();
  std::lock_guard lock(t.lock);
  // Done first, whatever the lookups below find: a Dispatch in progress may hold its own copy of
  // the list and learns only from this flag that the node is gone.
  state->valid = false;
  auto o = t.entries.find(object);
  if (o == t.entries.end()) return;
  auto k = o->second.find(key);
  if (k == o->second.end()) return;
  std::erase(k->second, state);
  // Empty lists and maps are dropped, so the table has no leftovers under the address of an object
  // no longer observed.
  if (k->second.empty()) o->second.erase(k);
  if (o->second.empty()) t.entries.erase(o);
}

// Observes `path` of `object` and calls `report` around every change of its value.
class PathObservation {
public:
  PathObservation(NSObject* object, bool retainObject, const std::string& path, std::function<void(bool)> report,
                  std::weak_ptr<Registration> owner, int depth)
      : mObject(object), mRetained(retainObject), mReport(std::move(report)), mOwner(std::move(owner)), mDepth(depth) {
    // Objects along the path are retained because they can be replaced while observed. The root is
    // not, nor is the object of a dependency node, which its parent node already covers.
    if (mRetained) mObject->retain();
    const size_t dot = path.find('.');
    // Splits off the first key: "a.b.c" gives mKey "a" and mRest "b.c". Without a dot, the whole
    // path is the key and mRest stays empty.
    mKey = path.substr(0, dot);
    if (dot != std::string::npos) mRest = path.substr(dot + 1);
    // The callback holds this, so a node must stay at one address; nodes are therefore made with
    // make_unique and not moved.
    mEntry = AddEntry(mObject, mKey, [this](bool will) { Changed(will); }, mOwner);
    if (mDepth < kMaxDependencyDepth) {
      NSSet* affecting = NSObject::keyPathsForValuesAffectingValueForKey(mObject->getClass(), NSString::fromUTF8(mKey));
      if (affecting) {
        for (id p : *affecting) {
          auto* dependent = dynamic_cast<NSString*>(p);
          if (!dependent) continue;
          // A dependency is a full path on the same object. Its changes come in through Changed,
          // as if the key itself had changed, so the rest of the path is followed again as well.
          mDependencies.push_back(std::make_unique<PathObservation>(
              mObject, false, dependent->utf8(), [this](bool will) { Changed(will); }, mOwner, mDepth + 1));
        }
      }
    }
    Rebuild();
  }

  ~PathObservation() {
    // The entry goes first, so no further change reaches this node. The object is released last,
    // because the dependency nodes use it without a reference of their own.
    RemoveEntry(mObject, mKey, mEntry);
    mTail.reset();
    mDependencies.clear();
    if (mRetained) mObject->release();
  }

private:
  void Changed(bool will) {
    if (will) {
      mReport(true);
    } else {
      // The tail moves to the new value before the report, so it already watches the new objects
      // when the observer is told.
      Rebuild();
      mReport(false);
    }
  }

  // Follows the rest of the path from the key's current value.
  void Rebuild() {
    // Lets go of the old value's nodes even when the new value turns out nil or unreadable.
    mTail.reset();
    if (mRest.empty()) return;
    id next = nullptr;
    try {
      next = mObject->valueForKey(NSString::fromUTF8(mKey));
    } catch (const Exception&) {
      next = nullptr;  // a key that cannot be read now has nothing further to observe
    }
    // The tail reports straight upwards with mReport and not through Changed, since a change
    // further down the path leaves this key's own value as it was.
    if (next) mTail = std::make_unique<PathObservation>(next, true, mRest, mReport, mOwner, mDepth);
  }

  NSObject* const mObject;
  const bool mRetained;
  std::string mKey;
  std::string mRest;
  const std::function<void(bool)> mReport;
  const std::weak_ptr<Registration> mOwner;
  const int mDepth;
  std::shared_ptr<EntryState> mEntry;
  std::unique_ptr<PathObservation> mTail;
  std::vector<std::unique_ptr<PathObservation>> mDependencies;
};

class Registration : public std::enable_shared_from_this<Registration> {
public:
  Registration(NSObject* root, NSObject* observer, NSString* keyPath, NSKeyValueObservingOptions options, void* context)
      : mRoot(root), mObserver(observer), mKeyPath(keyPath->copy()), mOptions(options), mContext(context) {}
  ~Registration() {
    // Detached before the members go, so no node can call Report on a registration that is being
    // taken apart. The loop then releases old values whose did never came.
    Detach();
    for (id old : mOldValues)
      if (old) old->release();
    mKeyPath->release();
  }

  void Attach() {
    // Separate from the constructor because weak_from_this is empty until a shared_ptr owns the
    // registration. Built in the constructor, the entries would have no owner and Dispatch would
    // skip them.
    mTree = std::make_unique<PathObservation>(mRoot, false, mKeyPath->utf8(), [this](bool will) { Report(will); },
                                              weak_from_this(), 0);
  }
  void Detach() { mTree.reset(); }

  void SendInitial() {
    if (!(mOptions & NSKeyValueObservingOptionInitial)) return;
    NSMutableDictionary* change = Change();
    // The first message carries the current value under "new" and has no "old", since nothing has
    // changed yet.
    if (mOptions & NSKeyValueObservingOptionNew) change->setObject_forKey(Boxed(CurrentValue()), NSKeyValueChangeNewKey);
    Send(change);
  }

  NSObject* root() const { return mRoot; }
  NSObject* observer() const { return mObserver; }
  NSString* keyPath() const { return mKeyPath; }
  void* context() const { return mContext; }

private:
  id CurrentValue() {
    try {
      return mRoot->valueForKeyPath(mKeyPath);
    } catch (const Exception&) {
      // A path that cannot be read counts as nil, and observers see NSNull in the dictionary.
      return nullptr;
    }
  }
  static id Boxed(id value) { return value ? value : NSNull::null(); }
  NSMutableDictionary* Change() {
    NSMutableDictionary* change = NSMutableDictionary::dictionary();
    change->setObject_forKey(NSNumber::numberWithUnsignedInteger(NSKeyValueChangeSetting), NSKeyValueChangeKindKey);
    return change;
  }
  void Send(NSDictionary* change) {
    mObserver->observeValueForKeyPath_ofObject_change_context(mKeyPath, mRoot, change, mContext);
  }

  void Report(bool will) {
    // Change dictionaries and values read for this report are freed here and do not pile up in the
    // caller's pool.
    AutoreleasePool pool;
    if (will) {
      id old = (mOptions & NSKeyValueObservingOptionOld) ? CurrentValue() : nullptr;
      // Something is pushed for each will, null if no old value was asked for, so each did takes
      // the entry of its own will. The retain carries the value past the pool above.
      mOldValues.push_back(old ? old->retain() : nullptr);
      if (mOptions & NSKeyValueObservingOptionPrior) {
        NSMutableDictionary* change = Change();
        change->setObject_forKey(NSNumber::numberWithBool(YES), NSKeyValueChangeNotificationIsPriorKey);
        if (mOptions & NSKeyValueObservingOptionOld) change->setObject_forKey(Boxed(old), NSKeyValueChangeOldKey);
        Send(change);
      }
      return;
    }
    // A did without a will finds the list empty and reports the old value as NSNull when asked for
    // one.
    id old = nullptr;
    if (!mOldValues.empty()) {
      old = mOldValues.back();
      mOldValues.pop_back();
    }
    // Takes over the reference made at the will and drops it on leaving. If a nested change starts
    // at 2 inside one that started at 1, the inner did reports old 2 and the outer one old 1.
    Ref<NSObject> keepOld = Ref<NSObject>::Adopt(old);
    NSMutableDictionary* change = Change();
    if (mOptions & NSKeyValueObservingOptionOld) change->setObject_forKey(Boxed(old), NSKeyValueChangeOldKey);
    if (mOptions & NSKeyValueObservingOptionNew) change->setObject_forKey(Boxed(CurrentValue()), NSKeyValueChangeNewKey);
    Send(change);
  }

  NSObject* const mRoot;      // not retained, as in Cocoa
  NSObject* const mObserver;  // not retained
  NSString* const mKeyPath;
  const NSKeyValueObservingOptions mOptions;
  void* const mContext;
  std::unique_ptr<PathObservation> mTree;
  std::vector<id> mOldValues;  // one per will not yet matched by a did (changes may nest)
};

void Dispatch(NSObject* object, NSString* key, bool will) {
  if (!(NSObjectRuntimeFlags::Get(object) & NSObjectRuntimeFlags::kObserved) || !key) return;
  std::vector<std::shared_ptr<EntryState>> states;
  {
    auto& t = Table();
    std::lock_guard lock(t.lock);
    auto o = t.entries.find(object);
    if (o == t.entries.end()) return;
    auto k = o->second.find(key->utf8());
    if (k == o->second.end()) return;
    // Works from a copy, because observers may add or remove entries during the calls. An entry
    // added meanwhile is first called at the next change.
    states = k->second;
  }
  for (auto& state : states) {
    // Declared outside the locked block on purpose. If this becomes the last reference, the
    // registration's destructor takes the table lock itself, and the mutex is not recursive.
    std::shared_ptr<Registration> keep;
    {
      std::lock_guard lock(Table().lock);
      if (!state->valid) continue;  // detached by an earlier observer of this change
      // Null when the registration is already being destroyed; the entry is then skipped.
      keep = state->owner.lock();
    }
    if (keep) state->changed(will);
  }
}

NSSet* DefaultKeyPathsAffecting(Class cls, NSString* key) {
  if (!key) return NSSet::set();
  // For the key "fullName" this asks the class for "keyPathsForValuesAffectingFullName". A class
  // without that method, or with an answer that is not a set, has no dependencies.
  const SEL selector = sel_registerName(("keyPathsForValuesAffecting" + Capitalized(key->utf8())).c_str());
  if (!cls->respondsToSelector(selector)) return NSSet::set();
  auto* paths = dynamic_cast<NSSet*>(cls->perform(selector));
  return paths ? paths : NSSet::set();
}

BOOL DefaultAutomaticallyNotifies(Class cls, NSString* key) {
  if (!key) return YES;
  const SEL selector = sel_registerName(("automaticallyNotifiesObserversOf" + Capitalized(key->utf8())).c_str());
  if (!cls->respondsToSelector(selector)) return YES;
  auto* answer = dynamic_cast<NSNumber*>(cls->perform(selector));
  // Only a number that is false turns automatic notification off; a missing or odd answer leaves
  // it on.
  return !answer || answer->boolValue();
}

// Takes out of both tables the latest registration of `observer` on `root` for `keyPath` (and `context`, when
// given); null when there is none. What is taken is released by the caller, outside the lock.
std::shared_ptr<Registration> TakeLatestRegistration(const NSObject* root, NSObject* observer, NSString* keyPath,
                                                     std::optional<void*> context) {
  std::shared_ptr<Registration> found;
  auto& t = Table();
  std::lock_guard lock(t.lock);
  auto it = t.byRoot.find(root);
  if (it != t.byRoot.end()) {
    auto& list = it->second;
    // Walks from the back, so of several equal registrations the newest goes first. An empty
    // context matches any; a given one must be equal, a null pointer included. A null key path
    // matches nothing.
    for (auto r = list.rbegin(); r != list.rend(); ++r) {
      if ((*r)->observer() == observer && (!context || (*r)->context() == *context) && keyPath &&
          (*r)->keyPath()->isEqualToString(keyPath)) {
        found = *r;
        // Turns the reverse iterator into the forward one for the same element, as erase needs.
        list.erase(std::next(r).base());
        break;
      }
    }
    if (list.empty()) t.byRoot.erase(it);
  }
  if (found) {
    auto o = t.byObserver.find(observer);
    if (o != t.byObserver.end()) {
      std::erase(o->second, found);
      if (o->second.empty()) t.byObserver.erase(o);
    }
  }
  return found;
}

}  // namespace

void ForgetKeyValueObservations(NSObject* object) {
  std::vector<std::shared_ptr<Registration>> gone;
  {
    auto& t = Table();
    std::lock_guard lock(t.lock);
    auto take = [&](std::unordered_map<const NSObject*, std::vector<std::shared_ptr<Registration>>>& from,
                    auto otherEnd, auto& other) {
      auto it = from.find(object);
      if (it == from.end()) return;
      for (auto& r : it->second) {
        // Holds a reference until the lock is released; otherwise the erasures below could run a
        // destructor that waits for the same lock.
        gone.push_back(r);
        auto o = other.find(otherEnd(*r));
        if (o != other.end()) {
          std::erase(o->second, r);
          if (o->second.empty()) other.erase(o);
        }
      }
      from.erase(it);
    };
    // An object that observes itself is handled here in full, since its registration leaves both
    // tables; the second call then does not find it again.
    take(t.byRoot, [](const Registration& r) { return r.observer(); }, t.byObserver);
    take(t.byObserver, [](const Registration& r) { return r.root(); }, t.byRoot);
  }
  gone.clear();  // detaches outside the lock: detaching releases the objects along the paths
}

}  // namespace NS

NS_DEFINE_CATEGORY(NSObject, KeyValueObserving, c) {
  // Registered as class methods so that a class can supply its own. The static functions below go
  // through perform for that reason and do not call these defaults directly.
  c.classMethod("keyPathsForValuesAffectingValueForKey:", &NS::DefaultKeyPathsAffecting);
  c.classMethod("automaticallyNotifiesObserversForKey:", &NS::DefaultAutomaticallyNotifies);
}

NSSet* NSObject::keyPathsForValuesAffectingValueForKey(Class cls, NSString* key) {
  return dynamic_cast<NSSet*>(cls->perform("keyPathsForValuesAffectingValueForKey:"_sel, key));
}

BOOL NSObject::automaticallyNotifiesObserversForKey(Class cls, NSString* key) {
  auto* answer = dynamic_cast<NSNumber*>(cls->perform("automaticallyNotifiesObserversForKey:"_sel, key));
  return !answer || answer->boolValue();
}

void NSObject::addObserver_forKeyPath_options_context(NSObject* observer, NSString* keyPath,
                                                      NSKeyValueObservingOptions options, void* context) {
  if (!observer || !keyPath) NS::Raise(NSInvalidArgumentException, "-[NSObject addObserver:forKeyPath:options:context:]: nil argument");
  // An object that wants to know who observes it first (the bound element, through the binding's "object")
  // registers "willAddObserver:forKeyPath:"; what it raises does not stop the registration.
  if (auto hook = getClass()->instanceMethod(sel_registerName("willAddObserver:forKeyPath:")); hook && hook->arity == 2) {
    const id arguments[3] = {observer, keyPath, nil};
    try {
      hook->invoke(this, arguments);
    } catch (const NS::Exception&) {
    }
  }
  auto registration = std::make_shared<NS::Registration>(this, observer, keyPath, options, context);
  // Has to follow make_shared, which gives the registration the owner its entries point to.
  registration->Attach();
  NSObjectRuntimeFlags::Set(this, NSObjectRuntimeFlags::kObserved);
  NSObjectRuntimeFlags::Set(observer, NSObjectRuntimeFlags::kObserver);
  {
    auto& t = NS::Table();
    std::lock_guard lock(t.lock);
    // Both lists change under one lock, so other threads do not see a registration in only one of
    // them.
    t.byRoot[this].push_back(registration);
    t.byObserver[observer].push_back(registration);
  }
  // Sent last and outside the lock: the observer can already remove itself from inside this first
  // message, and the local reference keeps the registration alive until it returns.
  registration->SendInitial();
}

void NSObject::removeObserver_forKeyPath(NSObject* observer, NSString* keyPath) {
  // Holds what may be the last reference. It is dropped when this method returns, with the table
  // lock free, and that is when the path nodes detach.
  const auto found = NS::TakeLatestRegistration(this, observer, keyPath, std::nullopt);
  if (!found)
    NS::Raise(NSRangeException, "Cannot remove an observer <%s %p> for the key path \"%s\" from <%s %p> because it is not registered as an observer.",
              observer ? class_getName(observer->getClass()) : "nil", static_cast<void*>(observer),
              keyPath ? keyPath->UTF8String() : "", class_getName(getClass()), static_cast<void*>(this));
}

void NSObject::removeObserver_forKeyPath_context(NSObject* observer, NSString* keyPath, void* context) {
  // The context is passed as a value even when null, so null matches only registrations made with
  // a null context.
  const auto found = NS::TakeLatestRegistration(this, observer, keyPath, context);
  if (!found)
    NS::Raise(NSRangeException, "Cannot remove an observer <%p> for the key path \"%s\" with that context because it is not registered as an observer.",
              static_cast<void*>(observer), keyPath ? keyPath->UTF8String() : "");
}

void NSObject::observeValueForKeyPath_ofObject_change_context(NSString* keyPath, id object, NSDictionary*, void*) {
  // Reached when an observer did not override this method, so a forgotten handler shows at the
  // first change.
  NS::Raise(NSInternalInconsistencyException,
            "<%s %p>: An -observeValueForKeyPath:ofObject:change:context: message was received but not handled. Key path: %s Observed object: %p",
            class_getName(getClass()), static_cast<void*>(this), keyPath ? keyPath->UTF8String() : "",
            static_cast<void*>(object));
}

// To be paired with didChangeValueForKey by code that changes a value without a setter call
// through key-value coding. The old value is read during this call, so it must come before the
// change.
void NSObject::willChangeValueForKey(NSString* key) { NS::Dispatch(this, key, true); }

void NSObject::didChangeValueForKey(NSString* key) { NS::Dispatch(this, key, false); }
