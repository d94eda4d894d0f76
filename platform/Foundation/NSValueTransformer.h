// NSValueTransformer: converts a value into another (a string into rich text, a number into a text) and,
// when the subclass allows it, back. Transformers are registered under names, by which bindings find them.
#pragma once

#include "NSObject.h"

class NSString;

class NSValueTransformer : public NSObject {
  NS_DECLARE_CLASS(NSValueTransformer, NSObject)

public:
  // The registry of named transformers. A nil transformer removes the name; the registry keeps its own
  // reference. Lookup gives nil for a name that is not registered.
  static void setValueTransformer_forName(NSValueTransformer* transformer, NSString* name);
  static NSValueTransformer* valueTransformerForName(NSString* name);

  // The class of transformed values (NSObject by default) and whether reverseTransformedValue: works.
  virtual Class transformedValueClass() const;
  virtual BOOL allowsReverseTransformation() const;
  // Default: the value itself. A reverse transformation of a transformer that does not allow it raises
  // NSInvalidArgumentException.
  virtual id transformedValue(id value);
  virtual id reverseTransformedValue(id value);
};
