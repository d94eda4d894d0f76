// NSUITextViewTakesStringValue: a text view that stands where a control with a string value is expected.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUITextViewTakesStringValue();

class NSUITextViewTakesStringValue : public NSTextView {
  NS_DECLARE_CLASS(NSUITextViewTakesStringValue, NSTextView)

public:
  // A new immutable string with the whole text.
  NSString* stringValue() const;
  // Replaces the whole text; the text system's exception (a nil string) passes to the caller.
  void setStringValue(NSString* string);
  void takeStringValueFrom(id sender);
};
