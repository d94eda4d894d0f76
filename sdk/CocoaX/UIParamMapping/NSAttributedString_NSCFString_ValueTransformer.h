// Shows plain strings in rich-text views and turns their edits back into plain strings. Registered by the
// application under the name "attributedStringFromCoreFoundationString".
#pragma once

#include <AppKit/AppKit.h>

bool import_NSAttributedString_NSCFString_ValueTransformer();

class NSAttributedString_NSCFString_ValueTransformer : public NSValueTransformer {
  NS_DECLARE_CLASS(NSAttributedString_NSCFString_ValueTransformer, NSValueTransformer)

public:
  Class transformedValueClass() const override;
  BOOL allowsReverseTransformation() const override { return YES; }
  // The user's fixed-pitch font at the small system font size; built once, kept for the process.
  static NSDictionary* defaultTextAttributes();

  // A new attributed string in the default attributes: of a string, of an attributed string's characters
  // (the given object is left as it is), or of an object's string or stringValue; nil for nil.
  id transformedValue(id value) override;
  // The plain text of an attributed string, a string itself, or a copy of an object's stringValue.
  id reverseTransformedValue(id value) override;
};
