#include "NSUIMaskImageView.h"

#include <AppKit/NSImage_PDF.h>
#include <CoreX/CoreMachDebugLog.h>

#include <cstring>

bool import_NSUIImageViewParam() { return true; }
bool import_NSUIMaskImageView() { return import_NSUIImageViewParam(); }

NSImage* NSUIImageNamed(NSString* name) { return name ? NSImagePDFResourceNamed(name) : nil; }

namespace {

NSImage* ImageFromFile(NSString* path) {
  if (!path) return nil;
  const char* file = path->UTF8String();
  const size_t length = std::strlen(file);
  if (length > 4 && strcasecmp(file + length - 4, ".pdf") == 0) return NSImageWithPDFFile(path);
  NSData* data = NSData::dataWithContentsOfFile(path);
  return data ? NSImage::alloc()->initWithData(data)->autorelease() : nil;
}

}  // namespace

NS_DEFINE_CLASS(NSUIImageViewParam, c) {
  c.method("setContents:type:", &NSUIImageViewParam::setContents_type);
  c.method("clearContents", &NSUIImageViewParam::clearContents);
  c.method("contents", &NSUIImageViewParam::contents);
  c.method("contentsType", &NSUIImageViewParam::contentsType);
}

NSUIImageViewParam::~NSUIImageViewParam() {
  if (mContents) mContents->release();
}

void NSUIImageViewParam::setContents_type(NSString* contents, int32_t type) {
  if (contents) contents->retain();
  if (mContents) mContents->release();
  mContents = contents;
  mContentsType = type;
  NSImage* image = nil;
  switch (type) {
    case kNSUIImageContents_Name:
      image = NSUIImageNamed(contents);
      break;
    case kNSUIImageContents_Path:
      image = ImageFromFile(contents);
      break;
    case kNSUIImageContents_URL: {
      // A file URL loads at once; pictures from the web wait for URL loading.
      const char* url = contents ? contents->UTF8String() : "";
      if (std::strncmp(url, "file://", 7) == 0)
        image = ImageFromFile(NSString::stringWithUTF8String(url + 7));
      else
        NSLog(NSString::stringWithUTF8String("NSUIImageViewParam: pictures from the web are not loaded yet: %@"), contents);
      break;
    }
    default:
      break;
  }
  NSImageView::setImage(image);
}

void NSUIImageViewParam::clearContents() {
  if (mContents) mContents->release();
  mContents = nil;
  mContentsType = kNSUIImageContents_None;
  NSImageView::setImage(nil);
}

void NSUIImageViewParam::setImage(NSImage* image) {
  if (image) image->retain();  // clearContents may drop the last other owner
  clearContents();
  if (image) {
    NSImageView::setImage(image);
    image->release();
  }
}

// NSUIMaskImageView

NS_DEFINE_CLASS(NSUIMaskImageView, c) { c.method("clearMaskImageRef", &NSUIMaskImageView::clearMaskImageRef); }

NSUIMaskImageView::~NSUIMaskImageView() {
  if (mMaskImageRef) CGImageRelease(mMaskImageRef);
}

CGImageRef NSUIMaskImageView::maskImageRef() {
  std::lock_guard<std::mutex> lock(mMonitor);
  return mMaskImageRef;
}

CGImageRef NSUIMaskImageView::maskImageRefCopy() {
  std::lock_guard<std::mutex> lock(mMonitor);
  return mMaskImageRef ? CGImageRetain(mMaskImageRef) : nullptr;
}

void NSUIMaskImageView::setMaskImageRef(CGImageRef image) {
  {
    std::lock_guard<std::mutex> lock(mMonitor);
    if (image) CGImageRetain(image);
    if (mMaskImageRef) CGImageRelease(mMaskImageRef);
    mMaskImageRef = image;
  }
  maskImageRefChanged();
}

void NSUIMaskImageView::drawRect(NSRect dirtyRect) {
  CGImageRef image = maskImageRefCopy();
  if (!image) {
    NSUIImageViewParam::drawRect(dirtyRect);
    return;
  }
  CGContextRef context = NSGraphicsContext::currentContext()->CGContext();
  const NSRect b = bounds();
  CGContextSaveGState(context);
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  CGContextFillRect(context, b);
  CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
  CGContextSetAlpha(context, 1);
  CGContextSetBlendMode(context, kCGBlendModeNormal);
  CGContextDrawImage(context, b, image);
  CGContextRestoreGState(context);
  CGImageRelease(image);
}
