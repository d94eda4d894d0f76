/*
 * Delivers named notifications to registered observers, either by sending a selector or by running
 * a block. Each center keeps a list of shared entries under its own lock; a post copies the
 * matching entries under that lock and then calls them without it, so observers may add, remove or
 * post from inside a call. Centers that have been given an observer are also listed in a
 * process-wide set, which lets a dying object be removed from all of them. Where both locks are
 * held, the process-wide one is taken first.
 */
#include "NSNotification.h"

#include "NSDictionary.h"
#include "NSException.h"
#include "NSObjectInternal.h"
#include "NSString.h"

#include <dispatch/dispatch.h>

#include <algorithm>
#include <set>

NS_DEFINE_CLASS(NSNotification, c) {
  c.property("name", &NSNotification::name);
  c.property("object", &NSNotification::object);
  c.property("userInfo", &NSNotification::userInfo);
}

NSNotification* NSNotification::notificationWithName_object(NSString* name, id object) {
  return notificationWithName_object_userInfo(name, object, nil);
}

NSNotification* NSNotification::notificationWithName_object_userInfo(NSString* name, id object, NSDictionary* userInfo) {
  if (!name) NS::Raise(NSInvalidArgumentException, "+[NSNotification notificationWithName:object:userInfo:]: nil name");
  NSNotification* n = new_();
  n->mName = name->copy();
  n->mObject = object ? object->retain() : nullptr;
  n->mUserInfo = userInfo ? static_cast<NSDictionary*>(userInfo->copy()) : nullptr;
  return n->autorelease();
}

NSNotification::~NSNotification() {
  if (mName) mName->release();
  if (mObject) mObject->release();
  if (mUserInfo) mUserInfo->release();
}

NSString* NSNotification::description() const {
  return NSString::stringWithFormat("<NSNotification %p {name = %@; object = %@}>"_ns, static_cast<const void*>(this),
                                    mName, mObject);
}

// A token for block observers: what removeObserver: is given back.
class NSNotificationObserverToken : public NSObject {
  NS_DECLARE_CLASS(NSNotificationObserverToken, NSObject)
};
NS_DEFINE_CLASS(NSNotificationObserverToken, c) {}

// One registration. The center's list and any post in progress share it, so setting removed also
// stops a call that the post has not reached yet.
struct NSNotificationCenter::Entry {
  id observer;     // not retained, except for tokens
  SEL selector;
  std::function<void(NSNotification*)> block;
  NS::Ref<NSOperationQueue> queue;
  NS::Ref<NSString> name;
  id object;       // compared by identity, not retained
  bool removed = false;  // under the center's lock
  NS::Ref<NSObject> token;
};

namespace {

std::mutex& CentersLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<NSNotificationCenter*>& Centers() {
  static auto* centers = new std::set<NSNotificationCenter*>;
  return *centers;
}

}  // namespace

NS_DEFINE_CLASS(NSNotificationCenter, c) {
  c.method("postNotification:", &NSNotificationCenter::postNotification);
}

NSNotificationCenter::~NSNotificationCenter() {
  std::lock_guard lock(CentersLock());
  Centers().erase(this);
}

NSNotificationCenter* NSNotificationCenter::defaultCenter() {
  static NSNotificationCenter* const center = [] {
    NSNotificationCenter* c = new_();
    c->MakeImmortal();
    return c;
  }();
  return center;
}

void NSNotificationCenter::addObserver_selector_name_object(id observer, SEL selector, NSString* name, id object) {
  if (!observer || !selector) return;
  auto entry = std::make_shared<Entry>();
  entry->observer = observer;
  entry->selector = selector;
  // Copied, so that changing a mutable string afterwards does not change what the entry matches.
  entry->name = name ? NS::Ref<NSString>::Adopt(name->copy()) : nullptr;
  entry->object = object;
  // Without this flag ~NSObject would not call forgetObserverEverywhere, and the entry would
  // outlive its observer.
  NSObjectRuntimeFlags::Set(observer, NSObjectRuntimeFlags::kNotificationObserver);
  {
    std::lock_guard lock(CentersLock());
    Centers().insert(this);
  }
  std::lock_guard lock(mLock);
  // Registering the same observer twice makes two entries, and a matching post calls it twice.
  mEntries.push_back(entry);
}

id NSNotificationCenter::addObserverForName_object_queue_usingBlock(NSString* name, id object, NSOperationQueue* queue,
                                                                    std::function<void(NSNotification*)> block) {
  auto entry = std::make_shared<Entry>();
  entry->token = NS::Ref<NSObject>::Adopt(NSNotificationObserverToken::new_());
  // The entry's token reference keeps this pointer valid, so the destructor flag used for selector
  // observers is not set here.
  entry->observer = entry->token;
  entry->block = std::move(block);
  entry->queue = queue;
  entry->name = name ? NS::Ref<NSString>::Adopt(name->copy()) : nullptr;
  entry->object = object;
  {
    std::lock_guard lock(CentersLock());
    Centers().insert(this);
  }
  std::lock_guard lock(mLock);
  mEntries.push_back(entry);
  return entry->token;
}

void NSNotificationCenter::removeObserver(id observer) { removeObserver_name_object(observer, nil, nil); }

// Removes each entry that passes the filters given; a nil name or object filters nothing. With one
// entry for "a" and one for any name, removing name "a" drops the first and keeps the second.
void NSNotificationCenter::removeObserver_name_object(id observer, NSString* name, id object) {
  if (!observer) return;
  std::vector<std::shared_ptr<Entry>> removed;  // released without the lock: a token may be the last reference
  std::lock_guard lock(mLock);
  std::erase_if(mEntries, [&](const std::shared_ptr<Entry>& e) {
    if (e->observer != observer) return false;
    if (name && !(e->name && e->name->isEqualToString(name))) return false;
    if (object && e->object != object) return false;
    e->removed = true;
    removed.push_back(e);
    return true;
  });
}

void NSNotificationCenter::postNotification(NSNotification* notification) {
  if (!notification) return;
  NS::Ref<NSNotification> keep(notification);
  // A snapshot in registration order: an observer added during this post is not called until the
  // next one.
  std::vector<std::shared_ptr<Entry>> matching;
  {
    std::lock_guard lock(mLock);
    for (const auto& e : mEntries) {
      if (e->name && !e->name->isEqualToString(notification->name())) continue;
      if (e->object && e->object != notification->object()) continue;
      matching.push_back(e);
    }
  }
  for (const auto& e : matching) {
    {
      std::lock_guard lock(mLock);
      if (e->removed) continue;  // removed by an observer called before it
    }
    if (e->block) {
      if (e->queue) {
        // The queued call holds its own copy of the block and a reference to the notification,
        // since it may run after this method has returned. Removing the observer after this point
        // does not cancel it.
        auto block = e->block;
        e->queue->addOperationWithBlock([block, keep] { block(keep); });
      } else {
        e->block(notification);
      }
    } else {
      e->observer->performSelector_withObject(e->selector, notification);
    }
  }
}

void NSNotificationCenter::postNotificationName_object(NSString* name, id object) {
  postNotification(NSNotification::notificationWithName_object(name, object));
}

void NSNotificationCenter::postNotificationName_object_userInfo(NSString* name, id object, NSDictionary* userInfo) {
  postNotification(NSNotification::notificationWithName_object_userInfo(name, object, userInfo));
}

void NSNotificationCenter::forgetObserverEverywhere(NSObject* observer) {
  // Under the list's lock, so that no center goes away meanwhile.
  std::lock_guard lock(CentersLock());
  // removeObserver takes the center's lock while the list's lock is held. The add methods release
  // the list's lock before taking the center's, so they do not take the two in the opposite order.
  for (auto* center : Centers()) center->removeObserver(observer);
}

void NS::ForgetNotificationObserver(NSObject* object) { NSNotificationCenter::forgetObserverEverywhere(object); }

NS_DEFINE_CLASS(NSOperationQueue, c) {}

NSOperationQueue* NSOperationQueue::mainQueue() {
  static NSOperationQueue* const queue = [] {
    NSOperationQueue* q = new_();
    q->MakeImmortal();
    return q;
  }();
  return queue;
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
  // Goes to the main dispatch queue whichever queue object receives the call, and does not wait
  // for the block.
  dispatch_async(dispatch_get_main_queue(), std::move(block));
}
