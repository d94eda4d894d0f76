// NSParagraphStyle: how a paragraph's lines are placed (alignment, extra space between lines), the value of
// the attribute NSParagraphStyleAttributeName. Archived (NSCoding) with its two values.
#pragma once

#include "NSCell.h"

#include <CoreText/CTParagraphStyle.h>

extern NSString* const NSParagraphStyleAttributeName;

class NSParagraphStyle : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(NSParagraphStyle, NSObject)

public:
  ~NSParagraphStyle() override;
  // Natural alignment, no extra spacing; shared.
  static NSParagraphStyle* defaultParagraphStyle();

  NSTextAlignment alignment() const { return mAlignment; }
  CGFloat lineSpacing() const { return mLineSpacing; }
  // Owned by the style.
  CTParagraphStyleRef CTParagraphStyle() const;

  BOOL isEqual(id object) const override;
  NSUInteger hash() const override;
  id copyWithZone(NSZone* zone) const override;
  id mutableCopyWithZone(NSZone* zone) const override;
  // Decoding keeps an alignment it knows (else natural) and a finite spacing of 0 or more (else 0).
  void encodeWithCoder(NSCoder* coder) const override;
  id initWithCoder(NSCoder* coder) override;

protected:
  void Changed();
  NSTextAlignment mAlignment = NSTextAlignmentNatural;
  CGFloat mLineSpacing = 0;
  mutable CTParagraphStyleRef mCTStyle = nullptr;
};

class NSMutableParagraphStyle : public NSParagraphStyle {
  NS_DECLARE_CLASS(NSMutableParagraphStyle, NSParagraphStyle)

public:
  void setAlignment(NSTextAlignment alignment);
  void setLineSpacing(CGFloat spacing);
  void setParagraphStyle(NSParagraphStyle* style);
};
