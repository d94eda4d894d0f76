// Colour components by hue, control tint, images by name, bitmaps of the focused rectangle and button
// cell attributes.
#include <AppKit/AppKit.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Gives a test its own autorelease pool, made before the body and released after it. Colours,
// strings and reps that the test does not own stay valid until the body ends, so a test may hold
// them in plain pointers.
class KitAdditions : public ::testing::Test {
protected:
  void SetUp() override { mPool = NSAutoreleasePool::new_(); }
  void TearDown() override { mPool->release(); }
  NSAutoreleasePool* mPool = nullptr;
};

}  // namespace

// Checks the conversion in both directions against one table of red, green, blue and the matching
// hue, saturation, brightness. Alpha takes no part in the conversion and has to come through as
// the 0.5 given.
TEST_F(KitAdditions, HueSaturationBrightnessRoundTrip) {
  struct Case {
    double r, g, b, h, s, v;
  };
  // Hue is a fraction of the full circle, not degrees. For 0.2, 0.4, 0.8 the brightness is the
  // largest part, 0.8; the saturation is (0.8 - 0.2) / 0.8 = 0.75; blue leads, so the hue is (4 +
  // (0.2 - 0.4) / 0.6) / 6 = 0.6111111. Grey and black have no spread between their parts, and
  // their hue and saturation are expected as 0 rather than as the result of a division by zero.
  const Case cases[] = {{1, 0, 0, 0, 1, 1},          {1, 1, 0, 1.0 / 6, 1, 1},   {0, 0.5, 0, 1.0 / 3, 1, 0.5},
                        {1, 0, 1, 5.0 / 6, 1, 1},    {0.5, 0.5, 0.5, 0, 0, 0.5}, {0.2, 0.4, 0.8, 0.6111111, 0.75, 0.8},
                        {0, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    NSColor* colour = NSColor::colorWithCalibratedRed_green_blue_alpha(c.r, c.g, c.b, 0.5);
    EXPECT_NEAR(colour->hueComponent(), c.h, 1e-6) << c.r << c.g << c.b;
    EXPECT_NEAR(colour->saturationComponent(), c.s, 1e-6);
    EXPECT_NEAR(colour->brightnessComponent(), c.v, 1e-6);
    // The way back starts from the table's values, not from what the first colour returned, so
    // equal and opposite errors in the two conversions cannot hide each other.
    NSColor* back = NSColor::colorWithCalibratedHue_saturation_brightness_alpha(c.h, c.s, c.v, 0.5);
    EXPECT_NEAR(back->redComponent(), c.r, 1e-6);
    EXPECT_NEAR(back->greenComponent(), c.g, 1e-6);
    EXPECT_NEAR(back->blueComponent(), c.b, 1e-6);
    EXPECT_DOUBLE_EQ(back->alphaComponent(), 0.5);
  }
  EXPECT_NEAR(NSColor::magentaColor()->hueComponent(), 5.0 / 6, 1e-9);
  EXPECT_NEAR(NSColor::yellowColor()->hueComponent(), 1.0 / 6, 1e-9);
  // Only the order of blue and red is compared, which leaves the exact shade of the tint free to
  // change.
  NSColor* tint = NSColor::colorForControlTint(NSColor::currentControlTint());
  EXPECT_GT(tint->blueComponent(), tint->redComponent()) << "the default tint is a blue";
}

TEST_F(KitAdditions, ImagesByNameAreRegisteredOnceAndGiveTheirNameBack) {
  EXPECT_EQ(NSImage::imageNamed("NoImageOfThisName"_ns), nil);
  EXPECT_EQ(NSImage::imageNamed(nil), nil);
  NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(4, 4));
  EXPECT_TRUE(image->setName("Pictured"_ns));
  image->release();  // the registry keeps it
  EXPECT_EQ(NSImage::imageNamed("Pictured"_ns), image);
  EXPECT_TRUE(image->name()->isEqualToString("Pictured"_ns));
  NSImage* other = NSImage::alloc()->initWithSize(NSMakeSize(2, 2));
  // A refused name returns false and leaves the first image registered, which the lookup by name
  // further down relies on.
  EXPECT_FALSE(other->setName("Pictured"_ns)) << "the name is taken";
  other->release();
  // The test gave up its own reference above, so the registry's may be the last one. Without this
  // retain, clearing the name could free the image while the test still uses the pointer.
  image->retain();
  EXPECT_TRUE(image->setName(nil));
  EXPECT_EQ(NSImage::imageNamed("Pictured"_ns), nil);
  image->release();
}

namespace {
// Pictures in the test program's bundle, one flat colour each, removed again at the end.
class BundlePictures {
public:
  ~BundlePictures() {
    for (const std::string& file : mFiles) std::remove(file.c_str());
  }
  // The process id keeps two runs that share a bundle directory from overwriting or removing each
  // other's files. With process 4242, "PNGOnly" becomes "Lookup4242PNGOnly".
  std::string Name(const char* base) const { return "Lookup" + std::to_string(::getpid()) + base; }
  // The type serves as the file's extension and picks the writer: "pdf" and "png" go through
  // cairo, and any other type is written as TIFF by a bitmap rep.
  void Write(const char* base, const char* type, double r, double g, double b) {
    const std::string file = std::string(NSBundle::mainBundle()->resourcePath()->UTF8String()) + "/" + Name(base) + "." + type;
    // Noted before anything is written, so the destructor also removes a file whose writing
    // stopped half way. Removing one that was never made just fails without harm.
    mFiles.push_back(file);
    const std::string kind = type;
    if (kind == "pdf") {
      cairo_surface_t* pdf = cairo_pdf_surface_create(file.c_str(), 8, 8);
      Fill(pdf, r, g, b);
      // Destroying the last reference finishes the document. Until then the file may be
      // incomplete, so this has to happen before a lookup by name reads it.
      cairo_surface_destroy(pdf);
      return;
    }
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    Fill(pixels, r, g, b);
    if (kind == "png") {
      cairo_surface_write_to_png(pixels, file.c_str());
    } else {
      auto* rep = NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
          8, 8, 4, YES, NSDeviceRGBColorSpace, 0);
      // Sets the 64 pixels one by one, so the TIFF is made without cairo's help.
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) rep->setColor_atX_y(NSColor::colorWithDeviceRed_green_blue_alpha(r, g, b, 1), x, y);
      rep->TIFFRepresentation()->writeToFile_atomically(NSString::stringWithUTF8String(file.c_str()), YES);
      rep->release();
    }
    cairo_surface_destroy(pixels);
  }

private:
  // Paints the whole surface in one opaque colour. The context holds a reference to the surface
  // and is destroyed here, so the caller's later destroy is the one that ends the surface.
  static void Fill(cairo_surface_t* surface, double r, double g, double b) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  std::vector<std::string> mFiles;
};
}  // namespace

// The colour found tells which source won: PDFs are red, PNGs green, TIFFs blue and the registered
// image white. A base name is written in two types where their order is the question.
TEST_F(KitAdditions, ImageNamesAreLookedUpRegisteredThenPDFThenTIFFThenPNG) {
  BundlePictures pictures;
  pictures.Write("Registered", "pdf", 1, 0, 0);
  pictures.Write("PDFAndPNG", "pdf", 1, 0, 0);
  pictures.Write("PDFAndPNG", "png", 0, 1, 0);
  pictures.Write("TIFFAndPNG", "tiff", 0, 0, 1);
  pictures.Write("TIFFAndPNG", "png", 0, 1, 0);
  pictures.Write("PNGOnly", "png", 0, 1, 0);
  pictures.Write("Typed", "pdf", 1, 0, 0);
  pictures.Write("Typed", "png", 0, 1, 0);
  auto registered = NS::Ref<NSImage>::Adopt(NSImage::alloc()->initWithSize(NSMakeSize(8, 8)));
  // Drawn white because the PDF of the same name is red: if the lookup went to the file first, the
  // centre pixel would show it.
  registered->lockFocus();
  NSColor::whiteColor()->setFill();
  NSRectFill(NSMakeRect(0, 0, 8, 8));
  registered->unlockFocus();
  ASSERT_TRUE(registered->setName(NSString::stringWithUTF8String(pictures.Name("Registered").c_str())));

  struct Case {
    std::string name;
    double r, g, b;  // -1: no image
  };
  // A name with an extension asks for that type alone. "Typed.png" gives the green PNG although a
  // PDF of that base exists, and "PNGOnly.pdf" gives nil instead of falling back to the PNG.
  const Case cases[] = {
      {pictures.Name("Registered"), 1, 1, 1},      {pictures.Name("PDFAndPNG"), 1, 0, 0},
      {pictures.Name("TIFFAndPNG"), 0, 0, 1},      {pictures.Name("PNGOnly"), 0, 1, 0},
      {pictures.Name("Typed") + ".png", 0, 1, 0},  {pictures.Name("PNGOnly") + ".pdf", -1, 0, 0},
      {pictures.Name("Missing"), -1, 0, 0},
  };
  for (const Case& c : cases) {
    NSImage* image = NSImage::imageNamed(NSString::stringWithUTF8String(c.name.c_str()));
    if (c.r < 0) {
      EXPECT_EQ(image, nil) << c.name;
      continue;
    }
    ASSERT_NE(image, nil) << c.name;
    // A PDF is expected to arrive as a bitmap too. The centre is taken from the rep's own pixel
    // size, so the check holds at whatever resolution the page was drawn.
    auto* rep = dynamic_cast<NSBitmapImageRep*>(image->bestRepresentation());
    ASSERT_NE(rep, nil) << c.name;
    NSColor* centre = rep->colorAtX_y(rep->pixelsWide() / 2, rep->pixelsHigh() / 2);
    EXPECT_NEAR(centre->redComponent(), c.r, 0.02) << c.name;
    EXPECT_NEAR(centre->greenComponent(), c.g, 0.02) << c.name;
    EXPECT_NEAR(centre->blueComponent(), c.b, 0.02) << c.name;
    EXPECT_TRUE(image->name()->isEqualToString(NSString::stringWithUTF8String(c.name.c_str()))) << "kept by name";
    EXPECT_EQ(NSImage::imageNamed(NSString::stringWithUTF8String(c.name.c_str())), image) << "found again";
  }
  // The registry outlives the test, so the names are taken back for the tests that follow. Cases
  // without an image are left out, since their lookup gives nil. The files themselves go
  // afterwards, when pictures is destroyed.
  for (const Case& c : cases)
    if (c.r >= 0) NSImage::imageNamed(NSString::stringWithUTF8String(c.name.c_str()))->setName(nil);
}

TEST_F(KitAdditions, FocusedRectangleIsReadFromTheFocusedImage) {
  NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(20, 10));
  image->lockFocus();
  NSColor::redColor()->setFill();
  NSRectFill(NSMakeRect(0, 0, 10, 10));  // the left half red
  // The reps have to be made while the image has focus, because the rectangle is read from
  // whatever is focused at that moment. The first spans x 2 to 8 and lies in the red half, the
  // second spans x 12 to 20 where nothing was drawn, and the third starts at 30, beyond the 20 x
  // 10 image.
  NSBitmapImageRep* left = NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(2, 2, 6, 4));
  NSBitmapImageRep* right = NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(12, 0, 8, 10));
  NSBitmapImageRep* outside = NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(30, 30, 5, 5));
  image->unlockFocus();
  ASSERT_NE(left, nil);
  ASSERT_NE(right, nil);
  EXPECT_EQ(outside, nil);
  EXPECT_EQ(left->pixelsWide(), 6);
  EXPECT_EQ(left->pixelsHigh(), 4);
  EXPECT_NEAR(left->colorAtX_y(3, 2)->redComponent(), 1.0, 0.01);
  // The undrawn half reads as transparent, so its alpha is checked and not its colour.
  EXPECT_NEAR(right->colorAtX_y(3, 2)->alphaComponent(), 0.0, 0.01);
  // Focus ended with unlockFocus, and a rectangle that would fit the image now gives nil.
  EXPECT_EQ(NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(0, 0, 5, 5)), nil) << "no focus";
  left->release();
  right->release();
  image->release();
}

TEST_F(KitAdditions, ButtonCellAttributesAndAlternateImage) {
  NSButtonCell* cell = static_cast<NSButtonCell*>(NSButtonCell::alloc()->initTextCell("B"_ns));
  EXPECT_EQ(cell->cellAttribute(NSCellChangesContents), 0);
  cell->setCellAttribute_to(NSCellChangesContents, 1);
  cell->setCellAttribute_to(NSCellLightsByContents, 1);
  EXPECT_EQ(cell->cellAttribute(NSCellChangesContents), 1);
  // Clearing takes its bit out again, so an attribute can be switched both ways and not just
  // turned on.
  cell->setCellAttribute_to(NSCellLightsByContents, 0);
  EXPECT_EQ(cell->cellAttribute(NSCellLightsByContents), 0);
  // This attribute and the border below are other ways to reach ordinary properties: what is set
  // here has to be seen by state() and isBordered().
  cell->setCellAttribute_to(NSCellState, 1);
  EXPECT_EQ(cell->state(), NSControlStateValueOn);
  cell->setCellAttribute_to(NSCellIsBordered, 0);
  EXPECT_FALSE(cell->isBordered());
  // Replaces the whole highlight mask, whatever the cell attributes put in it before.
  cell->setHighlightsBy(NSNoCellMask);
  EXPECT_EQ(cell->highlightsBy(), NSNoCellMask);
  NSImage* alternate = NSImage::alloc()->initWithSize(NSMakeSize(1, 1));
  cell->setAlternateImage(alternate);
  EXPECT_EQ(cell->alternateImage(), alternate);
  alternate->release();
  cell->release();
}
