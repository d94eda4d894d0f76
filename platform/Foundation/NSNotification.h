// NSNotification and NSNotificationCenter: named notifications delivered synchronously, on the posting
// thread, to the observers registered for that name and object (nil matches any).
#pragma once

#include "NSObject.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class NSDictionary;
class NSOperationQueue;
class NSString;

class NSNotification : public NSObject {
  NS_DECLARE_CLASS(NSNotification, NSObject)

public:
  static NSNotification* notificationWithName_object(NSString* name, id object);
  static NSNotification* notificationWithName_object_userInfo(NSString* name, id object, NSDictionary* userInfo);
  ~NSNotification() override;
  NSString* name() const { return mName; }
  id object() const { return mObject; }
  NSDictionary* userInfo() const { return mUserInfo; }
  NSString* description() const override;

private:
  NSString* mName = nullptr;
  id mObject = nullptr;  // retained
  NSDictionary* mUserInfo = nullptr;
};

class NSNotificationCenter : public NSObject {
  NS_DECLARE_CLASS(NSNotificationCenter, NSObject)

public:
  ~NSNotificationCenter() override;
  static NSNotificationCenter* defaultCenter();

  // The observer (not retained) is sent `selector` with the notification. It is removed when it goes away.
  void addObserver_selector_name_object(id observer, SEL selector, NSString* name, id object);
  // The block runs on the posting thread, or through `queue` when one is given. Answers the observer token
  // (the center keeps it until it is removed).
  id addObserverForName_object_queue_usingBlock(NSString* name, id object, NSOperationQueue* queue,
                                                std::function<void(NSNotification*)> block);
  void removeObserver(id observer);
  void removeObserver_name_object(id observer, NSString* name, id object);

  void postNotification(NSNotification* notification);
  void postNotificationName_object(NSString* name, id object);
  void postNotificationName_object_userInfo(NSString* name, id object, NSDictionary* userInfo);

  // Removes the observer from every center (it is being destroyed).
  static void forgetObserverEverywhere(NSObject* observer);

private:
  struct Entry;
  std::mutex mLock;
  std::vector<std::shared_ptr<Entry>> mEntries;
};

// Just enough of operation queues for block observers: the main queue and the queue of the calling block.
class NSOperationQueue : public NSObject {
  NS_DECLARE_CLASS(NSOperationQueue, NSObject)

public:
  static NSOperationQueue* mainQueue();
  void addOperationWithBlock(std::function<void()> block);
};
