/*
 * Checks bitmap contexts and colour spaces by the bytes and values they give back: where a filled
 * pixel lands in memory, who owns that memory, which layouts are refused, and whether an image
 * taken from a context keeps its pixels. The byte order test runs from one table, whose expected
 * bytes are compared with a pixel cut out of the caller's buffer. Drawing calls and plain reads or
 * writes of that buffer alternate with no flush between them, so a drawing must have reached the
 * memory by the time its call returns.
 */
#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// None stands for the alpha-only layout, which has no colour space at all.
enum class Space { RGB, Grey, None };

// Returns a new reference that the caller releases, or null for Space::None.
CGColorSpaceRef MakeSpace(Space s) {
  return s == Space::RGB ? CGColorSpaceCreateDeviceRGB() : s == Space::Grey ? CGColorSpaceCreateDeviceGray() : nullptr;
}

// One row of the byte order test. The expected bytes are in memory order. Premultiplied colours at
// alpha 0.4 are 1 * 0.4 * 255 = 102, 0.2 * 0.4 * 255 = 20 and 0.6 * 0.4 * 255 = 61; the opaque
// ones are 255, 51 and 153.
struct Layout {
  const char* name;
  Space space;
  uint32_t info;
  size_t bytesPerPixel;
  std::vector<uint8_t> opaque;       // after filling with (1, 0.2, 0.6, 1) (grey: 0.2; alpha: 1)
  std::vector<uint8_t> translucent;  // after filling with (1, 0.2, 0.6, 0.4) over transparent black
};

// The little-endian rows take the same 32-bit pixel with its bytes reversed, so alpha-first
// A,R,G,B becomes B,G,R,A in memory. Where the alpha byte is skipped, the translucent colours stay
// the same, since the fill lies over black, but the skipped byte reads 255 instead of 102.
const Layout kLayouts[] = {
    {"A,R,G,B premultiplied", Space::RGB, kCGImageAlphaPremultipliedFirst, 4, {255, 255, 51, 153}, {102, 102, 20, 61}},
    {"x,R,G,B", Space::RGB, kCGImageAlphaNoneSkipFirst, 4, {255, 255, 51, 153}, {255, 102, 20, 61}},
    {"R,G,B,x", Space::RGB, kCGImageAlphaNoneSkipLast, 4, {255, 51, 153, 255}, {102, 20, 61, 255}},
    {"R,G,B,A premultiplied", Space::RGB, kCGImageAlphaPremultipliedLast, 4, {255, 51, 153, 255}, {102, 20, 61, 102}},
    {"B,G,R,A little-endian", Space::RGB, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 4,
     {153, 51, 255, 255}, {61, 20, 102, 102}},
    {"B,G,R,x little-endian", Space::RGB, kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little, 4,
     {153, 51, 255, 255}, {61, 20, 102, 255}},
    {"A,B,G,R little-endian", Space::RGB, kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Little, 4,
     {255, 153, 51, 255}, {102, 61, 20, 102}},
    {"x,B,G,R little-endian", Space::RGB, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder32Little, 4,
     {255, 153, 51, 255}, {255, 61, 20, 102}},
    {"grey", Space::Grey, kCGImageAlphaNone, 1, {51}, {20}},
    {"alpha only", Space::None, kCGImageAlphaOnly, 1, {255}, {102}},
};

// Allows a difference of one for rounding in the blend. The loop runs over want, so got must be at
// least as long. The casts to int keep the difference signed.
bool Near(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  for (size_t i = 0; i < want.size(); ++i)
    if (std::abs(int(got[i]) - int(want[i])) > 1) return false;
  return true;
}

// Copies one pixel out of the buffer. The row counts from the start of memory, which is the top of
// the picture, unlike user y, and nothing is checked against the buffer's size.
std::vector<uint8_t> PixelAt(const std::vector<uint8_t>& memory, size_t rowBytes, size_t row, size_t column,
                             size_t bytesPerPixel) {
  const uint8_t* p = memory.data() + row * rowBytes + column * bytesPerPixel;
  return std::vector<uint8_t>(p, p + bytesPerPixel);
}

// A pixel filled at user (2, 1) of a 5 x 4 bitmap lands in memory row 4 - 1 - 1 = 2, column 2, in the
// documented byte order; rows that the fill does not reach keep their bytes.
TEST(CGBitmapContext, APixelLandsAtTheDocumentedBytes) {
  for (const Layout& layout : kLayouts) {
    for (bool translucent : {false, true}) {
      SCOPED_TRACE(std::string(layout.name) + (translucent ? " translucent" : " opaque"));
      // The stride is 5 * 4 + 3 = 23 for four-byte pixels and 5 + 3 = 8 for one-byte ones, so code
      // that computes rows from the width alone would miss the pixel.
      const size_t width = 5, height = 4, rowBytes = width * layout.bytesPerPixel + 3;  // padded rows
      std::vector<uint8_t> memory(rowBytes * height, 0);
      // Byte 1 is never the skipped byte of a layout, which is at index 0 or 3, so it has to
      // survive even where skipped bytes are set to 255.
      memory[rowBytes * 0 + 1] = 0x5A;  // a byte on a row that no drawing reaches
      CGColorSpaceRef space = MakeSpace(layout.space);
      CGContextRef c = CGBitmapContextCreate(memory.data(), width, height, 8, rowBytes, space, layout.info);
      // The context outlives this reference, so it must hold on to whatever it needs of the space.
      CGColorSpaceRelease(space);
      ASSERT_NE(c, nullptr);
      const double alpha = translucent ? 0.4 : 1.0;
      // The alpha-only layout takes the RGB branch too; of that colour only the alpha shows up in
      // its single byte.
      if (layout.space == Space::Grey)
        CGContextSetGrayFillColor(c, 0.2, alpha);
      else
        CGContextSetRGBFillColor(c, 1, 0.2, 0.6, alpha);
      CGContextFillRect(c, CGRectMake(2, 1, 1, 1));
      const auto got = PixelAt(memory, rowBytes, 2, 2, layout.bytesPerPixel);
      const auto& want = translucent ? layout.translucent : layout.opaque;
      EXPECT_TRUE(Near(got, want)) << int(got[0]) << "," << int(got.back());
      EXPECT_EQ(memory[1], 0x5A);
      // The pixel just right of the fill shows that the fill did not spill over. For four-byte
      // pixels it starts at 2 * 23 + 3 * 4 = 58.
      const auto neighbour = PixelAt(memory, rowBytes, 2, 3, layout.bytesPerPixel);
      const uint32_t alphaInfo = layout.info & kCGBitmapAlphaInfoMask;
      const bool skips = alphaInfo == kCGImageAlphaNoneSkipFirst || alphaInfo == kCGImageAlphaNoneSkipLast;
      int nonzero = 0;
      for (uint8_t v : neighbour) nonzero += v != 0;
      EXPECT_LE(nonzero, skips ? 1 : 0);  // at most the skipped byte, set to 255
      EXPECT_EQ(CGBitmapContextGetData(c), memory.data());
      EXPECT_EQ(CGBitmapContextGetBytesPerRow(c), rowBytes);
      EXPECT_EQ(CGBitmapContextGetBitsPerPixel(c), 8 * layout.bytesPerPixel);
      CGContextRelease(c);
    }
  }
}

// The caller's memory is the truth between calls: bytes written directly are what the next
// drawing composites over.
TEST(CGBitmapContext, DrawingCompositesOverBytesTheCallerWrote) {
  // The indices say where a channel sits within the four bytes; an alphaIndex of -1 means the
  // layout has no alpha to check.
  struct Case {
    uint32_t info;
    uint8_t red[4];  // opaque red in the layout
    int redIndex, blueIndex, alphaIndex;
  };
  const Case cases[] = {
      {kCGImageAlphaPremultipliedFirst, {255, 255, 0, 0}, 1, 3, 0},
      {kCGImageAlphaNoneSkipLast, {255, 0, 0, 0}, 0, 2, -1},
      {kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, {0, 0, 255, 255}, 2, 0, 3},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> memory(4 * 4 * 4, 0);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(memory.data(), 4, 4, 8, 16, space, k.info);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, 0, 1, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 4, 4));  // green everywhere, through the context
    // The context is not told of this write. Had it kept a private copy of the pixels, the next
    // fill would blend with the green and leave no red.
    for (size_t i = 0; i < memory.size(); i += 4) std::memcpy(&memory[i], k.red, 4);  // red, behind its back
    CGContextSetRGBFillColor(c, 0, 0, 1, 0.5);
    CGContextFillRect(c, CGRectMake(0, 0, 4, 4));
    for (size_t i = 0; i < memory.size(); i += 4) {
      // Half blue over opaque red leaves 255 * 0.5 = 127.5 in both channels, so either rounding
      // passes.
      EXPECT_NEAR(memory[i + k.redIndex], 128, 1) << k.info;
      EXPECT_NEAR(memory[i + k.blueIndex], 128, 1);
      if (k.alphaIndex >= 0) {
        // Half-transparent paint over an opaque pixel stays opaque: 0.5 + 1 * (1 - 0.5) = 1.
        EXPECT_EQ(memory[i + k.alphaIndex], 255);
      }
    }
    CGContextRelease(c);
  }
}

// A refusal is a null context, not a nearby layout chosen instead.
TEST(CGBitmapContext, RefusesLayoutsItCannotKeepExactly) {
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
  CGColorSpaceRef cmyk = CGColorSpaceCreateDeviceCMYK();
  struct Case {
    const char* what;
    size_t bitsPerComponent, bytesPerRow;
    CGColorSpaceRef space;
    uint32_t info;
  };
  // The rows ask for a 10 x 10 bitmap. A bytesPerRow of 0 leaves the stride to the context, so
  // those rows cannot fail on it; 39 is one short of the 10 * 4 = 40 bytes that a row needs.
  const Case cases[] = {
      {"16-bit components", 16, 0, rgb, kCGImageAlphaPremultipliedFirst},
      {"straight alpha", 8, 0, rgb, kCGImageAlphaFirst},
      {"RGB without alpha byte", 8, 0, rgb, kCGImageAlphaNone},
      {"grey with alpha", 8, 0, grey, kCGImageAlphaPremultipliedLast},
      {"CMYK", 8, 0, cmyk, kCGImageAlphaNone},
      {"too few bytes a row", 8, 39, rgb, kCGImageAlphaPremultipliedFirst},
      {"16-bit byte order", 8, 0, rgb, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder16Little},
      {"no space", 8, 0, nullptr, kCGImageAlphaPremultipliedFirst},
  };
  // Whatever the refusals print is kept out of the test output and dropped. The capture has to be
  // ended by the matching GetCapturedStderr below.
  testing::internal::CaptureStderr();
  for (const Case& k : cases)
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 10, 10, k.bitsPerComponent, k.bytesPerRow, k.space, k.info), nullptr)
        << k.what;
  testing::internal::GetCapturedStderr();
  CGColorSpaceRelease(rgb);
  CGColorSpaceRelease(grey);
  CGColorSpaceRelease(cmyk);
}

// With null data the context allocates its own memory, zeroed; with caller memory it only borrows
// it and reports through the callback when it is done.
TEST(CGBitmapContext, OwnsOrBorrowsItsMemory) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceGray();
  CGContextRef owned = CGBitmapContextCreate(nullptr, 101, 3, 8, 0, space, kCGImageAlphaNone);
  ASSERT_NE(owned, nullptr);
  // A stride of 0 gives exactly the width for grey, with no padding to a multiple of four, so the
  // three rows take 3 * 101 = 303 bytes.
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(owned), 101u);
  auto* bytes = static_cast<uint8_t*>(CGBitmapContextGetData(owned));
  for (size_t i = 0; i < 303; ++i) ASSERT_EQ(bytes[i], 0);
  EXPECT_EQ(CFGetTypeID(owned), CGContextGetTypeID());
  // The extra reference shows that a context is counted like other CF objects: CFRelease undoes
  // the retain, and CGContextRelease then drops the last reference.
  CFRetain(owned);
  EXPECT_EQ(CFGetRetainCount(owned), 2);
  CFRelease(owned);
  CGContextRelease(owned);

  // Filled in by the release callback, so it must outlive the borrowed context.
  struct Released {
    void* data = nullptr;
    int calls = 0;
  } released;
  std::vector<uint8_t> memory(30);
  CGContextRef borrowed = CGBitmapContextCreateWithData(
      memory.data(), 10, 3, 8, 10, space, kCGImageAlphaNone,
      [](void* info, void* data) {
        // The lambda captures nothing, as it has to convert to a plain function pointer; its state
        // arrives through info.
        auto* r = static_cast<Released*>(info);
        r->data = data;
        ++r->calls;
      },
      &released);
  // Dropping the only reference must run the callback before this call returns, once and with the
  // pointer that was passed in.
  CGContextRelease(borrowed);
  EXPECT_EQ(released.calls, 1);
  EXPECT_EQ(released.data, memory.data());
  CGColorSpaceRelease(space);
}

// The context is painted blue after the image is taken; the image must still read red.
TEST(CGBitmapContext, ImagesOfTheContextAreCopies) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef c = CGBitmapContextCreate(nullptr, 2, 2, 8, 0, space, kCGImageAlphaPremultipliedFirst);
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
  CGImageRef image = CGBitmapContextCreateImage(c);
  ASSERT_NE(image, nullptr);
  CGContextSetRGBFillColor(c, 0, 0, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
  // A Copy call returns a reference of our own, released below. Only the first pixel is compared,
  // as the fills covered the whole bitmap.
  CFDataRef bytes = CGDataProviderCopyData(CGImageGetDataProvider(image));
  const uint8_t red[] = {255, 255, 0, 0};
  EXPECT_EQ(std::memcmp(CFDataGetBytePtr(bytes), red, 4), 0);
  EXPECT_EQ(CGImageGetBitmapInfo(image), uint32_t(kCGImageAlphaPremultipliedFirst));
  EXPECT_EQ(CGImageGetBytesPerRow(image), 8u);
  CFRelease(bytes);
  CGImageRelease(image);
  CGContextRelease(c);
  CGColorSpaceRelease(space);
}

TEST(CGColorSpace, TagsModelsAndNames) {
  struct Case {
    CGColorSpaceRef space;
    CGColorSpaceModel model;
    size_t components;
    CFStringRef name;
  };
  // The device spaces have no name, hence null. The order matters, because the sRGB row is used by
  // its index further down.
  const Case cases[] = {
      {CGColorSpaceCreateDeviceGray(), kCGColorSpaceModelMonochrome, 1, nullptr},
      {CGColorSpaceCreateDeviceRGB(), kCGColorSpaceModelRGB, 3, nullptr},
      {CGColorSpaceCreateWithName(kCGColorSpaceGenericRGBLinear), kCGColorSpaceModelRGB, 3,
       kCGColorSpaceGenericRGBLinear},
      {CGColorSpaceCreateWithName(kCGColorSpaceSRGB), kCGColorSpaceModelRGB, 3, kCGColorSpaceSRGB},
      {CGColorSpaceCreateWithName(kCGColorSpaceAdobeRGB1998), kCGColorSpaceModelRGB, 3, kCGColorSpaceAdobeRGB1998},
      {CGColorSpaceCreateWithName(kCGColorSpaceGenericGray), kCGColorSpaceModelMonochrome, 1, kCGColorSpaceGenericGray},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    ASSERT_NE(k.space, nullptr) << i;
    EXPECT_EQ(CGColorSpaceGetModel(k.space), k.model) << i;
    EXPECT_EQ(CGColorSpaceGetNumberOfComponents(k.space), k.components) << i;
    CFStringRef name = CGColorSpaceCopyName(k.space);
    // The pointer comparison comes first so that two nulls match without reaching CFEqual.
    EXPECT_TRUE(name == k.name || CFEqual(name, k.name)) << i;
    if (name) CFRelease(name);
    EXPECT_EQ(CFGetTypeID(k.space), CGColorSpaceGetTypeID());
    // A space equals itself and none of the other rows, even where model and component count
    // agree, as for device RGB and sRGB. The whole table must therefore stay alive until the loop
    // ends.
    for (size_t j = 0; j < std::size(cases); ++j) EXPECT_EQ(bool(CFEqual(k.space, cases[j].space)), i == j) << i << j;
  }
  CGColorSpaceRef another = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  EXPECT_NE(another, cases[3].space);  // a new space each time, equal in value
  EXPECT_TRUE(CFEqual(another, cases[3].space));
  CGColorSpaceRelease(another);
  // An unknown name gives null and not a default space.
  EXPECT_EQ(CGColorSpaceCreateWithName(CFSTR("kCGColorSpaceNoSuchThing")), nullptr);
  for (const Case& k : cases) CGColorSpaceRelease(k.space);
}

}  // namespace
