/*
 * Turns Quartz images, TIFF data and raw bitmaps into source nodes of a recipe, and builds
 * transforms and crops over them. The loaders check the size, bring their input to 8-bit pixels in
 * a known channel order and meet in initWithPixels, which stores them as floats. A transform or
 * crop leaves the receiver as it is and returns a new image whose recipe is built over the
 * receiver's. A loader that fails releases its own object and returns nil, so callers must go on
 * with the returned pointer.
 */
#include "CIImage.h"

#include "CIPixelFormat.h"
#include "CIRecipe.h"

#include <tiffio.h>

#include <cstring>

NS_DEFINE_CLASS(CIImage, c) {
  c.method("extent", &CIImage::extent);
}

namespace {

constexpr long kMaxSide = 1L << 15;
// A few bytes of header can claim any size: a picture is read only when its raster stays within 256 MB.
constexpr long kMaxPixels = 1L << 26;

// The sides are checked before they are multiplied, so the product stays within 2^30 and cannot
// overflow. 8192 x 8192 is exactly the pixel limit and passes; 8192 x 8193 does not. As floats a
// pixel takes 16 bytes, so the largest image needs 1 GB once converted.
bool SizeIsSane(long width, long height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// libtiff reading from memory.
struct MemoryFile {
  // Borrowed from the caller's data, which must stay alive until TIFFClose.
  const uint8_t* bytes;
  toff_t size;
  toff_t position = 0;
};

tsize_t MemoryRead(thandle_t h, tdata_t buffer, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  // A position at or past the end leaves 0 bytes instead of wrapping below zero. With 100 bytes,
  // position 90 and a request for 20, 10 are copied; the short count tells libtiff that the data
  // ended.
  toff_t left = f->position < f->size ? f->size - f->position : 0;
  toff_t n = std::min<toff_t>(left, toff_t(size));
  std::memcpy(buffer, f->bytes + f->position, n);
  f->position += n;
  return tsize_t(n);
}
tsize_t MemoryWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t MemorySeek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  // The position may land past the end, which MemoryRead copes with. toff_t is unsigned, so a
  // negative offset wraps in the sum and still gives the right place.
  toff_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
  f->position = base + offset;
  return f->position;
}
// Nothing to free: the MemoryFile is a local of initWithData.
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }

// Runs once at static initialisation. The handlers are global to libtiff, so its messages are
// silenced for the whole process and damaged data shows only in return values.
const bool sTIFFQuiet = [] {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  return true;
}();

}  // namespace

CIImage* CIImage::imageWithRecipe(std::shared_ptr<const CI::Node> recipe) {
  CIImage* image = new_();
  if (!image) return nil;
  image->mRecipe = std::move(recipe);
  return image->autorelease();
}

CIImage* CIImage::emptyImage() {
  CIImage* image = new_();
  return image ? image->autorelease() : nil;
}

id CIImage::init() {
  if (!super::init()) return nil;
  // A source of no pixels rather than a null recipe, so transforms and crops of an empty image
  // have a node to build on.
  mRecipe = CI::MakeSource({}, 0, 0);
  return this;
}

CIImage* CIImage::initWithPixels(const uint8_t* bytes, size_t bytesPerRow, long width, long height,
                                 CIFormat format) {
  int offsets[4];
  // The size check must come before the row check, because a negative width would turn into a huge
  // size_t. Rows may be padded: a width of 100 needs 400 bytes, and with 416 the last 16 are
  // skipped.
  if (!init() || !bytes || !SizeIsSane(width, height) || bytesPerRow < size_t(width) * 4 ||
      !CI::ChannelOffsets(format, offsets)) {
    release();
    return nil;
  }
  std::vector<float> pixels;
  CI::BytesToFloats(bytes, bytesPerRow, width, height, offsets, pixels);
  mRecipe = CI::MakeSource(std::move(pixels), width, height);
  return this;
}

CIImage* CIImage::initWithCGImage(CGImageRef image) {
  long width = image ? long(CGImageGetWidth(image)) : 0, height = image ? long(CGImageGetHeight(image)) : 0;
  if (!SizeIsSane(width, height)) {
    release();
    return nil;
  }
  // Quartz converts whatever layout the image has into A, R, G, B bytes.
  std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(bytes.data(), size_t(width), size_t(height), 8, size_t(width) * 4,
                                               space, kCGImageAlphaPremultipliedFirst);
  CGColorSpaceRelease(space);
  if (!context) {
    release();
    return nil;
  }
  // The buffer starts zeroed, so transparent parts stay 0. Quartz keeps the top row first in
  // bitmap memory, which is the row order initWithPixels reads.
  CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image);
  CGContextRelease(context);
  return initWithPixels(bytes.data(), size_t(width) * 4, width, height, kCIFormatARGB8);
}

CIImage* CIImage::initWithData(NSData* data) {
  if (!data || data->length() == 0) {
    release();
    return nil;
  }
  MemoryFile file{static_cast<const uint8_t*>(data->bytes()), toff_t(data->length())};
  // The "m" in the mode turns memory mapping off, as there are no map functions to pass.
  TIFF* tiff = TIFFClientOpen("memory", "rm", &file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                              nullptr, nullptr);
  if (!tiff) {
    release();
    return nil;
  }
  // Zero until read, so a file that lacks either tag fails the size check.
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::vector<uint32_t> raster;
  bool ok = SizeIsSane(long(width), long(height));
  if (ok) {
    raster.resize(size_t(width) * height);
    // The raster is allocated only once the header's size has passed. Libtiff puts the bottom row
    // first unless asked for the top left, and the final 0 lets it carry on past read errors.
    ok = TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
  }
  // Closed before the result is tested, so both outcomes free the handle.
  TIFFClose(tiff);
  if (!ok) {
    release();
    return nil;
  }
  // libtiff answers associated (premultiplied) samples as they are stored and multiplies unassociated
  // alpha in itself, so its packed pixels are premultiplied R, G, B, A.
  std::vector<uint8_t> bytes(raster.size() * 4);
  for (size_t i = 0; i < raster.size(); ++i) {
    bytes[i * 4 + 0] = uint8_t(TIFFGetR(raster[i]));
    bytes[i * 4 + 1] = uint8_t(TIFFGetG(raster[i]));
    bytes[i * 4 + 2] = uint8_t(TIFFGetB(raster[i]));
    bytes[i * 4 + 3] = uint8_t(TIFFGetA(raster[i]));
  }
  return initWithPixels(bytes.data(), size_t(width) * 4, long(width), long(height), kCIFormatRGBA8);
}

CIImage* CIImage::initWithBitmapData_bytesPerRow_size_format_colorSpace(NSData* data, size_t bytesPerRow,
                                                                        CGSize size, CIFormat format,
                                                                        CGColorSpaceRef) {
  long width = long(size.width), height = long(size.height);
  // The last row need not be padded: 10 x 3 pixels with 48 bytes a row need 48 * 2 + 40 = 136
  // bytes, not 144.
  if (!data || !SizeIsSane(width, height) || bytesPerRow < size_t(width) * 4 ||
      data->length() < bytesPerRow * size_t(height - 1) + size_t(width) * 4) {
    release();
    return nil;
  }
  return initWithPixels(static_cast<const uint8_t*>(data->bytes()), bytesPerRow, width, height, format);
}

CIImage* CIImage::imageWithCGImage(CGImageRef image) {
  // A failed init has already released the object, so only a non-nil result is autoreleased.
  CIImage* made = alloc()->initWithCGImage(image);
  return made ? made->autorelease() : nil;
}

CIImage* CIImage::imageWithData(NSData* data) {
  CIImage* made = alloc()->initWithData(data);
  return made ? made->autorelease() : nil;
}

CIImage* CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(NSData* data, size_t bytesPerRow,
                                                                         CGSize size, CIFormat format,
                                                                         CGColorSpaceRef colorSpace) {
  CIImage* made = alloc()->initWithBitmapData_bytesPerRow_size_format_colorSpace(data, bytesPerRow, size, format,
                                                                                  colorSpace);
  return made ? made->autorelease() : nil;
}

CGRect CIImage::extent() const { return mRecipe ? mRecipe->Extent() : CGRectZero; }

CIImage* CIImage::imageByApplyingTransform(CGAffineTransform transform) const {
  return imageWithRecipe(CI::MakeTransform(mRecipe, transform));
}

CIImage* CIImage::imageByCroppingToRect(CGRect rect) const {
  return imageWithRecipe(CI::MakeCrop(mRecipe, rect));
}
