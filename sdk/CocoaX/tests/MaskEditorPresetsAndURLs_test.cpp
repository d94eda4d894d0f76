// The mask editor's picture sources: the presets pop-up, URL drops, and web pictures that arrive later
// (from a local HTTP server) while the main run loop goes on.
#include <Testing/LocalHTTPServer.h>
#include <Testing/ReportCapture.h>
#include <TestImages.h>

#include <AppKit/NSDragging.h>
#include <AppKit/NSPopUpButton.h>
#include <CocoaX/CocoaGraphics/NSUIMaskImageViewController.h>
#include <CocoaX/UICocoaMenus/NSMenu_mutex.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the main run loop until done answers true or the limit passes.
bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    NSRunLoop::currentRunLoop()->runMode_beforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.02));
  }
  return true;
}

// The mask's grey at (x, y) from its top left.
int Grey(CoreGraphics::MaskContext* mask, unsigned long x, unsigned long y) {
  return mask->mImageDataBytes[y * mask->mImageRowBytes + x];
}

std::string PNGOfQuarters(int width, int height) {
  const std::vector<UInt8> png = TestImages::EncodeFile('PNGf', TestImages::Quarters(width, height));
  return std::string(png.begin(), png.end());
}

// An editor in a window: the picture view with a presets pop-up, sending its action to the controller.
struct Editor {
  Editor() {
    window = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(0, 0, 200, 200), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
    view = static_cast<NSUIMaskImageView*>(NSUIMaskImageView::alloc()->initWithFrame(NSMakeRect(0, 40, 160, 120)));
    presets = static_cast<NSPopUpButton*>(NSPopUpButton::alloc()->initWithFrame(NSMakeRect(0, 0, 160, 24)));
    presets->addItemWithTitle("Presets"_ns);
    invert = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(170, 0, 20, 20)));
    controller = static_cast<NSUIMaskImageViewController*>(
        NSUIMaskImageViewController::alloc()->initWithFrame(NSMakeRect(0, 0, 1, 1)));
    controller->setOutletImageView(view);
    controller->setOutletInvertButton(invert);
    view->setOutletPresets(presets);
    view->setTarget(controller);
    view->setAction("imageSourceChanged:"_sel);
    window->contentView()->addSubview(view);
    view->awakeFromNib();
    controller->setMaskSizePixels(NSMakeSize(64, 48));
  }
  ~Editor() {
    view->removeFromSuperview();
    for (NSObject* o : std::initializer_list<NSObject*>{controller, view, presets, invert, window}) o->release();
  }
  NSInteger ItemsOn() const {
    NSInteger on = 0;
    for (NSInteger i = 0; i < presets->numberOfItems(); ++i) on += presets->itemAtIndex(i)->state() == NSControlStateValueOn;
    return on;
  }
  NSDragOperation Drop(NSString* url, id source = nil) {
    NSPasteboard* board = NSPasteboard::pasteboardWithUniqueName();
    board->declareTypes_owner(NSArray::arrayWithObject(NSURLPboardType), nil);
    board->setString_forType(url, NSURLPboardType);
    return AppKit::DeliverDrop(window, NSMakePoint(80, 100), board, source, NSDragOperationCopy);
  }
  NSWindow* window;
  NSUIMaskImageView* view;
  NSPopUpButton* presets;
  NSButton* invert;
  NSUIMaskImageViewController* controller;
};

}  // namespace

TEST(MaskEditorPresets, MenuListsTheNamesAndChoosingOneMakesTheMask) {
  Editor e;
  NSArray* three = NSArray::arrayWithObjects({"PresetPeace"_ns, "PresetRadial"_ns, "NoSuchPicture"_ns});
  e.controller->setPresetsMenuResourceFileNames(three);
  ASSERT_EQ(e.presets->numberOfItems(), 4);
  EXPECT_STREQ(e.presets->itemAtIndex(0)->title()->UTF8String(), "Presets");
  for (NSInteger i = 0; i < 3; ++i) {
    NSMenuItem* item = e.presets->itemAtIndex(i + 1);
    EXPECT_TRUE(item->title()->isEqualToString(static_cast<NSString*>(three->objectAtIndex(NSUInteger(i)))));
    EXPECT_EQ(item->target(), e.view);
    EXPECT_EQ(item->action(), "setImageNamedBySenderTitle:"_sel);
  }
  // A new list replaces the old one after the first item.
  e.view->setPresetsMenuResourceFileNames(NSArray::arrayWithObjects({"PresetPeace"_ns, "PresetHorizontal"_ns}));
  ASSERT_EQ(e.presets->numberOfItems(), 3);

  // Choosing an item: the name becomes the contents, the item the only one on, and the view's action makes
  // the mask from the picture (the peace sign's ring is black on white).
  NSMenuItem* peace = e.presets->itemAtIndex(1);
  peace->target()->performSelector_withObject(peace->action(), peace);
  EXPECT_EQ(e.view->contentsType(), kNSUIImageContents_Name);
  EXPECT_STREQ(e.view->contents()->UTF8String(), "PresetPeace");
  EXPECT_EQ(peace->state(), NSControlStateValueOn);
  EXPECT_EQ(e.ItemsOn(), 1);
  ASSERT_NE(e.view->image(), nullptr);
  CoreGraphics::MaskContext* mask = e.controller->mask();
  EXPECT_GT(Grey(mask, 1, 1), 230) << "the page";
  EXPECT_LT(Grey(mask, 32 + 18, 24), 60) << "the ring right of the centre";

  // Through the controller's own item action the same; a file path clears the selection.
  NSMenuItem* ramp = e.presets->itemAtIndex(2);
  e.controller->setImageNamedBySenderTitle_(ramp);
  EXPECT_STREQ(e.view->contents()->UTF8String(), "PresetHorizontal");
  EXPECT_EQ(ramp->state(), NSControlStateValueOn);
  EXPECT_LT(Grey(mask, 2, 24), 20);
  EXPECT_NEAR(Grey(mask, 32, 24), 128, 12);
  EXPECT_GT(Grey(mask, 61, 24), 235);
  EXPECT_EQ(e.ItemsOn(), 1);
  e.view->setContents_type("/nonexistent/picture.png"_ns, kNSUIImageContents_Path);
  EXPECT_EQ(e.ItemsOn(), 0);

  // Without a pop-up there is no menu to fill.
  e.view->setOutletPresets(nil);
  EXPECT_EQ(e.view->removeAllCurrentPresetMenuItems(), nullptr);
}

TEST(MaskEditorDrops, FileURLsLoadAtOnceWebURLsAreStoredOwnDropsRefused) {
  Editor e;
  const std::string folder = testing::TempDir() + "/mask editor";
  std::filesystem::create_directories(folder);
  const std::string path =
      TestImages::WriteFile(folder, "quarters.png", TestImages::EncodeFile('PNGf', TestImages::Quarters(16, 12)));
  // The space is escaped in the URL and back in the path.
  const std::string url = "file://" + std::string(folder).replace(folder.find(' '), 1, "%20") + "/quarters.png";

  EXPECT_EQ(e.Drop(NSString::stringWithUTF8String(url.c_str())), NSDragOperationCopy);
  EXPECT_EQ(e.view->contentsType(), kNSUIImageContents_Path);
  EXPECT_STREQ(e.view->contents()->UTF8String(), path.c_str());
  ASSERT_NE(e.view->image(), nullptr);
  // Red top left, white bottom right, read into the mask by the view's action.
  CoreGraphics::MaskContext* mask = e.controller->mask();
  EXPECT_NEAR(Grey(mask, 5, 5), 54, 3);
  EXPECT_GT(Grey(mask, 60, 44), 250);

  // A web URL is taken as the URL contents; the view's own picture dropped on itself is not taken.
  Testing::LocalHTTPServer server;
  const std::string web = server.URL("/missing.png");
  EXPECT_EQ(e.Drop(NSString::stringWithUTF8String(web.c_str())), NSDragOperationCopy);
  EXPECT_EQ(e.view->contentsType(), kNSUIImageContents_URL);
  EXPECT_STREQ(e.view->contents()->UTF8String(), web.c_str());
  EXPECT_EQ(e.Drop(NSString::stringWithUTF8String(url.c_str()), e.view), NSDragOperationNone);
  EXPECT_EQ(e.view->contentsType(), kNSUIImageContents_URL);
  ASSERT_TRUE(RunUntil([&] { return !e.view->isLoadingURL(); }));
  EXPECT_EQ(e.view->image(), nullptr) << "a 404 is no picture";
}

TEST(MaskEditorURLs, WebPictureArrivesLaterWhileTheRunLoopGoesOn) {
  Testing::LocalHTTPServer server;
  server.Set("/slow.png", {200, PNGOfQuarters(16, 12), 1500, -1, "image/png"});
  server.Set("/huge.png", {200, std::string(5 * 1024 * 1024, 'x'), 0, -1, "image/png"});
  server.Set("/notes.png", {200, "not a picture", 0, -1, "image/png"});
  Editor e;
  e.view->setContents_type("PresetPeace"_ns, kNSUIImageContents_Name);
  e.controller->imageSourceChanged_(nil);
  const int ringGrey = Grey(e.controller->mask(), 50, 24);
  ASSERT_LT(ringGrey, 100);

  // A timer on the main run loop keeps its pace while the server takes 1.5 s to answer.
  int ticks = 0;
  NSTimer* timer = NSTimer::timerWithTimeInterval_repeats_block(0.05, YES, [&](NSTimer*) { ++ticks; });
  NSRunLoop::currentRunLoop()->addTimer_forMode(timer, NSRunLoopCommonModes);
  const auto started = Clock::now();
  e.Drop(NSString::stringWithUTF8String(server.URL("/slow.png").c_str()));
  const double dropSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_LT(dropSeconds, 1.0) << "the drop waited for the network";
  EXPECT_TRUE(e.view->isLoadingURL());
  EXPECT_EQ(e.view->image(), nullptr);
  EXPECT_EQ(Grey(e.controller->mask(), 50, 24), ringGrey) << "the mask stays until the picture is there";
  ASSERT_TRUE(RunUntil([&] { return e.view->image() != nullptr; }));
  timer->invalidate();
  EXPECT_GE(ticks, 15) << "the timer stalled while the picture loaded";
  EXPECT_EQ(e.view->contentsType(), kNSUIImageContents_URL);
  // The picture went through the view's action: the mask is the quarters now.
  EXPECT_NEAR(Grey(e.controller->mask(), 5, 5), 54, 3);
  EXPECT_GT(Grey(e.controller->mask(), 60, 44), 250);

  // Too large an answer and an answer that is no picture give none; the mask stays.
  for (const char* route : {"/huge.png", "/notes.png"}) {
    e.view->setContents_type(NSString::stringWithUTF8String(server.URL(route).c_str()), kNSUIImageContents_URL);
    ASSERT_TRUE(RunUntil([&] { return !e.view->isLoadingURL(); })) << route;
    EXPECT_EQ(e.view->image(), nullptr) << route;
    EXPECT_GT(Grey(e.controller->mask(), 60, 44), 250) << route;
  }

  // Newer contents drop a load still under way: the slow picture never replaces the file chosen since.
  e.view->setContents_type(NSString::stringWithUTF8String(server.URL("/slow.png").c_str()), kNSUIImageContents_URL);
  e.view->setContents_type("PresetPeace"_ns, kNSUIImageContents_Name);
  NSImage* chosen = e.view->image();
  ASSERT_NE(chosen, nullptr);
  EXPECT_FALSE(e.view->isLoadingURL());
  RunUntil([] { return false; }, 2.0);
  EXPECT_EQ(e.view->image(), chosen);
  EXPECT_EQ(e.view->contentsType(), kNSUIImageContents_Name);
}
