/*
 * Registers observers on notification centers, posts to them and compares what each one recorded
 * with what it should have heard. The matching test makes its own center, while the other two
 * share the process-wide default center and so take their observers off again before they end.
 * Delivery to a selector, or to a block without a queue, happens inside the post call, so the
 * checks follow it directly. A block given the main queue runs only once the run loop turns.
 */
#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NoteListener : public NSObject {
  NS_DECLARE_CLASS(NoteListener, NSObject)

public:
  // The name is stored before the hook runs, so a hook that changes registrations still leaves
  // this delivery counted.
  void heard_(NSNotification* note) {
    heard.push_back(note->name()->utf8());
    if (onHeard) onHeard(note);
  }
  std::vector<std::string> heard;
  std::function<void(NSNotification*)> onHeard;
};

}  // namespace

// Ties the selector that the tests register with to the C++ method; the string must match their
// "heard:"_sel exactly, colon included.
NS_DEFINE_CLASS(NoteListener, c) { c.method("heard:", &NoteListener::heard_); }

namespace {

// Adopt takes over the reference from new_ without retaining again, so the listener dies with its
// last Ref. The transient observer case depends on that.
NS::Ref<NoteListener> Listener() { return NS::Ref<NoteListener>::Adopt(NoteListener::new_()); }

TEST(NotificationCenter, MatchesByNameAndObject) {
  NS::AutoreleasePool pool;
  NS::Ref<NSNotificationCenter> center = NS::Ref<NSNotificationCenter>::Adopt(NSNotificationCenter::new_());
  NS::Ref<NSObject> sender = NS::Ref<NSObject>::Adopt(NSObject::new_());
  NS::Ref<NSObject> other = NS::Ref<NSObject>::Adopt(NSObject::new_());
  struct Case {
    const char* registeredName;  // null: any name
    bool registeredForSender;    // else any object
    const char* postedName;
    NSObject* postedObject;
    bool heard;
  };
  // A null filter accepts anything, but a set one must match exactly: registered for sender, a
  // post with a null object is not heard, just as one from other is not.
  const Case cases[] = {
      {"Changed", false, "Changed", nullptr, true},
      {"Changed", false, "Changed", other, true},
      {"Changed", false, "Other", nullptr, false},
      {"Changed", true, "Changed", sender, true},
      {"Changed", true, "Changed", other, false},
      {"Changed", true, "Changed", nullptr, false},
      {nullptr, true, "Anything", sender, true},
      {nullptr, false, "Anything", nullptr, true},
  };
  for (const auto& c : cases) {
    // A new listener for each row starts with an empty record, so the expected count is simply 0
    // or 1.
    auto listener = Listener();
    center->addObserver_selector_name_object(listener, "heard:"_sel,
                                             c.registeredName ? NSString::stringWithUTF8String(c.registeredName) : nil,
                                             c.registeredForSender ? sender.get() : nil);
    center->postNotificationName_object(NSString::stringWithUTF8String(c.postedName), c.postedObject);
    EXPECT_EQ(listener->heard.size(), c.heard ? 1u : 0u)
        << (c.registeredName ? c.registeredName : "any") << " posted " << c.postedName;
    center->removeObserver(listener);
  }
}

TEST(NotificationCenter, ObserversComeAndGoSafely) {
  NS::AutoreleasePool pool;
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  auto first = Listener();
  auto second = Listener();
  center->addObserver_selector_name_object(first, "heard:"_sel, "Tick"_ns, nil);
  center->addObserver_selector_name_object(second, "heard:"_sel, "Tick"_ns, nil);
  // The first removes the second while the notification is being delivered: the second is not called.
  first->onHeard = [&](NSNotification*) { center->removeObserver(second); };
  center->postNotificationName_object("Tick"_ns, nil);
  EXPECT_EQ(first->heard.size(), 1u);
  EXPECT_TRUE(second->heard.empty());

  // An observer that goes away is forgotten without being removed.
  {
    auto transient = Listener();
    center->addObserver_selector_name_object(transient, "heard:"_sel, "Tick"_ns, nil);
  }
  center->postNotificationName_object("Tick"_ns, nil);
  EXPECT_EQ(first->heard.size(), 2u);

  // Removal by name leaves the observer's other names.
  center->addObserver_selector_name_object(first, "heard:"_sel, "Tock"_ns, nil);
  center->removeObserver_name_object(first, "Tick"_ns, nil);
  center->postNotificationName_object("Tick"_ns, nil);
  center->postNotificationName_object("Tock"_ns, nil);
  // The two Ticks come from the earlier posts; the third Tick was posted after the removal and is
  // missing, while Tock still arrives.
  EXPECT_EQ(first->heard, (std::vector<std::string>{"Tick", "Tick", "Tock"}));
  center->removeObserver(first);
}

TEST(NotificationCenter, BlockObserversAndUserInfo) {
  NS::AutoreleasePool pool;
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  std::vector<std::string> direct, queued;
  // Both blocks capture local vectors by reference, so their tokens must be removed before this
  // test returns.
  id token = center->addObserverForName_object_queue_usingBlock("Block"_ns, nil, nil, [&](NSNotification* note) {
    direct.push_back(dynamic_cast<NSString*>(note->userInfo()->objectForKey("k"_ns))->utf8());
  });
  id later = center->addObserverForName_object_queue_usingBlock(
      "Block"_ns, nil, NSOperationQueue::mainQueue(), [&](NSNotification* note) { queued.push_back(note->name()->utf8()); });
  center->postNotificationName_object_userInfo("Block"_ns, nil, NSDictionary::dictionaryWithObject_forKey("v"_ns, "k"_ns));
  EXPECT_EQ(direct, std::vector<std::string>{"v"});
  EXPECT_TRUE(queued.empty()) << "the main queue delivers on a later pass of the main run loop";
  // Zero seconds means a single pass that handles what is ready without waiting.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_EQ(queued, std::vector<std::string>{"Block"});
  center->removeObserver(token);
  center->removeObserver(later);
  center->postNotificationName_object_userInfo("Block"_ns, nil, NSDictionary::dictionaryWithObject_forKey("w"_ns, "k"_ns));
  // Without this pass a block wrongly queued after removal would stay pending, and the count of
  // queued would look right anyway.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_EQ(direct.size(), 1u);
  EXPECT_EQ(queued.size(), 1u);
}

}  // namespace
