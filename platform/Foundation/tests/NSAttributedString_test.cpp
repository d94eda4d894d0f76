/*
 * Exercises keyed archiving of attributed strings and the way edited text takes on attributes.
 * Good strings go through the archiver and back and are compared run by run. Bad ones are made by
 * archiving a ForgedText, whose encoder writes the three keys of an attributed string with
 * arbitrary values, and swapping its class name in the archive text before Unarchive reads it.
 * Unarchive allows only NSAttributedString at the root, so each refusal comes from reading that
 * class.
 */
#include <Foundation/Foundation.h>

#include <Testing/RaisedName.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Writes the keys of an archived attributed string with whatever values a case gives, under its own class
// name, which the test then renames to NSAttributedString in the archive.
class ForgedText : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(ForgedText, NSObject)

public:
  void encodeWithCoder(NSCoder* coder) const override {
    coder->encodeObject_forKey(characters, "NSString"_ns);
    coder->encodeObject_forKey(attributes, "NSAttributes"_ns);
    coder->encodeObject_forKey(lengths, "NSAttributeInfo"_ns);
  }
  // The forged archive is read under the other class name, so this only completes the NSCoding
  // interface.
  id initWithCoder(NSCoder*) override { return this; }
  NS::Ref<NSObject> characters, attributes, lengths;
};

// An NSCoding class no attributed string allows.
class Stowaway : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(Stowaway, NSObject)

public:
  void encodeWithCoder(NSCoder*) const override {}
  id initWithCoder(NSCoder*) override { return this; }
};

}  // namespace

NS_DEFINE_CLASS(ForgedText, c) {}
NS_DEFINE_CLASS(Stowaway, c) {}

namespace {

using Testing::RaisedName;

// Reads the object under "root", the key archivedDataWithRootObject writes. The reader is released
// on return, so callers use the result after it, inside their own autorelease pool.
id Unarchive(NSData* data) {
  NS::Ref<NSKeyedUnarchiver> reader = NS::Ref<NSKeyedUnarchiver>::Adopt(NSKeyedUnarchiver::alloc()->initForReadingWithData(data));
  return reader->decodeObjectOfClasses_forKey({NSAttributedString::class_()}, "root"_ns);
}

// Takes long long so that run lengths as large as 1LL << 62 reach the archive unchanged.
NSArray* Numbers(std::initializer_list<long long> values) {
  NSMutableArray* array = NSMutableArray::array();
  for (long long v : values) array->addObject(NSNumber::numberWithLongLong(v));
  return array;
}

NSDictionary* Attributes(const char* value) {
  return NSDictionary::dictionaryWithObject_forKey(NSString::stringWithUTF8String(value), "NSLink"_ns);
}

}  // namespace

TEST(NSAttributedStringArchive, RunsComeBackAsTheyWere) {
  NS::AutoreleasePool pool;
  NS::Ref<NSMutableAttributedString> text = NS::Ref<NSMutableAttributedString>::Adopt(
      static_cast<NSMutableAttributedString*>(NSMutableAttributedString::alloc()->initWithString("Lumivex titles"_ns)));
  // The text has 14 characters: 0 to 6 get "a", 8 to 13 get "b", and the space at 7 stays without
  // attributes. The archive therefore has to keep a bare run between two attributed ones.
  text->addAttributes_range(Attributes("a"), NSMakeRange(0, 7));
  text->addAttributes_range(Attributes("b"), NSMakeRange(8, 6));
  auto* back = dynamic_cast<NSAttributedString*>(Unarchive(NSKeyedArchiver::archivedDataWithRootObject(text)));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isEqualToAttributedString(text));
  NSRange run{};
  back->attributesAtIndex_effectiveRange(8, &run);
  EXPECT_EQ(run.location, 8u);
  EXPECT_EQ(run.length, 6u);

  // Empty text has no characters for a run to cover, so it must read back as an empty string and
  // not be refused for lacking runs.
  NS::Ref<NSAttributedString> empty = NS::Ref<NSAttributedString>::Adopt(NSAttributedString::alloc()->initWithString(""_ns));
  auto* none = dynamic_cast<NSAttributedString*>(Unarchive(NSKeyedArchiver::archivedDataWithRootObject(empty)));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->length(), 0u);
}

TEST(NSAttributedStringArchive, RunsThatDoNotCoverTheTextAreRefused) {
  NS::AutoreleasePool pool;
  NSDictionary* numberKey = NSDictionary::dictionaryWithObject_forKey("x"_ns, NSNumber::numberWithInt(1));
  NSDictionary* stowaway =
      NSDictionary::dictionaryWithObject_forKey(NS::Ref<Stowaway>::Adopt(Stowaway::new_()).get(), "NSLink"_ns);
  // Most rows break one rule about runs against the three characters of "abc". The lengths 0 + 3,
  // -1 + 4 and -2^62 + (2^62 + 3) all add up to 3, so comparing the total with the text length
  // would not catch them; each length has to be checked by itself.
  struct Case {
    const char* name;
    id characters;
    NSArray* attributes;
    NSArray* lengths;
  } cases[] = {
      {"runs shorter than the text", "abc"_ns, NSArray::arrayWithObjects({Attributes("a")}), Numbers({2})},
      {"runs longer than the text", "abc"_ns, NSArray::arrayWithObjects({Attributes("a")}), Numbers({4})},
      {"an empty run", "abc"_ns, NSArray::arrayWithObjects({Attributes("a"), Attributes("b")}), Numbers({0, 3})},
      {"a negative run", "abc"_ns, NSArray::arrayWithObjects({Attributes("a"), Attributes("b")}), Numbers({-1, 4})},
      {"a run past the end of memory", "abc"_ns, NSArray::arrayWithObjects({Attributes("a"), Attributes("b")}),
       Numbers({-1LL << 62, (1LL << 62) + 3})},
      {"fewer lengths than attributes", "abc"_ns, NSArray::arrayWithObjects({Attributes("a"), Attributes("b")}),
       Numbers({3})},
      {"an attribute name that is no string", "abc"_ns, NSArray::arrayWithObjects({numberKey}), Numbers({3})},
      {"an attribute of a class not allowed", "abc"_ns, NSArray::arrayWithObjects({stowaway}), Numbers({3})},
      {"no characters", nullptr, NSArray::arrayWithObjects({Attributes("a")}), Numbers({3})},
      {"characters that are no string", NSNumber::numberWithInt(7), NSArray::array(), Numbers({})},
  };
  for (const Case& c : cases) {
    NS::Ref<ForgedText> forged = NS::Ref<ForgedText>::Adopt(ForgedText::new_());
    forged->characters = c.characters;
    forged->attributes = c.attributes;
    forged->lengths = c.lengths;
    NSData* data = NSKeyedArchiver::archivedDataWithRootObject(forged);
    std::string xml(static_cast<const char*>(data->bytes()), data->length());
    // Only the first occurrence is renamed, and 10 is the length of "ForgedText". The assertion
    // before the replacement matters, since replacing at npos would throw.
    const size_t at = xml.find("ForgedText");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 10, "NSAttributedString");
    // The row's name is printed on failure, because the raised name alone does not tell which
    // forged archive was accepted.
    EXPECT_EQ(RaisedName([&] { Unarchive(NSData::dataWithBytes_length(xml.data(), xml.size())); }),
              "NSInvalidUnarchiveOperationException")
        << c.name;
  }
}

TEST(NSAttributedStringArchive, ReplacedCharactersTakeTheAttributesOfTheFirstReplacedOne) {
  NS::AutoreleasePool pool;
  NS::Ref<NSMutableAttributedString> text = NS::Ref<NSMutableAttributedString>::Adopt(
      static_cast<NSMutableAttributedString*>(NSMutableAttributedString::alloc()->initWithString("ab$(T)cd"_ns)));
  // The range 2 to 5 is the "$(T)" in "ab$(T)cd". Replacing these four characters with three gives
  // "abXYZcd", so index 4 is the last replaced character and index 5 is the plain "c".
  text->addAttributes_range(Attributes("token"), NSMakeRange(2, 4));
  text->replaceCharactersInRange_withString(NSMakeRange(2, 4), "XYZ"_ns);
  EXPECT_TRUE(text->attribute_atIndex_effectiveRange("NSLink"_ns, 2, nullptr)->isEqual("token"_ns));
  EXPECT_TRUE(text->attribute_atIndex_effectiveRange("NSLink"_ns, 4, nullptr)->isEqual("token"_ns));
  EXPECT_EQ(text->attribute_atIndex_effectiveRange("NSLink"_ns, 5, nullptr), nullptr);
  // Inserted characters take those of the character before them.
  text->replaceCharactersInRange_withString(NSMakeRange(5, 0), "+"_ns);
  // The text is now "abXYZ+cd". Index 5, which had no link a moment ago, holds the "+" and has
  // taken the link of the "Z" at index 4.
  EXPECT_TRUE(text->attribute_atIndex_effectiveRange("NSLink"_ns, 5, nullptr)->isEqual("token"_ns));
}
