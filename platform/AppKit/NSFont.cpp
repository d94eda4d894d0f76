/*
 * Builds fonts by name and size on top of Core Text. The static constructors all end in
 * fontWithName_size, which pairs a copy of the name with a newly created CTFont. Metrics and the
 * family name are then read from that CTFont, while equality, hashing and archiving go by the
 * stored name and the point size. initWithCoder fills the same two members from an archive.
 */
#include "NSFont.h"

#include <cmath>

NS_DEFINE_CLASS(NSFont, c) {
  c.classMethod("systemFontOfSize:", &NSFont::systemFontOfSize);
  c.classMethod("fontWithName:size:", &NSFont::fontWithName_size);
  c.classMethod("userFixedPitchFontOfSize:", &NSFont::userFixedPitchFontOfSize);
  c.property("fontName", &NSFont::fontName);
  c.property("pointSize", &NSFont::pointSize);
}

// Both members start null and CFRelease must not be given null, so an object that was never filled
// in needs these tests.
NSFont::~NSFont() {
  if (mName) mName->release();
  if (mFont) CFRelease(mFont);
}

NSFont* NSFont::fontWithName_size(NSString* name, CGFloat size) {
  if (!name) return nil;
  // Negative sizes are replaced as well as 0: -5 gives 13.
  if (size <= 0) size = systemFontSize();
  NSFont* font = new_();
  font->mName = name->copy();
  // Core Text substitutes another font for a name it can't find, while mName keeps the name that
  // was asked for.
  font->mFont = CTFontCreateWithName(name->CFString(), size, nullptr);
  return font->autorelease();
}

NSFont* NSFont::systemFontOfSize(CGFloat size) { return fontWithName_size("Lucida Grande"_ns, size); }
NSFont* NSFont::boldSystemFontOfSize(CGFloat size) { return fontWithName_size("Lucida Grande Bold"_ns, size); }
NSFont* NSFont::userFontOfSize(CGFloat size) { return systemFontOfSize(size); }
NSFont* NSFont::userFixedPitchFontOfSize(CGFloat size) { return fontWithName_size("DejaVu Sans Mono"_ns, size); }
// The small size has to be chosen here: a 0 passed on would become 13 instead of 11.
NSFont* NSFont::labelFontOfSize(CGFloat size) { return systemFontOfSize(size > 0 ? size : smallSystemFontSize()); }

NSString* NSFont::familyName() const {
  CFStringRef family = CTFontCopyFamilyName(mFont);
  NSString* result = NSString::fromCFString(family);
  CFRelease(family);
  return result;
}

CGFloat NSFont::pointSize() const { return CTFontGetSize(mFont); }
CGFloat NSFont::ascender() const { return CTFontGetAscent(mFont); }
// Core Text reports the descent as a positive distance, hence the sign change.
CGFloat NSFont::descender() const { return -CTFontGetDescent(mFont); }
CGFloat NSFont::leading() const { return CTFontGetLeading(mFont); }

BOOL NSFont::isEqual(id object) const {
  auto* other = dynamic_cast<NSFont*>(object);
  return other && other->mName->isEqualToString(mName) && other->pointSize() == pointSize();
}

// Takes the size in sixteenths of a point, so 12.5 contributes 200. Equal fonts have equal names
// and sizes and so equal hashes; sizes closer than a sixteenth may share one, which isEqual sorts
// out.
NSUInteger NSFont::hash() const { return mName->hash() ^ NSUInteger(std::lround(pointSize() * 16)); }

void NSFont::encodeWithCoder(NSCoder* coder) const {
  coder->encodeObject_forKey(mName, "NSName"_ns);
  coder->encodeDouble_forKey(pointSize(), "NSSize"_ns);
}

id NSFont::initWithCoder(NSCoder* coder) {
  auto* name = dynamic_cast<NSString*>(coder->decodeObjectOfClass_forKey(NSString::class_(), "NSName"_ns));
  if (!name) NS::Raise(NSInvalidUnarchiveOperationException, "a font without a name");
  double size = coder->decodeDoubleForKey("NSSize"_ns);
  // Written as a negated range test so that NaN fails it too; NaN, -1 and 5000 all become 13.
  if (!(size > 0 && size <= 4096)) size = systemFontSize();
  mName = name->copy();
  mFont = CTFontCreateWithName(name->CFString(), size, nullptr);
  return this;
}
