/*
 * Exercises reading and writing properties by key and key path, and observing their changes.
 * KVPerson leaves notification to key-value coding, while KVAddress notifies from its own setter,
 * so the tests can tell the two routes apart. NS_DEFINE_CLASS makes the C++ accessors reachable by
 * name, and the class methods registered there tell which keys depend on others. KVObserver
 * records each notification as text, and the tests compare those records in order. Registrations
 * are removed explicitly, except where a test is about an observer or an observed object that goes
 * away first.
 */
#include <Foundation/Foundation.h>

#include <Testing/RaisedName.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class KVAddress : public NSObject {
  NS_DECLARE_CLASS(KVAddress, NSObject)

public:
  // Releases the string through the notifying setter, so destroying an address runs a city change
  // as well. The NSObject part still exists at this point, which the two notification calls need.
  ~KVAddress() override { setCity(nil); }
  NSString* city() const { return mCity; }
  // Notifies by itself, so that plain C++ calls are observed too; KVC must then not notify again.
  void setCity(NSString* city) {
    // The old value is taken at this call and the new one at didChangeValueForKey, so the field
    // has to change between the two.
    willChangeValueForKey("city"_ns);
    NSString* old = mCity;
    // The copy is made before the old string is released, so passing in the string already held
    // works.
    mCity = city ? city->copy() : nullptr;
    if (old) old->release();
    didChangeValueForKey("city"_ns);
  }
  // Found by its name, which ends in the capitalized key. NO keeps key-value coding from wrapping
  // setCity in a second pair of notifications.
  static BOOL automaticallyNotifiesObserversOfCity() { return NO; }

private:
  NSString* mCity = nullptr;
};

// Its setters do not notify, so a plain C++ call such as setAge goes unseen by observers; a change
// made through setValue_forKey is seen. That is why the observing tests write name and age by key.
class KVPerson : public NSObject {
  NS_DECLARE_CLASS(KVPerson, NSObject)

public:
  ~KVPerson() override {
    if (mName) mName->release();
    if (mAddress) mAddress->release();
  }
  NSString* name() const { return mName; }
  void setName(NSString* name) {
    NSString* old = mName;
    mName = name ? name->copy() : nullptr;
    if (old) old->release();
  }
  int age() const { return mAge; }
  void setAge(int age) { mAge = age; }
  KVAddress* address() const { return mAddress; }
  void setAddress(KVAddress* address) {
    // Retaining first keeps the address alive when the same one is set again.
    if (address) address->retain();
    if (mAddress) mAddress->release();
    mAddress = address;
  }
  NSString* summary() const { return NSString::stringWithFormat("%@ (%d)"_ns, mName, mAge); }
  NSString* town() const { return mAddress ? mAddress->city() : nil; }
  static NSSet* keyPathsForValuesAffectingSummary() { return NSSet::setWithObjects({"name"_ns, "age"_ns}); }
  // The path crosses into another object, so town changes both when the address is replaced and
  // when the city of the current address changes.
  static NSSet* keyPathsForValuesAffectingTown() { return NSSet::setWithObject("address.city"_ns); }

private:
  NSString* mName = nullptr;
  int mAge = 0;
  KVAddress* mAddress = nullptr;
};

// One notification flattened to text. A value missing from the change dictionary is stored as "-".
struct Seen {
  std::string keyPath;
  std::string oldValue;
  std::string newValue;
  bool prior;
};

class KVObserver : public NSObject {
  NS_DECLARE_CLASS(KVObserver, NSObject)

public:
  void observeValueForKeyPath_ofObject_change_context(NSString* keyPath, id, NSDictionary* change, void*) override {
    auto text = [&](NSString* key) -> std::string {
      id value = change->objectForKey(key);
      return value ? value->description()->utf8() : "-";
    };
    // A prior notification is recognized by the presence of its key, whatever value the key holds.
    seen.push_back({keyPath->utf8(), text(NSKeyValueChangeOldKey), text(NSKeyValueChangeNewKey),
                    change->objectForKey(NSKeyValueChangeNotificationIsPriorKey) != nil});
    // Runs after the record is stored, so a notification during which the observer removes itself
    // is still counted.
    if (onChange) onChange();
  }
  std::vector<Seen> seen;
  std::function<void()> onChange;
};

}  // namespace

NS_DEFINE_CLASS(KVAddress, c) {
  c.property("city", &KVAddress::city, &KVAddress::setCity);
  c.classMethod("automaticallyNotifiesObserversOfCity", &KVAddress::automaticallyNotifiesObserversOfCity);
}

NS_DEFINE_CLASS(KVPerson, c) {
  c.property("name", &KVPerson::name, &KVPerson::setName);
  c.property("age", &KVPerson::age, &KVPerson::setAge);
  c.property("address", &KVPerson::address, &KVPerson::setAddress);
  // Registered without a setter, which makes the key read-only: setting it by key raises
  // NSUnknownKeyException.
  c.property("summary", &KVPerson::summary);
  c.property("town", &KVPerson::town);
  c.classMethod("keyPathsForValuesAffectingSummary", &KVPerson::keyPathsForValuesAffectingSummary);
  c.classMethod("keyPathsForValuesAffectingTown", &KVPerson::keyPathsForValuesAffectingTown);
}

NS_DEFINE_CLASS(KVObserver, c) {}

namespace {

template <class T>
NS::Ref<T> Make() {
  // Adopt takes over the reference that new_ returns, without a further retain.
  return NS::Ref<T>::Adopt(T::new_());
}

// The common starting point: name "Ada", age 36, city "London". The person keeps its own reference
// to the address, so the address outlives the local Ref.
NS::Ref<KVPerson> Ada() {
  auto person = Make<KVPerson>();
  person->setName("Ada"_ns);
  person->setAge(36);
  auto address = Make<KVAddress>();
  address->setCity("London"_ns);
  person->setAddress(address);
  return person;
}

using Testing::RaisedName;

TEST(KeyValueCoding, ReadsAndWritesKeyPaths) {
  NS::AutoreleasePool pool;
  auto person = Ada();
  struct Read {
    const char* path;
    const char* expected;
  };
  const Read reads[] = {{"name", "Ada"}, {"age", "36"}, {"address.city", "London"}, {"summary", "Ada (36)"},
                        {"town", "London"}, {"className", "KVPerson"}};
  for (const auto& r : reads) {
    // Numbers come back boxed, so all results are compared by their description, 36 as "36".
    id value = person->valueForKeyPath(NSString::stringWithUTF8String(r.path));
    ASSERT_NE(value, nil) << r.path;
    EXPECT_EQ(value->description()->utf8(), r.expected) << r.path;
  }

  person->setValue_forKeyPath("Paris"_ns, "address.city"_ns);
  person->setValue_forKey(NSNumber::numberWithInt(37), "age"_ns);
  EXPECT_EQ(person->address()->city()->utf8(), "Paris");
  EXPECT_EQ(person->age(), 37);
  person->setAddress(nil);
  EXPECT_EQ(person->valueForKeyPath("address.city"_ns), nil) << "a nil along the path gives nil";

  NSDictionary* nested = NSDictionary::dictionaryWithObject_forKey(
      NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInt(7), "b"_ns), "a"_ns);
  EXPECT_TRUE(NSNumber::numberWithInt(7)->isEqual(nested->valueForKeyPath("a.b"_ns)));
  // Names starting with "@" are not looked up as entries: the dictionary answers with its number
  // of entries, here 1.
  EXPECT_TRUE(NSNumber::numberWithUnsignedInteger(1)->isEqual(nested->valueForKey("@count"_ns)));
  NSArray* people = NSArray::arrayWithObjects({Ada().get(), person.get()});
  // An array passes the key on to its elements and collects the answers in order.
  EXPECT_TRUE(people->valueForKey("name"_ns)->isEqual(NSArray::arrayWithObjects({"Ada"_ns, "Ada"_ns})));
}

TEST(KeyValueCoding, RefusesWhatItCannotSet) {
  NS::AutoreleasePool pool;
  auto person = Ada();
  struct Case {
    const char* what;
    std::function<void()> body;
    const char* raised;
  };
  const Case cases[] = {
      {"unknown key", [&] { person->valueForKey("height"_ns); }, "NSUnknownKeyException"},
      {"unknown key on set", [&] { person->setValue_forKey("x"_ns, "height"_ns); }, "NSUnknownKeyException"},
      {"read-only key", [&] { person->setValue_forKey("x"_ns, "summary"_ns); }, "NSUnknownKeyException"},
      {"unknown key along a path", [&] { person->valueForKeyPath("address.street"_ns); }, "NSUnknownKeyException"},
      {"nil for a number", [&] { person->setValue_forKey(nil, "age"_ns); }, "NSInvalidArgumentException"},
      {"string for a number", [&] { person->setValue_forKey("40"_ns, "age"_ns); }, "NSInvalidArgumentException"},
      {"number for an object", [&] { person->setValue_forKey(NSNumber::numberWithInt(1), "address"_ns); },
       "NSInvalidArgumentException"},
  };
  for (const auto& c : cases) EXPECT_EQ(RaisedName(c.body), c.raised) << c.what;
  // The refused nil and the refused string "40" must both leave the age as it was.
  EXPECT_EQ(person->age(), 36);
  person->setValue_forKey(nil, "name"_ns);  // nil is fine for an object
  EXPECT_EQ(person->name(), nil);
}

TEST(KeyValueObserving, OptionsShapeTheChange) {
  NS::AutoreleasePool pool;
  // With no options neither value is delivered, which reads "-" + ">" + "-". With Prior the change
  // is reported twice, first before it happens and with the old value only. With Initial,
  // registering already reports the current "Ada", before anything changes.
  struct Case {
    NSKeyValueObservingOptions options;
    std::vector<std::string> expected;  // "old>new" per notification, "prior:old" for prior ones
  };
  const Case cases[] = {
      {0, {"->-"}},
      {NSKeyValueObservingOptionNew, {"->Grace"}},
      {NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew, {"Ada>Grace"}},
      {NSKeyValueObservingOptionOld | NSKeyValueObservingOptionPrior, {"prior:Ada", "Ada>-"}},
      {NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew, {"->Ada", "->Grace"}},
  };
  for (const auto& c : cases) {
    auto person = Ada();
    auto observer = Make<KVObserver>();
    person->addObserver_forKeyPath_options_context(observer, "name"_ns, c.options, nullptr);
    person->setValue_forKey("Grace"_ns, "name"_ns);
    std::vector<std::string> got;
    for (const auto& s : observer->seen)
      got.push_back(s.prior ? "prior:" + s.oldValue : s.oldValue + ">" + s.newValue);
    EXPECT_EQ(got, c.expected) << "options " << c.options;
    person->removeObserver_forKeyPath(observer, "name"_ns);
  }
}

TEST(KeyValueObserving, KeyPathsFollowTheObjectsAlongThem) {
  NS::AutoreleasePool pool;
  auto person = Ada();
  auto observer = Make<KVObserver>();
  person->addObserver_forKeyPath_options_context(observer, "address.city"_ns,
                                                 NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew, nullptr);
  // This Ref keeps the first address alive after the person lets go of it, so that its city can
  // still be changed below.
  NS::Ref<KVAddress> first = person->address();
  first->setCity("Paris"_ns);  // a direct C++ call, notified by the setter itself
  auto second = Make<KVAddress>();
  second->setCity("Rome"_ns);
  // Replacing the object in the middle of the path counts as one change of the city, from "Paris"
  // to "Rome". Setting "Rome" beforehand is not seen, as the second address was not on the path
  // yet.
  person->setValue_forKey(second, "address"_ns);
  first->setCity("Oslo"_ns);  // no longer on the path
  second->setValue_forKey("Lima"_ns, "city"_ns);  // KVC does not notify a second time
  // Three records for five city or address changes: "Rome" was set before joining the path and
  // "Oslo" after leaving it. A doubled notification for "Lima" would make it four.
  ASSERT_EQ(observer->seen.size(), 3u);
  EXPECT_EQ(observer->seen[0].oldValue + ">" + observer->seen[0].newValue, "London>Paris");
  EXPECT_EQ(observer->seen[1].oldValue + ">" + observer->seen[1].newValue, "Paris>Rome");
  EXPECT_EQ(observer->seen[2].oldValue + ">" + observer->seen[2].newValue, "Rome>Lima");
  person->removeObserver_forKeyPath(observer, "address.city"_ns);
  second->setCity("Bern"_ns);
  EXPECT_EQ(observer->seen.size(), 3u);
}

TEST(KeyValueObserving, DependentKeysChangeWithWhatTheyDependOn) {
  NS::AutoreleasePool pool;
  auto person = Ada();
  auto observer = Make<KVObserver>();
  person->addObserver_forKeyPath_options_context(observer, "summary"_ns,
                                                 NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew, nullptr);
  person->addObserver_forKeyPath_options_context(observer, "town"_ns, NSKeyValueObservingOptionNew, nullptr);
  // The observer watches summary, which has no setter; the change of age must reach it, with the
  // old text composed before the change and the new one after it.
  person->setValue_forKey(NSNumber::numberWithInt(37), "age"_ns);
  person->setValue_forKey("Grace"_ns, "name"_ns);
  person->address()->setCity("Paris"_ns);
  ASSERT_EQ(observer->seen.size(), 3u);
  EXPECT_EQ(observer->seen[0].keyPath, "summary");
  EXPECT_EQ(observer->seen[0].oldValue + ">" + observer->seen[0].newValue, "Ada (36)>Ada (37)");
  EXPECT_EQ(observer->seen[1].newValue, "Grace (37)");
  EXPECT_EQ(observer->seen[2].keyPath, "town");
  EXPECT_EQ(observer->seen[2].newValue, "Paris");
  person->removeObserver_forKeyPath(observer, "summary"_ns);
  person->removeObserver_forKeyPath(observer, "town"_ns);
}

TEST(KeyValueObserving, RegistrationsEndSafely) {
  NS::AutoreleasePool pool;
  auto person = Ada();
  auto observer = Make<KVObserver>();
  // Removing an observer that was never registered raises instead of being ignored.
  EXPECT_EQ(RaisedName([&] { person->removeObserver_forKeyPath(observer, "name"_ns); }), "NSRangeException");

  // An observer may remove itself while it is told of a change; a second observer still hears of it.
  auto second = Make<KVObserver>();
  person->addObserver_forKeyPath_options_context(observer, "name"_ns, 0, nullptr);
  person->addObserver_forKeyPath_options_context(second, "name"_ns, 0, nullptr);
  // This changes the list of registrations while a notification is being delivered. The second
  // observer, registered later, must still be told of "Grace", and the first must hear nothing of
  // "Edith".
  observer->onChange = [&] { person->removeObserver_forKeyPath(observer, "name"_ns); };
  person->setValue_forKey("Grace"_ns, "name"_ns);
  person->setValue_forKey("Edith"_ns, "name"_ns);
  EXPECT_EQ(observer->seen.size(), 1u);
  EXPECT_EQ(second->seen.size(), 2u);

  // An observer that goes away without removing itself is forgotten, as is an observed object.
  {
    auto transient = Make<KVObserver>();
    person->addObserver_forKeyPath_options_context(transient, "address.city"_ns, 0, nullptr);
  }
  // The transient observer is gone by now. The change must not be sent to it.
  person->address()->setCity("Paris"_ns);
  {
    auto observed = Ada();
    observed->addObserver_forKeyPath_options_context(second, "address.city"_ns, 0, nullptr);
  }
  person->setValue_forKey("Mary"_ns, "name"_ns);
  // Two records from before plus "Mary". The address of the destroyed person clears its city in
  // its destructor, and that change must not arrive as a fourth.
  EXPECT_EQ(second->seen.size(), 3u);
  person->removeObserver_forKeyPath(second, "name"_ns);
}

}  // namespace
