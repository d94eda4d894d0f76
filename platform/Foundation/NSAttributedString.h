// NSAttributedString: a string whose characters carry attributes (a dictionary per run of characters: the
// font, the colour ...). Enough for text views that show and edit rich text.
//
// Archived (NSCoding) as the characters, one attribute dictionary per run and the runs' lengths. Decoding
// allows, beside the value classes, only the attribute classes of the text system ("NSFont", "NSColor",
// "NSParagraphStyle", when they are registered); runs that do not cover the characters exactly, or an
// attribute dictionary with a key that is not a string, raise NSInvalidUnarchiveOperationException.
#pragma once

#include "NSKeyedArchiver.h"
#include "NSObject.h"
#include "NSRange.h"

#include <vector>

class NSDictionary;
class NSString;

class NSAttributedString : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(NSAttributedString, NSObject)

public:
  ~NSAttributedString() override;
  // A nil string raises NSInvalidArgumentException; nil attributes are none.
  NSAttributedString* initWithString(NSString* string);
  NSAttributedString* initWithString_attributes(NSString* string, NSDictionary* attributes);
  NSAttributedString* initWithAttributedString(NSAttributedString* other);

  // The characters (a copy that does not change when the receiver does).
  NSString* string() const;
  NSUInteger length() const;
  // The attributes at a character and, when asked, the run they cover; an index past the end raises
  // NSRangeException.
  NSDictionary* attributesAtIndex_effectiveRange(NSUInteger index, NSRange* range) const;
  id attribute_atIndex_effectiveRange(NSString* name, NSUInteger index, NSRange* range) const;

  BOOL isEqualToAttributedString(NSAttributedString* other) const;
  BOOL isEqual(id object) const override;
  NSUInteger hash() const override;
  NSString* description() const override;
  id copyWithZone(NSZone* zone) const override;
  id mutableCopyWithZone(NSZone* zone) const override;

  void encodeWithCoder(NSCoder* coder) const override;
  id initWithCoder(NSCoder* coder) override;

protected:
  struct Run {
    NSUInteger length;
    NS::Ref<NSDictionary> attributes;
  };
  void CheckRange(NSRange range) const;
  // Splits the runs so that one begins at `index`; answers the run's position.
  size_t SplitAt(NSUInteger index);
  void Coalesce();
  void AppendFrom(const NSAttributedString* other);
  void AssignFrom(const NSAttributedString* other);
  static std::vector<Run> RunsOf(const NSAttributedString* s) { return s->mRuns; }
  static NSString* CharactersOf(const NSAttributedString* s) { return s->mString; }

  NS::Ref<NSString> mString;  // an NSMutableString, never shared
  std::vector<Run> mRuns;     // cover the string exactly; empty for an empty string
};

class NSMutableAttributedString : public NSAttributedString {
  NS_DECLARE_CLASS(NSMutableAttributedString, NSAttributedString)

public:
  void setAttributes_range(NSDictionary* attributes, NSRange range);
  void addAttribute_value_range(NSString* name, id value, NSRange range);
  void addAttributes_range(NSDictionary* attributes, NSRange range);
  void removeAttribute_range(NSString* name, NSRange range);
  // The new characters take the attributes of the first replaced character; inserted ones (an empty range)
  // those of the character before them (or after, at the start).
  void replaceCharactersInRange_withString(NSRange range, NSString* string);
  // The characters and their own attributes.
  void replaceCharactersInRange_withAttributedString(NSRange range, NSAttributedString* string);
  void insertAttributedString_atIndex(NSAttributedString* string, NSUInteger index);
  void deleteCharactersInRange(NSRange range);
  void appendAttributedString(NSAttributedString* other);
  void setAttributedString(NSAttributedString* other);

protected:
  // Called after every change of characters or attributes (a text storage tells its view).
  virtual void Edited() {}
};
