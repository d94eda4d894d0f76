// NSImage: a size in points and a list of representations (bitmaps). lockFocus makes a bitmap of the
// image's size the current drawing destination; the image draws its first bitmap scaled into any rectangle.
#pragma once

#include "NSGraphics.h"

class NSBitmapImageRep;
class NSData;
class NSImageRep;
class NSMutableArray;

class NSImage : public NSObject {
  NS_DECLARE_CLASS(NSImage, NSObject)

public:
  ~NSImage() override;
  NSImage* initWithSize(NSSize size);
  // An image of TIFF data; nil when the data holds no image.
  NSImage* initWithData(NSData* data);
  // A zero size takes the image's pixel size.
  NSImage* initWithCGImage_size(CGImageRef image, NSSize size);

  // The image registered under the name (setName:), else the main bundle's resource of that name read as
  // PDF (page 1), TIFF or PNG, tried in that order (a name with one of these extensions is that file only),
  // then kept under the name; nil when there is none.
  static NSImage* imageNamed(NSString* name);
  NSString* name() const { return mName; }
  // Registers the receiver under the name, the registry keeping a reference (nil unregisters it and drops
  // that reference); NO when another image has the name.
  BOOL setName(NSString* name);

  NSSize size() const;
  void setSize(NSSize size);
  NSArray* representations() const;
  void addRepresentation(NSImageRep* rep);
  void removeRepresentation(NSImageRep* rep);
  NSImageRep* bestRepresentation() const;
  BOOL isValid() const;
  // Kept for the callers that set it; representations are always scaled to the image's size.
  void setScalesWhenResized(BOOL scales) { mScalesWhenResized = scales; }
  BOOL scalesWhenResized() const { return mScalesWhenResized; }

  // Draws into a bitmap of the image's size (one pixel a point) that replaces the other representations
  // and keeps what they showed. Balanced by unlockFocus.
  void lockFocus();
  void unlockFocus();

  // fromRect in the image's points (NSZeroRect: the whole image); `fraction` is the opacity. The image is
  // drawn in the current context's coordinates: upside down in a flipped one unless respectFlipped is YES.
  void drawInRect_fromRect_operation_fraction(NSRect rect, NSRect fromRect, NSCompositingOperation operation,
                                              CGFloat fraction);
  void drawInRect_fromRect_operation_fraction_respectFlipped_hints(NSRect rect, NSRect fromRect,
                                                                   NSCompositingOperation operation, CGFloat fraction,
                                                                   BOOL respectFlipped, NSDictionary* hints);
  void drawAtPoint_fromRect_operation_fraction(NSPoint point, NSRect fromRect, NSCompositingOperation operation,
                                               CGFloat fraction);
  void drawInRect(NSRect rect);

  // TIFF of the best representation, nil without one.
  NSData* TIFFRepresentation() const;
  // The best representation's pixels, owned by it.
  CGImageRef CGImageForProposedRect_context_hints(NSRect* proposedRect, id context, NSDictionary* hints) const;

private:
  NSSize mSize{};
  NSMutableArray* mReps = nullptr;
  NSString* mName = nullptr;
  BOOL mScalesWhenResized = NO;
  NSBitmapImageRep* mFocusRep = nullptr;  // while focus is locked
};
