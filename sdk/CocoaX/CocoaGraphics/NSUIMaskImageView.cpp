/*
 * Shows a picture given by name, path or URL in an image view and, in the mask view, draws a
 * CGImage in its place when one is set. setContents_type first cancels any running web load, then
 * decodes names and local files at once; other URLs go to a thread that only fetches bytes, and a
 * block on the main run loop decodes them and calls URLPictureArrivedFromLoad. Thread and view
 * share one NSUIImageURLLoad, which the view clears on new contents or destruction so that late
 * pictures are dropped. Contents must therefore be changed on the main thread, whereas the mask
 * image is guarded by a mutex.
 */
#include "NSUIMaskImageView.h"

#include <AppKit/NSImage_PDF.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSPopUpButton.h>
#include <CocoaX/UICocoaControls/category_NSUIDropViewParam.h>
#include <CocoaX/UICocoaMenus/NSMenu_mutex.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFURL.h>
#include <CoreFoundation/RegularFile.h>
#include <CoreX/CoreMachDebugLog.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURLHandle.h>

#include <CoreQ/QGWorld.h>
#include <CoreQ/QTImageFile.h>
#include <QuickTime/GraphicsImporter.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <strings.h>
#include <vector>

bool import_NSUIImageViewParam() { return import_mutex_NSMenu(); }
bool import_NSUIMaskImageView() { return import_NSUIImageViewParam(); }

// A web picture on its way: the loading thread reads `cancelled`; the view is touched on the main thread only.
struct NSUIImageURLLoad {
  std::atomic<bool> cancelled{false};
  NSUIImageViewParam* view = nullptr;  // not retained; cleared (with cancelled) before the view goes
};

namespace {

// Whether the bytes begin like a file of a format the graphics importers read (PNG, JPEG, GIF, BMP): other
// data is no picture, and is not handed to them.
bool LooksLikeImportedPicture(NSData* data) {
  const auto* b = static_cast<const unsigned char*>(data->bytes());
  const size_t n = data->length();
  // The length is tested first, so short or empty data never reaches memcmp.
  auto starts = [&](const char* sig, size_t len) { return n >= len && std::memcmp(b, sig, len) == 0; };
  return starts("\x89PNG\r\n\x1a\n", 8) || starts("\xff\xd8\xff", 3) || starts("GIF8", 4) || starts("BM", 2);
}

// A picture file the graphics importers read, drawn at its size into an A,R,G,B bitmap.
NSImage* ImageFromImportedFile(const char* file) {
  QTImageFile importer;
  if (!importer.LoadImageUnixPath(file)) return nil;
  const NSInteger width = importer.mWidth, height = importer.mHeight;
  // QuickDraw points and rectangles hold signed 16-bit coordinates: a width of 40000 would turn
  // into -25536 in the SInt16 casts below.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nil;
  NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
      width, height, 4, YES, NSDeviceRGBColorSpace, NSBitmapFormatAlphaFirst);
  if (!rep) return nil;
  QGWorld world;
  // The world is laid over the bitmap's own memory, with its row size, so the importer writes
  // straight into the rep. The alpha-first format chosen above has to match k32ARGBPixelFormat, or
  // the channels would be swapped.
  bool drawn = world.ConstructAlias(rep->bitmapData(), long(rep->bytesPerRow()), Point{SInt16(height), SInt16(width)},
                                    k32ARGBPixelFormat) &&
               importer.DrawIntoGWorldScaledToBounds(world, QRect(0, 0, SInt16(height), SInt16(width)));
  NSImage* image = nil;
  if (drawn) {
    image = NSImage::alloc()->initWithSize(NSMakeSize(CGFloat(width), CGFloat(height)));
    image->addRepresentation(rep);
    image->autorelease();
  }
  // On success the image holds its own reference to the rep; on failure this frees it.
  rep->release();
  return image;
}

NSImage* ImageFromFile(NSString* path) {
  if (!path) return nil;
  const char* file = path->UTF8String();
  const size_t length = std::strlen(file);
  // The length test keeps the suffix pointer inside the string and asks for at least one character
  // before the extension, so "a.PDF" passes and ".pdf" alone does not.
  if (length > 4 && strcasecmp(file + length - 4, ".pdf") == 0) return NSImageWithPDFFile(path);
  // A dropped name may be a FIFO or a device, or a file of any size: only a regular file of a picture's size
  // is read.
  std::vector<uint8_t> bytes;
  if (CF::ReadRegularFile(file, kMaxImageFileBytes, bytes) != CF::FileProblem::None) return nil;
  NSData* data = NSData::dataWithBytes_length(bytes.data(), bytes.size());
  // NSImage gets the first try; the importers, which open the file again by its path, see only
  // data that it refused and whose first bytes match a known format.
  if (NSImage* tiff = NSImage::alloc()->initWithData(data)) return tiff->autorelease();
  return LooksLikeImportedPicture(data) ? ImageFromImportedFile(file) : nil;
}

// Downloaded picture data, through a private file for the importers.
NSImage* ImageFromData(NSData* data) {
  if (!data || data->length() == 0) return nil;
  if (NSImage* tiff = NSImage::alloc()->initWithData(data)) return tiff->autorelease();
  if (!LooksLikeImportedPicture(data)) return nil;
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkstemp replaces the X characters in place, so the name must
  // be a writable string, and afterwards it holds the real path used for the import and the
  // unlink.
  std::string name = std::string(folder && *folder ? folder : "/tmp") + "/lumivex-picture-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return nil;
  const auto* bytes = static_cast<const char*>(data->bytes());
  size_t written = 0;
  // write may accept only part of the data, so the loop continues from where it stopped. An error
  // or a zero count ends it with written short of the length.
  while (written < data->length()) {
    const ssize_t n = ::write(fd, bytes + written, data->length() - written);
    if (n <= 0) break;
    written += size_t(n);
  }
  ::close(fd);
  // A partly written file is not decoded, and the file is removed in either case once the importer
  // has finished with it.
  NSImage* image = written == data->length() ? ImageFromImportedFile(name.c_str()) : nil;
  ::unlink(name.c_str());
  return image;
}

// The local path of a file URL (percent escapes resolved); nil for any other URL or text.
NSString* FilePathOfURL(NSString* text) {
  if (!text) return nil;
  CFURLRef url = CFURLCreateWithString(nullptr, text->CFString(), nullptr);
  if (!url) return nil;
  NSString* path = nil;
  if (CFStringRef scheme = CFURLCopyScheme(url)) {
    if (CFStringCompare(scheme, CFSTR("file"), kCFCompareCaseInsensitive) == kCFCompareEqualTo)
      if (CFStringRef p = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)) {
        path = NSString::fromCFString(p);
        CFRelease(p);
      }
    CFRelease(scheme);
  }
  CFRelease(url);
  return path;
}

// The thread's half of a web load: the picture (or nothing) reaches the view on the main run loop, in
// every common mode, unless a newer content cancelled the load meanwhile.
void LoadURLPicture(std::shared_ptr<NSUIImageURLLoad> load, std::string url) {
  NSData* received = nil;  // retained for the main thread
  try {
    // A new thread has no autorelease pool of its own. This one drains at the end of the try
    // block, which is why the data is retained separately until the main-thread block releases it.
    NS::AutoreleasePool pool;
    NSURLHandle* handle = NSURLHandle::URLHandleWithString(NSString::stringWithUTF8String(url.c_str()));
    // Cancelling is noticed before the blocking fetch starts; a cancel during the fetch does not
    // stop it, and its result is thrown away later.
    NSData* data = handle && !load->cancelled ? handle->resourceData() : nil;
    if (data) data->retain();
    if (!data && !load->cancelled)
      CoreMachDebugLog("NSUIImageViewParam: no picture from %s: %s\n", url.c_str(),
                       handle && handle->failureReason() ? handle->failureReason()->UTF8String() : "no web URL");
    received = data;
  } catch (const std::exception& e) {
    CoreMachDebugLog("NSUIImageViewParam: loading %s: %s\n", url.c_str(), e.what());
  }
  // Decoded on the main thread, where the importers run.
  CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [load, received, url] {
    // Cancelling happens on the main thread too, so the view cannot disappear between this test
    // and the call below.
    if (!load->cancelled && load->view) {
      NS::AutoreleasePool pool;
      NSImage* image = ImageFromData(received);
      if (received && !image) CoreMachDebugLog("NSUIImageViewParam: %s is no picture\n", url.c_str());
      // Called for a failed load as well, with a nil image, so that the view can forget the load.
      load->view->URLPictureArrivedFromLoad(load.get(), image);
    }
    if (received) received->release();
  });
  // Adding a block does not wake a sleeping run loop; without this the picture could wait for the
  // next unrelated event.
  CFRunLoopWakeUp(CFRunLoopGetMain());
}

}  // namespace

NS_DEFINE_CLASS(NSUIImageViewParam, c) {
  c.method("setContents:type:", &NSUIImageViewParam::setContents_type);
  c.method("clearContents", &NSUIImageViewParam::clearContents);
  c.method("contents", &NSUIImageViewParam::contents);
  c.method("contentsType", &NSUIImageViewParam::contentsType);
  c.property("contentsURLDelegate", &NSUIImageViewParam::contentsURLDelegate,
             &NSUIImageViewParam::setContentsURLDelegate);
  c.property("outletPresets", &NSUIImageViewParam::outletPresets, &NSUIImageViewParam::setOutletPresets);
  c.method("awakeFromNib", &NSUIImageViewParam::awakeFromNib);
  c.method("removeAllCurrentPresetMenuItems", &NSUIImageViewParam::removeAllCurrentPresetMenuItems);
  c.method("setPresetsMenuResourceFileNames:", &NSUIImageViewParam::setPresetsMenuResourceFileNames);
  c.method("setImageNamedBySenderTitle:", &NSUIImageViewParam::setImageNamedBySenderTitle_);
}

NSUIImageViewParam::~NSUIImageViewParam() {
  // The load record points at the view without retaining it, so that pointer must be cleared
  // before the view is destroyed.
  cancelURLLoad();
  if (mContents) mContents->release();
}

void NSUIImageViewParam::setContents_type(NSString* contents, int32_t type) {
  // Done before anything else, so that an older download cannot replace the new contents later.
  cancelURLLoad();
  // Retained before the old text is released, since both may be the same string.
  if (contents) contents->retain();
  if (mContents) mContents->release();
  mContents = contents;
  mContentsType = type;
  NSImage* image = nil;
  switch (type) {
    case kNSUIImageContents_Name:
      image = NSImage::imageNamed(contents);
      break;
    case kNSUIImageContents_Path:
      image = ImageFromFile(contents);
      break;
    case kNSUIImageContents_URL:
      // A file URL is read here and now. For a web URL the image stays nil, so the view is empty
      // until the picture arrives.
      if (NSString* path = FilePathOfURL(contents))
        image = ImageFromFile(path);
      else if (contents)
        startURLLoad(contents);
      break;
    default:
      break;
  }
  if (mPresets && mPresets->menu()) {
    // A preset is ticked only for contents given by name; the NO keeps the selection from
    // performing the item's action, which would set the name again.
    if (type == kNSUIImageContents_Name && contents)
      NSMenu_mutex_NSMenu::selectExclusiveTitle_performAction(mPresets->menu(), contents, NO);
    else
      NSMenu_mutex_NSMenu::setNoneSelected(mPresets->menu());
  }
  // The base method is named explicitly because this class's setImage calls clearContents, which
  // would wipe the contents just stored.
  NSImageView::setImage(image);
}

void NSUIImageViewParam::clearContents() {
  cancelURLLoad();
  if (mContents) mContents->release();
  mContents = nil;
  mContentsType = kNSUIImageContents_None;
  NSImageView::setImage(nil);
}

void NSUIImageViewParam::setImage(NSImage* image) {
  if (image) image->retain();  // clearContents may drop the last other owner
  clearContents();
  if (image) {
    // An image set directly has no text behind it: contents stay nil and the type stays
    // kNSUIImageContents_None.
    NSImageView::setImage(image);
    image->release();
  }
}

void NSUIImageViewParam::startURLLoad(NSString* url) {
  auto load = std::make_shared<NSUIImageURLLoad>();
  load->view = this;
  mURLLoad = load;
  // The URL is copied into a std::string, so the thread does not depend on the lifetime of the
  // NSString.
  NSThread::detachNewThreadWithBlock([load, text = std::string(url->UTF8String())] { LoadURLPicture(load, text); });
}

void NSUIImageViewParam::cancelURLLoad() {
  if (!mURLLoad) return;
  // The thread may still hold the record after the reset below, so it is marked and its view
  // pointer cleared first.
  mURLLoad->cancelled = true;
  mURLLoad->view = nullptr;
  mURLLoad.reset();
}

void NSUIImageViewParam::URLPictureArrivedFromLoad(NSUIImageURLLoad* load, NSImage* image) {
  // Only the current load may deliver; one replaced by newer contents no longer matches.
  if (load != mURLLoad.get()) return;
  // Forgotten before the action runs: the action may set new contents and start another load,
  // which a later reset would drop.
  mURLLoad.reset();
  if (!image) return;
  // The action may release the last other reference to this view, so it is kept alive until the
  // method ends.
  NS::Ref<NSUIImageViewParam> keep(this);
  NSImageView::setImage(image);
  // The same refresh as any new content: the view's action.
  NSView_category_NSUIDropViewParam::controlContentsChanged(this, this);
}

void NSUIImageViewParam::awakeFromNib() {
  NSImageView::awakeFromNib();
  registerForDraggedTypes(NSArray::arrayWithObject(NSURLPboardType));
}

NSDragOperation NSUIImageViewParam::draggingEntered(NSDraggingInfo* info) {
  // A drag that started in this view is refused, so a picture cannot be dropped onto itself.
  if (!info || info->draggingSource() == this) return NSDragOperationNone;
  return info->draggingPasteboard()->stringForType(NSURLPboardType) ? NSDragOperationCopy : NSDragOperationNone;
}

BOOL NSUIImageViewParam::performDragOperation(NSDraggingInfo* info) {
  NSString* url = info && info->draggingSource() != this ? info->draggingPasteboard()->stringForType(NSURLPboardType) : nil;
  // Drops without a URL, and drags from this view, fall back to the default handling.
  if (!url) return NSDraggingDestination::performDragOperation(info);
  if (NSString* path = FilePathOfURL(url))
    NSControl_category_NSUIDropViewParam::setPathParamValue(this, path);
  else
    NSControl_category_NSUIDropViewParam::setURLParamValue(this, url);
  return YES;
}

NSMenu* NSUIImageViewParam::removeAllCurrentPresetMenuItems() {
  // Items are removed from the end until one is left, so the first item survives. Nil means there
  // is no menu to fill.
  NSMenu* menu = mPresets ? mPresets->menu() : nil;
  if (!menu) return nil;
  while (menu->numberOfItems() > 1) menu->removeItemAtIndex(menu->numberOfItems() - 1);
  return menu;
}

void NSUIImageViewParam::setPresetsMenuResourceFileNames(NSArray* names) {
  // The old presets are removed even when names is nil, so passing nil empties the list.
  NSMenu* menu = removeAllCurrentPresetMenuItems();
  if (!menu || !names) return;
  try {
    for (NSUInteger i = 0; i < names->count(); ++i) {
      auto* name = dynamic_cast<NSString*>(names->objectAtIndex(i));
      if (!name) continue;
      // The title doubles as the image name: choosing the item hands its title on as the name to
      // load.
      NSMenuItem* item = menu->addItemWithTitle_action_keyEquivalent(name, "setImageNamedBySenderTitle:"_sel, ""_ns);
      item->setTarget(this);
    }
  } catch (const std::exception&) {
    // A failed item ends the list where it is.
  }
}

void NSUIImageViewParam::setImageNamedBySenderTitle_(id sender) {
  auto* item = dynamic_cast<NSMenuItem*>(sender);
  if (!item) return;
  NSControl_category_NSUIDropViewParam::setNameParamValue(this, item->title());
}

// NSUIMaskImageView

NS_DEFINE_CLASS(NSUIMaskImageView, c) { c.method("clearMaskImageRef", &NSUIMaskImageView::clearMaskImageRef); }

NSUIMaskImageView::~NSUIMaskImageView() {
  if (mMaskImageRef) CGImageRelease(mMaskImageRef);
}

CGImageRef NSUIMaskImageView::maskImageRef() {
  std::lock_guard<std::mutex> lock(mMonitor);
  // The reference is borrowed and lasts only until the next setMaskImageRef; a caller that may
  // overlap with a set needs maskImageRefCopy and must release what it gets.
  return mMaskImageRef;
}

CGImageRef NSUIMaskImageView::maskImageRefCopy() {
  std::lock_guard<std::mutex> lock(mMonitor);
  return mMaskImageRef ? CGImageRetain(mMaskImageRef) : nullptr;
}

void NSUIMaskImageView::setMaskImageRef(CGImageRef image) {
  {
    std::lock_guard<std::mutex> lock(mMonitor);
    // Retained before the release, so setting the same image again cannot free it.
    if (image) CGImageRetain(image);
    if (mMaskImageRef) CGImageRelease(mMaskImageRef);
    mMaskImageRef = image;
  }
  // Called after the lock is released: std::mutex is not recursive, so a handler that reads the
  // mask image would otherwise deadlock.
  maskImageRefChanged();
}

void NSUIMaskImageView::drawRect(NSRect dirtyRect) {
  // Holding a reference of its own keeps the image alive through the drawing, even if another
  // thread sets a new one meanwhile.
  CGImageRef image = maskImageRefCopy();
  if (!image) {
    NSUIImageViewParam::drawRect(dirtyRect);
    return;
  }
  CGContextRef context = NSGraphicsContext::currentContext()->CGContext();
  const NSRect b = bounds();
  CGContextSaveGState(context);
  // White shows wherever the mask image is transparent. The whole bounds are painted, whatever the
  // dirty rectangle, and the image is stretched to them without keeping its proportions.
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  CGContextFillRect(context, b);
  CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
  CGContextSetAlpha(context, 1);
  CGContextSetBlendMode(context, kCGBlendModeNormal);
  CGContextDrawImage(context, b, image);
  CGContextRestoreGState(context);
  CGImageRelease(image);
}
