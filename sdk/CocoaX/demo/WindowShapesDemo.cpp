// The kit's windows on the desktop (or Xvfb): a PDF-skinned window titled "ShapesDemoSkin" (an orange ring
// on a clear page), a borderless alpha window at 85 % opacity with an opaque bar and a faint square, the mask
// editor with a presets pop-up, and a window whose view can go full screen. Lines on standard input:
// "fullscreen", "windowed", "preset <name>" (chosen from the pop-up), "invert" (invert on), "front" (the
// mask editor's window to the front and key), "quit". Prints
// "ready" once the windows are shown and "done <line>" after each line has been carried out and shown.
// Ends when standard input closes. The pictures are the PDF files beside the program (its main bundle).
#include <AppKit/AppKit.h>
#include <AppKit/NSPopUpButton.h>
#include <CocoaX/CocoaGraphics/NSUIMaskImageViewController.h>
#include <CocoaX/CocoaGraphics/PDFSkinView.h>
#include <CocoaX/UICocoaWindows/NSAlphaWindow.h>
#include <CocoaX/UICocoaWindows/NSUIFullScreenWindow.h>
#include <Testing/DemoProgram.h>

#include <cstdio>
#include <string>

// A flat colour with a faint square: what the alpha window and the full-screen view show.
class ShapesDemoView : public NSView {
  NS_DECLARE_CLASS(ShapesDemoView, NSView)

public:
  void setColours(NSColor* solid, BOOL faintSquare) {
    mSolid = solid->retain();
    mFaint = faintSquare;
  }
  ~ShapesDemoView() override {
    if (mSolid) mSolid->release();
  }
  void drawRect(NSRect) override {
    const NSRect b = bounds();
    if (!mFaint) {
      mSolid->setFill();
      NSRectFill(b);
      return;
    }
    // The left half solid, a square of 30 % blue at the right, clear around them.
    mSolid->setFill();
    NSRectFill(NSMakeRect(10, 10, b.size.width / 2 - 20, b.size.height - 20));
    NSColor::colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 0.3)->setFill();
    NSRectFillUsingOperation(NSMakeRect(b.size.width / 2 + 10, 30, b.size.width / 2 - 40, b.size.height - 60),
                             NSCompositingOperationSourceOver);
  }

private:
  NSColor* mSolid = nullptr;
  BOOL mFaint = NO;
};

NS_DEFINE_CLASS(ShapesDemoView, c) {}

namespace {

NSUIFullScreenWindow* sFullScreen = nullptr;
NSUIMaskImageViewController* sEditor = nullptr;
NSWindow* sEditorWindow = nullptr;
NSPopUpButton* sPresets = nullptr;
NSButton* sInvert = nullptr;

// Screen coordinates from the top left of an 800 x 600 screen, as the test reads them.
NSRect TopLeft(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  const CGFloat screenHeight = NSScreen::mainScreen() ? NSScreen::mainScreen()->frame().size.height : 600;
  return NSMakeRect(x, screenHeight - y - h, w, h);
}

void Announce(const std::string& line) {
  // After the next display passes, so that the screen shows what the line did.
  NSTimer* later = NSTimer::timerWithTimeInterval_repeats_block(0.3, NO, [line](NSTimer*) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  NSRunLoop::mainRunLoop()->addTimer_forMode(later, NSRunLoopCommonModes);
}

void Perform(const std::string& line) {
  if (line == "fullscreen" && !sFullScreen->isFullScreen()) sFullScreen->toggleFullscreen_(nil);
  if (line == "windowed" && sFullScreen->isFullScreen()) sFullScreen->toggleFullscreen_(nil);
  if (line.rfind("preset ", 0) == 0) {
    NSString* title = NSString::stringWithUTF8String(line.c_str() + 7);
    for (NSInteger i = 1; i < sPresets->numberOfItems(); ++i) {
      NSMenuItem* item = sPresets->itemAtIndex(i);
      if (item->title()->isEqualToString(title)) item->target()->performSelector_withObject(item->action(), item);
    }
  }
  if (line == "front") sEditorWindow->makeKeyAndOrderFront(nil);
  if (line == "invert") {
    sEditor->setMaskInverted(YES);
    sEditor->imageChanged_(nil);
  }
  if (line == "quit") {
    NSApp->terminate(nil);
    return;
  }
  Announce("done " + line);
}

void ShowSkinWindow() {
  auto* window = static_cast<PDFSkinWindow*>(PDFSkinWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      TopLeft(20, 20, 320, 240), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, NO));
  window->setTitle("ShapesDemoSkin"_ns);
  auto* skin = static_cast<PDFSkinView*>(PDFSkinViewScaled::alloc()->initWithFrame(NSMakeRect(0, 0, 320, 240)));
  window->setContentView(skin);
  skin->release();
  if (!skin->setResourceImageFromWindowTitle()) std::fprintf(stderr, "WindowShapesDemo: no skin picture\n");
  window->orderFront(nil);
}

void ShowAlphaWindow() {
  auto* window = static_cast<NSWindow*>(NSAlphaWindowWithoutShadow::alloc()->initWithContentRect_styleMask_backing_defer(
      TopLeft(420, 20, 240, 160), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  window->setTitle("Lumivex Alpha Demo"_ns);
  window->setAlphaValue(0.85);
  auto* view = static_cast<ShapesDemoView*>(ShapesDemoView::alloc()->initWithFrame(NSMakeRect(0, 0, 240, 160)));
  view->setColours(NSColor::colorWithCalibratedRed_green_blue_alpha(230 / 255.0, 120 / 255.0, 20 / 255.0, 1), YES);
  window->setContentView(view);
  view->release();
  window->orderFront(nil);
}

void ShowMaskEditor() {
  auto* window = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      TopLeft(420, 230, 340, 300), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  window->setTitle("Lumivex Mask Editor Demo"_ns);
  sEditorWindow = window;
  NSView* content = window->contentView();
  auto* view = static_cast<NSUIMaskImageView*>(NSUIMaskImageView::alloc()->initWithFrame(NSMakeRect(10, 50, 320, 240)));
  sPresets = static_cast<NSPopUpButton*>(NSPopUpButton::alloc()->initWithFrame(NSMakeRect(10, 12, 200, 26)));
  sPresets->addItemWithTitle("Presets"_ns);
  sInvert = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(230, 12, 100, 26)));
  sInvert->setButtonType(NSButtonTypeSwitch);
  sInvert->setTitle("Invert"_ns);
  sEditor = static_cast<NSUIMaskImageViewController*>(
      NSUIMaskImageViewController::alloc()->initWithFrame(NSMakeRect(0, 0, 1, 1)));
  sEditor->setHidden(YES);
  sEditor->setOutletImageView(view);
  sEditor->setOutletInvertButton(sInvert);
  view->setOutletPresets(sPresets);
  view->setTarget(sEditor);
  view->setAction("imageSourceChanged:"_sel);
  sInvert->setTarget(sEditor);
  sInvert->setAction("imageChanged:"_sel);
  for (NSView* v : std::initializer_list<NSView*>{view, sPresets, sInvert, sEditor}) content->addSubview(v);
  view->awakeFromNib();
  sEditor->awakeFromNib();
  sEditor->setPresetsMenuResourceFileNames(
      NSArray::arrayWithObjects({"PresetRadial"_ns, "PresetHorizontal"_ns, "PresetPeace"_ns}));
  view->release();
  window->orderFront(nil);
}

void ShowFullScreenSource() {
  sFullScreen = static_cast<NSUIFullScreenWindow*>(NSUIFullScreenWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      TopLeft(20, 380, 200, 150), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable, NSBackingStoreBuffered, NO));
  sFullScreen->setTitle("Lumivex Full Screen Demo"_ns);
  auto* view = static_cast<ShapesDemoView*>(ShapesDemoView::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 150)));
  view->setColours(NSColor::colorWithCalibratedRed_green_blue_alpha(120 / 255.0, 40 / 255.0, 160 / 255.0, 1), NO);
  sFullScreen->setContentView(view);
  sFullScreen->setFullScreenView(view);
  view->release();
  sFullScreen->orderFront(nil);
}

}  // namespace

int main(int argc, char** argv) {
  Testing::DemoProgram demo("WindowShapesDemo", &argc, argv);
  import_PDFSkinWindow();
  import_NSUIMaskImageViewController();
  import_NSUIFullScreenWindow();
  ShowSkinWindow();
  ShowAlphaWindow();
  ShowMaskEditor();
  ShowFullScreenSource();
  demo.sayReadyAfter(0.3);  // after the display passes that show the windows
  demo.readLinesUntilInputCloses(Perform);
  demo.run();
  return 0;
}
