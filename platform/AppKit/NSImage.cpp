/*
 * Holds an image as a point size plus a list of reps, and draws the first of them. Images come
 * from data, a CGImage or a name; imageNamed asks the registry first, then reads the main bundle
 * and registers the result through setName. lockFocus swaps in a single bitmap as the current
 * NSGraphicsContext and must be paired with unlockFocus, which brings back the previous context.
 * The drawing variants end in one method that crops, blends and flips. The registry is shared
 * between threads under sNamedLock, but the images themselves have no lock.
 */
#include "NSImage.h"

#include "NSBitmapImageRep.h"
#include "NSGraphicsContext.h"
#include "NSImage_PDF.h"
#include "NSImage_PNG.h"

#include <Foundation/NSBundle.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace {
// Images by name; the registry holds a reference to each until its name is taken off.
std::mutex sNamedLock;
// Callers hold sNamedLock while they use the map. It is allocated once and not destroyed, so it
// still exists while other statics are torn down at exit.
std::map<std::string, NSImage*>& NamedImages() {
  static auto* named = new std::map<std::string, NSImage*>;
  return *named;
}
}  // namespace

namespace {
NSImage* ImageWithTIFFFile(NSString* path) {
  NSData* data = NSData::dataWithContentsOfFile(path);
  NSImage* image = data ? NSImage::alloc()->initWithData(data) : nil;
  return image ? image->autorelease() : nil;
}

// The resource types a name is looked up as, in this order, and how each is read.
struct ResourceKind {
  const char* type;
  NSImage* (*read)(NSString* path);
};
constexpr ResourceKind kResourceKinds[] = {
    {"pdf", &NSImageWithPDFFile}, {"tiff", &ImageWithTIFFFile}, {"tif", &ImageWithTIFFFile}, {"png", &NSImageWithPNGFile},
};

// The main bundle's picture of that name: "Name.png" is looked up as that type only, a bare name as each
// type in turn.
NSImage* ImageFromMainBundle(NSString* name) {
  NSBundle* bundle = NSBundle::mainBundle();
  if (!bundle) return nil;
  // "Icon.PNG" gives "png", so "Icon" is looked up as that type and a miss ends the search.
  // "icon.v2" has an extension that is no known type, so the whole name goes through the second
  // loop, starting with "icon.v2" as a pdf.
  NSString* extension = name->pathExtension()->lowercaseString();
  for (const ResourceKind& kind : kResourceKinds)
    if (extension->isEqualToString(NSString::stringWithUTF8String(kind.type))) {
      NSString* path = bundle->pathForResource_ofType(name->stringByDeletingPathExtension(), extension);
      return path ? kind.read(path) : nil;
    }
  // A file that is found but can't be read does not end the search; the next type is tried.
  for (const ResourceKind& kind : kResourceKinds)
    if (NSString* path = bundle->pathForResource_ofType(name, NSString::stringWithUTF8String(kind.type)))
      if (NSImage* image = kind.read(path)) return image;
  return nil;
}
}  // namespace

NSImage* NSImage::imageNamed(NSString* name) {
  if (!name || name->length() == 0) return nil;
  {
    // The lock covers the lookup alone. It must be free again before setName below, which takes
    // the same non-recursive mutex, and the file is read without holding up other threads.
    std::lock_guard<std::mutex> lock(sNamedLock);
    auto found = NamedImages().find(name->UTF8String());
    if (found != NamedImages().end()) return found->second;
  }
  NSImage* image = ImageFromMainBundle(name);
  if (!image) return nil;
  // setName fails when another thread registered the name while this one was reading; the second
  // call then finds that thread's image.
  return image->setName(name) ? image : imageNamed(name);  // the registry keeps it (or another took the name)
}

BOOL NSImage::setName(NSString* name) {
  NSImage* dropped = nil;
  {
    std::lock_guard<std::mutex> lock(sNamedLock);
    auto& named = NamedImages();
    if (name) {
      // The clash is checked before anything changes, so a refused call leaves the old name and
      // its registration as they were.
      auto found = named.find(name->UTF8String());
      if (found != named.end() && found->second != this) return NO;
    }
    if (mName) {
      named.erase(mName->UTF8String());
      mName->release();
      mName = nil;
      // Moving from "a" to "b" drops the reference held for "a" and takes a new one for "b". The
      // drop waits until the lock is released, because it can be the last reference and run the
      // destructor.
      dropped = this;  // the registry's reference
    }
    if (name) {
      mName = static_cast<NSString*>(name->copy());
      named[mName->UTF8String()] = retain();
    }
  }
  if (dropped) dropped->release();
  return YES;
}

NS_DEFINE_CLASS(NSImage, c) {
  c.property("size", &NSImage::size, &NSImage::setSize);
  c.property("representations", &NSImage::representations);
  c.method("addRepresentation:", &NSImage::addRepresentation);
  c.method("isValid", &NSImage::isValid);
  c.method("lockFocus", &NSImage::lockFocus);
  c.method("unlockFocus", &NSImage::unlockFocus);
  c.property("TIFFRepresentation", &NSImage::TIFFRepresentation);
}

NSImage::~NSImage() {
  if (mName) mName->release();
  if (mReps) mReps->release();
  if (mFocusRep) mFocusRep->release();
}

NSImage* NSImage::initWithSize(NSSize size) {
  if (!init()) return nil;
  mSize = size;
  mReps = NSMutableArray::new_();
  return this;
}

// Consumes the receiver on failure, as Cocoa initializers do: it is released and nil returned, so
// callers must use the result and not the pointer from alloc.
NSImage* NSImage::initWithData(NSData* data) {
  NSBitmapImageRep* rep = NSBitmapImageRep::imageRepWithData(data);
  if (!rep) {
    release();
    return nil;
  }
  if (!initWithSize(rep->size())) return nil;
  addRepresentation(rep);
  return this;
}

NSImage* NSImage::initWithCGImage_size(CGImageRef image, NSSize size) {
  NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithCGImage(image);
  if (!rep) {
    release();
    return nil;
  }
  if (size.width <= 0 || size.height <= 0) size = rep->size();
  if (!initWithSize(size)) {
    rep->release();
    return nil;
  }
  addRepresentation(rep);
  // The list holds its own reference, so the one from alloc is given up. The rep in initWithData
  // was not allocated there and needs no such release.
  rep->release();
  return this;
}

NSSize NSImage::size() const {
  if ((mSize.width <= 0 || mSize.height <= 0) && mReps && mReps->count() > 0)
    return static_cast<NSImageRep*>(mReps->objectAtIndex(0))->size();
  return mSize;
}

void NSImage::setSize(NSSize size) { mSize = size; }

// Returns a new array, so later additions or removals do not show in one already handed out.
NSArray* NSImage::representations() const { return NSArray::arrayWithArray(mReps); }

void NSImage::addRepresentation(NSImageRep* rep) {
  if (rep) mReps->addObject(rep);
}

void NSImage::removeRepresentation(NSImageRep* rep) {
  if (rep) mReps->removeObjectIdenticalTo(rep);
}

// Best means first in the list: the order of addRepresentation decides, and sizes or depths are
// not compared.
NSImageRep* NSImage::bestRepresentation() const {
  return mReps->count() > 0 ? static_cast<NSImageRep*>(mReps->objectAtIndex(0)) : nil;
}

// An image without reps still counts as valid if it has an area, since lockFocus can give it a
// bitmap.
BOOL NSImage::isValid() const {
  const NSSize s = size();
  return mReps->count() > 0 || (s.width > 0 && s.height > 0);
}

void NSImage::lockFocus() {
  const NSSize s = size();
  // Fractions round up so that the bitmap covers the whole image: 10.5 by 20 points gives 11 by 20
  // pixels.
  const auto width = NSInteger(std::ceil(s.width)), height = NSInteger(std::ceil(s.height));
  auto* existing = dynamic_cast<NSBitmapImageRep*>(bestRepresentation());
  NSBitmapImageRep* rep = nil;
  // A lone bitmap of exactly the right pixel size is drawn into in place, so its content needs no
  // copying. Either branch leaves this method owning one reference to rep, which later passes to
  // mFocusRep.
  if (existing && mReps->count() == 1 && existing->pixelsWide() == width && existing->pixelsHigh() == height) {
    rep = existing->retain();
  } else {
    rep = NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
        width, height, 4, YES, NSDeviceRGBColorSpace, 0);
  }
  NSGraphicsContext* context = rep ? NSGraphicsContext::graphicsContextWithBitmapImageRep(rep) : nil;
  // Comes before the failure check so that the restore in unlockFocus has an entry to pop even
  // when no context could be made.
  NSGraphicsContext::saveGraphicsState();
  if (!context) {
    if (rep) rep->release();
    return;  // unlockFocus still restores
  }
  NSGraphicsContext::setCurrentContext(context);
  // Stretches the points over the rounded-up pixels: for a width of 10.5 the factor is 11 / 10.5,
  // about 1.048. The tiny lower bound avoids a division by zero.
  CGContextScaleCTM(context->CGContext(), CGFloat(width) / std::max(s.width, CGFloat(1e-9)),
                    CGFloat(height) / std::max(s.height, CGFloat(1e-9)));
  if (rep != existing) {
    // The old representations' picture goes into the new bitmap, which then stands alone.
    if (NSImageRep* old = bestRepresentation()) old->drawInRect(NSMakeRect(0, 0, s.width, s.height));
    // Must follow the drawing above, as the list may hold the last reference to the old rep.
    mReps->removeAllObjects();
    mReps->addObject(rep);
  }
  if (mFocusRep) mFocusRep->release();
  mFocusRep = rep;
}

void NSImage::unlockFocus() {
  NSGraphicsContext::restoreGraphicsState();
  if (mFocusRep) {
    mFocusRep->release();
    mFocusRep = nullptr;
  }
}

void NSImage::drawInRect_fromRect_operation_fraction(NSRect rect, NSRect fromRect, NSCompositingOperation operation,
                                                     CGFloat fraction) {
  drawInRect_fromRect_operation_fraction_respectFlipped_hints(rect, fromRect, operation, fraction, NO, nil);
}

void NSImage::drawInRect_fromRect_operation_fraction_respectFlipped_hints(NSRect rect, NSRect fromRect,
                                                                          NSCompositingOperation operation,
                                                                          CGFloat fraction, BOOL respectFlipped,
                                                                          NSDictionary*) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  NSImageRep* rep = bestRepresentation();
  CGImageRef image = rep ? rep->CGImage() : nullptr;
  // Without a destination or pixels, nothing is drawn and the caller is not told.
  if (!context || !image) return;
  const NSSize s = size();
  CGImageRef part = nullptr;
  if (!NSIsEmptyRect(fromRect) && s.width > 0 && s.height > 0) {
    // Image points to pixels; pixel rows run from the top.
    const CGFloat sx = CGFloat(CGImageGetWidth(image)) / s.width, sy = CGFloat(CGImageGetHeight(image)) / s.height;
    // The y axis is turned over as well as scaled. For a 100 by 50 point image of 200 by 100
    // pixels, the source (10, 10, 20, 20) becomes x = 20, y = (50 - 30) * 2 = 40, 40 by 40 pixels.
    const CGRect pixels = CGRectMake(NSMinX(fromRect) * sx, (s.height - NSMaxY(fromRect)) * sy, NSWidth(fromRect) * sx,
                                     NSHeight(fromRect) * sy);
    part = CGImageCreateWithImageInRect(image, pixels);
    // No part comes back when the source lies wholly outside the image, and then nothing is drawn.
    if (!part) return;
  }
  CGContextRef c = context->CGContext();
  // Alpha, blend mode and flip apply to this one drawing; the matching restore below keeps them
  // from reaching later drawing in the same context.
  CGContextSaveGState(c);
  CGContextSetAlpha(c, fraction);
  CGContextSetBlendMode(c, NSBlendModeForCompositingOperation(operation));
  if (respectFlipped && context->isFlipped()) {
    // Mirrors y about the middle of rect, so the picture turns over but stays in place: for y from
    // 10 to 30, each y becomes 40 - y, swapping 10 and 30.
    CGContextTranslateCTM(c, 0, NSMinY(rect) + NSMaxY(rect));
    CGContextScaleCTM(c, 1, -1);
  }
  CGContextDrawImage(c, rect, part ? part : image);
  CGContextRestoreGState(c);
  if (part) CGImageRelease(part);
}

void NSImage::drawAtPoint_fromRect_operation_fraction(NSPoint point, NSRect fromRect, NSCompositingOperation operation,
                                                      CGFloat fraction) {
  // Drawn at its natural size: a source rectangle sets the width and height, an empty one means
  // the whole image.
  const NSSize s = NSIsEmptyRect(fromRect) ? size() : fromRect.size;
  drawInRect_fromRect_operation_fraction(NSMakeRect(point.x, point.y, s.width, s.height), fromRect, operation,
                                         fraction);
}

void NSImage::drawInRect(NSRect rect) {
  drawInRect_fromRect_operation_fraction_respectFlipped_hints(rect, NSZeroRect, NSCompositingOperationSourceOver, 1.0,
                                                              YES, nil);
}

NSData* NSImage::TIFFRepresentation() const {
  // The cast gives null for a missing rep as well as for one that is no bitmap, so both end in
  // nil.
  auto* rep = dynamic_cast<NSBitmapImageRep*>(bestRepresentation());
  return rep ? rep->TIFFRepresentation() : nil;
}

CGImageRef NSImage::CGImageForProposedRect_context_hints(NSRect*, id, NSDictionary*) const {
  NSImageRep* rep = bestRepresentation();
  return rep ? rep->CGImage() : nullptr;
}
