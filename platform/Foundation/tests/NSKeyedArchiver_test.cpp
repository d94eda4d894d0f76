/*
 * Exercises writing object graphs as keyed archives, reading them back under a list of allowed
 * classes, and converting property lists. Small coding classes stand for archived objects: one
 * with plain fields, one that reads its field as a value only, and one that asks for a class per
 * field. Archive and Unarchive wrap a complete write and a complete read, while tests that need
 * two reads from one unarchiver create it themselves. Broken archives are put together as XML
 * text, and refusals are compared by the name of the exception raised.
 */
#include <Foundation/Foundation.h>

#include <Testing/RaisedName.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// A class that archives itself, as a feed item does.
class ArchivedItem : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(ArchivedItem, NSObject)

public:
  ~ArchivedItem() override {
    if (mTitle) mTitle->release();
  }
  void encodeWithCoder(NSCoder* coder) const override {
    coder->encodeObject_forKey(mTitle, "item_title"_ns);
    coder->encodeInteger_forKey(mCount, "item_count"_ns);
    coder->encodeBool_forKey(mFlag, "item_flag"_ns);
  }
  id initWithCoder(NSCoder* coder) override {
    // A missing title decodes to nil and leaves the field null. The copy gives the item its own
    // reference, which the destructor releases.
    auto* title = dynamic_cast<NSString*>(coder->decodeObjectOfClass_forKey(NSString::class_(), "item_title"_ns));
    mTitle = title ? title->copy() : nullptr;
    mCount = coder->decodeIntegerForKey("item_count"_ns);
    mFlag = coder->decodeBoolForKey("item_flag"_ns);
    return this;
  }
  NSString* mTitle = nullptr;
  NSInteger mCount = 0;
  BOOL mFlag = NO;
};

// A registered class that does not archive itself.
class PlainThing : public NSObject {
  NS_DECLARE_CLASS(PlainThing, NSObject)
};

// Holds any object and reads it back as a value (no NSCoding class allowed); counts its live instances.
class ValueHolder : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(ValueHolder, NSObject)

public:
  // Counts construction and destruction, so a test can see whether an instance that failed halfway
  // through decoding was released.
  ValueHolder() { ++sLive; }
  ~ValueHolder() override {
    --sLive;
    if (mInner) mInner->release();
  }
  void encodeWithCoder(NSCoder* coder) const override { coder->encodeObject_forKey(mInner, "inner"_ns); }
  id initWithCoder(NSCoder* coder) override {
    // Names no class, so only value classes may come out here, even if the caller of the
    // unarchiver allowed more at the root.
    id inner = coder->decodeObjectForKey("inner"_ns);
    mInner = inner ? inner->retain() : nullptr;
    return this;
  }
  id mInner = nullptr;
  static inline int sLive = 0;
};

// An item and a name, read back with the class each field should have.
class ItemAndName : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(ItemAndName, NSObject)

public:
  ~ItemAndName() override {
    if (mItem) mItem->release();
    if (mName) mName->release();
  }
  void encodeWithCoder(NSCoder* coder) const override {
    coder->encodeObject_forKey(mItem, "item"_ns);
    coder->encodeObject_forKey(mName, "name"_ns);
  }
  // The item is read before the name. One test relies on this order: its name refers to the same
  // object as the item, so the reader meets an already decoded object under a different list of
  // classes.
  id initWithCoder(NSCoder* coder) override {
    id item = coder->decodeObjectOfClass_forKey(ArchivedItem::class_(), "item"_ns);
    mItem = item ? item->retain() : nullptr;
    id name = coder->decodeObjectOfClass_forKey(NSString::class_(), "name"_ns);
    mName = name ? name->retain() : nullptr;
    return this;
  }
  id mItem = nullptr;
  id mName = nullptr;
};

}  // namespace

NS_DEFINE_CLASS(ArchivedItem, c) {}
NS_DEFINE_CLASS(ItemAndName, c) {}
NS_DEFINE_CLASS(PlainThing, c) {}
NS_DEFINE_CLASS(ValueHolder, c) {}

namespace {

using Testing::RaisedName;

// Writes one object under the given key. The output is XML so that tests can search it as text,
// and finishEncoding must run before the data is used, since it completes the archive.
NSData* Archive(id root, const char* key) {
  NSMutableData* data = NSMutableData::data();
  NS::Ref<NSKeyedArchiver> archiver = NS::Ref<NSKeyedArchiver>::Adopt(NSKeyedArchiver::alloc()->initForWritingWithMutableData(data));
  archiver->setOutputFormat(NSPropertyListXMLFormat_v1_0);
  archiver->encodeObject_forKey(root, NSString::stringWithUTF8String(key));
  archiver->finishEncoding();
  return data;
}

// With the default empty list only value classes are accepted; coding classes have to be named by
// the caller.
id Unarchive(NSData* data, const char* key, const std::vector<Class>& allowed = {}) {
  NS::Ref<NSKeyedUnarchiver> unarchiver = NS::Ref<NSKeyedUnarchiver>::Adopt(NSKeyedUnarchiver::alloc()->initForReadingWithData(data));
  return unarchiver->decodeObjectOfClasses_forKey(allowed, NSString::stringWithUTF8String(key));
}

NSData* Text(const std::string& xml) { return NSData::dataWithBytes_length(xml.data(), xml.size()); }

TEST(KeyedArchives, ValueClassesComeBackEqual) {
  NS::AutoreleasePool pool;
  NSMutableDictionary* nested = NSMutableDictionary::dictionary();
  nested->setObject_forKey(NSArray::arrayWithObjects({"a"_ns, NSNumber::numberWithInt(2)}), "list"_ns);
  nested->setObject_forKey(NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithBool(YES), "flag"_ns), "inner"_ns);
  // One value of each kind, including an empty array, nested containers and text with XML markup
  // characters. The data starts with a zero byte, so its length of 4 is given explicitly.
  const id values[] = {
      "text with <xml> & unicode \u00e9\u4e2d"_ns,
      NSNumber::numberWithInt(-7),
      NSNumber::numberWithDouble(0.25),
      NSNumber::numberWithBool(NO),
      NSData::dataWithBytes_length("\0\1\2\377", 4),
      NSDate::dateWithTimeIntervalSinceReferenceDate(123456.5),
      NSSet::setWithObjects({"x"_ns, "y"_ns}),
      NSArray::array(),
      nested,
  };
  for (id value : values) {
    id back = Unarchive(Archive(value, "UPersistentObjectsController"), "UPersistentObjectsController");
    ASSERT_NE(back, nil) << value->description()->utf8();
    EXPECT_TRUE(back->isEqual(value)) << value->description()->utf8() << " came back as " << back->description()->utf8();
  }
  // isEqual does not tell a mutable dictionary from an immutable one, so the class is checked
  // separately.
  EXPECT_TRUE(dynamic_cast<NSMutableDictionary*>(Unarchive(Archive(nested, "k"), "k")) != nullptr)
      << "a mutable dictionary stays mutable";
  // A key that is absent gives nil and no exception, unlike a key whose content is refused.
  EXPECT_EQ(Unarchive(Archive("x"_ns, "k"), "other"), nil) << "a key the archive lacks";
}

TEST(KeyedArchives, SharedObjectsAreArchivedOnce) {
  NS::AutoreleasePool pool;
  NSString* shared = NSMutableString::stringWithUTF8String("shared")->copy()->autorelease();
  // Both elements are the same object and not just equal strings, which is what the archiver has
  // to notice.
  NSArray* twice = NSArray::arrayWithObjects({shared, shared});
  NSData* data = Archive(twice, "root");
  const std::string xml(static_cast<const char*>(data->bytes()), data->length());
  EXPECT_NE(xml.find("<string>NSKeyedArchiver</string>"), std::string::npos);
  // The first and the last occurrence coincide, so the text is not written a second time.
  EXPECT_EQ(xml.find("shared"), xml.rfind("shared")) << "one object, referred to twice";
  auto* back = dynamic_cast<NSArray*>(Unarchive(data, "root"));
  ASSERT_NE(back, nullptr);
  // Compares pointers: sharing has to survive the reading as well.
  EXPECT_EQ(back->objectAtIndex(0), back->objectAtIndex(1));
}

TEST(KeyedArchives, CodingClassesOnlyWhenTheCallerAllowsThem) {
  NS::AutoreleasePool pool;
  NS::Ref<ArchivedItem> item = NS::Ref<ArchivedItem>::Adopt(ArchivedItem::new_());
  item->mTitle = "Sunset"_ns->copy();
  item->mCount = 3;
  item->mFlag = YES;
  // The item sits inside a dictionary, so the allowed classes have to apply to elements of
  // containers and not just to the root object.
  NSDictionary* feed = NSDictionary::dictionaryWithObject_forKey(item, "design"_ns);
  NSData* data = Archive(feed, "cache");

  // The same data is read twice: refused here without allowed classes, and accepted below once
  // ArchivedItem is named.
  EXPECT_EQ(RaisedName([&] { Unarchive(data, "cache"); }), "NSInvalidUnarchiveOperationException")
      << "value classes only, unless asked";
  auto* back = dynamic_cast<NSDictionary*>(Unarchive(data, "cache", {ArchivedItem::class_()}));
  ASSERT_NE(back, nullptr);
  auto* restored = dynamic_cast<ArchivedItem*>(back->objectForKey("design"_ns));
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->mTitle->utf8(), "Sunset");
  EXPECT_EQ(restored->mCount, 3);
  EXPECT_TRUE(restored->mFlag);

  // Here the refusal comes while writing: PlainThing does not implement NSCoding, so there is
  // nothing to encode it with.
  EXPECT_EQ(RaisedName([&] { Archive(PlainThing::new_()->autorelease(), "k"); }), "NSInvalidArgumentException")
      << "an object that cannot archive itself";
}

// One archive with the same object under several keys.
NSData* ArchiveUnderKeys(id object, std::initializer_list<const char*> keys) {
  NSMutableData* data = NSMutableData::data();
  NS::Ref<NSKeyedArchiver> archiver = NS::Ref<NSKeyedArchiver>::Adopt(NSKeyedArchiver::alloc()->initForWritingWithMutableData(data));
  for (const char* key : keys) archiver->encodeObject_forKey(object, NSString::stringWithUTF8String(key));
  archiver->finishEncoding();
  return data;
}

TEST(KeyedArchives, AnObjectMetAgainIsCheckedAgainstTheClassesAskedForThere) {
  NS::AutoreleasePool pool;
  NS::Ref<ArchivedItem> item = NS::Ref<ArchivedItem>::Adopt(ArchivedItem::new_());
  item->mTitle = "Sunset"_ns->copy();
  const std::vector<Class> items = {ArchivedItem::class_()};
  // Every row reads "first" with ArchivedItem allowed, which succeeds, and then "second" with the
  // row's own list. An object that was decoded and accepted once must not be handed out again
  // where its class is not allowed, even if it is buried in a list or in a list inside a
  // dictionary.
  struct Case {
    const char* name;
    id object;  // under the keys "first" and "second"
    std::vector<Class> second;
    bool refused;
  };
  const Case cases[] = {
      {"the object, value classes only", item, {}, true},
      {"the object, as a string", item, {NSString::class_()}, true},
      {"the object, allowed again", item, items, false},
      {"a list holding it, value classes only", NSArray::arrayWithObject(item), {}, true},
      {"a dictionary holding it, as another class",
       NSDictionary::dictionaryWithObject_forKey(NSArray::arrayWithObject(item), "k"_ns), {PlainThing::class_()}, true},
      {"a list of values", NSArray::arrayWithObject("v"_ns), {}, false},
  };
  for (const auto& c : cases) {
    // Both reads use one unarchiver; a new one for "second" would decode the object afresh and
    // never meet it again.
    NS::Ref<NSKeyedUnarchiver> unarchiver =
        NS::Ref<NSKeyedUnarchiver>::Adopt(NSKeyedUnarchiver::alloc()->initForReadingWithData(ArchiveUnderKeys(c.object, {"first", "second"})));
    id first = unarchiver->decodeObjectOfClasses_forKey(items, "first"_ns);
    ASSERT_NE(first, nil) << c.name;
    id second = nil;
    // RaisedName gives "nothing" when the body finishes without an exception, so accepted and
    // refused rows share one expectation.
    EXPECT_EQ(RaisedName([&] { second = unarchiver->decodeObjectOfClasses_forKey(c.second, "second"_ns); }),
              c.refused ? "NSInvalidUnarchiveOperationException" : "nothing")
        << c.name;
    if (!c.refused) {
      EXPECT_EQ(second, first) << c.name << ": one object, referred to twice";
    }
  }

  // Inside an object: a field read as a string that names the item read just before is refused, not handed out.
  NS::Ref<ItemAndName> pair = NS::Ref<ItemAndName>::Adopt(ItemAndName::new_());
  // Both fields hold the same item, and each takes its own reference because the destructor
  // releases them separately.
  pair->mItem = item.get()->retain();
  pair->mName = item.get()->retain();
  // ArchivedItem is allowed by the outer call, yet the name field asks for NSString only, and the
  // narrower list must decide.
  EXPECT_EQ(RaisedName([&] { Unarchive(Archive(pair, "root"), "root", {ItemAndName::class_(), ArchivedItem::class_()}); }),
            "NSInvalidUnarchiveOperationException");
}

TEST(KeyedArchives, AnObjectWhoseFieldIsRefusedIsReleased) {
  // The counter is shared by the whole program, so the final check means something only if it
  // starts at zero.
  ASSERT_EQ(ValueHolder::sLive, 0);
  {
    // The pool has its own scope so that autoreleased objects are gone before the instances are
    // counted.
    NS::AutoreleasePool pool;
    NS::Ref<ValueHolder> holder = NS::Ref<ValueHolder>::Adopt(ValueHolder::new_());
    holder->mInner = ArchivedItem::new_();  // not a value: reading it back is refused
    NSData* data = Archive(holder, "root");
    // Drops the original holder, so the only instance that could still be alive afterwards is the
    // one made while decoding.
    holder = nullptr;
    // The outer call allows ArchivedItem too, but ValueHolder reads its field as a value only.
    // Decoding therefore fails inside initWithCoder, when the new holder already exists.
    EXPECT_EQ(RaisedName([&] { Unarchive(data, "root", {ValueHolder::class_(), ArchivedItem::class_()}); }),
              "NSInvalidUnarchiveOperationException");
  }
  EXPECT_EQ(ValueHolder::sLive, 0) << "the half-made holder was released";
}

TEST(KeyedArchives, HostileOrBrokenArchivesAreRefused) {
  NS::AutoreleasePool pool;
  // Builds a keyed archive around the given parts. "$null" takes index 0 of the object table, so
  // the first object a case supplies has index 1, the next 2, and so on.
  auto archive = [](const std::string& top, const std::string& objects) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>$archiver</key><string>NSKeyedArchiver</string><key>$version</key><integer>100000</integer>"
           "<key>$top</key><dict>" + top + "</dict><key>$objects</key><array><string>$null</string>" + objects +
           "</array></dict></plist>";
  };
  // Points the key "root" at index 1, the first object supplied by a case.
  const std::string root = "<key>root</key><dict><key>CF$UID</key><integer>1</integer></dict>";
  auto uid = [](int i) { return "<dict><key>CF$UID</key><integer>" + std::to_string(i) + "</integer></dict>"; };
  struct Case {
    const char* name;
    std::string xml;
    const char* raised;
  };
  // Input that is no keyed archive at all raises NSInvalidArgumentException; a keyed archive with
  // a fault inside raises NSInvalidUnarchiveOperationException. The array that holds itself lists
  // index 1, its own, which would recurse without end. The reference past the end asks for index 9
  // when the table has only index 0. The real numbers 1, 3.0 and 2.5 would, if cut to integers,
  // all lead to usable objects (2.5 to the class at index 2), so the refusal has to come from the
  // type of the number.
  const Case cases[] = {
      {"not a property list", "garbage", "NSInvalidArgumentException"},
      {"not a keyed archive", "<plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>",
       "NSInvalidArgumentException"},
      {"a class the caller did not allow",
       archive(root, "<dict><key>$class</key>" + uid(2) + "</dict><dict><key>$classname</key><string>PlainThing</string>"
                     "<key>$classes</key><array><string>PlainThing</string></array></dict>"),
       "NSInvalidUnarchiveOperationException"},
      {"a class that does not exist",
       archive(root, "<dict><key>$class</key>" + uid(2) + "</dict><dict><key>$classname</key><string>NSTask</string></dict>"),
       "NSInvalidUnarchiveOperationException"},
      {"an array that holds itself",
       archive(root, "<dict><key>NS.objects</key><array>" + uid(1) + "</array><key>$class</key>" + uid(2) +
                         "</dict><dict><key>$classname</key><string>NSArray</string></dict>"),
       "NSInvalidUnarchiveOperationException"},
      {"a reference past the end", archive("<key>root</key>" + uid(9), ""), "NSInvalidUnarchiveOperationException"},
      {"a dictionary with unequal keys and objects",
       archive(root, "<dict><key>NS.keys</key><array>" + uid(3) + "</array><key>NS.objects</key><array/><key>$class</key>" +
                         uid(2) + "</dict><dict><key>$classname</key><string>NSDictionary</string></dict><string>k</string>"),
       "NSInvalidUnarchiveOperationException"},
      {"a root that is not a reference", archive("<key>root</key><string>x</string>", ""),
       "NSInvalidUnarchiveOperationException"},
      {"a reference given as a real number",
       archive("<key>root</key><dict><key>CF$UID</key><real>1</real></dict>", "<string>hello</string>"),
       "NSInvalidUnarchiveOperationException"},
      {"an element given as a real number",
       archive(root, "<dict><key>NS.objects</key><array><dict><key>CF$UID</key><real>3.0</real></dict></array>"
                     "<key>$class</key>" + uid(2) + "</dict><dict><key>$classname</key><string>NSArray</string></dict>"
                     "<string>x</string>"),
       "NSInvalidUnarchiveOperationException"},
      {"a class given as a real number",
       archive(root, "<dict><key>NS.string</key><string>s</string><key>$class</key><dict><key>CF$UID</key>"
                     "<real>2.5</real></dict></dict><dict><key>$classname</key><string>NSString</string></dict>"),
       "NSInvalidUnarchiveOperationException"},
  };
  // Unarchive both opens the data and decodes the key, so an exception from either step is caught
  // here.
  for (const auto& c : cases) EXPECT_EQ(RaisedName([&] { Unarchive(Text(c.xml), "root"); }), c.raised) << c.name;

  // A well-formed archive written by hand reads.
  id fine = Unarchive(Text(archive(root, "<string>hello</string>")), "root");
  EXPECT_TRUE("hello"_ns->isEqual(fine));
}

TEST(PropertyLists, ObjectsToXMLAndBack) {
  NS::AutoreleasePool pool;
  // Each pair gives the object first and its key second.
  NSDictionary* plist = NSDictionary::dictionaryWithObjectsAndKeys(
      {{NSArray::arrayWithObjects({NSNumber::numberWithInt(1), "two"_ns}), "list"_ns}, {NSNumber::numberWithBool(YES), "on"_ns}});
  NSString* error = nil;
  NSData* xml = NSPropertyListSerialization::dataFromPropertyList_format_errorDescription(plist, NSPropertyListXMLFormat_v1_0, &error);
  ASSERT_NE(xml, nil);
  // Starts at 0 and is filled in by the reader, which reports the format it found in the data.
  NSPropertyListFormat format = 0;
  id back = NSPropertyListSerialization::propertyListFromData_mutabilityOption_format_errorDescription(
      xml, NSPropertyListMutableContainers, &format, &error);
  EXPECT_TRUE(plist->isEqual(back));
  EXPECT_EQ(format, NSPropertyListXMLFormat_v1_0);
  // The mutable containers option decides this, although the dictionary that was written is
  // immutable.
  EXPECT_NE(dynamic_cast<NSMutableDictionary*>(back), nullptr);

  // An array that contains itself has no finite property list. It also keeps itself alive, since
  // it holds a reference to its own object.
  NSMutableArray* loop = NSMutableArray::array();
  loop->addObject(loop);
  // Three kinds of refusal: an object of a class outside property lists, a container that never
  // ends, and a dictionary whose key is a number instead of a string.
  for (id notPlist : {static_cast<id>(PlainThing::new_()->autorelease()), static_cast<id>(loop),
                      static_cast<id>(NSDictionary::dictionaryWithObject_forKey("v"_ns, NSNumber::numberWithInt(1)))}) {
    // Cleared for each object, so that a message left by the one before cannot satisfy the check.
    error = nil;
    EXPECT_EQ(NSPropertyListSerialization::dataFromPropertyList_format_errorDescription(notPlist, NSPropertyListXMLFormat_v1_0, &error), nil);
    EXPECT_NE(error, nil);
  }
  loop->removeAllObjects();  // lets the array go
}

}  // namespace
