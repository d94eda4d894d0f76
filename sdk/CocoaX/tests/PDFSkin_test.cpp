// Skinned windows: the view draws the bundle's PDF named after the window's title, clear elsewhere.
#include <CocoaX/CocoaGraphics/PDFSkinView.h>

#include <gtest/gtest.h>

namespace {

// Alpha of the view's drawing at (x, y from the bottom).
struct Drawn {
  // Draws the view into a bitmap of its own size by calling drawRect directly, with no display
  // pass. The saved graphics state brings the earlier context back, so the bitmap is not left as
  // the target of later drawing.
  explicit Drawn(PDFSkinView* view) {
    const NSSize size = view->bounds().size;
    rep = NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
        NSInteger(size.width), NSInteger(size.height), 4, YES, NSDeviceRGBColorSpace, 0);
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithBitmapImageRep(rep));
    view->drawRect(view->bounds());
    NSGraphicsContext::restoreGraphicsState();
  }
  // The bitmap belongs to this object alone. A copy would release it a second time, so pass a
  // Drawn by reference.
  ~Drawn() { rep->release(); }
  int Alpha(NSInteger x, NSInteger y) const {
    // Four bytes a pixel with alpha last, hence + 3. Rows start at the top: y 240 of 480 is row
    // 239. The row length comes from the bitmap, which may pad its rows.
    return rep->bitmapData()[(rep->pixelsHigh() - 1 - y) * rep->bytesPerRow() + 4 * x + 3];
  }
  NSBitmapImageRep* rep;
};

}  // namespace

TEST(PDFSkin, WindowTakesThePictureNamedByItsTitle) {
  struct Case {
    const char* title;
    BOOL found;
  } cases[] = {{"MaskPeaceSign", YES}, {"NoSuchSkin", NO}};
  for (const Case& c : cases) {
    auto* window = static_cast<PDFSkinWindow*>(PDFSkinWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(0, 0, 640, 480), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
    ASSERT_NE(window, nullptr);
    // A title bar was asked for, but the window makes itself borderless.
    EXPECT_EQ(window->styleMask(), NSWindowStyleMaskBorderless);
    EXPECT_TRUE(window->hasShadow());
    EXPECT_TRUE(window->canBecomeKeyWindow());
    window->setTitle(NSString::stringWithUTF8String(c.title));
    auto* view = static_cast<PDFSkinView*>(PDFSkinView::alloc()->initWithFrame(NSMakeRect(0, 0, 640, 480)));
    window->setContentView(view);
    // The view finds the title through its window, so title and content view must be set first.
    EXPECT_EQ(view->setResourceImageFromWindowTitle(), c.found) << c.title;
    const NSUInteger shadows = window->shadowInvalidations();
    Drawn drawn(view);
    // One drawing asks for exactly one new shadow, even when no picture was found.
    EXPECT_EQ(window->shadowInvalidations(), shadows + 1) << c.title;
    // The ring of the peace sign (radius 180 about the centre) is painted; the corners stay clear.
    EXPECT_EQ(drawn.Alpha(320 + 180, 240), c.found ? 255 : 0) << c.title;
    EXPECT_EQ(drawn.Alpha(320, 240 + 100), c.found ? 255 : 0) << c.title;
    EXPECT_EQ(drawn.Alpha(5, 5), 0) << c.title;
    EXPECT_EQ(drawn.Alpha(634, 474), 0) << c.title;
    view->release();
    window->release();
  }
}

TEST(PDFSkin, SecondPictureReplacesTheFirstAndScaledFills) {
  auto* view = static_cast<PDFSkinView*>(PDFSkinViewScaled::alloc()->initWithFrame(NSMakeRect(0, 0, 64, 48)));
  ASSERT_TRUE(view->setResourceImage(NSString::stringWithUTF8String("MaskLipsInc")));
  NSImage* first = view->skinImage();
  // Keeps the first picture alive after the view lets go of it, so its count can still be read.
  first->retain();
  const NSUInteger before = first->retainCount();
  ASSERT_TRUE(view->setResourceImage(NSString::stringWithUTF8String("MaskPeaceSign")));
  EXPECT_NE(view->skinImage(), first);
  EXPECT_EQ(first->retainCount(), before - 1);  // no longer held
  first->release();
  // Scaled into 64 x 48: the ring passes through (50, 24) and the centre line through (32, 40).
  Drawn drawn(view);
  // A tenth of the full size puts the ring at 32 + 18 = 50. The limit is 128, since scaled edges
  // may blend.
  EXPECT_GT(drawn.Alpha(50, 24), 128);
  EXPECT_EQ(drawn.Alpha(1, 1), 0);
  // A failed lookup also drops the picture held before.
  EXPECT_FALSE(view->setResourceImage(NSString::stringWithUTF8String("NoSuchSkin")));
  EXPECT_EQ(view->skinImage(), nullptr);
  view->release();
}
