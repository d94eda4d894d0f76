// A window with the kit's retro box and a multi-view host on the desktop (or Xvfb). The box "Levels" holds
// attached cells along its top edge: two push buttons, an on/off button and a five-position slider. Below it
// a segmented control and a pop-up switch a placeholder between three coloured views, Camera (blue), Movie
// (orange) and Still (green).
//
// Standard output: "ready" once the window shows, then one line per event: "pressed <n>", "toggled <state>",
// "slider <value>", "shown <title>". Standard input takes "popup <title>" (chooses the pop-up's item as a user
// would and sends its action); the program ends when its input closes (or after the seconds given).
#include <AppKit/AppKit.h>
#include <CocoaX/NSUIMultiViewController/NSUIMultiViewClientViewHolder.h>
#include <CocoaX/NSUIMultiViewController/NSUIMultiViewController.h>
#include <CocoaX/NSUIMultiViewController/NSUIMultiViewPopUpButton.h>
#include <CocoaX/NSUIMultiViewController/NSUIMultiViewSegmentedControl.h>
#include <CocoaX/UICocoaViews/NSUIRetroBox.h>
#include <CocoaX/UICocoaViews/NSUIViewPlaceholder.h>
#include <Testing/DemoProgram.h>
#include <dispatch/dispatch.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The box's cells target the box: this one reports what they did.
class DemoRetroBox : public NSUIRetroBox {
  NS_DECLARE_CLASS(DemoRetroBox, NSUIRetroBox)

public:
  void pressed(id sender) {
    for (size_t i = 0; i < attachments().mCellArray.size(); ++i)
      if (attachments().mCellArray[i].mCell == sender) Say("pressed " + std::to_string(i));
  }
  void toggled(id sender) {
    if (auto* cell = dynamic_cast<NSCell*>(sender)) Say("toggled " + std::to_string(cell->state()));
  }
  void moved(id sender) {
    if (auto* cell = dynamic_cast<NSCell*>(sender)) Say("slider " + std::to_string(cell->intValue()));
  }
};

NS_DEFINE_CLASS(DemoRetroBox, c) {
  c.method("pressed:", &DemoRetroBox::pressed);
  c.method("toggled:", &DemoRetroBox::toggled);
  c.method("moved:", &DemoRetroBox::moved);
}

// A switchable view filled with one colour.
class ColourHolder : public NSUIMultiViewClientViewHolder {
  NS_DECLARE_CLASS(ColourHolder, NSUIMultiViewClientViewHolder)

public:
  void drawRect(NSRect) override {
    if (NSGraphicsContext* context = NSGraphicsContext::currentContext()) {
      CGContextRef c = context->CGContext();
      CGContextSetRGBFillColor(c, red, green, blue, 1);
      CGContextFillRect(c, bounds());
    }
  }
  CGFloat red = 0, green = 0, blue = 0;
};

NS_DEFINE_CLASS(ColourHolder, c) {}

NSUIMultiViewPopUpButton* sPopUp = nullptr;

// Reports the shown view; the pop-up shows the controller's choice, whichever control made it.
class Watcher : public NSObject {
  NS_DECLARE_CLASS(Watcher, NSObject)

public:
  void selectionChanged(id, id view) {
    auto* holder = dynamic_cast<NSUIMultiViewClientViewHolder*>(view);
    if (!holder) return;
    if (sPopUp) sPopUp->setSelectedMultiViewTitle(holder->multiViewTitle());
    Say("shown " + std::string(holder->multiViewTitle()->UTF8String()));
  }
};

NS_DEFINE_CLASS(Watcher, c) { c.method("multiViewController:selectionChanged:", &Watcher::selectionChanged); }

NSImage* Glyph(CGFloat r, CGFloat g, CGFloat b, bool ring) {
  NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(16, 16));
  image->lockFocus();
  CGContextRef c = NSGraphicsContext::currentContext()->CGContext();
  CGContextSetRGBFillColor(c, r, g, b, 1);
  CGContextFillEllipseInRect(c, CGRectMake(2, 2, 12, 12));
  if (ring) {
    CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
    CGContextSetLineWidth(c, 2);
    CGContextStrokeEllipseInRect(c, CGRectMake(3, 3, 10, 10));
  }
  image->unlockFocus();
  return image->autorelease();
}

// "popup <title>": chooses the pop-up's item as a user would and sends its action.
void Perform(const std::string& line) {
  if (line.rfind("popup ", 0) != 0) return;
  NSString* title = NSString::stringWithUTF8String(line.substr(6).c_str());
  for (NSInteger i = 0; i < sPopUp->numberOfItems(); ++i)
    if (sPopUp->itemAtIndex(i)->title()->isEqualToString(title)) sPopUp->selectItemAtIndex(i);
  sPopUp->selectionChangedAction(sPopUp);
}

}  // namespace

int main(int argc, char** argv) {
  Testing::DemoProgram demo("KitViewsDemo", &argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3600;

  auto* window = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(100, 100, 420, 330), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  window->setTitle("Lumivex Kit Views Demo"_ns);
  NSView* content = window->contentView();

  // The retro box with its attached cells.
  auto* box = static_cast<DemoRetroBox*>(DemoRetroBox::alloc()->initWithFrame(NSMakeRect(10, 200, 400, 120)));
  box->setTitle("Levels"_ns);
  box->addPushButton_withDownImage_withAction(Glyph(0.85, 0.2, 0.2, false), Glyph(0.2, 0.8, 0.3, false), "pressed:"_sel);
  box->addPushButton_withAction(Glyph(0.2, 0.35, 0.85, false), "pressed:"_sel);
  box->addPushOnOffButton_withDownImage_withAction(Glyph(0.5, 0.5, 0.5, false), Glyph(0.95, 0.6, 0.1, true), "toggled:"_sel);
  box->addIntSliderCell_withAction(5, "moved:"_sel);
  content->addSubview(box);
  box->release();

  // The multi-view host.
  auto* placeholder = static_cast<NSUIViewPlaceholder*>(NSUIViewPlaceholder::alloc()->initWithFrame(NSMakeRect(10, 10, 400, 145)));
  content->addSubview(placeholder);
  placeholder->release();
  auto* controller = static_cast<NSUIMultiViewController*>(NSUIMultiViewController::new_());
  controller->setMultiViewPlaceholder(placeholder);
  static Watcher* watcher = static_cast<Watcher*>(Watcher::new_());
  controller->setDelegate(watcher);
  auto* segments = static_cast<NSUIMultiViewSegmentedControl*>(
      NSUIMultiViewSegmentedControl::alloc()->initWithFrame(NSMakeRect(10, 165, 260, 24)));
  segments->setTarget(segments);
  segments->setAction("segmentChangedAction:"_sel);
  segments->setDelegate(controller);
  content->addSubview(segments);
  segments->release();
  sPopUp = static_cast<NSUIMultiViewPopUpButton*>(NSUIMultiViewPopUpButton::alloc()->initWithFrame(NSMakeRect(280, 165, 130, 24)));
  sPopUp->setTarget(sPopUp);
  sPopUp->setAction("selectionChangedAction:"_sel);
  sPopUp->setDelegate(controller);
  content->addSubview(sPopUp);
  sPopUp->release();
  // The segmented control is the controller's control; the pop-up follows the controller's list and choice.
  controller->setMultiViewSwitchingControl(segments);
  struct Colour {
    const char* title;
    CGFloat r, g, b;
  } colours[] = {{"Camera", 0.15, 0.35, 0.85}, {"Movie", 0.95, 0.55, 0.1}, {"Still", 0.2, 0.7, 0.3}};
  for (const Colour& c : colours) {
    auto* holder = static_cast<ColourHolder*>(ColourHolder::alloc()->initWithFrame(NSMakeRect(0, 0, 400, 145)));
    holder->red = c.r;
    holder->green = c.g;
    holder->blue = c.b;
    holder->setToolTip(NSString::stringWithUTF8String(c.title));
    holder->setOutletMultiViewController(controller);
    holder->release();  // the controller's list keeps it
  }
  controller->awakeFromNib();
  dispatch_async(dispatch_get_main_queue(), [controller] {
    sPopUp->refreshMultiViewTitlesWithSelection(nil);
    sPopUp->setSelectedMultiViewTitle(controller->selectedMultiViewTitle());
  });

  window->orderFront(nil);
  demo.sayReadyAfter(0.5);
  demo.endAfter(seconds);
  demo.readLinesUntilInputCloses(Perform);
  demo.run();
  return 0;
}
