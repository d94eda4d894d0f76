/*
 * Checks a controller that shows one of several titled client views in a placeholder and keeps a
 * pop-up or segmented control in step with it. The fixture creates the objects, and Awake then
 * connects them in a fixed order: control, clients, awakeFromNib, and a run of the main queue,
 * because filing the views and telling the delegate happen in queued blocks. From there a choice
 * travels from the control through the controller to the views, or from the controller back to the
 * control. Further tests take the parts alone: widths, lookup by title, holder ids in child
 * processes, and the same wiring loaded from a nib.
 */
#include <CocoaX/NSUIMultiViewController/NSUIMultiViewClientViewHolder.h>
#include <CocoaX/NSUIMultiViewController/NSUIMultiViewController.h>
#include <CocoaX/NSUIMultiViewController/NSUIMultiViewPopUpButton.h>
#include <CocoaX/NSUIMultiViewController/NSUIMultiViewSegmentedControl.h>
#include <CocoaX/UICocoaViews/NSUIViewPlaceholder.h>

#include <Testing/ChildTest.h>
#include <Testing/ReadFile.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Several short turns instead of one, so that a block which queues another block still sees that
// one run. A test that checks delegate news without this call would look too early.
void RunMainQueue() {
  for (int i = 0; i < 5; ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
}

// The shared application must exist before views and windows are made, so each call makes sure of
// it. The initializer returns a more general type, hence the cast.
template <class T>
NS::Ref<T> Make(NSRect frame) {
  NSApplication::sharedApplication();
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// The location is in window coordinates, as the window number says which window it belongs to.
NSEvent* Mouse(NSEventType type, NSWindow* window, NSPoint location) {
  return NSEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
      type, location, 0, NSEvent::systemUptime(), window->windowNumber(), nil, 0, 1, 1.0f);
}

// The mouse-up is queued before the mouse-down is sent. The control handles the mouse-down in a
// tracking loop that takes events from the queue until the button is released, so sending the two
// in the other order would leave that loop waiting.
void Click(NSWindow* window, NSPoint at) {
  NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseUp, window, at), NO);
  window->sendEvent(Mouse(NSEventTypeLeftMouseDown, window, at));
}

// A nil array gives an empty list. The objects must all be strings, since the result of the cast
// is used unchecked.
std::vector<std::string> Strings(NSArray* array) {
  std::vector<std::string> strings;
  if (array)
    for (id object : *array) strings.push_back(dynamic_cast<NSString*>(object)->UTF8String());
  return strings;
}

// Marks nil with a text of its own, so a failed comparison tells a missing title from an empty
// one.
std::string Text(NSString* string) { return string ? string->UTF8String() : "(nil)"; }

// Hears of the controller's selection.
class MultiViewWatcher : public NSObject {
  NS_DECLARE_CLASS(MultiViewWatcher, NSObject)

public:
  void selectionChanged(id controller, id view) {
    controllers.push_back(controller);
    views.push_back(view);
  }
  // Bare pointers, kept only to compare identities.
  std::vector<id> controllers, views;
};

NS_DEFINE_CLASS(MultiViewWatcher, c) { c.method("multiViewController:selectionChanged:", &MultiViewWatcher::selectionChanged); }

// A window with a placeholder, three client holders titled Camera, Movie and Still registered with a
// controller, a pop-up and a segmented control.
class MultiView : public ::testing::Test {
protected:
  void SetUp() override {
    NSApplication::sharedApplication();
    // Borderless, so the content view fills the window and a click's window coordinates match the
    // frames used below. The window is not deferred, because the mouse events need its window
    // number.
    window = NS::Ref<NSWindow>::Adopt(static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(0, 0, 400, 300), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, NO)));
    placeholder = Make<NSUIViewPlaceholder>(NSMakeRect(0, 0, 400, 240));
    window->contentView()->addSubview(placeholder.get());
    controller = NS::Ref<NSUIMultiViewController>::Adopt(static_cast<NSUIMultiViewController*>(NSUIMultiViewController::new_()));
    controller->setMultiViewPlaceholder(placeholder.get());
    watcher = NS::Ref<MultiViewWatcher>::Adopt(static_cast<MultiViewWatcher*>(MultiViewWatcher::new_()));
    controller->setDelegate(watcher.get());
    // Registered unsorted, so that the first view (Still) differs from the first sorted title
    // (Camera). A test can then tell the order of registration from the order in the control. The
    // tool tip serves as the title.
    for (NSString* title : {"Still"_ns, "Camera"_ns, "Movie"_ns}) {
      auto holder = Make<NSUIMultiViewClientViewHolder>(NSMakeRect(0, 0, 400, 240));
      holder->setToolTip(title);
      holders.push_back(holder);
    }
    popUp = Make<NSUIMultiViewPopUpButton>(NSMakeRect(0, 250, 150, 24));
    segments = Make<NSUIMultiViewSegmentedControl>(NSMakeRect(160, 250, 240, 24));
    // The control is its own target: a click sends segmentChangedAction: to it, and from there the
    // choice goes to its delegate.
    segments->setTarget(segments.get());
    segments->setAction("segmentChangedAction:"_sel);
    window->contentView()->addSubview(popUp.get());
    window->contentView()->addSubview(segments.get());
  }

  void TearDown() override {
    // The delegate goes first, so that blocks run by the next line have no watcher to tell.
    controller->setDelegate(nil);
    RunMainQueue();  // blocks still queued run before the objects go
  }

  // Connects the control, registers the holders (as the nib's outlets do) and awakes the controller.
  void Awake(id control) {
    // With null the controller works without any control, as the observer test needs.
    if (control) {
      controller->setMultiViewSwitchingControl(control);
      // The connection is needed both ways: the controller fills the control, and the control
      // reports a choice to its delegate.
      if (auto* p = dynamic_cast<NSUIMultiViewPopUpButton*>(control)) p->setDelegate(controller.get());
      if (auto* s = dynamic_cast<NSUIMultiViewSegmentedControl*>(control)) s->setDelegate(controller.get());
    }
    // Registration order decides which view is shown first.
    for (auto& holder : holders) holder->setOutletMultiViewController(controller.get());
    controller->awakeFromNib();
    RunMainQueue();
  }

  // The titles of the holders that show.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    // Walks all the holders, so a view that was wrongly left visible beside the selected one shows
    // up as a second title.
    for (auto& holder : holders)
      if (!holder->isHidden()) shown.push_back(Text(holder->multiViewTitle()));
    return shown;
  }

  std::vector<std::string> PopUpItems() const {
    std::vector<std::string> items;
    for (NSInteger i = 0; i < popUp->numberOfItems(); ++i) items.push_back(Text(popUp->itemAtIndex(i)->title()));
    return items;
  }

  NS::Ref<NSWindow> window;
  NS::Ref<NSUIViewPlaceholder> placeholder;
  NS::Ref<NSUIMultiViewController> controller;
  NS::Ref<MultiViewWatcher> watcher;
  // In registration order: 0 is Still, 1 is Camera, 2 is Movie. Tests pick holders by these
  // indexes.
  std::vector<NS::Ref<NSUIMultiViewClientViewHolder>> holders;
  NS::Ref<NSUIMultiViewPopUpButton> popUp;
  NS::Ref<NSUIMultiViewSegmentedControl> segments;
};

TEST_F(MultiView, PopUpSwitchesTheShownView) {
  Awake(popUp.get());
  // Filed in the order registered, the first shown; the pop-up lists the sorted titles.
  EXPECT_EQ(Strings(controller->switchingMultiViewTitleList()), (std::vector<std::string>{"Camera", "Movie", "Still"}));
  EXPECT_EQ(PopUpItems(), (std::vector<std::string>{"Camera", "Movie", "Still"}));
  EXPECT_EQ(Text(controller->selectedMultiViewTitle()), "Still");
  EXPECT_EQ(Text(popUp->titleOfSelectedItem()), "Still");
  EXPECT_EQ(Shown(), std::vector<std::string>{"Still"});
  for (auto& holder : holders) EXPECT_EQ(holder->superview(), placeholder.get());
  // Told of the first selection and once more when the nib's awakening completed.
  ASSERT_EQ(watcher->views.size(), 2u);
  for (id view : watcher->views) EXPECT_EQ(view, holders[0].get());
  for (id told : watcher->controllers) EXPECT_EQ(told, controller.get());

  // Starts from Still and never repeats a title in a row, so each pass is a real change and must
  // bring exactly one piece of news.
  for (const char* title : {"Movie", "Camera", "Still"}) {
    SCOPED_TRACE(title);
    const size_t told = watcher->views.size();
    const std::vector<std::string> items = PopUpItems();
    // Selecting an item in code sends no action, so the next line sends it by hand. The index is
    // looked up by title because the items are sorted.
    popUp->selectItemAtIndex(NSInteger(std::find(items.begin(), items.end(), title) - items.begin()));
    popUp->selectionChangedAction(popUp.get());
    EXPECT_EQ(Text(controller->selectedMultiViewTitle()), title);
    EXPECT_EQ(Shown(), std::vector<std::string>{title});
    // The delegate hears of it on a later pass of the main queue, not at once.
    EXPECT_EQ(watcher->views.size(), told);
    RunMainQueue();
    ASSERT_EQ(watcher->views.size(), told + 1);
    EXPECT_EQ(watcher->views.back(), controller->selectedMultiView());
  }
  // Choosing the shown view again shows it, without news for the delegate.
  const size_t told = watcher->views.size();
  popUp->selectionChangedAction(popUp.get());
  RunMainQueue();
  EXPECT_EQ(watcher->views.size(), told);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Still"});
}

TEST_F(MultiView, SegmentedControlSwitchesTheShownViewByClick) {
  Awake(segments.get());
  ASSERT_EQ(segments->segmentCount(), 3);
  EXPECT_EQ(Text(segments->labelForSegment(0)), "Camera");
  EXPECT_EQ(Text(segments->labelForSegment(2)), "Still");
  // Still was registered first and is shown, but its label sorts last, so the third segment is
  // selected.
  EXPECT_EQ(segments->selectedSegment(), 2);
  // The width is the frame's 240 less a margin of 8, shared by three segments: about 77.3.
  EXPECT_DOUBLE_EQ(segments->widthForSegment(1), (240 - 8) / 3.0);
  // Clicks on the segments (window x 160 + 77.3 per segment).
  struct Step {
    // Reckoned from 160, the segments end near 237.3, 314.7 and 392. So 170 is in the first, 250
    // and 240 in the second, and 390 just inside the third.
    CGFloat x;
    const char* shown;
  } steps[] = {{170, "Camera"}, {250, "Movie"}, {390, "Still"}, {240, "Movie"}};
  for (const Step& s : steps) {
    // Height 260 lies inside the control, which spans 250 to 274.
    Click(window.get(), NSMakePoint(s.x, 260));
    EXPECT_EQ(Text(controller->selectedMultiViewTitle()), s.shown) << "click at " << s.x;
    EXPECT_EQ(Shown(), std::vector<std::string>{s.shown});
    EXPECT_EQ(Text(segments->selectedMultiViewTitle()), s.shown);
  }
  // The controller's own choice moves the control along.
  controller->setSelectedMultiViewTitle("Camera"_ns);
  EXPECT_EQ(segments->selectedSegment(), 0);
}

TEST_F(MultiView, UnknownTitleIsRefusedAndTheShownViewStays) {
  Awake(popUp.get());
  // Moves off the first view, so that falling back to it after a refused title would be noticed.
  ASSERT_TRUE(controller->selectViewWithMultiViewTitle("Movie"_ns));
  RunMainQueue();
  const size_t told = watcher->views.size();
  // The cast gives nil the same type as the other entry, which the list needs.
  for (NSString* title : {"Radio"_ns, static_cast<NSString*>(nil)}) {
    EXPECT_FALSE(controller->selectViewWithMultiViewTitle(title));
    EXPECT_EQ(Text(controller->selectedMultiViewTitle()), "Movie");
    EXPECT_EQ(Shown(), std::vector<std::string>{"Movie"});
  }
  // Also through the pop-up: an item whose view has left the controller.
  popUp->addItemWithTitle("Radio"_ns);
  popUp->selectItemAtIndex(popUp->numberOfItems() - 1);
  // The pop-up itself now stands on Radio, but the controller has no view of that title and must
  // keep Movie.
  popUp->selectionChangedAction(popUp.get());
  EXPECT_EQ(Shown(), std::vector<std::string>{"Movie"});
  RunMainQueue();
  // A refusal queues no news either, which can be told only after the queue has run.
  EXPECT_EQ(watcher->views.size(), told);
  // Without a dictionary there is nothing to select.
  auto bare = NS::Ref<NSUIMultiViewControllerBase>::Adopt(static_cast<NSUIMultiViewControllerBase*>(NSUIMultiViewControllerBase::new_()));
  EXPECT_FALSE(bare->selectViewWithMultiViewTitle("Movie"_ns));
}

TEST_F(MultiView, FilingByTitle) {
  // The base class files a view as soon as it is added, so this test needs neither Awake nor the
  // main queue.
  auto base = NS::Ref<NSUIMultiViewControllerBase>::Adopt(static_cast<NSUIMultiViewControllerBase*>(NSUIMultiViewControllerBase::new_()));
  base->setMultiViewPlaceholder(placeholder.get());
  std::vector<NS::Ref<NSUIMultiViewClientViewHolder>> views;
  // The fourth title repeats the first on purpose, to try a duplicate.
  for (NSString* title : {"beta"_ns, "Alpha"_ns, "gamma"_ns, "beta"_ns}) {
    views.push_back(Make<NSUIMultiViewClientViewHolder>(NSMakeRect(0, 0, 10, 10)));
    views.back()->setToolTip(title);
  }
  // Adding returns the title the view was filed under; a nil result, as further down, means it was
  // not filed.
  EXPECT_EQ(Text(base->addMultiView(views[0].get())), "beta");
  // Added without being selected, so it is installed but hidden.
  EXPECT_TRUE(views[0]->isHidden());
  EXPECT_TRUE(base->addMultiView_selectView(views[1].get(), YES));  // selected: nothing was
  EXPECT_TRUE(base->addMultiView_selectView(views[2].get(), YES));  // stays hidden: Alpha is shown
  // The second view of a title stays out: not filed, not installed.
  EXPECT_EQ(base->addMultiView(views[3].get()), nil);
  EXPECT_FALSE(base->addMultiView_selectView(views[3].get(), YES));
  EXPECT_EQ(views[3]->superview(), nil);
  // Membership goes by the view and not just its title: this one shares "beta" with a member and
  // still does not count.
  EXPECT_FALSE(base->isViewMember(views[3].get()));
  EXPECT_TRUE(base->isViewMember(views[0].get()));
  EXPECT_EQ(base->addMultiView(nil), nil);
  EXPECT_EQ(Text(base->selectedMultiViewTitle()), "Alpha");
  EXPECT_FALSE(views[1]->isHidden());
  EXPECT_TRUE(views[2]->isHidden());
  EXPECT_EQ(Strings(base->switchingMultiViewTitleList()), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  // Four views were offered and the duplicate was refused.
  EXPECT_EQ(base->switchingMultiViewList()->count(), 3u);
  EXPECT_EQ(base->multiViewWithTitle("gamma"_ns), views[2].get());
  EXPECT_EQ(base->multiViewWithTitle(nil), nil);
  // selectMultiView: a member by its title; nil is refused.
  EXPECT_TRUE(base->selectMultiView(views[2].get()));
  EXPECT_EQ(Text(base->selectedMultiViewTitle()), "gamma");
  EXPECT_FALSE(base->selectMultiView(nil));
  // A view nibbler answers by its class name; an object that is no client has no title.
  EXPECT_FALSE(NSUIMultiView::AnswersClientProtocol(window->contentView()));
  EXPECT_EQ(NSUIMultiView::TitleOf(window->contentView()), nil);
}

TEST_F(MultiView, LanguageChangeRefilesUnderNewTitles) {
  Awake(popUp.get());
  ASSERT_TRUE(controller->selectViewWithMultiViewTitle("Camera"_ns));
  // Camera, the shown view, becomes Kamera and Movie becomes Film, while Still keeps its title.
  holders[1]->setToolTip("Kamera"_ns);
  holders[2]->setToolTip("Film"_ns);
  // Observers of a posted notification are called before the call returns, so the new titles can
  // be checked without running the queue.
  NSNotificationCenter::defaultCenter()->postNotificationName_object("UILocalLanguageControllerDidChangeLanguage"_ns, nil);
  EXPECT_EQ(Strings(controller->switchingMultiViewTitleList()), (std::vector<std::string>{"Film", "Kamera", "Still"}));
  EXPECT_EQ(controller->multiViewWithTitle("Kamera"_ns), holders[1].get());
  // The old title must stop finding the view, or one view would be filed twice.
  EXPECT_EQ(controller->multiViewWithTitle("Camera"_ns), nil);
  // The pop-up keeps the items of titles that left the list and appends the new ones.
  EXPECT_EQ(PopUpItems(), (std::vector<std::string>{"Camera", "Movie", "Still", "Film", "Kamera"}));
  // The selection stays with the view, not with the words: the same holder is shown under its new
  // title.
  EXPECT_EQ(Text(controller->selectedMultiViewTitle()), "Kamera");
}

TEST_F(MultiView, ControllerWithoutClientsNeverCompletes) {
  // Wired by hand, because Awake would register the fixture's holders.
  controller->setMultiViewSwitchingControl(popUp.get());
  popUp->setDelegate(controller.get());
  controller->awakeFromNib();
  RunMainQueue();
  EXPECT_EQ(popUp->numberOfItems(), 0);
  EXPECT_TRUE(watcher->views.empty());
  EXPECT_EQ(controller->multiViewsByTitle(), nil);  // no initial view in the placeholder either
}

TEST_F(MultiView, ObserversHearOfTheSelectedTitle) {
  Awake(nullptr);
  struct Observer : NSObject {
    void observeValueForKeyPath_ofObject_change_context(NSString* keyPath, id, NSDictionary*, void*) override {
      // Records each call, so the check below also fails when a change is announced twice.
      keys.push_back(Text(keyPath));
    }
    std::vector<std::string> keys;
  };
  auto observer = NS::Ref<Observer>::Adopt(new Observer);
  controller->addObserver_forKeyPath_options_context(observer.get(), "selectedMultiViewTitle"_ns, 0, nullptr);
  controller->selectViewWithMultiViewTitle("Movie"_ns);
  // Checked without running the queue: observers hear at once, unlike the delegate.
  EXPECT_EQ(observer->keys, std::vector<std::string>{"selectedMultiViewTitle"});
  // Removed while both objects are alive; the observer is released at the end of this test.
  controller->removeObserver_forKeyPath(observer.get(), "selectedMultiViewTitle"_ns);
}

TEST(MultiViewSegments, WidthFollowsTheOutletOrTheFrame) {
  // An outlet width wins over everything. Without one the frame less 8 is shared among the titles:
  // (400 - 8) / 3 is about 130.7, and (108 - 8) / 1 is 100. With no titles there is nothing to
  // divide by, and the width is 72.
  struct Case {
    CGFloat frameWidth;
    int titles;
    int outlet;  // 0: none
    CGFloat width;
  } cases[] = {{400, 3, 0, (400 - 8) / 3.0}, {400, 3, 90, 90}, {400, 0, 0, 72}, {400, 0, 50, 50}, {108, 1, 0, 100}};
  for (const Case& c : cases) {
    auto control = Make<NSUIMultiViewSegmentedControl>(NSMakeRect(0, 0, c.frameWidth, 24));
    control->setSegmentCount(c.titles);
    // Zero skips the setter, so the control has no outlet at all and not an outlet of width 0.
    if (c.outlet) control->setOutletSegmentWidthPixels(NSNumber::numberWithInt(c.outlet));
    EXPECT_DOUBLE_EQ(control->segmentWidth(), c.width) << c.frameWidth << " wide, " << c.titles << " titles";
  }
  EXPECT_EQ(NSUIMultiViewSegmentedControl::defaultAutoSegmentMarginWidth(), 8);
}

TEST(MultiViewSegments, SelectionByTitleStaysWithinTheSegments) {
  auto control = Make<NSUIMultiViewSegmentedControl>(NSMakeRect(0, 0, 300, 24));
  EXPECT_FALSE(control->hasSelectedSegment());
  EXPECT_EQ(control->selectedSegmentLabel(), nil);
  control->setSelectedMultiViewTitle("A"_ns);  // no segments at all
  // With no segments there is nothing to scan, and -1 means no selection.
  EXPECT_EQ(control->selectedSegment(), -1);
  control->setSegmentCount(3);
  const char* labels[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) control->setLabel_forSegment(NSString::stringWithUTF8String(labels[i]), i);
  struct Case {
    NSString* title;
    NSInteger selected;
  } cases[] = {{"C"_ns, 2}, {"A"_ns, 0}, {"Z"_ns, 0}, {nil, 0}, {"B"_ns, 1}, {"B"_ns, 1}};
  // The cases share one control, so each starts from the selection the last one left. Z and nil
  // come after A and end on segment 0; B is given twice to show that repeating a title changes
  // nothing.
  for (const Case& c : cases) {
    control->setSelectedMultiViewTitle(c.title);
    EXPECT_EQ(control->selectedSegment(), c.selected) << Text(c.title);
  }
  EXPECT_EQ(Text(control->selectedSegmentLabel()), "B");
  // Fewer segments than before: the scan ends at the new count.
  control->setSegmentCount(1);
  control->setSelectedMultiViewTitle("C"_ns);
  // C was the label of the third segment, which is now past the count, so nothing is selected. The
  // next title shows that the remaining segment can still be found.
  EXPECT_EQ(control->selectedSegment(), -1);
  control->setSelectedMultiViewTitle("A"_ns);
  EXPECT_EQ(control->selectedSegment(), 0);
}

TEST_F(MultiView, SegmentsWithoutTitlesOrWithIcons) {
  // Set before Awake, because the labels are filled in when the controller reports its titles.
  segments->setShowTitles(NO);
  Awake(segments.get());
  EXPECT_EQ(segments->segmentCount(), 3);
  EXPECT_EQ(segments->labelForSegment(0), nil);
  // A segment may be selected, but a title is read from its label and there is none.
  EXPECT_EQ(segments->selectedMultiViewTitle(), nil);
  // Without labels a title finds no segment.
  segments->setSelectedMultiViewTitle("Movie"_ns);
  EXPECT_EQ(segments->selectedMultiViewTitle(), nil);

  segments->setShowTitles(YES);
  segments->setShowIconImages(YES);
  // The flags alone are not relied on to redraw: this call makes the control fill its segments
  // again, now with icons.
  controller->multiViewClientListChanged("Still"_ns);
  for (NSInteger i = 0; i < 3; ++i) {
    NSImage* icon = segments->imageForSegment(i);
    ASSERT_NE(icon, nil);
    EXPECT_EQ(icon->size().width, 32);
  }
}

TEST(MultiViewHolders, TitlesIdsAndDescriptions) {
  auto first = Make<NSUIMultiViewClientViewHolder>(NSMakeRect(0, 0, 10, 10));
  auto second = Make<NSUIMultiViewClientViewHolder>(NSMakeRect(0, 0, 10, 10));
  // Compares two neighbours and not fixed numbers, since holders made by earlier tests in this
  // process have moved the count on.
  EXPECT_EQ(second->instanceNumber(), first->instanceNumber() + 1);
  // Without a tool tip the instance number serves as the title.
  EXPECT_EQ(Text(first->multiViewTitle()), std::to_string(first->instanceNumber()));
  // Without an id of its own a holder uses the low byte of its number, so number 258 would give id
  // 2.
  EXPECT_EQ(first->multiViewID(), uint32_t(first->instanceNumber()) & 0xFF);
  first->setToolTip("Camera"_ns);
  first->setOutletMultiViewID(7);
  // The id is padded to two digits and the title stands in quotes.
  EXPECT_EQ(Text(first->description()), "NSUIMultiViewClientViewHolder {07:'Camera'}");
  EXPECT_EQ(Text(first->localizedMultiViewTitle()), "Camera");
  // The title is announced around tool tip and id changes.
  struct Observer : NSObject {
    void observeValueForKeyPath_ofObject_change_context(NSString*, id, NSDictionary*, void*) override { ++count; }
    int count = 0;
  };
  auto observer = NS::Ref<Observer>::Adopt(new Observer);
  first->addObserver_forKeyPath_options_context(observer.get(), "multiViewTitle"_ns, 0, nullptr);
  first->setToolTip("Movie"_ns);
  first->setOutletMultiViewID(9);
  // One for the tool tip and one for the id.
  EXPECT_EQ(observer->count, 2);
  first->removeObserver_forKeyPath(observer.get(), "multiViewTitle"_ns);
  // The default icon: a 32-point tile, dark inside.
  NSImage* icon = first->multiViewIconImage();
  ASSERT_NE(icon, nil);
  EXPECT_EQ(icon->size().width, 32);
  EXPECT_EQ(icon->size().height, 32);
}

// Run in a fresh process by IdsAreTheSameOnEveryRun: writes the ids of three new holders.
TEST(MultiViewHolders, DISABLED_WriteIds) {
  // The parent test passes the file name through the environment. Without it the test stops here
  // and writes nothing.
  const char* path = std::getenv("MULTIVIEW_IDS_FILE");
  ASSERT_NE(path, nullptr);
  std::ofstream out(path);
  // Each holder is released at the end of its pass, but its number is not used again, so the ids
  // still go up.
  for (int i = 0; i < 3; ++i) {
    auto holder = Make<NSUIMultiViewClientViewHolder>(NSMakeRect(0, 0, 10, 10));
    out << holder->multiViewID() << ' ' << Text(holder->multiViewTitle()) << '\n';
  }
}

TEST(MultiViewHolders, IdsAreTheSameOnEveryRun) {
  Testing::TemporaryFolder folder("multiview-ids");
  std::vector<std::string> runs;
  // Numbers count up for the whole process, so only a fresh process for each run can show that
  // they start alike. Each run writes to its own file.
  for (int run = 0; run < 2; ++run) {
    const std::string path = (folder.path() / ("ids" + std::to_string(run))).string();
    // The child must end with success before its file is read; the file is complete only then.
    ASSERT_EQ(Testing::RunTestInChild("MultiViewHolders.DISABLED_WriteIds", {"MULTIVIEW_IDS_FILE=" + path}), 0);
    runs.push_back(Testing::ReadFile(path));
  }
  // Each line is the id and then the title, which are the same number as no tool tip was set.
  // Counting starts at 0.
  EXPECT_EQ(runs[0], "0 0\n1 1\n2 2\n");
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace

namespace {

// Views, controller and pop-up wired in a nib, as the application's panes are.
TEST(MultiViewNib, OutletsRegisterTheClientsAndThePopUpSwitches) {
  NSApplication::sharedApplication();
  // With a nil bundle the nib is looked for in the main bundle.
  auto nib = NS::Ref<NSNib>::Adopt(NSNib::alloc()->initWithNibNamed_bundle("TestMultiViewHost"_ns, nil));
  ASSERT_TRUE(nib);
  NSArray* top = nil;
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(nil, &top));
  // Keeps the top-level objects alive to the end of the test; the pointers collected below are
  // borrowed from it.
  NS::Ref<NSArray> keep(top);
  NSUIMultiViewController* controller = nullptr;
  std::vector<NSUIMultiViewClientViewHolder*> holders;
  // The objects are told apart by class, because their order in the array is not something to
  // build on.
  for (id object : *top) {
    if (auto* c = dynamic_cast<NSUIMultiViewController*>(object)) controller = c;
    if (auto* h = dynamic_cast<NSUIMultiViewClientViewHolder*>(object)) holders.push_back(h);
  }
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(holders.size(), 2u);
  // Fetched through the controller's outlet, which also proves that the nib connected it.
  auto* popUp = dynamic_cast<NSUIMultiViewPopUpButton*>(controller->multiViewSwitchingControl());
  ASSERT_NE(popUp, nullptr);
  // Registered in the order of the connections, filed once the nib's loading has ended.
  EXPECT_EQ(controller->registeredClients()->count(), 2u);
  // Still nil, because the filing waits in the main queue, which has not run since loading.
  EXPECT_EQ(controller->multiViewsByTitle(), nil);
  RunMainQueue();
  EXPECT_EQ(Strings(controller->switchingMultiViewTitleList()), (std::vector<std::string>{"Mixer", "Outputs"}));
  // Outputs is shown although Mixer sorts first, so it is again the first registered view that
  // wins.
  EXPECT_EQ(Text(controller->selectedMultiViewTitle()), "Outputs");
  EXPECT_EQ(Text(popUp->titleOfSelectedItem()), "Outputs");
  for (auto* holder : holders) {
    EXPECT_EQ(holder->superview(), controller->multiViewPlaceholder());
    // Tests both directions at once: the view titled Outputs must show and the other must be
    // hidden.
    EXPECT_EQ(holder->isHidden(), !holder->multiViewTitle()->isEqualToString("Outputs"_ns));
  }
  // The pop-up's own action, as its menu sends it.
  popUp->selectItemAtIndex(0);
  // Uses the action and target stored in the pop-up, so a choice by the user would take the same
  // path. Item 0 is Mixer.
  popUp->sendAction_to(popUp->action(), popUp->target());
  EXPECT_EQ(Text(controller->selectedMultiViewTitle()), "Mixer");
  for (auto* holder : holders) EXPECT_EQ(holder->isHidden(), !holder->multiViewTitle()->isEqualToString("Mixer"_ns));
  // Lets the queued news run while the nib's objects are still alive.
  RunMainQueue();
}

}  // namespace
