/*
 * Holds a paragraph's alignment and line spacing and builds the matching CoreText style on demand.
 * That object is cached in mCTStyle, so a setter that changes either value has to call Changed()
 * to drop it. Immutable styles are shared instead of copied.
 */
#include "NSParagraphStyle.h"

#include <cmath>

NSString* const NSParagraphStyleAttributeName = NSString::constant("NSParagraphStyle");

NS_DEFINE_CLASS(NSParagraphStyle, c) {
  c.classMethod("defaultParagraphStyle", &NSParagraphStyle::defaultParagraphStyle);
  c.property("alignment", &NSParagraphStyle::alignment);
  c.property("lineSpacing", &NSParagraphStyle::lineSpacing);
}

NS_DEFINE_CLASS(NSMutableParagraphStyle, c) {
  c.method("setAlignment:", &NSMutableParagraphStyle::setAlignment);
  c.method("setLineSpacing:", &NSMutableParagraphStyle::setLineSpacing);
}

NSParagraphStyle::~NSParagraphStyle() {
  if (mCTStyle) CFRelease(mCTStyle);
}

NSParagraphStyle* NSParagraphStyle::defaultParagraphStyle() {
  static NSParagraphStyle* const sStyle = [] {
    NSParagraphStyle* style = new_();
    style->MakeImmortal();
    return style;
  }();
  return sStyle;
}

CTParagraphStyleRef NSParagraphStyle::CTParagraphStyle() const {
  if (!mCTStyle) {
    // setAlignment() stores values unchecked, so one beyond NSTextAlignmentNatural is replaced
    // here by 4, CoreText's natural alignment.
    const CTTextAlignment alignment = CTTextAlignment(mAlignment <= NSTextAlignmentNatural ? mAlignment : 4);
    const CGFloat spacing = mLineSpacing;
    const CTParagraphStyleSetting settings[] = {
        {kCTParagraphStyleSpecifierAlignment, sizeof alignment, &alignment},
        {kCTParagraphStyleSpecifierLineSpacingAdjustment, sizeof spacing, &spacing},
    };
    mCTStyle = CTParagraphStyleCreate(settings, 2);
  }
  return mCTStyle;
}

// The next CTParagraphStyle() call builds a new object. One handed out earlier may be freed here
// unless its user retained it.
void NSParagraphStyle::Changed() {
  if (mCTStyle) CFRelease(mCTStyle);
  mCTStyle = nullptr;
}

BOOL NSParagraphStyle::isEqual(id object) const {
  // The cast accepts subclasses too, so a mutable style equals an immutable one with the same
  // values.
  auto* other = dynamic_cast<NSParagraphStyle*>(object);
  return other && other->mAlignment == mAlignment && other->mLineSpacing == mLineSpacing;
}

// Spacing counts in sixteenths: alignment 2 with spacing 1.5 gives 2 ^ 24 = 26. Equal styles hash
// alike; spacings 1.5 and 1.51 collide, and isEqual() tells them apart.
NSUInteger NSParagraphStyle::hash() const { return mAlignment ^ NSUInteger(std::lround(mLineSpacing * 16)); }

id NSParagraphStyle::copyWithZone(NSZone*) const {
  // Just the exact immutable class can share itself. A mutable style becomes an immutable
  // snapshot; either way the caller owns one reference.
  if (getClass() == NSParagraphStyle::class_()) return retain();
  NSParagraphStyle* copy = NSParagraphStyle::new_();
  copy->mAlignment = mAlignment;
  copy->mLineSpacing = mLineSpacing;
  return copy;
}

id NSParagraphStyle::mutableCopyWithZone(NSZone*) const {
  NSMutableParagraphStyle* copy = NSMutableParagraphStyle::new_();
  copy->setParagraphStyle(const_cast<NSParagraphStyle*>(this));
  return copy;
}

void NSParagraphStyle::encodeWithCoder(NSCoder* coder) const {
  coder->encodeInteger_forKey(NSInteger(mAlignment), "NSAlignment"_ns);
  coder->encodeDouble_forKey(mLineSpacing, "NSLineSpacing"_ns);
}

id NSParagraphStyle::initWithCoder(NSCoder* coder) {
  const NSInteger alignment = coder->decodeIntegerForKey("NSAlignment"_ns);
  // Checked as a signed integer before the cast, so a negative archived value cannot turn into a
  // huge alignment.
  mAlignment = alignment >= 0 && alignment <= NSInteger(NSTextAlignmentNatural) ? NSTextAlignment(alignment)
                                                                                 : NSTextAlignmentNatural;
  const double spacing = coder->decodeDoubleForKey("NSLineSpacing"_ns);
  mLineSpacing = std::isfinite(spacing) && spacing > 0 ? spacing : 0;
  return this;
}

void NSMutableParagraphStyle::setAlignment(NSTextAlignment alignment) {
  mAlignment = alignment;
  Changed();
}

void NSMutableParagraphStyle::setLineSpacing(CGFloat spacing) {
  // Negative spacing becomes 0, and so does NaN, which fails the comparison.
  mLineSpacing = spacing > 0 ? spacing : 0;
  Changed();
}

void NSMutableParagraphStyle::setParagraphStyle(NSParagraphStyle* style) {
  // A null style leaves the current values in place.
  if (!style) return;
  mAlignment = style->alignment();
  mLineSpacing = style->lineSpacing();
  Changed();
}
