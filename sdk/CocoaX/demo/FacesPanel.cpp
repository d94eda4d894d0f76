// One panel with the kit's drawn faces on a real display: every button face class off and on, Core Image
// buttons off and on, a squishy button, every colour, glossy and gradient view, the tool buttons and the
// picture buttons off and on. The pictures are the bundle's PDF files beside the program.
//
// On standard output: one line "element <name> <x> <y> <width> <height>" per element, in window points
// from the content's top left, then "ready" once the window is shown. It ends when its standard input
// closes.
#include <CocoaX/CocoaQuartzUI/NUCIButton.h>
#include <CocoaX/CocoaQuartzUI/NUCIButtonImage.h>
#include <CocoaX/CocoaQuartzUI/NUCISquishyButton.h>
#include <CocoaX/UICocoaControls/NSUINfoGraffik.h>
#include <CocoaX/UICocoaControls/NSUIToolButton.h>
#include <CocoaX/UICocoaViews/NSUIColorContentView.h>
#include <CocoaX/UICocoaViews/NSUIGradientView.h>
#include <CocoaX/UICocoaViews/NSUILustrineGlossyView.h>

#include <AppKit/AppKit.h>
#include <AppKit/NSImageView.h>
#include <Testing/DemoProgram.h>

#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr CGFloat kWidth = 780, kHeight = 512;
constexpr const char* kPicture = "MaskPeaceSign";

NSView* sContent = nullptr;

// Adds the view at (x, top) from the content's top left and names it in the list.
void Place(NSView* view, const std::string& name, CGFloat x, CGFloat top) {
  const NSSize size = view->frame().size;
  view->setFrameOrigin(NSMakePoint(x, kHeight - top - size.height));
  sContent->addSubview(view);
  std::printf("element %s %d %d %d %d\n", name.c_str(), int(x), int(top), int(size.width), int(size.height));
}

template <class T>
T* Make(CGFloat width, CGFloat height) {
  return static_cast<T*>(T::alloc()->initWithFrame(NSMakeRect(0, 0, width, height))->autorelease());
}

std::string NameOf(NSObject* object) { return object->className()->UTF8String(); }

// The faces of Core Image buttons: two rows, off above on.
void PlaceFaces() {
  const Class faces[] = {
      NUCIButtonImage::class_(),
      NUCIRoundButtonImage::class_(),
      NUCIRoundRectButtonImage::class_(),
      NUCIRoundGradientButtonImage::class_(),
      NUCIRoundRectGradientButtonImage::class_(),
      NU70sHardwareButtonImage::class_(),
      NU70sHardwareButtonImageWithGreenLED::class_(),
      NU70sHardwareRoundButtonImage::class_(),
      NU70sHardwareRecordButtonImage::class_(),
      NU70sHardwareRecordButtonImageWithSquareLED::class_(),
  };
  CGFloat x = 10;
  for (Class face : faces) {
    for (NSInteger state : {0, 1}) {
      NSImageView* view = Make<NSImageView>(56, 56);
      view->setImage(NUCIButtonImage::imageNamed_sizePixels_forState(face, NSString::stringWithUTF8String(kPicture),
                                                                     NSMakeSize(56, 56), state));
      Place(view, std::string(NSStringFromClass(face)->UTF8String()) + (state ? ":on" : ":off"), x, 10 + 62 * state);
    }
    x += 62;
  }
}

template <class T>
void PlaceImageButton(CGFloat x, CGFloat top, NSInteger state) {
  T* button = Make<T>(52, 52);
  button->setButtonCellAttributes();
  button->setSquishyEnabled(YES);  // as a button from a nib; the face class sets the strength
  button->createButtonDownFilter();
  button->setTitle(NSString::stringWithUTF8String(kPicture));
  button->setState(state);
  Place(button, NameOf(button) + (state ? ":on" : ":off"), x, top);
}

// The squishy button with a picture of stripes under a red band along the top, so that its dent and any
// turn of its picture show.
void PlaceSquishyButton() {
  NUCISquishyButton* button = Make<NUCISquishyButton>(120, 56);
  NSImage* stripes = NSImage::alloc()->initWithSize(NSMakeSize(100, 44))->autorelease();
  stripes->lockFocus();
  for (int i = 0; i < 10; ++i) {
    (i % 2 ? NSColor::whiteColor() : NSColor::blueColor())->setFill();
    NSRectFill(NSMakeRect(i * 10, 0, 10, 44));
  }
  NSColor::redColor()->setFill();
  NSRectFill(NSMakeRect(0, 36, 100, 8));
  stripes->unlockFocus();
  button->setImage(stripes);
  button->buttonCell()->setImagePosition(NSImageOnly);
  // As a button from a nib starts: the behaviour on at full strength.
  button->setSquishyEnabled(YES);
  button->setSquishyAmountNormal(1.0f);
  button->createButtonDownFilter();
  Place(button, "NUCISquishyButton", 652, 140);
}

template <class... Views>
void PlaceRow(CGFloat top, CGFloat width, CGFloat height, CGFloat pitch) {
  CGFloat x = 10;
  auto one = [&](NSView* view) {
    Place(view, NameOf(view), x, top);
    x += pitch;
  };
  (one(Make<Views>(width, height)), ...);
}

// A small white triangle: the single picture of the oval button.
NSImage* PlayPicture() {
  NSImage* picture = NSImage::alloc()->initWithSize(NSMakeSize(20, 20))->autorelease();
  picture->lockFocus();
  NSBezierPath* path = NSBezierPath::bezierPath();
  path->moveToPoint(NSMakePoint(5, 3));
  path->lineToPoint(NSMakePoint(17, 10));
  path->lineToPoint(NSMakePoint(5, 17));
  path->closePath();
  NSColor::whiteColor()->setFill();
  path->fill();
  picture->unlockFocus();
  return picture;
}

// Tool and picture buttons, off in one row and on in the next. A nib gives a picture button its title
// before it starts; made in code, the toggles' pictures are asked for once the title is set.
void PlaceToolButtons(CGFloat top) {
  NSString* picture = NSString::stringWithUTF8String(kPicture);
  for (NSInteger state : {0, 1}) {
    const CGFloat row = top + 56 * state;
    CGFloat x = 10;
    auto place = [&](NSUIToolButton* button) {
      button->setState(state);
      Place(button, NameOf(button) + (state ? ":on" : ":off"), x, row);
      x += 60;
    };
    NSUIToolButton* tool = Make<NSUIToolButton>(48, 48);
    tool->setButtonCellImages_forKind(picture, 0);
    place(tool);
    NSUIToggleButton* toggle = Make<NSUIToggleButton>(48, 48);
    toggle->setButtonCellImages_forKind(picture, 0);
    place(toggle);
    NSUIOvalToolButton* oval = Make<NSUIOvalToolButton>(48, 48);
    oval->setImage(PlayPicture());
    place(oval);
    NSUINfoGraffik* pictures[] = {Make<NSUINfoGraffik>(48, 48), Make<NSUINfoGraffikRound>(48, 48),
                                  Make<NSUINfoGraffikRoundRect>(48, 48)};
    for (NSUINfoGraffik* button : pictures) {
      button->setTitle(picture);
      place(button);
    }
    const std::pair<NSUIToolButton*, NSInteger> toggles[] = {{Make<NSUINfoGraffikToggle>(48, 48), 0},
                                                             {Make<NSUINfoGraffikRadio>(48, 48), 1},
                                                             {Make<NSUINfoGraffikRoundPushOnPushOff>(48, 48), 4}};
    for (auto [button, kind] : toggles) {
      button->setTitle(picture);
      button->initInfoGraffik(kind);
      place(button);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Testing::DemoProgram demo("FacesPanel", &argc, argv);
  import_NUCIButton();
  import_NSUINfoGraffik();
  import_NSUIColorContentView();
  import_NSUIGradientViews();
  import_NSUIGlossyViews();

  auto* window = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(10, 58, kWidth, kHeight), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  window->setTitle("Lumivex Faces Panel"_ns);
  sContent = window->contentView();

  PlaceFaces();
  PlaceImageButton<NU70sHardwareRecordButton>(652, 10, 0);
  PlaceImageButton<NU70sHardwareRecordButton>(716, 10, 1);
  PlaceImageButton<NU70sHardwareSquareButtonWithGreenLED>(652, 72, 0);
  PlaceImageButton<NU70sHardwareSquareButtonWithGreenLED>(716, 72, 1);
  PlaceSquishyButton();

  // The colour views, 38 kinds in three rows.
  PlaceRow<NSUIWhiteOpaqueView, NSUILightGreyOpaqueView, NSUIGreyOpaqueView, NSUIMedGreyOpaqueView,
           NSUIDarkGreyOpaqueView, NSUIBlackOpaqueView, NSUITransparentView, NSUIGreyStrokedRoundRectView,
           NSUIWhiteRoundRectView, NSUIGreyRoundRectView, NSUIDarkGreyRoundRectView, NSUIBlackRoundRectView,
           NSUIAccentRoundRectView>(206, 50, 34, 58);
  PlaceRow<NSUIWhiteRoundRectViewCorner10, NSUIGreyRoundRectViewCorner10, NSUIMedGreyRoundRectViewCorner10,
           NSUIDarkGreyRoundRectViewCorner10, NSUIBlackRoundRectViewCorner10, NSUIWhiteRoundRectTopViewCorner10,
           NSUIGreyRoundRectTopViewCorner10, NSUIMedGreyRoundRectTopViewCorner10,
           NSUIDarkGreyRoundRectTopViewCorner10, NSUIBlackRoundRectTopViewCorner10,
           NSUIWhiteRoundRectBottomViewCorner10, NSUIGreyRoundRectBottomViewCorner10,
           NSUIMedGreyRoundRectBottomViewCorner10>(246, 50, 34, 58);
  PlaceRow<NSUIDarkGreyRoundRectBottomViewCorner10, NSUIBlackRoundRectBottomViewCorner10,
           NSUIAccentRoundRectViewCorner10, NSUIBaseLozengeView, NSUIGreyLozengeView, NSUIMedGreyLozengeView,
           NSUIDarkGreyLozengeView, NSUIBlackLozengeView, NSUIAccentLozengeView, NSUIGreyCircleView,
           NSUIDarkGreyCircleView, NSUIBlackCircleView>(286, 50, 34, 58);
  // The glossy and gradient views.
  PlaceRow<NSUILustrineGlossyView, NSUIBlackGlossyView, NSUIDarkGrayGlossyView, NSUIGrayGlossyView,
           NSUIBlueGlossyView, NSUIGradientView, NSUIGradientLightGrayToDarkGrayView,
           NSUIGradientDarkGrayToLightGrayView, NSUIGradientGrayToDarkGrayView, NSUIGradientDarkGrayToGrayView,
           NSUIGradientLightGrayToGrayView, NSUIGradientGrayToLightGrayView, NSUIGradientBlackToDarkGrayView,
           NSUIGradientDarkGrayToBlackView>(326, 48, 60, 54);
  PlaceToolButtons(398);
  std::fflush(stdout);

  window->makeKeyAndOrderFront(nil);

  demo.endWhenInputCloses();
  demo.sayReadyAfter(0.2);
  demo.run();
  window->release();
  return 0;
}
