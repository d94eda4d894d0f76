/*
 * Keeps a bitmap as one block of 8-bit samples and moves it between callers' memory, TIFF data,
 * Quartz images and single-pixel access. The initialisers, whatever their source, reach setUp,
 * which checks the layout and fills in the fields that the other methods use to find a sample.
 * TIFF data passes through libtiff by way of a MemoryFile and its callbacks. Quartz works directly
 * on the same pixels: CGImage wraps them in an image and createCGBitmapContext draws into them,
 * both describing the layout with bitmapInfo. An initialiser that fails releases the receiver and
 * returns nil.
 */
#include "NSBitmapImageRep.h"

#include "NSGraphicsContext.h"

#include "NSColor.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

NS_DEFINE_CLASS(NSBitmapImageRep, c) {
  c.classMethod("imageRepWithData:", &NSBitmapImageRep::imageRepWithData);
  c.property("bytesPerRow", &NSBitmapImageRep::bytesPerRow);
  c.property("bitsPerPixel", &NSBitmapImageRep::bitsPerPixel);
  c.property("samplesPerPixel", &NSBitmapImageRep::samplesPerPixel);
  c.property("bitmapFormat", &NSBitmapImageRep::bitmapFormat);
  c.property("TIFFRepresentation", &NSBitmapImageRep::TIFFRepresentation);
  c.method("colorAtX:y:", &NSBitmapImageRep::colorAtX_y);
  c.method("setColor:atX:y:", &NSBitmapImageRep::setColor_atX_y);
}

namespace {

// Bitmaps larger than this on a side are refused: they would not fit any window or texture either.
constexpr NSInteger kMaxSide = 32768;

// TIFF data is decoded straight into the pixels, whose R,G,B,A bytes are libtiff's words on this machine.
static_assert(std::endian::native == std::endian::little, "TIFF words are read as R,G,B,A bytes");

// libtiff reports on standard error by default; failures show as nil results here instead.
const bool sTIFFQuiet = [] {
  // The handlers are global to libtiff, so this silences its messages for the whole process.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  return true;
}();

// libtiff's client I/O over memory: reading a byte buffer, or writing into a growing one.
struct MemoryFile {
  // Filled only when writing. When reading, data points at memory that the caller must keep alive
  // until the TIFF is closed.
  std::vector<unsigned char> bytes;
  const unsigned char* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  bool writing = false;
};

// Gives fewer bytes than asked near the end and 0 at the end: with size 10 and position 8, a
// request for 4 copies 2.
tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t count) {
  auto* f = static_cast<MemoryFile*>(handle);
  if (count < 0 || f->position >= f->size) return 0;
  const size_t n = std::min(size_t(count), f->size - f->position);
  std::memcpy(buffer, f->data + f->position, n);
  f->position += n;
  return tmsize_t(n);
}

// Overwrites in place and grows the buffer only past its end, since libtiff seeks back to patch
// what it wrote earlier. Growing can move the buffer, so data and size are refreshed after each
// write.
tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t count) {
  auto* f = static_cast<MemoryFile*>(handle);
  if (!f->writing || count < 0) return 0;
  if (f->position + size_t(count) > f->bytes.size()) f->bytes.resize(f->position + size_t(count));
  std::memcpy(f->bytes.data() + f->position, buffer, size_t(count));
  f->position += size_t(count);
  f->data = f->bytes.data();
  f->size = f->bytes.size();
  return count;
}

// The offset is unsigned, so a step backwards arrives as a huge number and the addition wraps
// round to the right place: position 10 with offset -4 gives 6. Reading cannot seek past the end.
// Writing can, and the next write fills the gap with zeros.
toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(handle);
  size_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
  const size_t target = base + size_t(offset);
  if (target > (f->writing ? size_t(1) << 40 : f->size)) return toff_t(-1);
  f->position = target;
  return toff_t(target);
}

// Nothing is freed here, because the MemoryFile belongs to the caller, who still reads its bytes
// after TIFFClose.
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
// Returning 0 reports that mapping is not available, so libtiff uses the read callback.
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

TIFF* OpenMemory(MemoryFile& file, const char* mode) {
  return TIFFClientOpen("memory", mode, &file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                        MemoryMap, MemoryUnmap);
}

// Deletes the heap copy of the shared pointer made in CGImage. The pixels themselves go with the
// last reference.
void ReleaseSharedPixels(void* info, const void*, size_t) {
  delete static_cast<std::shared_ptr<unsigned char[]>*>(info);
}

}  // namespace

NSBitmapImageRep::~NSBitmapImageRep() {
  if (mImage) CGImageRelease(mImage);
}

// Checks the whole layout before it writes any field, then adopts planes[0] or allocates cleared
// pixels. It does not release the receiver on failure; that is left to the initialiser that called
// it.
bool NSBitmapImageRep::setUp(NSInteger width, NSInteger height, NSInteger samplesPerPixel, BOOL hasAlpha,
                             NSString* colorSpaceName, NSBitmapFormat bitmapFormat, NSInteger bytesPerRow,
                             NSInteger bitsPerPixel, unsigned char** planes) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (samplesPerPixel < 1 || samplesPerPixel > 4 || (hasAlpha && samplesPerPixel < 2)) return false;
  if (!hasAlpha && samplesPerPixel == 2) return false;  // no colour model has two colour samples
  if (bitmapFormat & NSBitmapFormatFloatingPointSamples) return false;
  // The minimum is one byte a sample, and a pixel may be wider than that: three samples fit in 24
  // bits, or in 32 with a spare byte.
  const NSInteger minimumBits = samplesPerPixel * 8;
  if (bitsPerPixel == 0) bitsPerPixel = minimumBits;
  if (bitsPerPixel < minimumBits || bitsPerPixel % 8 != 0 || bitsPerPixel > 32) return false;
  // Ten pixels of 32 bits need 40 bytes, so a row of 64 is accepted as padded and a row of 39 is
  // refused.
  const NSInteger minimumRow = width * (bitsPerPixel / 8);
  if (bytesPerRow == 0) bytesPerRow = minimumRow;
  if (bytesPerRow < minimumRow) return false;

  mPixelsWide = width;
  mPixelsHigh = height;
  mSize = NSMakeSize(CGFloat(width), CGFloat(height));
  mBitsPerSample = 8;
  mSamplesPerPixel = samplesPerPixel;
  mHasAlpha = hasAlpha;
  mFormat = bitmapFormat & (NSBitmapFormatAlphaFirst | NSBitmapFormatAlphaNonpremultiplied);
  mBytesPerRow = bytesPerRow;
  mBitsPerPixel = bitsPerPixel;
  // A single colour sample means grey, whatever name was passed. Otherwise a name that is not the
  // calibrated RGB one becomes device RGB.
  if (samplesPerPixel - (hasAlpha ? 1 : 0) == 1) mColorSpaceName = NSDeviceWhiteColorSpace;
  else if (colorSpaceName && colorSpaceName->isEqualToString(NSCalibratedRGBColorSpace))
    mColorSpaceName = NSCalibratedRGBColorSpace;
  else mColorSpaceName = NSDeviceRGBColorSpace;

  if (planes && planes[0]) {
    // mOwned stays empty here, and CGImage takes that to mean the memory belongs to someone else.
    mData = planes[0];
  } else {
    const size_t bytes = size_t(bytesPerRow) * size_t(height);
    mOwned.reset(new (std::nothrow) unsigned char[bytes]());
    if (!mOwned) return false;
    mData = mOwned.get();
  }
  return true;
}

NSBitmapImageRep* NSBitmapImageRep::
    initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
        unsigned char** planes, NSInteger width, NSInteger height, NSInteger bitsPerSample, NSInteger samplesPerPixel,
        BOOL hasAlpha, BOOL isPlanar, NSString* colorSpaceName, NSBitmapFormat bitmapFormat, NSInteger bytesPerRow,
        NSInteger bitsPerPixel) {
  if (!init()) return nil;
  if (bitsPerSample != 8 || isPlanar ||
      !setUp(width, height, samplesPerPixel, hasAlpha, colorSpaceName, bitmapFormat, bytesPerRow, bitsPerPixel,
             planes)) {
    release();
    return nil;
  }
  return this;
}

NSBitmapImageRep* NSBitmapImageRep::initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
    NSInteger width, NSInteger height, NSInteger samplesPerPixel, BOOL hasAlpha, NSString* colorSpaceName,
    NSBitmapFormat bitmapFormat) {
  return initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
      nullptr, width, height, 8, samplesPerPixel, hasAlpha, NO, colorSpaceName, bitmapFormat, 0, 0);
}

NSBitmapImageRep* NSBitmapImageRep::initWithCGImage(CGImageRef image) {
  if (!image) {
    release();
    return nil;
  }
  const auto width = NSInteger(CGImageGetWidth(image)), height = NSInteger(CGImageGetHeight(image));
  // Only 8-bit monochrome images stay grey. Others, such as 16-bit grey, are converted to RGBA
  // when they are drawn.
  const bool grey = CGColorSpaceGetModel(CGImageGetColorSpace(image)) == kCGColorSpaceModelMonochrome &&
                    CGImageGetBitsPerPixel(image) == 8;
  // The initialiser called here has already released the receiver when it fails, so a release here
  // would be one too many.
  if (!initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
          width, height, grey ? 1 : 4, grey ? NO : YES, grey ? NSDeviceWhiteColorSpace : NSDeviceRGBColorSpace, 0))
    return nil;
  // Drawn with the copy operator: the pixels arrive exactly, alpha included.
  CGContextRef context = createCGBitmapContext();
  if (context) {
    CGContextSetBlendMode(context, kCGBlendModeCopy);
    CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image);
    CGContextRelease(context);
  }
  return this;
}

NSBitmapImageRep* NSBitmapImageRep::initWithData(NSData* data) {
  if (!init()) return nil;
  if (!data || data->length() == 0) {
    release();
    return nil;
  }
  MemoryFile file;
  file.data = static_cast<const unsigned char*>(data->bytes());
  file.size = data->length();
  // The "m" in the mode turns off memory mapping in libtiff.
  TIFF* tiff = OpenMemory(file, "rm");
  if (!tiff) {
    release();
    return nil;
  }
  uint32_t width = 0, height = 0;
  uint16_t extraSamples = 0;
  uint16_t* extraKinds = nullptr;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraSamples, &extraKinds);
  // The size is the file's claim: a picture beyond the limit is refused before any pixel memory is taken.
  bool ok = width > 0 && height > 0 && uint64_t(width) * height <= uint64_t(kMaxTIFFPixels);
  char message[1024];
  TIFFRGBAImage image{};
  // The tests run in order and stop at the first failure. TIFFRGBAImageEnd may only follow a
  // successful Begin, so it sits inside the block below.
  ok = ok && TIFFRGBAImageOK(tiff, message) && TIFFRGBAImageBegin(&image, tiff, 0, message);
  if (ok) {
    // libtiff decodes every layout it knows into premultiplied R,G,B,A words, straight into the pixels
    // (one word a pixel, rows from the top, no padding). calloc takes large blocks from the system already
    // cleared, so pages no strip reaches are never touched: a file that claims much and holds little
    // costs little.
    const size_t bytes = size_t(width) * height * 4;
    std::shared_ptr<unsigned char[]> pixels(static_cast<unsigned char*>(std::calloc(bytes, 1)), &std::free);
    unsigned char* planes[] = {pixels.get()};
    // Without extra samples the picture has three samples in 32-bit pixels, and the fourth byte is
    // ignored. setUp also applies the limit on each side: 40000 x 10 passes the pixel count above
    // but is refused here.
    ok = pixels && setUp(NSInteger(width), NSInteger(height), extraSamples > 0 ? 4 : 3, extraSamples > 0 ? YES : NO,
                         NSDeviceRGBColorSpace, 0, 0, 32, planes);
    if (ok) {
      // Ownership moves to the rep only once setUp has accepted the layout; until then the local
      // pointer frees the pixels. If decoding fails afterwards, releasing the rep frees them.
      mOwned = std::move(pixels);
      // Must be set between Begin and Get. libtiff otherwise puts the bottom row first, while row
      // 0 here is the top one.
      image.req_orientation = ORIENTATION_TOPLEFT;
      ok = TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(mData), width, height) == 1;
    }
    TIFFRGBAImageEnd(&image);
  }
  TIFFClose(tiff);
  if (!ok) {
    release();
    return nil;
  }
  return this;
}

NSBitmapImageRep* NSBitmapImageRep::imageRepWithData(NSData* data) {
  NSBitmapImageRep* rep = alloc()->initWithData(data);
  return rep ? rep->autorelease() : nil;
}

// Gives 3 for R,G,B,A, 1 for grey with alpha and 0 when alpha comes first. The result has a
// meaning only if mHasAlpha is set: for plain RGB it would be 2, the blue sample.
size_t NSBitmapImageRep::alphaSampleOffset() const {
  return (mFormat & NSBitmapFormatAlphaFirst) ? 0 : size_t(mSamplesPerPixel - 1);
}

// Writes the rows one at a time through a buffer that holds only the samples, which drops row
// padding and spare bytes. Returns nil if libtiff cannot open the output or a row fails.
NSData* NSBitmapImageRep::TIFFRepresentation() const {
  MemoryFile file;
  file.writing = true;
  TIFF* tiff = OpenMemory(file, "w");
  if (!tiff) return nil;
  const uint16_t samples = uint16_t(mSamplesPerPixel);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(mPixelsWide));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(mPixelsHigh));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, isGrey() ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(mPixelsHigh));
  if (mHasAlpha) {
    // The samples are written as they are stored, so this tag has to tell readers whether the
    // colours are already multiplied by alpha.
    const uint16_t kind = (mFormat & NSBitmapFormatAlphaNonpremultiplied) ? EXTRASAMPLE_UNASSALPHA : EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
  }
  // TIFF keeps alpha after the colour samples and no padding.
  std::vector<unsigned char> row(size_t(mPixelsWide) * samples);
  // stride is the distance between pixels in memory and can exceed the number of samples. A pixel
  // stored as A,R,G,B = 255,10,20,30 is written as 10,20,30,255.
  const size_t stride = size_t(mBitsPerPixel / 8), colour = colourSampleOffset(), alpha = alphaSampleOffset();
  const size_t colourSamples = size_t(samples) - (mHasAlpha ? 1 : 0);
  bool ok = true;
  for (NSInteger y = 0; ok && y < mPixelsHigh; ++y) {
    const unsigned char* src = mData + size_t(y) * size_t(mBytesPerRow);
    for (NSInteger x = 0; x < mPixelsWide; ++x) {
      const unsigned char* p = src + size_t(x) * stride;
      unsigned char* q = row.data() + size_t(x) * samples;
      for (size_t s = 0; s < colourSamples; ++s) q[s] = p[colour + s];
      if (mHasAlpha) q[colourSamples] = p[alpha];
    }
    ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
  }
  // Closing writes the TIFF directory through the callbacks, so the bytes are complete only after
  // this call.
  TIFFClose(tiff);
  if (!ok) return nil;
  return NSData::dataWithBytes_length(file.bytes.data(), file.bytes.size());
}

NSColor* NSBitmapImageRep::colorAtX_y(NSInteger x, NSInteger y) const {
  if (x < 0 || y < 0 || x >= mPixelsWide || y >= mPixelsHigh) return nil;
  const unsigned char* p = mData + size_t(y) * size_t(mBytesPerRow) + size_t(x) * size_t(mBitsPerPixel / 8);
  const CGFloat a = mHasAlpha ? p[alphaSampleOffset()] / 255.0 : 1.0;
  const bool premultiplied = mHasAlpha && !(mFormat & NSBitmapFormatAlphaNonpremultiplied);
  auto sample = [&](size_t i) {
    const CGFloat v = p[colourSampleOffset() + i] / 255.0;
    // Undoes the premultiplication: a stored 64 with alpha 128 gives 0.5. Zero alpha gives 0 to
    // avoid dividing by zero, and the cap at 1 handles a stored colour greater than its alpha.
    return premultiplied ? (a > 0 ? std::min(CGFloat(1), v / a) : 0) : v;
  };
  if (isGrey()) return NSColor::colorWithDeviceWhite_alpha(sample(0), a);
  return NSColor::colorWithDeviceRed_green_blue_alpha(sample(0), sample(1), sample(2), a);
}

void NSBitmapImageRep::setColor_atX_y(NSColor* color, NSInteger x, NSInteger y) {
  if (!color || x < 0 || y < 0 || x >= mPixelsWide || y >= mPixelsHigh) return;
  unsigned char* p = mData + size_t(y) * size_t(mBytesPerRow) + size_t(x) * size_t(mBitsPerPixel / 8);
  const CGFloat a = mHasAlpha ? color->alphaComponent() : 1.0;
  const bool premultiplied = mHasAlpha && !(mFormat & NSBitmapFormatAlphaNonpremultiplied);
  auto store = [&](size_t i, CGFloat v) {
    // Adding 0.5 rounds to the nearest byte. A component of 0.5 at alpha 0.5 is stored as 64 when
    // premultiplied (0.25 * 255 + 0.5 = 64.25), and as 128 when not.
    p[colourSampleOffset() + i] = static_cast<unsigned char>((premultiplied ? v * a : v) * 255 + 0.5);
  };
  if (isGrey()) {
    store(0, color->whiteComponent());
  } else {
    store(0, color->redComponent());
    store(1, color->greenComponent());
    store(2, color->blueComponent());
  }
  if (mHasAlpha) p[alphaSampleOffset()] = static_cast<unsigned char>(a * 255 + 0.5);
}

// The caller's array needs room for samplesPerPixel values. It is left untouched when the position
// is outside the bitmap.
void NSBitmapImageRep::getPixel_atX_y(NSUInteger* pixel, NSInteger x, NSInteger y) const {
  if (!pixel || x < 0 || y < 0 || x >= mPixelsWide || y >= mPixelsHigh) return;
  const unsigned char* p = mData + size_t(y) * size_t(mBytesPerRow) + size_t(x) * size_t(mBitsPerPixel / 8);
  for (NSInteger s = 0; s < mSamplesPerPixel; ++s) pixel[s] = p[s];
}

CGBitmapInfo NSBitmapImageRep::bitmapInfo() const {
  const bool first = mFormat & NSBitmapFormatAlphaFirst;
  const bool premultiplied = !(mFormat & NSBitmapFormatAlphaNonpremultiplied);
  if (isGrey()) return mHasAlpha ? CGBitmapInfo(first ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaPremultipliedLast)
                                 : CGBitmapInfo(kCGImageAlphaNone);
  if (!mHasAlpha) {
    // A packed 24-bit pixel has no fourth byte, whereas a 32-bit pixel without alpha must name its
    // spare byte as one to skip.
    if (mBitsPerPixel == 24) return kCGImageAlphaNone;
    return (first ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaNoneSkipLast) | kCGBitmapByteOrder32Big;
  }
  // The big-endian 32-bit order makes Quartz take the components in memory order, so the bytes
  // read R,G,B,A on a little-endian machine too.
  if (premultiplied)
    return (first ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder32Big;
  return (first ? kCGImageAlphaFirst : kCGImageAlphaLast) | kCGBitmapByteOrder32Big;
}

// Builds the image on the first call and returns the same one afterwards. The rep keeps the
// reference and releases it in its destructor, so a caller who needs the image for longer must
// retain it.
CGImageRef NSBitmapImageRep::CGImage() const {
  if (mImage) return mImage;
  const size_t bytes = size_t(mBytesPerRow) * size_t(mPixelsHigh);
  // For owned pixels the provider holds its own shared reference, so the image may outlive the
  // rep. Callers' memory gets no release callback and must stay valid by itself.
  CGDataProviderRef provider =
      mOwned ? CGDataProviderCreateWithData(new std::shared_ptr<unsigned char[]>(mOwned), mData, bytes, ReleaseSharedPixels)
             : CGDataProviderCreateWithData(nullptr, mData, bytes, nullptr);
  CGColorSpaceRef space = isGrey() ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
  mImage = CGImageCreate(size_t(mPixelsWide), size_t(mPixelsHigh), 8, size_t(mBitsPerPixel), size_t(mBytesPerRow), space,
                         bitmapInfo(), provider, nullptr, true, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  return mImage;
}

// Refuses alpha that is not premultiplied, grey with alpha, and colour in anything but 32-bit
// pixels. The context draws straight into mData and holds no reference to mOwned, so the pixels
// must outlive it.
CGContextRef NSBitmapImageRep::createCGBitmapContext() const {
  if (mFormat & NSBitmapFormatAlphaNonpremultiplied && mHasAlpha) return nullptr;
  if (isGrey() && mHasAlpha) return nullptr;
  if (!isGrey() && mBitsPerPixel != 32) return nullptr;
  CGColorSpaceRef space = isGrey() ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(mData, size_t(mPixelsWide), size_t(mPixelsHigh), 8, size_t(mBytesPerRow),
                                               space, bitmapInfo());
  CGColorSpaceRelease(space);
  return context;
}

NSBitmapImageRep* NSBitmapImageRep::initWithFocusedViewRect(NSRect rect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  CGContextRef c = context ? context->CGContext() : nullptr;
  // CGBitmapContextGetData is null for a context that is not a bitmap, which leads to the nil
  // result below.
  CGImageRef all = c && CGBitmapContextGetData(c) ? CGBitmapContextCreateImage(c) : nullptr;
  if (!all) {
    release();
    return nil;
  }
  // Device pixels of the rectangle, then rows counted from the top as image rectangles are.
  CGRect device = CGRectIntegral(CGRectApplyAffineTransform(rect, CGContextGetCTM(c)));
  const CGFloat height = CGFloat(CGImageGetHeight(all));
  // With an image 100 rows high, a device rectangle from y 10 to 30 starts at row 100 - 30 = 70
  // from the top.
  CGRect fromTop = CGRectMake(device.origin.x, height - CGRectGetMaxY(device), device.size.width, device.size.height);
  // Cuts off what lies outside the bitmap; a rectangle wholly outside becomes empty and ends in
  // nil.
  fromTop = CGRectIntersection(fromTop, CGRectMake(0, 0, CGFloat(CGImageGetWidth(all)), height));
  CGImageRef part = CGRectIsEmpty(fromTop) ? nullptr : CGImageCreateWithImageInRect(all, fromTop);
  CGImageRelease(all);
  if (!part) {
    release();
    return nil;
  }
  NSBitmapImageRep* made = initWithCGImage(part);
  CGImageRelease(part);
  // The size stays in user space while the pixels are counted in device space: under a scale of 2,
  // a 50 x 50 rectangle gives 100 x 100 pixels with a size of 50 x 50.
  if (made) made->setSize(rect.size);
  return made;
}
