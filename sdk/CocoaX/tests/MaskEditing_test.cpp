// The grey-mask editor: grey read from bitmaps of every layout, rescaling, and the brightness, contrast
// and invert table applied to the picture of an image view.
#include <Testing/ReportCapture.h>

#include <CocoaX/CocoaGraphics/NSCGMaskContextBase.h>
#include <CocoaX/CocoaGraphics/NSUIMaskImageViewController.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// A bitmap over the given bytes (which must outlive it), 8 bits a sample.
NSBitmapImageRep* Bitmap(std::vector<unsigned char>& bytes, NSInteger width, NSInteger height, NSInteger samples,
                         BOOL alpha, NSBitmapFormat format) {
  unsigned char* planes[1] = {bytes.data()};
  return NSBitmapImageRep::alloc()
      ->initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
          planes, width, height, 8, samples, alpha, NO, samples < 3 ? NSDeviceWhiteColorSpace : NSDeviceRGBColorSpace,
          format, 0, 0);
}

std::vector<int> Greys(CoreGraphics::MaskContext* mask) {
  std::vector<int> greys;
  for (unsigned long y = 0; y < mask->mImageHeight; ++y)
    for (unsigned long x = 0; x < mask->mImageWidth; ++x) greys.push_back(mask->mImageDataBytes[y * mask->mImageRowBytes + x]);
  return greys;
}

constexpr int kRedLuma = 54;  // Rec. 709: 0.2126 x 255

}  // namespace

TEST(MaskEditing, GreyFollowsTheBitmapLayout) {
  // Grey 100, grey 200 (clear: alpha is not applied), red and black, in each layout the bitmaps have.
  const std::vector<int> expected = {100, 200, kRedLuma, 0};
  struct Layout {
    const char* name;
    NSInteger samples;
    BOOL alpha;
    NSBitmapFormat format;
    std::vector<unsigned char> bytes;
  } layouts[] = {
      {"RGBA", 4, YES, NSBitmapFormatAlphaNonpremultiplied,
       {100, 100, 100, 255, 200, 200, 200, 0, 255, 0, 0, 255, 0, 0, 0, 255}},
      {"ARGB", 4, YES, NSBitmapFormatAlphaFirst | NSBitmapFormatAlphaNonpremultiplied,
       {255, 100, 100, 100, 0, 200, 200, 200, 255, 255, 0, 0, 255, 0, 0, 0}},
      {"RGB", 3, NO, 0, {100, 100, 100, 200, 200, 200, 255, 0, 0, 0, 0, 0}},
  };
  for (Layout& layout : layouts) {
    NSCGMaskContextBase* editor = NSCGMaskContextBase::alloc()->initWithMaskWidth_maskHeight(2, 2);
    NSBitmapImageRep* bitmap = Bitmap(layout.bytes, 2, 2, layout.samples, layout.alpha, layout.format);
    ASSERT_NE(bitmap, nullptr) << layout.name;
    ASSERT_TRUE(editor->maskUpdateFromBitmapData(bitmap)) << layout.name;
    const std::vector<int> greys = Greys(editor->mask());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(greys[i], expected[i], 1) << layout.name << " pixel " << i;
    bitmap->release();
    editor->release();
  }

  // Grey with alpha last, and a plain grey buffer through the pixel-memory call.
  std::vector<unsigned char> greyAlpha = {100, 255, 200, 0, 30, 255, 0, 128};
  NSCGMaskContextBase* editor = NSCGMaskContextBase::alloc()->initWithMaskWidth_maskHeight(2, 2);
  NSBitmapImageRep* bitmap = Bitmap(greyAlpha, 2, 2, 2, YES, NSBitmapFormatAlphaNonpremultiplied);
  ASSERT_TRUE(editor->maskUpdateFromBitmapData(bitmap));
  EXPECT_EQ(Greys(editor->mask()), (std::vector<int>{100, 200, 30, 0}));
  bitmap->release();
  const unsigned char grey[] = {1, 2, 3, 4};
  ASSERT_TRUE(editor->maskUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(grey, 2, 8, 1, NO));
  EXPECT_EQ(Greys(editor->mask()), (std::vector<int>{1, 2, 3, 4}));
  // Raw 32-bit pixels without a format are alpha first: the first byte is not a colour.
  const unsigned char argb[] = {9, 100, 100, 100, 9, 200, 200, 200, 9, 0, 0, 0, 9, 255, 255, 255};
  ASSERT_TRUE(editor->maskUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(argb, 8, 32, 4, YES));
  EXPECT_EQ(Greys(editor->mask()), (std::vector<int>{100, 200, 0, 255}));
  // 16-bit samples give their high byte.
  const uint16_t wide[] = {0x6400, 0xc8ff, 0x1e00, 0x0000};
  ASSERT_TRUE(editor->maskDrawFromPixelData(wide, 2, 2, 4, 16, 1, NO, 0));
  EXPECT_EQ(Greys(editor->mask()), (std::vector<int>{100, 200, 30, 0}));

  Testing::ReportCapture reports;
  EXPECT_FALSE(editor->maskUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(nullptr, 8, 32, 4, YES));
  EXPECT_FALSE(editor->maskUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(argb, 0, 32, 4, YES));
  EXPECT_FALSE(editor->maskUpdateFromBitmapData(nullptr));
  EXPECT_TRUE(reports.Quoted("pixelData"));
  EXPECT_TRUE(reports.Quoted("rowBytes"));
  EXPECT_TRUE(reports.Quoted("bitmap"));
  EXPECT_EQ(Greys(editor->mask()), (std::vector<int>{100, 200, 30, 0}));  // a failed update keeps the mask
  // The default update reads a clear picture: all 0.
  ASSERT_TRUE(editor->maskUpdateDefault());
  EXPECT_EQ(Greys(editor->mask()), (std::vector<int>{0, 0, 0, 0}));
  editor->release();
}

TEST(MaskEditing, OtherSizesAreRescaled) {
  // A 2 x 1 bitmap, black then white, given to an 8 x 4 mask: left half black, right half white.
  std::vector<unsigned char> bytes = {0, 0, 0, 255, 255, 255, 255, 255};
  NSBitmapImageRep* bitmap = Bitmap(bytes, 2, 1, 4, YES, 0);
  NSCGMaskContextBase* editor = NSCGMaskContextBase::alloc()->initWithMaskWidth_maskHeight(8, 4);
  EXPECT_EQ(editor->sizePixels().width, 8);
  ASSERT_TRUE(editor->maskUpdateFromBitmapData(bitmap));
  const std::vector<int> greys = Greys(editor->mask());
  for (int y = 0; y < 4; ++y) {
    EXPECT_LT(greys[y * 8 + 0], 20) << y;
    EXPECT_GT(greys[y * 8 + 7], 235) << y;
  }
  bitmap->release();
  editor->release();
}

namespace {

struct Editor {
  Editor() {
    view = static_cast<NSUIMaskImageView*>(NSUIMaskImageView::alloc()->initWithFrame(NSMakeRect(0, 0, 40, 30)));
    brightness = static_cast<NSSlider*>(NSSlider::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20)));
    contrast = static_cast<NSSlider*>(NSSlider::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20)));
    invert = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 20, 20)));
    for (NSSlider* s : {brightness, contrast}) {
      s->setMinValue(0);
      s->setMaxValue(1);
    }
    controller = static_cast<NSUIMaskImageViewController*>(NSUIMaskImageViewController::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10)));
    controller->setOutletImageView(view);
    controller->setOutletBrightnessSlider(brightness);
    controller->setOutletContrastSlider(contrast);
    controller->setOutletInvertButton(invert);
  }
  ~Editor() {
    controller->release();
    for (NSObject* o : std::initializer_list<NSObject*>{view, brightness, contrast, invert}) o->release();
  }
  // A picture of grey 100 (left) and 20 (right), 4 x 2.
  void ShowGreyPicture() {
    NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
        4, 2, 4, YES, NSDeviceRGBColorSpace, 0);
    for (int i = 0; i < 8; ++i) {
      unsigned char* p = rep->bitmapData() + i * 4;
      p[0] = p[1] = p[2] = (i % 4) < 2 ? 100 : 20;
      p[3] = 255;
    }
    NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(4, 2));
    image->addRepresentation(rep);
    view->setImage(image);
    image->release();
    rep->release();
  }
  NSUIMaskImageView* view;
  NSSlider *brightness, *contrast;
  NSButton* invert;
  NSUIMaskImageViewController* controller;
};

}  // namespace

TEST(MaskEditing, BrightnessContrastAndInvert) {
  Editor e;
  e.ShowGreyPicture();
  e.controller->setMaskSizePixels(NSMakeSize(4, 2));
  e.controller->setDefaultValues();
  EXPECT_NEAR(e.controller->brightness(), 1 / 3.0, 1e-6);
  EXPECT_NEAR(e.controller->contrast(), 1 / 6.0, 1e-6);

  struct Case {
    const char* name;
    double brightness;  // normal values; negative: the default
    bool invert;
    int left, right;    // expected greys of 100 and 20
    bool masked;        // the view shows a mask image
  } cases[] = {
      {"defaults: the picture itself", -1, false, 100, 20, false},
      {"brightness 1.5", 0.5, false, 150, 30, true},
      {"inverted", -1, true, 155, 235, true},
      {"brightness 1.5, inverted: entry g is entry 255 - g", 0.5, true, 233, 255, true},
  };
  for (const Case& c : cases) {
    e.controller->setDefaultValues();
    if (c.brightness >= 0) e.controller->setBrightness(c.brightness);
    e.controller->setMaskInverted(c.invert);
    e.controller->imageChanged_(nil);
    const std::vector<int> greys = Greys(e.controller->mask());
    EXPECT_NEAR(greys[0], c.left, 1) << c.name;
    EXPECT_NEAR(greys[3], c.right, 1) << c.name;
    EXPECT_EQ(e.view->maskImageRef() != nullptr, c.masked) << c.name;
  }
  // The view's copy of the mask is retained for the caller and outlives a replacement.
  CGImageRef copy = e.view->maskImageRefCopy();
  ASSERT_NE(copy, nullptr);
  e.view->clearMaskImageRef();
  EXPECT_EQ(CGImageGetWidth(copy), 4u);
  CGImageRelease(copy);
}

TEST(MaskEditing, PicturesFromNamesFilesAndURLs) {
  Editor e;
  // A name the bundle has no picture for is refused and keeps the view as it was.
  Testing::ReportCapture reports;
  EXPECT_FALSE(e.controller->setImageNamed(NSString::stringWithUTF8String("NoSuchPicture")));
  EXPECT_FALSE(e.controller->setImageNamed(nil));
  EXPECT_TRUE(reports.Quoted("imageName"));
  EXPECT_EQ(e.view->contentsType(), kNSUIImageContents_None);

  // A missing file shows no picture (web URLs: MaskEditorPresetsAndURLs_test).
  e.view->setContents_type(NSString::stringWithUTF8String("/nonexistent/mask.tiff"), kNSUIImageContents_Path);
  EXPECT_EQ(e.view->image(), nullptr);
  // Nor does a name of no picture file: a FIFO or a device is refused without being waited for.
  const std::string fifo = testing::TempDir() + "/mask-editing-fifo.tiff";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, std::string("/dev/zero")}) {
    e.view->setContents_type(NSString::stringWithUTF8String(name.c_str()), kNSUIImageContents_Path);
    EXPECT_EQ(e.view->image(), nullptr) << name;
  }
  unlink(fifo.c_str());

  // A TIFF file by path and by file URL loads at once, and the editor reads it.
  e.ShowGreyPicture();
  NSData* tiff = e.view->image()->TIFFRepresentation();
  const std::string path = testing::TempDir() + "/mask-editing.tiff";
  ASSERT_TRUE(tiff->writeToFile_atomically(NSString::stringWithUTF8String(path.c_str()), YES));
  for (const std::string& contents : {path, "file://" + path}) {
    e.view->clearContents();
    e.view->setContents_type(NSString::stringWithUTF8String(contents.c_str()),
                             contents[0] == '/' ? kNSUIImageContents_Path : kNSUIImageContents_URL);
    ASSERT_NE(e.view->image(), nullptr) << contents;
    e.controller->setMaskSizePixels(NSMakeSize(4, 2));
    EXPECT_NEAR(Greys(e.controller->mask())[0], 100, 1) << contents;
  }
  // A picture set directly has no contents string.
  e.view->setImage(e.view->image());
  EXPECT_EQ(e.view->contents(), nullptr);
  EXPECT_EQ(e.view->contentsType(), kNSUIImageContents_None);
}
