// NSFont: a font family at a point size, drawn through Core Text. The system font is "Lucida Grande",
// which Core Text draws with its fallback family where that is not installed.
#pragma once

#include "NSGraphics.h"

#include <CoreText/CoreText.h>

// Archived (NSCoding) as its name and size; decoding takes a size of 0 to 4096 (else the system size).
class NSFont : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(NSFont, NSObject)

public:
  ~NSFont() override;
  // Size 0 gives the system font size.
  static NSFont* fontWithName_size(NSString* name, CGFloat size);
  static NSFont* systemFontOfSize(CGFloat size);
  static NSFont* boldSystemFontOfSize(CGFloat size);
  static NSFont* userFontOfSize(CGFloat size);
  static NSFont* labelFontOfSize(CGFloat size);
  // The user's fixed-pitch font (every character as wide as the next), for code and settings texts.
  static NSFont* userFixedPitchFontOfSize(CGFloat size);
  static CGFloat systemFontSize() { return 13; }
  static CGFloat smallSystemFontSize() { return 11; }
  // 13, 11 and 9 points for the regular, small and mini control sizes (NSCell.h).
  static CGFloat systemFontSizeForControlSize(NSUInteger controlSize) {
    return controlSize == 2 ? 9 : controlSize == 1 ? 11 : 13;
  }

  NSString* fontName() const { return mName; }
  NSString* familyName() const;
  CGFloat pointSize() const;
  CGFloat ascender() const;
  CGFloat descender() const;  // negative, as in Cocoa
  CGFloat leading() const;
  CTFontRef CTFont() const { return mFont; }

  BOOL isEqual(id object) const override;
  NSUInteger hash() const override;
  id copyWithZone(NSZone*) const override { return retain(); }
  void encodeWithCoder(NSCoder* coder) const override;
  id initWithCoder(NSCoder* coder) override;

private:
  NSString* mName = nullptr;
  CTFontRef mFont = nullptr;
};
