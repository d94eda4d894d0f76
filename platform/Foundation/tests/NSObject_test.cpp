/*
 * Exercises the object model: reference counts and pools, lookup of classes and selectors by name,
 * monitors, atomic property helpers and the bridge to CF functions. TestCounter adds to a shared
 * counter as it is destroyed; that counter is never reset, so the tests compare it with the value
 * they read at their start. The selectors bound in the class definitions are what the perform
 * calls use to reach the C++ methods. TestGoing calls back from its destructor, which shows
 * exactly when a last release happens and what can be done at that moment.
 */
#include <Foundation/Foundation.h>
#include <Foundation/NSPropertySetters.h>

#include <Testing/RaisedName.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Atomic because one test destroys its object on another thread. A TestSubCounter counts too,
// since its destruction runs the base destructor.
std::atomic<int> sDeallocs{0};

// A small class of the object model, as every Cocoa class of the system is declared.
class TestCounter : public NSObject {
  NS_DECLARE_CLASS(TestCounter, NSObject)

public:
  ~TestCounter() override {
    ++sDeallocs;
    if (mLabel) mLabel->release();
  }
  int count() const { return mCount; }
  void setCount(int count) { mCount = count; }
  NSString* label() const { return mLabel; }
  // The new label is copied before the old one is released, so passing the current label back in
  // is fine. The copy is owned here until the next set or the destructor; null just clears the
  // label.
  void setLabel(NSString* label) {
    NSString* old = mLabel;
    mLabel = label ? label->copy() : nullptr;
    if (old) old->release();
  }
  NSString* join_with_(NSString* a, NSString* b) {
    return NSString::stringWithFormat("%@+%@"_ns, a, b);
  }
  void increment() { ++mCount; }
  // The class that received the message comes in as self, so a subclass that inherits this method
  // reports its own name.
  static NSString* kindName(Class self) { return NSString::stringWithUTF8String(class_getName(self)); }

private:
  int mCount = 0;
  NSString* mLabel = nullptr;
};

class TestSubCounter : public TestCounter {
  NS_DECLARE_CLASS(TestSubCounter, TestCounter)
};

// Runs a procedure as it goes, as an observer or a delegate that reads its owner again might.
class TestGoing : public NSObject {
  NS_DECLARE_CLASS(TestGoing, NSObject)

public:
  ~TestGoing() override {
    // An empty function must be skipped: calling it would throw, and an exception leaving a
    // destructor ends the program.
    if (onGoing) onGoing();
  }
  std::function<void()> onGoing;
};

}  // namespace

NS_DEFINE_CLASS(TestCounter, c) {
  // One property line answers two selectors, "count" and "setCount:". Called by selector, the int
  // travels as an NSNumber in both directions.
  c.property("count", &TestCounter::count, &TestCounter::setCount);
  c.property("label", &TestCounter::label, &TestCounter::setLabel);
  c.method("join:with:", &TestCounter::join_with_);
  c.method("increment", &TestCounter::increment);
  c.classMethod("kindName", &TestCounter::kindName);
}

// Nothing is bound here, so each selector of TestCounter that this class answers is inherited.
NS_DEFINE_CLASS(TestSubCounter, c) {}
NS_DEFINE_CLASS(TestGoing, c) {}

namespace {

// A free function serves as a method by taking the receiver as its first parameter. className
// gives the runtime class, so a TestSubCounter shouts "TestSubCounter!".
NSString* Shout(NSObject* self) { return NSString::stringWithFormat("%@!"_ns, self->className()); }

}  // namespace

// A category: every object answers "shout".
NS_DEFINE_CATEGORY(NSObject, TestShouting, c) { c.method("shout", &Shout); }

namespace {

TEST(NSObjectReferenceCounting, AutoreleasePoolsReleaseInnermostFirst) {
  const int before = sDeallocs;
  TestCounter* kept;
  {
    NS::AutoreleasePool outer;
    // The count goes from 1 at new_ to 2 at retain, with one release owed by outer; when that pool
    // ends, 1 remains.
    kept = TestCounter::new_()->autorelease()->retain();  // survives the pool
    {
      NS::AutoreleasePool inner;
      TestCounter::new_()->autorelease();
      TestCounter::new_()->autorelease();
      EXPECT_EQ(sDeallocs - before, 0);
    }
    // Only the two objects from inner are gone; kept is still waiting in outer.
    EXPECT_EQ(sDeallocs - before, 2);
    TestCounter::new_()->autorelease();
  }
  EXPECT_EQ(sDeallocs - before, 3);
  EXPECT_EQ(kept->retainCount(), 1u);
  kept->release();
  EXPECT_EQ(sDeallocs - before, 4);

  // Draining an outer pool object drains the ones made inside it.
  NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
  NSAutoreleasePool* inner = NSAutoreleasePool::alloc()->init();
  TestCounter::new_()->autorelease();
  pool->drain();
  EXPECT_EQ(sDeallocs - before, 5);
  NS::AutoreleasePool later;  // a new pool where the inner one was
  // If releasing inner popped whatever pool now sits in its place, this counter would die early
  // and the total would be 6 rather than 5.
  TestCounter::new_()->autorelease();
  inner->release();  // popped already: must leave the new pool alone
  EXPECT_EQ(sDeallocs - before, 5);
}

TEST(NSObjectReferenceCounting, WhatNoPoolHoldsIsReleasedWhenTheThreadEnds) {
  const int before = sDeallocs;
  // The thread makes no pool of its own. join returns once the thread has ended, so the count is
  // read after its leftovers are released.
  std::thread([] { TestCounter::new_()->autorelease(); }).join();
  EXPECT_EQ(sDeallocs - before, 1);
}

TEST(NSObjectReferenceCounting, StrongReferences) {
  const int before = sDeallocs;
  {
    NS::Ref<TestCounter> a = NS::Ref<TestCounter>::Adopt(TestCounter::new_());
    NS::Ref<NSObject> b = a;  // upcast copy retains
    EXPECT_EQ(a->retainCount(), 2u);
    // A move hands the reference over without touching the count: it stays at 2, now held by b and
    // c, and a is left empty.
    NS::Ref<TestCounter> c = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(c->retainCount(), 2u);
  }
  EXPECT_EQ(sDeallocs - before, 1);
}

TEST(NSObjectClasses, RegistryByName) {
  struct Case {
    const char* name;
    Class expected;
  };
  const Case cases[] = {
      {"NSObject", NSObject::class_()},       {"NSString", NSString::class_()},
      {"NSMutableArray", NSMutableArray::class_()}, {"TestCounter", TestCounter::class_()},
      {"TestSubCounter", TestSubCounter::class_()}, {"NoSuchClass", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NSClassFromString(NSString::stringWithUTF8String(c.name)), c.expected) << c.name;
    // An unknown name gives a null class, which has no name to convert back.
    if (c.expected) {
      EXPECT_TRUE(NSStringFromClass(c.expected)->isEqualToString(NSString::stringWithUTF8String(c.name)));
    }
  }

  // Only the name is known here, so alloc must build the registered C++ type from the class object
  // alone.
  NS::Ref<NSObject> made = NS::Ref<NSObject>::Adopt(NSClassFromString("TestSubCounter"_ns)->alloc()->init());
  EXPECT_TRUE(made->isKindOfClass(TestCounter::class_()));
  EXPECT_TRUE(made->isKindOfClass(NSObject::class_()));
  EXPECT_TRUE(made->isMemberOfClass(TestSubCounter::class_()));
  // isMemberOfClass accepts the exact class only, whereas isKindOfClass also accepts the
  // ancestors.
  EXPECT_FALSE(made->isMemberOfClass(TestCounter::class_()));
  EXPECT_FALSE(made->isKindOfClass(NSString::class_()));
  EXPECT_TRUE(NSMutableString::string()->isKindOfClass(NSString::class_()));
  EXPECT_TRUE(made->className()->isEqualToString("TestSubCounter"_ns));
}

TEST(NSObjectSelectors, RespondsAndPerforms) {
  NS::Ref<TestSubCounter> counter = NS::Ref<TestSubCounter>::Adopt(TestSubCounter::new_());
  struct Case {
    const char* selector;
    bool responds;
  };
  // The colon is part of a selector's name, so the getter "count" does not make an object respond
  // to "count:".
  const Case cases[] = {
      {"count", true}, {"setCount:", true}, {"join:with:", true}, {"increment", true},
      {"description", true}, {"shout", true}, {"count:", false}, {"nothing", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bool(counter->respondsToSelector(sel_registerName(c.selector))), c.responds) << c.selector;
  EXPECT_TRUE(NSString::string()->respondsToSelector("shout"_sel)) << "a category reaches every class";

  counter->performSelector("increment"_sel);
  // The first increment gives 1, this replaces it with 41, and the next increment makes the 42
  // expected below.
  counter->performSelector_withObject("setCount:"_sel, NSNumber::numberWithInt(41));
  counter->performSelector("increment"_sel);
  auto* count = dynamic_cast<NSNumber*>(counter->performSelector("count"_sel));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->intValue(), 42);
  id joined = counter->performSelector_withObject_withObject("join:with:"_sel, "a"_ns, "b"_ns);
  EXPECT_TRUE("a+b"_ns->isEqual(joined));
  EXPECT_TRUE("TestSubCounter!"_ns->isEqual(counter->performSelector("shout"_sel)));
  EXPECT_EQ(NSSelectorFromString("join:with:"_ns), "join:with:"_sel);
  EXPECT_TRUE(NSStringFromSelector("join:with:"_sel)->isEqualToString("join:with:"_ns));

  // A class method answers for the class it was sent to.
  EXPECT_TRUE(TestSubCounter::class_()->respondsToSelector("kindName"_sel));
  EXPECT_TRUE("TestSubCounter"_ns->isEqual(TestSubCounter::class_()->perform("kindName"_sel)));
}

TEST(NSObjectSelectors, MistakesRaise) {
  using Testing::RaisedName;
  NS::Ref<TestCounter> counter = NS::Ref<TestCounter>::Adopt(TestCounter::new_());
  EXPECT_EQ(RaisedName([&] { counter->performSelector("fly"_sel); }), "NSInvalidArgumentException");
  EXPECT_EQ(RaisedName([&] { counter->performSelector_withObject("setLabel:"_sel, NSNumber::numberWithInt(1)); }),
            "NSInvalidArgumentException")
      << "an argument of the wrong class";
  EXPECT_EQ(RaisedName([&] { counter->performSelector_withObject("setCount:"_sel, "12"_ns); }),
            "NSInvalidArgumentException")
      << "a string is not a number";
  EXPECT_EQ(RaisedName([&] { NSArray::array()->objectAtIndex(0); }), "NSRangeException");
  EXPECT_EQ(RaisedName([&] { NSMutableArray::array()->addObject(nil); }), "NSInvalidArgumentException");
  EXPECT_EQ(RaisedName([&] { TestCounter::class_()->perform("fly"_sel); }), "NSInvalidArgumentException");
  // The string "12" was refused before the setter ran, not converted, so the count still has its
  // initial value.
  EXPECT_EQ(counter->count(), 0);
}

TEST(NSObjectMonitors, SynchronizedIsRecursiveAndExclusive) {
  NS::Ref<TestCounter> shared = NS::Ref<TestCounter>::Adopt(TestCounter::new_());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        NS::Synchronized outer(shared.get());
        NS::Synchronized inner(shared.get());  // the same thread may enter again
        // Reading and writing are separate steps on a plain int. Without the lock two threads
        // could read the same value and lose an increment, and the total would fall short of 4 ×
        // 2000 = 8000.
        const int value = shared->count();
        shared->setCount(value + 1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared->count(), 8000);
}

TEST(NSObjectProperties, AtomicAccessorsKeepTheNewValueAndLetTheOldGoOutsideTheLock) {
  NS::Ref<TestCounter> owner = NS::Ref<TestCounter>::Adopt(TestCounter::new_());
  std::mutex mutex;
  // A generic lambda, so that an object's monitor and a std::mutex go through the same steps.
  const auto check = [](auto&& lock, const char* guard) {
    TestGoing* field = nullptr;
    TestGoing* first = TestGoing::new_();
    NS::SetRetainedAtomic(lock, field, first);
    NS::SetRetainedAtomic(lock, field, first);  // the value it holds: kept, not lost
    // One reference belongs to new_ and one to the field; setting the same value again must
    // neither add nor drop any.
    EXPECT_EQ(first->retainCount(), 2u) << guard;
    // From here the field holds the only reference, so clearing it would destroy the object at
    // once but for the one the getter leaves in the pool.
    first->release();
    bool gone = false;
    first->onGoing = [&] { gone = true; };
    {
      NS::AutoreleasePool pool;
      TestGoing* got = NS::GetAtomic(lock, field);
      NS::SetRetainedAtomic(lock, field, nullptr);
      EXPECT_EQ(got, first) << guard;
      EXPECT_FALSE(gone) << guard;  // the getter's reference outlives the setter
    }
    EXPECT_TRUE(gone) << guard;
    EXPECT_EQ(field, nullptr) << guard;
  };
  check(owner.get(), "synchronized on the owner");
  check(mutex, "a mutex");

  // The old value goes after the lock is given up: its last release may read the property again.
  TestGoing* field = TestGoing::new_();
  bool lockWasFree = false;
  // Starts out non-null, so the null found at the end proves that the field was cleared before the
  // old value was released.
  TestGoing* readAgain = field;
  field->onGoing = [&] {
    // Trying to lock a std::mutex that the calling thread already owns is undefined, hence the
    // other thread; get waits for its answer.
    lockWasFree = std::async(std::launch::async, [&] {  // asked from another thread, which cannot own it
                    const bool free = mutex.try_lock();
                    if (free) mutex.unlock();
                    return free;
                  }).get();
    // Reading while the setter still held the mutex would deadlock, so a failed probe skips this
    // and is reported by the check below.
    if (lockWasFree) readAgain = NS::GetAtomic(mutex, field);
  };
  NS::SetRetainedAtomic(mutex, field, nullptr);
  EXPECT_TRUE(lockWasFree);
  EXPECT_EQ(readAgain, nullptr);

  // A copied property keeps its own copy of a mutable value.
  NSString* name = nullptr;
  NSMutableString* source = NSMutableString::stringWithUTF8String("first");
  NS::SetCopiedAtomic(owner.get(), name, source);
  source->appendString("+more"_ns);
  // The setter copied the text when it was called, so the later append to source does not show.
  EXPECT_STREQ(NS::GetAtomic(owner.get(), name)->UTF8String(), "first");
  NS::SetCopiedAtomic(owner.get(), name, nullptr);
  EXPECT_EQ(name, nullptr);
}

TEST(NSObjectEquality, CFFunctionsSeeObjects) {
  NSString* a = NSString::stringWithUTF8String("same");
  NSMutableString* b = NSMutableString::stringWithUTF8String("same");
  EXPECT_TRUE(CFEqual(a, b));
  // Objects that compare equal must hash alike, mutable or not, or hashed collections could not
  // find one by the other.
  EXPECT_EQ(CFHash(a), CFHash(b));
  CFStringRef description = CFCopyDescription(NSArray::arrayWithObjects({"x"_ns, NSNumber::numberWithInt(2)}));
  NSString* text = NSString::fromCFString(description);
  // A CF function with Copy in its name hands its result to the caller, who must release it.
  CFRelease(description);
  EXPECT_TRUE(text->containsString("x"_ns));
  EXPECT_TRUE(text->containsString("2"_ns));
  EXPECT_TRUE(NSString::stringWithFormat("<%@|%@>"_ns, "s"_ns, nil)->isEqualToString("<s|(null)>"_ns));
}

}  // namespace
