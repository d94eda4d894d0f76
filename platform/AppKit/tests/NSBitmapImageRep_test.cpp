/*
 * Puts known colours into bitmaps and images, sends them through TIFF, PDF or scaled drawing, and
 * compares single pixels with values worked out by hand. Rep makes the bitmaps and Paint fills
 * them through a graphics context, while ClaimingTIFF and WritePDF build input for the readers.
 * Other cases hand over layouts, data and paths that must be refused with null. Drawing code saves
 * the graphics state, switches the current context and restores it before pixels are read.
 */
#include "AppKitTestSupport.h"

#include <AppKit/NSImage_PDF.h>
#include <Testing/TemporaryFolder.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace AppKitTest;

namespace {

// Null planes leave the storage to the rep, and a zero bytesPerRow or bitsPerPixel lets it work
// out the value: 4 pixels of four 8-bit samples give rows of 16 bytes. The returned reference owns
// the rep, and is empty when the initializer refuses the layout.
NS::Ref<NSBitmapImageRep> Rep(NSInteger width, NSInteger height, NSInteger samples, BOOL alpha, NSBitmapFormat format,
                              NSInteger bytesPerRow = 0, NSInteger bitsPerPixel = 0) {
  return NS::Ref<NSBitmapImageRep>::Adopt(
      NSBitmapImageRep::alloc()
          ->initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
              nullptr, width, height, 8, samples, alpha, NO, NSDeviceRGBColorSpace, format, bytesPerRow, bitsPerPixel));
}

// Draws into the rep through its graphics context: left half red at half opacity, right half blue.
void Paint(NSBitmapImageRep* rep) {
  NSGraphicsContext* context = NSGraphicsContext::graphicsContextWithBitmapImageRep(rep);
  // Fatal assertions return without a value, which is why Paint has to be a void function.
  ASSERT_NE(context, nullptr);
  NSGraphicsContext::saveGraphicsState();
  NSGraphicsContext::setCurrentContext(context);
  const CGFloat w = CGFloat(rep->pixelsWide()), h = CGFloat(rep->pixelsHigh());
  NSColor::colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 0.5)->setFill();
  // Copy replaces the pixels instead of blending with them, so the stored alpha is the colour's
  // own 0.5 whatever the rep held before.
  NSRectFillUsingOperation(NSMakeRect(0, 0, w / 2, h), NSCompositingOperationCopy);
  NSColor::blueColor()->setFill();
  NSRectFill(NSMakeRect(w / 2, 0, w / 2, h));
  NSGraphicsContext::restoreGraphicsState();
}

TEST(BitmapImageRep, LayoutsKeepTheirByteOrderAndRoundTripThroughTIFF) {
  struct Case {
    const char* name;
    NSInteger samples;
    BOOL alpha;
    NSBitmapFormat format;
    int alphaIndex, redIndex;  // where the samples of the half-red pixel lie
  };
  const std::vector<Case> cases = {
      {"RGBA", 4, YES, 0, 3, 0},
      {"ARGB", 4, YES, NSBitmapFormatAlphaFirst, 0, 1},
  };
  for (const auto& c : cases) {
    auto rep = Rep(4, 2, c.samples, c.alpha, c.format);
    ASSERT_TRUE(rep) << c.name;
    EXPECT_EQ(rep->bytesPerRow(), 16) << c.name;
    Paint(rep);
    NSUInteger pixel[4] = {};
    rep->getPixel_atX_y(pixel, 0, 0);
    // Half of 255 is 127.5, so 127 and 128 both pass here. The alphaComponent check further down
    // is tighter and accepts 128 alone.
    EXPECT_NEAR(double(pixel[c.alphaIndex]), 127.5, 0.5) << c.name;
    EXPECT_EQ(pixel[c.redIndex], pixel[c.alphaIndex]) << c.name;  // premultiplied
    // Red equals alpha in a premultiplied pixel, so a sum of twice alpha leaves nothing for green
    // and blue: 128 + 128 + 0 + 0 = 256.
    EXPECT_EQ(pixel[0] + pixel[1] + pixel[2] + pixel[3], 2 * pixel[c.alphaIndex]) << c.name;
    NSColor* left = rep->colorAtX_y(0, 1);
    EXPECT_NEAR(left->redComponent(), 1.0, 0.01) << c.name;  // colours come out without premultiplication
    EXPECT_NEAR(left->alphaComponent(), 128 / 255.0, 1e-9) << c.name;

    NSData* tiff = rep->TIFFRepresentation();
    ASSERT_NE(tiff, nullptr);
    NSBitmapImageRep* back = NSBitmapImageRep::imageRepWithData(tiff);
    ASSERT_NE(back, nullptr) << c.name;
    EXPECT_EQ(back->pixelsWide(), 4);
    EXPECT_EQ(back->pixelsHigh(), 2);
    // Columns 0 and 1 are the half-opaque red, 2 and 3 the blue, so the walk covers both halves.
    // The tolerance of 0.01 allows for two steps of an 8-bit sample (2 / 255 is about 0.008).
    for (NSInteger x = 0; x < 4; ++x) {
      NSColor* a = rep->colorAtX_y(x, 1);
      NSColor* b = back->colorAtX_y(x, 1);
      EXPECT_NEAR(a->redComponent(), b->redComponent(), 0.01) << c.name << " x " << x;
      EXPECT_NEAR(a->blueComponent(), b->blueComponent(), 0.01) << c.name << " x " << x;
      EXPECT_NEAR(a->alphaComponent(), b->alphaComponent(), 0.01) << c.name << " x " << x;
    }
  }
  // Grey: one sample, drawn as luma.
  auto grey = Rep(2, 2, 1, NO, 0);
  ASSERT_TRUE(grey);
  // Rep asks for the RGB colour space in every call; with a single sample the rep reports the
  // white one instead.
  EXPECT_EQ(grey->colorSpaceName(), NSDeviceWhiteColorSpace);
  grey->setColor_atX_y(NSColor::whiteColor(), 1, 0);
  NSBitmapImageRep* greyBack = NSBitmapImageRep::imageRepWithData(grey->TIFFRepresentation());
  ASSERT_NE(greyBack, nullptr);
  EXPECT_NEAR(greyBack->colorAtX_y(1, 0)->redComponent(), 1.0, 1e-9);
  // This pixel was not set, so it also shows that a new rep starts out black rather than with
  // leftover memory.
  EXPECT_NEAR(greyBack->colorAtX_y(0, 0)->redComponent(), 0.0, 1e-9);
}

TEST(BitmapImageRep, RefusesLayoutsItCannotHoldAndDataThatIsNoImage) {
  struct Case {
    const char* name;
    NSInteger width, height, bitsPerSample, samples;
    BOOL alpha, planar;
    NSInteger bytesPerRow, bitsPerPixel;
  };
  // Each row spoils one thing in a layout of four 8-bit samples. Rows of 15 bytes are one short of
  // 4 x 4 = 16, and 24 bits per pixel are fewer than 4 x 8 = 32. The last one has just 160000
  // pixels, far fewer than bitmaps made elsewhere in these tests, so it is the width that is
  // refused.
  const std::vector<Case> cases = {
      {"zero width", 0, 4, 8, 4, YES, NO, 0, 0},
      {"16-bit samples", 4, 4, 16, 4, YES, NO, 0, 0},
      {"planar", 4, 4, 8, 4, YES, YES, 0, 0},
      {"alpha alone", 4, 4, 8, 1, YES, NO, 0, 0},
      {"rows too short", 4, 4, 8, 4, YES, NO, 15, 0},
      {"pixels too small", 4, 4, 8, 4, YES, NO, 0, 24},
      {"too large", 40000, 4, 8, 4, YES, NO, 0, 0},
  };
  for (const auto& c : cases) {
    NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
        nullptr, c.width, c.height, c.bitsPerSample, c.samples, c.alpha, c.planar, NSDeviceRGBColorSpace, 0,
        c.bytesPerRow, c.bitsPerPixel);
    EXPECT_EQ(rep, nullptr) << c.name;
    // Reached only when the expectation above failed; it gives back the reference that alloc made.
    if (rep) rep->release();
  }
  // Quartz draws premultiplied layouts only.
  EXPECT_EQ(NSGraphicsContext::graphicsContextWithBitmapImageRep(Rep(4, 4, 4, YES, NSBitmapFormatAlphaNonpremultiplied)),
            nullptr);
  // The first four bytes are a proper little-endian TIFF signature, so the data gets past a check
  // of the signature alone. The next four, read as the directory offset, point far beyond the end.
  const char junk[] = "II*\0 this is not an image";
  EXPECT_EQ(NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes_length(junk, sizeof junk)), nullptr);
  EXPECT_EQ(NSBitmapImageRep::imageRepWithData(NSData::data()), nullptr);
}

// TIFF data of a few hundred bytes that claims a picture of that size in one strip it does not hold.
std::vector<uint8_t> ClaimingTIFF(uint32_t width, uint32_t height) {
  // Little-endian mark, the number 42, then the offset of the directory, which follows directly at
  // byte 8.
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](uint32_t value, int bytes) {
    // Low byte first, to match the II mark: 258 in two bytes becomes 2, 1.
    for (int i = 0; i < bytes; ++i) tiff.push_back(uint8_t(value >> (8 * i)));
  };
  // Entries stand in ascending tag order, as TIFF requires. The strip is said to hold 0xC0000000
  // bytes, which is 32768 x 32768 pixels of 3 bytes; it stays the same for smaller claims.
  const struct {
    uint16_t tag, type;
    uint32_t value;
  } entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1},          {262, 3, 2},
                 {273, 4, 8},     {277, 3, 3},      {278, 4, height}, {279, 4, 0xC0000000}, {284, 3, 1}};
  put(std::size(entries), 2);
  for (const auto& e : entries) {
    put(e.tag, 2), put(e.type, 2), put(1, 4);
    put(e.value, e.type == 3 ? 2 : 4);
    // The value field has four bytes whatever the type, so a two-byte value is filled up. That
    // keeps each entry at 2 + 2 + 4 + 4 = 12 bytes.
    if (e.type == 3) put(0, 2);
  }
  // A next-directory offset of zero ends the list. Up to here the data has 8 + 2 + 10 x 12 + 4 =
  // 134 bytes; the resize pads it with zeros to 204.
  put(0, 4);
  tiff.resize(204);
  return tiff;
}

TEST(BitmapImageRep, TIFFDataIsReadOnlyUpToTheLimitAndOnlyAsFarAsItHoldsPixels) {
  NS::AutoreleasePool pool;
  auto read = [](const std::vector<uint8_t>& bytes) {
    return NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes_length(bytes.data(), bytes.size()));
  };
  // Beyond the limit nothing is made (this once took two buffers of 4 GiB, cleared); within it, a claim
  // the data does not back is refused as soon as its strip is missing.
  EXPECT_EQ(read(ClaimingTIFF(32768, 32768)), nullptr);
  // One column more than the next claim, so the two lines stand on either side of the limit.
  EXPECT_EQ(read(ClaimingTIFF(8193, 8192)), nullptr);
  EXPECT_EQ(read(ClaimingTIFF(8192, 8192)), nullptr);
  EXPECT_EQ(read(ClaimingTIFF(0, 16)), nullptr);

  // A picture of the limit's size that is whole is read, to its last row.
  auto rep = Rep(8192, 4, 4, YES, 0);
  ASSERT_TRUE(rep);
  rep->setColor_atX_y(NSColor::blueColor(), 8191, 3);
  NSBitmapImageRep* back = NSBitmapImageRep::imageRepWithData(rep->TIFFRepresentation());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->pixelsWide(), 8192);
  EXPECT_NEAR(back->colorAtX_y(8191, 3)->blueComponent(), 1.0, 1e-9);
  // The neighbour must stay clear: a row read back shifted or smeared by one pixel would show
  // here.
  EXPECT_NEAR(back->colorAtX_y(8190, 3)->alphaComponent(), 0.0, 1e-9);
}

// A one-page PDF of that size in points: red on the left half, blue on the right.
void WritePDF(const std::filesystem::path& path, double width, double height) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, width / 2, height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, width / 2, 0, width / 2, height);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The context holds the surface too, so both have to be released before the PDF is completely
  // written and can be opened.
  cairo_surface_destroy(surface);
}

TEST(Image, APDFPageOfAnySizeIsDrawnAtMostTheLimitOnASide) {
  NS::AutoreleasePool pool;
  Testing::TemporaryFolder folder("appkit-pdf");
  struct Case {
    double width, height;       // points
    NSInteger pixelsWide, pixelsHigh;
  };
  // Small pages get one pixel per point and are not enlarged. Larger ones are scaled until the
  // longer side is 2048: for 14000 x 700 the short side is 700 x 2048 / 14000 = 102.4, rounded up
  // to 103.
  const Case cases[] = {
      {200, 100, 200, 100},
      {16384, 16384, 2048, 2048},  // this page once took a bitmap of 1 GiB
      {14000, 700, 2048, 103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const auto path = folder.path() / "page.pdf";
    // Each case overwrites the same file, so an image remembered by its path would show up with
    // the wrong size.
    WritePDF(path, c.width, c.height);
    NSImage* image = NSImageWithPDFFile(NSString::stringWithUTF8String(path.c_str()));
    ASSERT_NE(image, nullptr);
    // The size stays in points even when the bitmap behind it has been reduced.
    EXPECT_TRUE(NSEqualSizes(image->size(), NSMakeSize(c.width, c.height)));
    auto* rep = dynamic_cast<NSBitmapImageRep*>(image->bestRepresentation());
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->pixelsWide(), c.pixelsWide);
    EXPECT_EQ(rep->pixelsHigh(), c.pixelsHigh);
    // Samples are taken at a quarter and three quarters of the width, well away from the seam
    // where the colours may mix.
    const NSInteger middle = c.pixelsHigh / 2;
    EXPECT_NEAR(rep->colorAtX_y(c.pixelsWide / 4, middle)->redComponent(), 1.0, 0.02);
    EXPECT_NEAR(rep->colorAtX_y(c.pixelsWide * 3 / 4, middle)->blueComponent(), 1.0, 0.02);
  }

  // Names of things that are no PDF file to read give no image, at once.
  ASSERT_EQ(mkfifo((folder.path() / "fifo.pdf").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder.path() / "zero.pdf");
  for (const char* name : {"fifo.pdf", "zero.pdf", "missing.pdf"})
    EXPECT_EQ(NSImageWithPDFFile(NSString::stringWithUTF8String((folder.path() / name).c_str())), nullptr) << name;
}

TEST(Image, LockFocusDrawsIntoABitmapThatDrawsScaledWithOpacity) {
  NS::AutoreleasePool pool;
  auto image = NS::Ref<NSImage>::Adopt(NSImage::alloc()->initWithSize(NSMakeSize(2, 2)));
  image->lockFocus();
  NSColor::redColor()->setFill();
  NSRectFill(NSMakeRect(0, 0, 2, 2));
  NSColor::greenColor()->setFill();
  NSRectFill(NSMakeRect(0, 1, 1, 1));  // top left
  image->unlockFocus();
  // There was no current context before lockFocus, so unlockFocus has to bring back none.
  EXPECT_EQ(NSGraphicsContext::currentContext(), nullptr);
  ASSERT_EQ(image->representations()->count(), 1u);

  auto target = Rep(4, 4, 4, YES, 0);
  NSGraphicsContext::saveGraphicsState();
  NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithBitmapImageRep(target));
  // Each image pixel becomes a block of 2 x 2. Smoothing would mix green and red across the blocks
  // and spoil the exact comparisons.
  NSGraphicsContext::currentContext()->setImageInterpolation(NSImageInterpolationNone);
  NSColor::blackColor()->setFill();
  NSRectFill(NSMakeRect(0, 0, 4, 4));
  // The zero source rectangle stands for the whole image. At half opacity over opaque black a full
  // component becomes 1 x 0.5 + 0 x 0.5 = 0.5, while alpha stays 0.5 + 1 x 0.5 = 1.
  image->drawInRect_fromRect_operation_fraction(NSMakeRect(0, 0, 4, 4), NSZeroRect, NSCompositingOperationSourceOver, 0.5);
  NSGraphicsContext::restoreGraphicsState();
  // Bitmap rows count from the top while drawing coordinates rise from the bottom, so the green
  // square drawn at y 1 is found in row 0.
  NSColor* topLeft = target->colorAtX_y(0, 0);
  NSColor* bottomRight = target->colorAtX_y(3, 3);
  EXPECT_NEAR(topLeft->greenComponent(), 0.5, 0.01);
  EXPECT_NEAR(topLeft->redComponent(), 0.0, 0.01);
  EXPECT_NEAR(bottomRight->redComponent(), 0.5, 0.01);
  EXPECT_NEAR(bottomRight->alphaComponent(), 1.0, 0.01);

  // The image survives a TIFF round trip.
  auto copy = NS::Ref<NSImage>::Adopt(NSImage::alloc()->initWithData(image->TIFFRepresentation()));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(NSEqualSizes(copy->size(), NSMakeSize(2, 2)));
}

}  // namespace
