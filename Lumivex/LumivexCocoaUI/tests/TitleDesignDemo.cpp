// A window with the title design's parts on a real display: a title colour well (half-transparent blue,
// active, so the colour panel shows with its opacity slider), the title text view with its ruler, holding
// "$(TITLE)" in large red bold letters, centred, and a grey '2vuy' camera frame with that title blended in
// by a camera view whose title is "Camera A". Prints "ready" once the window is shown; ends when its
// standard input closes.
#include <LumivexCocoaUI/LumiReflecterView.h>
#include <LumivexCocoaUI/LumiTitleDesign.h>

#include <CocoaX/UIParamMapping/NSUIParamMapping.h>
#include <AppKit/NSImageView.h>
#include <Testing/DemoProgram.h>

namespace {

template <class T>
T* Make(NSRect frame) {
  return static_cast<T*>(T::alloc()->initWithFrame(frame)->autorelease());
}

}  // namespace

int main(int argc, char** argv) {
  Testing::DemoProgram demo("TitleDesignDemo", &argc, argv);

  auto* window = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(20, 280, 760, 300), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  window->setTitle("Lumivex Title Design"_ns);
  NSView* content = window->contentView();

  NUColorWellWithTransparency* well = Make<NUColorWellWithTransparency>(NSMakeRect(20, 240, 80, 44));
  NSColorWell_NSParamMapping::setColor4DParam(well, "rgba(0.0,0.0,1.0,0.5)"_ns);
  content->addSubview(well);

  NSTextView* text = Make<NSTextView>(NSMakeRect(20, 20, 440, 200));
  NSMutableParagraphStyle* centred = NSMutableParagraphStyle::new_();
  centred->setAlignment(NSTextAlignmentCenter);
  text->setTypingAttributes(NSDictionary::dictionaryWithObjectsAndKeys(
      {{NSFont::boldSystemFontOfSize(48), NSFontAttributeName},
       {NSColor::redColor(), NSForegroundColorAttributeName},
       {centred, NSParagraphStyleAttributeName}}));
  centred->release();
  text->setString("$(TITLE)"_ns);
  content->addSubview(text);

  LumiTitleDesign* design = LumiTitleDesign::new_();
  design->setValue_forKey(window, "_window"_ns);
  design->setValue_forKey(text, "_titleTextView"_ns);
  design->setValue_forKey(well, "titleColorWell"_ns);
  design->awakeFromNib();  // the ruler comes on

  // A camera frame with the designed title, as the source writes it.
  LumiReflecterView* camera = Make<LumiReflecterView>(NSMakeRect(0, 0, 320, 240));
  NSTextField* title = Make<NSTextField>(NSMakeRect(0, 0, 100, 20));
  NSButton* enable = Make<NSButton>(NSMakeRect(0, 0, 100, 20));
  NUColorWellWithTransparency* background = Make<NUColorWellWithTransparency>(NSMakeRect(0, 0, 40, 20));
  NSSlider* height = Make<NSSlider>(NSMakeRect(0, 0, 100, 20));
  NSSlider* blur = Make<NSSlider>(NSMakeRect(0, 0, 100, 20));
  height->setDoubleValue(1);
  blur->setDoubleValue(0.3);
  design->setValue_forKey(height, "_heightSlider"_ns);
  design->setValue_forKey(blur, "_blurSlider"_ns);
  enable->setButtonType(NSButtonTypeSwitch);
  enable->setState(NSControlStateValueOn);
  NSColorWell_NSParamMapping::setColor4DParam(background, "rgba(0.0,0.0,1.0,0.5)"_ns);
  camera->setValue_forKey(title, "_titleText"_ns);
  camera->setValue_forKey(design, "_titleDesign"_ns);
  camera->setValue_forKey(enable, "_titleEnable"_ns);
  camera->setValue_forKey(background, "titleBackgroundColorWell"_ns);
  camera->setTitle("Camera A"_ns);
  camera->lumiReflecter()->ConstructSourceOverImage(640, 480);
  camera->updateTitle(nil);
  Q_2vuy_data frame;
  Q_2vuy_format format;
  format._Width = 640;
  format._Height = 480;
  format._RowBytes = 1280;
  frame.AllocateBuffer(format);
  frame.CopyPixelsFromColor(126, 128, 128);
  camera->lumiReflecter()->PostProcessFrame(frame);
  CoreGraphics::BitmapContext picture;
  picture.Construct(640, 480, CoreGraphics::kBitmapType_XRGB_SkipFirst, 0, nullptr);
  frame.CopyPixelsTo(picture);
  frame.FreeBuffer();
  CGImageRef image = picture.ConstructCGImage(nullptr);
  NSImage* shown = NSImage::alloc()->initWithCGImage_size(image, NSMakeSize(640, 480))->autorelease();
  CGImageRelease(image);
  NSImageView* frameView = Make<NSImageView>(NSMakeRect(490, 40, 256, 192));
  frameView->setImage(shown);
  content->addSubview(frameView);

  window->makeKeyAndOrderFront(nil);
  well->activate(YES);
  NSColorPanel::sharedColorPanel()->setFrameOrigin(NSMakePoint(500, 40));

  demo.endWhenInputCloses();
  demo.sayReadyAfter(0.2);
  demo.run();
  design->release();
  window->release();
  return 0;
}
