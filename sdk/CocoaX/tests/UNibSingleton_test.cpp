/*
 * Checks that a singleton class has one instance per key, however it is asked for: by class name
 * as a nib does, by new_, or from several threads at once. One hook runs for the first init only,
 * another on each init. The test classes count hook calls in process-wide counters that are never
 * reset, so a test compares with starting values or relies on being the first to use a class.
 */
#include <CocoaX/CocoaFoundation/UNibSingleton.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::atomic<int> sOnce{0}, sEvery{0}, sAwake{0};

class TestPanelController : public UNibSingleton {
  NS_DECLARE_CLASS(TestPanelController, UNibSingleton)

public:
  void initOnceInstance() override { ++sOnce; }
  void initEveryInstance() override { ++sEvery; }
  void awakeFromNib() override { ++sAwake; }
};

class TestPanelSubController : public TestPanelController {
  NS_DECLARE_CLASS(TestPanelSubController, TestPanelController)
};

// Two classes of one family share an instance by answering the same key.
class TestLanguageController : public UNibSingleton {
  NS_DECLARE_CLASS(TestLanguageController, UNibSingleton)

public:
  // The class passed in is ignored, so the variant, which inherits this, answers the same key.
  static NSString* instanceKey(Class) { return "TestLanguageController"_ns; }
};

class TestLanguageVariant : public TestLanguageController {
  NS_DECLARE_CLASS(TestLanguageVariant, TestLanguageController)
};

std::atomic<int> sThrowingOnce{0};

class TestThrowingController : public UNibSingleton {
  NS_DECLARE_CLASS(TestThrowingController, UNibSingleton)

public:
  void initOnceInstance() override {
    // Counted before the throw, so a second run of the hook would show.
    ++sThrowingOnce;
    throw std::runtime_error("hook failed");
  }
};

std::atomic<int> sRacedOnce{0};

class TestRacedController : public UNibSingleton {
  NS_DECLARE_CLASS(TestRacedController, UNibSingleton)

public:
  void initOnceInstance() override { ++sRacedOnce; }
};

}  // namespace

NS_DEFINE_CLASS(TestPanelController, c) {}
NS_DEFINE_CLASS(TestPanelSubController, c) {}
NS_DEFINE_CLASS(TestLanguageController, c) { c.classMethod("instanceKey", &TestLanguageController::instanceKey); }
NS_DEFINE_CLASS(TestLanguageVariant, c) {}
NS_DEFINE_CLASS(TestThrowingController, c) {}
NS_DEFINE_CLASS(TestRacedController, c) {}

namespace {

// What a nib loader does for an object of the named class: allocate, initialise, awaken.
id InstantiateFromNib(const char* className) {
  // The result of init is kept, not that of alloc, as init may answer another object.
  id object = NSClassFromString(NSString::stringWithUTF8String(className))->alloc()->init();
  object->performSelector("awakeFromNib"_sel);
  return object;
}

TEST(NibSingletons, EveryInstantiationByNameGivesTheOneInstance) {
  const int every = sEvery, awake = sAwake;
  id first = InstantiateFromNib("TestPanelController");
  id second = InstantiateFromNib("TestPanelController");
  ASSERT_NE(first, nil);
  EXPECT_EQ(first, second);
  // This is an absolute count: it holds while no earlier test has made the subclass, whose
  // inherited hook raises the same counter.
  EXPECT_EQ(sOnce, 1) << "the once-only hook ran for the first init only";
  EXPECT_EQ(sEvery - every, 2);
  EXPECT_EQ(sAwake - awake, 2) << "each load awakens the shared instance again";

  // Code that makes one after the nibs did gets the nib's instance.
  TestPanelController* byCode = TestPanelController::new_();
  EXPECT_EQ(byCode, first);
  EXPECT_EQ(TestPanelController::sharedInstance(TestPanelController::class_()), first);
  EXPECT_TRUE(TestPanelController::sharedInstanceWasInitialized(TestPanelController::class_()));
  EXPECT_EQ(sOnce, 1);
}

TEST(NibSingletons, KeysDecideWhatIsShared) {
  id base = TestPanelController::new_();
  id sub = TestPanelSubController::new_();
  EXPECT_NE(base, sub) << "a subclass has its own key and instance";
  EXPECT_TRUE(sub->isMemberOfClass(TestPanelSubController::class_()));

  id family = TestLanguageVariant::new_();  // the first of the family decides the instance's class
  id other = NSClassFromString("TestLanguageController"_ns)->alloc()->init();
  EXPECT_EQ(family, other);
  EXPECT_EQ(TestLanguageController::sharedInstance(TestLanguageController::class_()),
            TestLanguageController::sharedInstance(TestLanguageVariant::class_()));
}

TEST(NibSingletons, NeverFreedNeverCopied) {
  TestPanelController* shared = TestPanelController::new_();
  // Five releases stand against the one reference taken here; an object that counted them could be
  // freed.
  for (int i = 0; i < 5; ++i) shared->release();
  shared->retain();
  shared->autorelease();
  EXPECT_EQ(shared->retainCount(), NSUIntegerMax);
  EXPECT_EQ(shared->copy(), shared);
  EXPECT_EQ(shared->mutableCopy(), shared);
  EXPECT_EQ(TestPanelController::class_()->perform("copyWithZone:"_sel), nil);
  EXPECT_EQ(TestPanelController::new_(), shared) << "still there after all those releases";
}

TEST(NibSingletons, AThrowingOnceHookIsNotRetried) {
  EXPECT_THROW(TestThrowingController::new_(), std::runtime_error);
  EXPECT_TRUE(TestThrowingController::sharedInstanceWasInitialized(TestThrowingController::class_()));
  // The initialised mark stays set after the exception, so this call answers an object without
  // running the hook again, and the count stays at 1.
  id again = TestThrowingController::new_();
  EXPECT_NE(again, nil);
  EXPECT_EQ(sThrowingOnce, 1);
}

TEST(NibSingletons, ConcurrentFirstAllocationsMakeOneInstance) {
  std::atomic<bool> go{false};
  // Sized beforehand, so each thread writes its own element without a lock; the elements are read
  // only after the joins.
  std::vector<id> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // i is captured by value because the loop goes on changing it; the rest is captured by
    // reference, which stays valid until the joins below. The threads spin on go so that their
    // first allocations start close together.
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = NSClassFromString("TestRacedController"_ns)->alloc()->init();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (id s : seen) EXPECT_EQ(s, seen[0]);
  // No other test here uses this class, so the count covers this race alone.
  EXPECT_EQ(sRacedOnce, 1);
}

}  // namespace
