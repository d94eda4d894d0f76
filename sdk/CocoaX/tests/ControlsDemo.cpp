// The kit's controls in one window on a real display: every slider kind (self-labelling, plain, blue,
// graphite, clear, movie slider with its scrub strip), the cross-fader, the two segmented controls, a sources
// pop-up, a drop view (a control with the drop-view parameters), a table served by the drag-and-drop array
// controller and a shelf that links dropped files. The cross-fader's knob carries a picture registered under
// its cell's class name. Prints "ready", then one "frame <name> <x> <y> <w> <h>" line a part (window pixels
// from the top left: sources, drop, table, shelf, fader, labelled), and while running: "popup <title>" for an
// item chosen from the pop-up, "path <p>" / "url <u>" when the drop view takes content, "rows <url> ..." after a
// drop on the table, "drag began" and "dragged <operation>" when a drag of the table's rows begins and ends
// (none, copy, link, move), and "links <path> ..." when the shelf takes files. Ends when its input closes.
#include <CocoaX/UICocoaControls/NSUICrossFaderSlider.h>
#include <CocoaX/UICocoaControls/NSUIMovieSlider.h>
#include <CocoaX/UICocoaControls/NSUIScrubControl.h>
#include <CocoaX/UICocoaControls/NSUISegmentedControls.h>
#include <CocoaX/UICocoaControls/NSUISelfLabelingSlider.h>
#include <CocoaX/UICocoaControls/NSUISliderBase.h>
#include <CocoaX/UICocoaControls/category_NSUIDropViewParam.h>
#include <CocoaX/UICocoaViews/NSUIDNDArrayController.h>

#include <CoreFoundation/CFFileDescriptor.h>

#include "ContentsDropControl.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Text(NSString* s) { return s ? s->UTF8String() : "nil"; }

}  // namespace

// Takes dropped files (the first becomes its path) or a web address.
class DemoDropView : public ContentsDropControl {
  NS_DECLARE_CLASS(DemoDropView, ContentsDropControl)

public:
  NSDragOperation draggingEntered(NSDraggingInfo*) override {
    mHighlight = YES;
    setNeedsDisplay(YES);
    return NSDragOperationCopy;
  }
  void draggingExited(NSDraggingInfo*) override {
    mHighlight = NO;
    setNeedsDisplay(YES);
  }
  BOOL performDragOperation(NSDraggingInfo* info) override {
    mHighlight = NO;
    NSPasteboard* board = info->draggingPasteboard();
    using namespace NSControl_category_NSUIDropViewParam;
    if (auto* files = dynamic_cast<NSArray*>(board->propertyListForType(NSFilenamesPboardType)); files && files->count()) {
      setPathParamValue(this, dynamic_cast<NSString*>(files->objectAtIndex(0)));
      return YES;
    }
    if (NSString* url = board->stringForType(NSURLPboardType)) {
      setURLParamValue(this, url);
      return YES;
    }
    return NO;
  }

  void drawRect(NSRect) override {
    NSColor::colorWithCalibratedRed_green_blue_alpha(0.93, 0.95, 1.0, 1)->setFill();
    NSRectFill(bounds());
    NSColor::colorWithCalibratedRed_green_blue_alpha(0.45, 0.5, 0.6, 1)->setFill();
    NSFrameRect(bounds());
    NSString* label = contents() ? contents()->lastPathComponent() : "Drop files here"_ns;
    NSDictionary* attributes = NSDictionary::dictionaryWithObjectsAndKeys({{NSFont::systemFontOfSize(12), NSFontAttributeName}});
    NSString_NSStringDrawing::drawAtPoint_withAttributes(label, NSMakePoint(10, NSMidY(bounds()) - 7), attributes);
    if (mHighlight) NSView_category_NSUIDropViewParam::drawRectDropHighlight(this, bounds());
  }

private:
  BOOL mHighlight = NO;
};

NS_DEFINE_CLASS(DemoDropView, c) {}

// Keeps links to dropped files: it offers to link, and refuses the drop when a file is not there (which only
// the drop's data tells).
class DemoLinkShelf : public NSView, public NSDraggingDestination {
  NS_DECLARE_CLASS(DemoLinkShelf, NSView)

public:
  NSDragOperation draggingEntered(NSDraggingInfo*) override { return NSDragOperationLink; }
  BOOL performDragOperation(NSDraggingInfo* info) override {
    auto* files = dynamic_cast<NSArray*>(info->draggingPasteboard()->propertyListForType(NSFilenamesPboardType));
    if (!files || !files->count()) return NO;
    std::string line = "links";
    for (id file : *files) {
      const std::string path = Text(dynamic_cast<NSString*>(file));
      if (access(path.c_str(), F_OK) != 0) return NO;
      line += " " + path;
    }
    mCount += files->count();
    setNeedsDisplay(YES);
    Say(line);
    return YES;
  }

  void drawRect(NSRect) override {
    NSColor::colorWithCalibratedRed_green_blue_alpha(0.95, 0.95, 0.93, 1)->setFill();
    NSRectFill(bounds());
    NSColor::colorWithCalibratedRed_green_blue_alpha(0.55, 0.55, 0.5, 1)->setFill();
    NSFrameRect(bounds());
    NSString* label = mCount ? NSString::stringWithFormat("%lu linked"_ns, static_cast<unsigned long>(mCount))
                             : "Link files here"_ns;
    NSDictionary* attributes = NSDictionary::dictionaryWithObjectsAndKeys({{NSFont::systemFontOfSize(12), NSFontAttributeName}});
    NSString_NSStringDrawing::drawAtPoint_withAttributes(label, NSMakePoint(10, NSMidY(bounds()) - 7), attributes);
  }

private:
  NSUInteger mCount = 0;
};

NS_DEFINE_CLASS(DemoLinkShelf, c) {}

// Says what the table holds after each drop.
class DemoRowsController : public NSUIDNDArrayController {
  NS_DECLARE_CLASS(DemoRowsController, NSUIDNDArrayController)

public:
  BOOL tableView_acceptDrop_row_dropOperation(NSTableView* table, NSDraggingInfo* info, NSInteger row,
                                              NSTableViewDropOperation operation) override {
    const BOOL accepted = NSUIDNDArrayController::tableView_acceptDrop_row_dropOperation(table, info, row, operation);
    std::string line = "rows";
    for (id object : *arrangedObjects()) line += " " + Text(dynamic_cast<NSString*>(static_cast<NSObject*>(object)->valueForKey("url"_ns)));
    Say(line);
    return accepted;
  }
};

NS_DEFINE_CLASS(DemoRowsController, c) {}

// Says when a drag of its rows begins and how it ended.
class DemoTable : public NSTableView {
  NS_DECLARE_CLASS(DemoTable, NSTableView)

public:
  void draggedImage_beganAt(NSImage*, NSPoint) override { Say("drag began"); }
  void draggedImage_endedAt_operation(NSImage* image, NSPoint at, NSDragOperation operation) override {
    NSTableView::draggedImage_endedAt_operation(image, at, operation);
    const char* name = operation & NSDragOperationMove   ? "move"
                       : operation & NSDragOperationLink ? "link"
                       : operation & NSDragOperationCopy ? "copy"
                                                         : "none";
    Say(std::string("dragged ") + name);
  }
};

NS_DEFINE_CLASS(DemoTable, c) {}

class DemoListener : public NSObject {
  NS_DECLARE_CLASS(DemoListener, NSObject)

public:
  void sourceChosen(id sender) {
    if (auto* popUp = dynamic_cast<NSPopUpButton*>(sender)) Say("popup " + Text(popUp->titleOfSelectedItem()));
  }
  void dropChanged(id sender) {
    auto* control = dynamic_cast<NSControl*>(sender);
    if (!control) return;
    using namespace NSControl_category_NSUIDropViewParam;
    if (NSString* path = pathParamValue(control)) Say("path " + Text(path));
    if (NSString* url = URLParamValue(control)) Say("url " + Text(url));
  }
};

NS_DEFINE_CLASS(DemoListener, c) {
  c.method("sourceChosen:", &DemoListener::sourceChosen);
  c.method("dropChanged:", &DemoListener::dropChanged);
}

namespace {

constexpr CGFloat kWidth = 560, kHeight = 440;

template <class T>
T* Add(NSView* parent, NSRect frame) {
  auto* view = static_cast<T*>(T::alloc()->initWithFrame(frame));
  parent->addSubview(view);
  view->release();
  return view;
}

void Label(NSView* parent, NSRect frame, NSString* text) {
  auto* label = Add<NSTextField>(parent, frame);
  label->setStringValue(text);
  label->setEditable(NO);
  label->setBezeled(NO);
  label->setBordered(NO);
  label->setDrawsBackground(NO);
}

void SayFrame(const char* name, NSView* view) {
  const NSRect r = view->convertRect_toView(view->bounds(), nil);
  char line[128];
  std::snprintf(line, sizeof line, "frame %s %d %d %d %d", name, int(r.origin.x), int(kHeight - NSMaxY(r)),
                int(r.size.width), int(r.size.height));
  Say(line);
}

// The cross-fader knob's centre picture: a grip of light ridges on grey, opaque (it is composited source-in).
void RegisterFaderPicture() {
  NSImage* grip = NSImage::alloc()->initWithSize(NSMakeSize(77, 77));
  grip->lockFocus();
  NSColor::colorWithCalibratedWhite_alpha(0.42, 1)->setFill();
  NSRectFill(NSMakeRect(0, 0, 77, 77));
  NSColor::colorWithCalibratedWhite_alpha(0.85, 1)->setFill();
  for (CGFloat x : {27.0, 37.0, 47.0}) NSRectFill(NSMakeRect(x, 12, 3, 53));
  grip->unlockFocus();
  grip->setName("NSUICrossFaderSliderCell"_ns);
  grip->release();  // the names keep it
}

void InputReady(CFFileDescriptorRef f, CFOptionFlags, void*) {
  char buffer[64];
  if (read(CFFileDescriptorGetNativeDescriptor(f), buffer, sizeof buffer) <= 0) {
    NSApp->terminate(nil);
    return;
  }
  CFFileDescriptorEnableCallBacks(f, kCFFileDescriptorReadCallBack);
}

}  // namespace

int main(int argc, char** argv) {
  NS::AutoreleasePool pool;
  AppKit::ConnectDisplay(&argc, argv);
  NSApplication* app = NSApplication::sharedApplication();
  auto* window = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(40, 80, kWidth, kHeight), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  window->setTitle("Controls Demo"_ns);
  NSView* content = window->contentView();
  auto* listener = DemoListener::new_();

  // Sliders, top to bottom; labels on the left.
  CGFloat y = kHeight - 40;
  auto row = [&](const char* label) {
    Label(content, NSMakeRect(16, y, 110, 20), NSString::stringWithUTF8String(label));
    const NSRect frame = NSMakeRect(130, y - 2, 260, 24);
    y -= 32;
    return frame;
  };
  auto* labelled = Add<NSUISelfLabelingSlider>(content, row("Self-labelling"));
  labelled->setToolTip("Level"_ns);
  labelled->setDoubleValue(0.6);
  labelled->awakeFromNib();
  const struct {
    const char* label;
    NSUISliderBase* (*make)(NSView*, NSRect);
    double value;
  } plain[] = {
      {"Plain", [](NSView* p, NSRect f) -> NSUISliderBase* { return Add<NSUISliderBase>(p, f); }, 0.3},
      {"Blue", [](NSView* p, NSRect f) -> NSUISliderBase* { return Add<NSUIBlueSlider>(p, f); }, 0.5},
      {"Graphite", [](NSView* p, NSRect f) -> NSUISliderBase* { return Add<NSUIGraphiteSlider>(p, f); }, 0.7},
      {"Clear", [](NSView* p, NSRect f) -> NSUISliderBase* { return Add<NSUIClearSlider>(p, f); }, 0.9},
  };
  for (const auto& p : plain) p.make(content, row(p.label))->setDoubleValue(p.value);
  auto* movie = Add<NSUIMovieSlider>(content, row("Movie"));
  movie->setDoubleValue(0.4);
  NSRect scrubFrame = row("Scrub");
  scrubFrame.size.height = 16;
  auto* scrub = Add<NSUIScrubControl>(content, scrubFrame);
  scrub->setGrossSlider(movie);
  scrub->awakeFromNib();
  NSRect faderFrame = row("Cross-fader");
  faderFrame.origin.y -= 8;
  faderFrame.size.height = 32;
  y -= 8;
  RegisterFaderPicture();
  auto* fader = Add<NSUICrossFaderSliderView>(content, faderFrame);
  fader->awakeFromNib();
  fader->setDoubleValue(0.35);

  // Segmented controls.
  const NSRect segmentRow = row("Segmented");
  auto* clear = Add<NSUIClearSegmentedControl>(content, NSMakeRect(130, segmentRow.origin.y, 125, 24));
  auto* graphite = Add<NSUIGraphiteSegmentedControl>(content, NSMakeRect(265, segmentRow.origin.y, 125, 24));
  for (NSSegmentedControl* control : {static_cast<NSSegmentedControl*>(clear), static_cast<NSSegmentedControl*>(graphite)}) {
    control->setSegmentCount(3);
    control->setLabel_forSegment("Ramp"_ns, 0);
    control->setLabel_forSegment("Wipe"_ns, 1);
    control->setLabel_forSegment("PIP"_ns, 2);
    control->awakeFromNib();
  }
  clear->setSelectedSegment(0);
  graphite->setSelectedSegment(2);

  // The sources pop-up, as a camera panel has it; room above it for its menu's heading.
  y -= 24;
  auto* sources = Add<NSPopUpButton>(content, row("Sources"));
  for (const char* title : {"Sources", "Live Camera", "", "CameraA", "CameraB"}) {
    if (!*title) sources->menu()->addItem(NSMenuItem::separatorItem());
    else sources->addItemWithTitle(NSString::stringWithUTF8String(title));
  }
  sources->itemAtIndex(0)->setEnabled(NO);
  sources->selectItemAtIndex(1);
  sources->setTarget(listener);
  sources->setAction("sourceChosen:"_sel);

  // Under the pop-up, a shelf of links.
  Label(content, NSMakeRect(16, 36, 110, 20), "Links"_ns);
  auto* shelf = Add<DemoLinkShelf>(content, NSMakeRect(130, 26, 260, 40));
  shelf->registerForDraggedTypes(NSArray::arrayWithObjects({NSFilenamesPboardType}));

  // Drops: the drop view and the table, side by side along the right.
  auto* drop = Add<DemoDropView>(content, NSMakeRect(410, kHeight - 130, 134, 100));
  drop->registerForDraggedTypes(NSArray::arrayWithObjects({NSFilenamesPboardType, NSURLPboardType}));
  drop->setTarget(listener);
  drop->setAction("dropChanged:"_sel);
  auto* table = Add<DemoTable>(content, NSMakeRect(410, kHeight - 400, 134, 250));
  auto* column = NSTableColumn::alloc()->initWithIdentifier("url"_ns);
  column->setWidth(134);
  table->addTableColumn(column);
  auto* rows = DemoRowsController::new_();
  rows->setOutletTableView(table);
  table->setDataSource(rows);
  NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(column, NSValueBinding, rows,
                                                                        "arrangedObjects.url"_ns, nil);
  rows->awakeFromNib();
  NSMutableArray* start = NSMutableArray::array();
  for (const char* url : {"https://example.org/one", "https://example.org/two"})
    start->addObject(NSMutableDictionary::dictionaryWithObjectsAndKeys({{NSString::stringWithUTF8String(url), "url"_ns}}));
  rows->setContent(start);

  window->makeKeyAndOrderFront(nil);

  CFFileDescriptorRef input = CFFileDescriptorCreate(nullptr, STDIN_FILENO, false, &InputReady, nullptr);
  CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, input, 0);
  CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
  CFRelease(source);
  CFFileDescriptorEnableCallBacks(input, kCFFileDescriptorReadCallBack);
  NSTimer* announce = NSTimer::timerWithTimeInterval_repeats_block(0.2, NO, [=](NSTimer*) {
    Say("ready");
    SayFrame("sources", sources);
    SayFrame("drop", drop);
    SayFrame("table", table);
    SayFrame("shelf", shelf);
    SayFrame("fader", fader);
    SayFrame("labelled", labelled);
  });
  NSRunLoop::mainRunLoop()->addTimer_forMode(announce, NSRunLoopCommonModes);
  app->run();

  NSObject_NSKeyValueBindingCreation::unbind(column, NSValueBinding);
  table->setDataSource(nil);
  CFFileDescriptorInvalidate(input);
  CFRelease(input);
  column->release();
  rows->release();
  listener->release();
  window->release();
  return 0;
}
