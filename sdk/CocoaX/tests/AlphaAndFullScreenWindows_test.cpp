// Transparent borderless windows and panels, and the window that moves its view to full screen and back.
#include <CocoaX/UICocoaWindows/NSAlphaWindow.h>
#include <CocoaX/UICocoaWindows/NSUIFullScreenWindow.h>

#include <gtest/gtest.h>

// The four classes get the same request for a titled, resizable window, and each must override it
// with a borderless one; only the shadow differs between the rows.
TEST(AlphaWindows, BorderlessClearAndShadowedByClass) {
  struct Case {
    const char* name;
    Class cls;
    BOOL shadow;
  } cases[] = {{"window with shadow", NSAlphaWindowWithShadow::class_(), YES},
               {"window without shadow", NSAlphaWindowWithoutShadow::class_(), NO},
               {"panel with shadow", NSAlphaPanelWithShadow::class_(), YES},
               {"panel without shadow", NSAlphaPanelWithoutShadow::class_(), NO}};
  for (const Case& c : cases) {
    auto* window = static_cast<NSWindow*>(NS::Alloc(c.cls));
    // The initialiser's result replaces the allocated pointer, since an initialiser may return
    // another object or nil.
    window = static_cast<NSWindow*>(window->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(10, 20, 200, 100), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable, NSBackingStoreRetained, YES));
    ASSERT_NE(window, nullptr) << c.name;
    EXPECT_EQ(window->styleMask(), NSWindowStyleMaskBorderless) << c.name;
    EXPECT_EQ(window->hasShadow(), c.shadow) << c.name;
    EXPECT_FALSE(window->isOpaque()) << c.name;
    // The window itself is at full opacity; it is the background colour, with alpha 0, that lets
    // the desktop through, so what the view draws is not faded.
    EXPECT_EQ(window->alphaValue(), 1.0) << c.name;
    EXPECT_EQ(window->level(), CGWindowLevelForKey(kCGNormalWindowLevelKey)) << c.name;
    EXPECT_EQ(window->backgroundColor()->alphaComponent(), 0) << c.name;
    EXPECT_EQ(window->frame().size.width, 200) << c.name;
    window->release();
  }
  EXPECT_EQ(CGWindowLevelForKey(kCGNormalWindowLevelKey), 0);
  EXPECT_EQ(CGWindowLevelForKey(kCGScreenSaverWindowLevelKey), NSScreenSaverWindowLevel);
  EXPECT_EQ(CGWindowLevelForKey(kCGDesktopWindowLevelKey), kCGDesktopWindowLevel);
  // Keys outside the range give 0, the normal level. The number of keys is itself one past the
  // last valid key, so both ends are covered.
  EXPECT_EQ(CGWindowLevelForKey(-1), 0);
  EXPECT_EQ(CGWindowLevelForKey(kCGNumberOfWindowLevelKeys), 0);
}

namespace {

struct FullScreenFixture : testing::Test {
  void SetUp() override {
    window = static_cast<NSUIFullScreenWindow*>(NSUIFullScreenWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(100, 100, 320, 240), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable, NSBackingStoreBuffered, NO));
    window->setTitle(NSString::stringWithUTF8String("Output"));
    // The fixture keeps its own reference to the view besides the window's, so the pointer stays
    // valid for comparison while the view moves between windows.
    view = static_cast<NSView*>(NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 320, 240)));
    window->setContentView(view);
    // No nib is loaded here, so the message is sent by hand. The tests never set a full-screen
    // view themselves, yet the first one expects the content view in that role.
    window->performSelector("awakeFromNib"_sel);
    window->makeKeyAndOrderFront(nil);
  }
  void TearDown() override {
    // Balances the two allocations in SetUp; the view's last reference held here goes after the
    // window's.
    window->release();
    view->release();
  }
  NSUIFullScreenWindow* window;
  NSView* view;
};

}  // namespace

TEST_F(FullScreenFixture, ToggleMovesTheViewAndBack) {
  ASSERT_EQ(window->fullScreenView(), view);
  window->toggleFullscreen_(nil);
  ASSERT_TRUE(window->isFullScreen());
  NSWindow* full = window->fullScreenWindow();
  EXPECT_EQ(full->contentView(), view);
  EXPECT_EQ(full->styleMask(), NSWindowStyleMaskBorderless);
  // One level below the screen saver, which can therefore still cover the full-screen window.
  EXPECT_EQ(full->level(), CGWindowLevelForKey(kCGScreenSaverWindowLevelKey) - 1);
  EXPECT_TRUE(NSEqualRects(full->frame(), window->screen()->frame()));
  EXPECT_TRUE(full->title()->isEqualToString(window->title()));
  EXPECT_TRUE(full->isVisible());
  // SetUp had put the window on the screen, so this shows that the toggle hid it.
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->openFullScreenWindow());  // already full screen: nothing changes
  // The refused call must also leave the same window in place, not swap in a new one.
  EXPECT_EQ(window->fullScreenWindow(), full);

  window->toggleFullscreen_(nil);
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_EQ(window->contentView(), view);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(FullScreenFixture, ClosingTheFullScreenWindowBringsTheViewBack) {
  ASSERT_TRUE(window->openFullScreenWindow());
  // Closes the full-screen window directly, without the toggle, so the owner has to notice the
  // close and take its view back.
  window->fullScreenWindow()->close();
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_EQ(window->contentView(), view);
  EXPECT_TRUE(window->isVisible());
  // Opens again only if the close also reset the state; otherwise this toggle would try to leave
  // full screen.
  window->toggleFullscreen_(nil);  // a new full-screen window
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_EQ(window->fullScreenWindow()->contentView(), view);
  // Leaves full screen before TearDown releases the window.
  window->closeFullScreenWindow();
}
