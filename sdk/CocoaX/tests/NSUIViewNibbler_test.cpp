/*
 * Checks how nibbler views load a nib and install its panel inside themselves, and how holder and
 * placeholder views take in other views. Small subclasses count the hooks and select a nib through
 * their class names, so each outcome of loading has its own class or its own name to load. An
 * awakening leads to one load, guarded by the constructed counter, then to the fitting of the
 * panel and the awakeFromNibbler hook. The tests follow that path through success, a closed gate,
 * missing pieces and an exception. Window placement relative to a view is checked by plain
 * coordinates.
 */
#include <CocoaX/CocoaFoundation/UNibSingleton.h>
#include <CocoaX/UICocoaViews/NSUIViewHolder.h>
#include <CocoaX/UICocoaViews/NSUIViewNibbler.h>
#include <CocoaX/UICocoaViews/NSUIViewPlaceholder.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The VERIFY lines reported so far, without their line ends.
std::vector<std::string> VerifyLines(const Testing::ReportCapture& reports) {
  std::vector<std::string> lines = reports.VerifyLines();
  for (auto& line : lines)
    while (!line.empty() && line.back() == '\n') line.pop_back();
  return lines;
}

// Registered under its own name and asked for through sharedInstance, which lets the tests compare
// the controllers of two nibblers with the one shared object.
class TestNibbledController : public UNibSingleton {
  NS_DECLARE_CLASS(TestNibbledController, UNibSingleton)
};

// Nibblers that count their hooks; the class name is the nib's.
class TestPanelNibbler : public NSUIViewNibbler {
  NS_DECLARE_CLASS(TestPanelNibbler, NSUIViewNibbler)

public:
  void deferConstructionUntilXcodePropertiesSet() override { ++deferred; }
  void awakeFromNibbler() override { ++nibblerAwakenings; }
  int deferred = 0, nibblerAwakenings = 0;
};

// Borrows the nib name of its base class, which is known to load. With a good name in place, only
// the version gate can explain why nothing is loaded.
class TestGatedNibbler : public TestPanelNibbler {
  NS_DECLARE_CLASS(TestGatedNibbler, TestPanelNibbler)

public:
  static BOOL shouldInstantiateOnThisVersionOfOSX(Class) { return NO; }
  static NSString* classNibName(Class) { return "TestPanelNibbler"_ns; }
};

// Adds no behaviour; it exists for its name, which leads to a nib with one top-level object and no
// view.
class TestEmptyNibbler : public TestPanelNibbler {
  NS_DECLARE_CLASS(TestEmptyNibbler, TestPanelNibbler)
};

// Its name leads to a nib that fails while being loaded, with an error that mentions noSuchOutlet.
class TestBrokenNibbler : public TestPanelNibbler {
  NS_DECLARE_CLASS(TestBrokenNibbler, TestPanelNibbler)
};

class TestHolder : public NSUIViewHolder {
  NS_DECLARE_CLASS(TestHolder, NSUIViewHolder)

public:
  // Called during initWithFrame:, so the flag is already true when Make returns.
  id initViewAttributes() override {
    attributed = true;
    return this;
  }
  bool attributed = false;
};

}  // namespace

NS_DEFINE_CLASS(TestNibbledController, c) {}
NS_DEFINE_CLASS(TestPanelNibbler, c) {}
NS_DEFINE_CLASS(TestGatedNibbler, c) {
  // Static functions can't be overridden virtually in C++. Registering them as class methods is
  // what lets a lookup by selector find this class's answers instead of the inherited ones.
  c.classMethod("shouldInstantiateOnThisVersionOfOSX", &TestGatedNibbler::shouldInstantiateOnThisVersionOfOSX);
  c.classMethod("classNibName", &TestGatedNibbler::classNibName);
}
NS_DEFINE_CLASS(TestEmptyNibbler, c) {}
NS_DEFINE_CLASS(TestBrokenNibbler, c) {}
NS_DEFINE_CLASS(TestHolder, c) {}

namespace {

template <class T>
NS::Ref<T> Make(NSRect frame) {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// Gives the first object of the wanted type in array order, or null if there is none, so callers
// have to check before they use it.
template <class T>
T* Find(NSArray* objects) {
  for (id o : *objects)
    if (auto* t = dynamic_cast<T*>(o)) return t;
  return nullptr;
}

TEST(ViewNibbler, LoadsTheNibNamedAfterItsClassAndInstallsItsViewFittedByTheMask) {
  NSApplication::sharedApplication();
  NS::AutoreleasePool pool;
  NSArray* top = nil;
  ASSERT_TRUE(NSBundle_NSNibLoading::loadNibNamed_owner_topLevelObjects(nil, "TestNibblerHost"_ns, nil, &top));
  // Holds the array of top-level objects, and with it the window and its nibbler, for the rest of
  // the test.
  NS::Ref<NSArray> keep(top);
  auto* window = Find<NSWindow>(top);
  ASSERT_NE(window, nullptr);
  auto* nibbler = dynamic_cast<TestPanelNibbler*>(window->contentView()->subviews()->objectAtIndex(0));
  ASSERT_NE(nibbler, nullptr);

  EXPECT_EQ(nibbler->defaultNibName()->utf8(), "TestPanelNibbler");
  // Loading the host nib has already awakened the nibbler, so construction is complete here
  // without an explicit call.
  EXPECT_EQ(nibbler->deferred, 1);
  EXPECT_EQ(nibbler->constructed(), 1u);
  EXPECT_EQ(nibbler->nibblerAwakenings, 1);  // the second nib's awakeFromNib to its owner
  NSView* panel = nibbler->nibblerView();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(nibbler->nibblerSubView(), panel);
  EXPECT_EQ(panel->superview(), nibbler);
  // The panel fills the nibbler from its own origin, whatever size it had in its nib.
  EXPECT_TRUE(NSEqualRects(panel->frame(), NSMakeRect(0, 0, 300, 200))) << NSStringFromRect(panel->frame())->utf8();
  auto* label = dynamic_cast<NSTextField*>(panel->subviews()->objectAtIndex(0));
  ASSERT_NE(label, nullptr);
  // The label stretches with the panel and keeps its margins: 300 - 2 * 10 = 280 wide, and its top
  // edge at 166 + 24 = 190 stays 10 below the panel's top of 200.
  EXPECT_TRUE(NSEqualRects(label->frame(), NSMakeRect(10, 166, 280, 24))) << NSStringFromRect(label->frame())->utf8();

  // The top-level objects live with the nibbler; the controller is the nib singleton's one instance.
  NSArray* objects = nibbler->topLevelObjects();
  ASSERT_EQ(objects->count(), 3u);
  EXPECT_EQ(objects->objectAtIndex(0), panel);
  EXPECT_EQ(nibbler->nibblerController(), UNibSingleton::sharedInstance(TestNibbledController::class_()));
  EXPECT_EQ(nibbler->nibblerModel(), objects->objectAtIndex(2));
  EXPECT_TRUE(nibbler->multiViewTitle()->isEqualToString("TestPanelNibbler"_ns));

  // Later awakenings only run awakeFromNibbler; resizing the nibbler carries the panel along.
  nibbler->awakeFromNib();
  EXPECT_EQ(nibbler->constructed(), 1u);
  EXPECT_EQ(nibbler->nibblerAwakenings, 2);
  nibbler->setFrameSize(NSMakeSize(360, 220));
  EXPECT_TRUE(NSEqualRects(panel->frame(), NSMakeRect(0, 0, 360, 220))) << NSStringFromRect(panel->frame())->utf8();

  // A second nibbler of the class gets its own panel and the same controller.
  auto second = Make<TestPanelNibbler>(NSMakeRect(0, 0, 200, 100));
  // This nibbler is made in code and no nib awakens it, so the test has to send awakeFromNib
  // itself to start the loading.
  second->awakeFromNib();
  ASSERT_NE(second->nibblerView(), nullptr);
  EXPECT_NE(second->nibblerView(), panel);
  EXPECT_EQ(second->nibblerController(), nibbler->nibblerController());
}

TEST(ViewNibbler, TheVersionGateANilNameAndAMissingViewLoadNothingOrInstallNothing) {
  NSApplication::sharedApplication();
  NS::AutoreleasePool pool;
  Testing::ReportCapture reports;
  // The gate: no nib read, the counter stays 0 and a later awakening tries again.
  auto gated = Make<TestGatedNibbler>(NSMakeRect(0, 0, 200, 100));
  gated->awakeFromNib();
  // The gate is asked before the counter is raised. In the other order, a refused nibbler would
  // look as if it had been constructed.
  EXPECT_EQ(gated->constructed(), 0u);
  EXPECT_EQ(gated->nibblerView(), nullptr);
  EXPECT_EQ(gated->topLevelObjects(), nullptr);

  // No name: nothing happens, nothing is reported.
  auto unnamed = Make<TestPanelNibbler>(NSMakeRect(0, 0, 200, 100));
  // Nil replaces the name that would otherwise come from the class, so there is nothing to load.
  unnamed->setDefaultNibName(nil);
  EXPECT_FALSE(unnamed->constructWithDefaultNibName());
  EXPECT_EQ(unnamed->constructed(), 0u);

  // A nib without a view: NO, the objects kept, nothing installed.
  auto empty = Make<TestEmptyNibbler>(NSMakeRect(0, 0, 200, 100));
  EXPECT_FALSE(empty->instantiateObjectGraphWithNibName(empty->defaultNibName()));
  // The counter records that a load was attempted, not that it succeeded: the answer is NO and the
  // counter is still 1.
  EXPECT_EQ(empty->constructed(), 1u);
  ASSERT_NE(empty->topLevelObjects(), nullptr);
  EXPECT_EQ(empty->topLevelObjects()->count(), 1u);
  EXPECT_EQ(empty->subviews()->count(), 0u);
  // Installing on its own also answers NO when there is no panel, and adds nothing.
  EXPECT_FALSE(empty->installNibblerSubView());

  // No such nib: NO, the counter stays raised.
  auto missing = Make<TestPanelNibbler>(NSMakeRect(0, 0, 200, 100));
  EXPECT_FALSE(missing->instantiateObjectGraphWithNibName("NoSuchNib"_ns));
  EXPECT_EQ(missing->constructed(), 1u);
  EXPECT_TRUE(VerifyLines(reports).empty());
}

TEST(ViewNibbler, AnExceptionWhileLoadingIsLoggedAndAnswersNo) {
  NSApplication::sharedApplication();
  NS::AutoreleasePool pool;
  auto broken = Make<TestBrokenNibbler>(NSMakeRect(0, 0, 200, 100));
  // Capturing has to begin before the awakening and end before the checks, because the exception
  // is caught inside the nibbler and shows only in its log output.
  testing::internal::CaptureStderr();
  broken->awakeFromNib();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("NSUIViewNibbler::instantiateObjectGraphWithNibName:TestBrokenNibbler exception:"), std::string::npos)
      << log;
  EXPECT_NE(log.find("noSuchOutlet"), std::string::npos) << log;
  EXPECT_EQ(broken->constructed(), 1u);
  // A failed load leaves no half-built state: neither the objects nor the connected view are kept,
  // and no subview was added.
  EXPECT_EQ(broken->topLevelObjects(), nullptr);
  EXPECT_EQ(broken->nibblerView(), nullptr);  // it had been connected before the failure
  EXPECT_EQ(broken->subviews()->count(), 0u);
  broken->awakeFromNib();
  // The failed first awakening never reached the hook. The second finds the counter raised, skips
  // loading and runs the hook once.
  EXPECT_EQ(broken->nibblerAwakenings, 1);
}

TEST(ViewNibbler, PlacesWindowsAgainstAView) {
  NSApplication::sharedApplication();
  NS::AutoreleasePool pool;
  // A borderless window has no title bar or edges, so its frame equals its content rect and the
  // sums below need no correction. The view's screen position is (80 + 20, 400 + 100).
  auto host = NS::Ref<NSWindow>::Adopt(static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(80, 400, 500, 400), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, NO)));
  auto view = Make<NSView>(NSMakeRect(20, 100, 300, 50));  // bottom left on screen: (100, 500)
  host->contentView()->addSubview(view);
  auto panel = NS::Ref<NSWindow>::Adopt(static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 10, 100, 200), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, NO)));
  NSUIViewNibbler::alignWindowTopLeft_directlyBelowView(panel, view);
  // The panel's top left meets the view's bottom left at (100, 500). A window's origin is its
  // bottom left, so with a height of 200 it comes to y = 500 - 200 = 300.
  EXPECT_TRUE(NSEqualPoints(panel->frame().origin, NSMakePoint(100, 300)));
  // Back to the starting point, so that an unchanged y of 10 can be told from one left over from
  // the alignment above.
  panel->setFrameOrigin(NSMakePoint(0, 10));
  NSUIViewNibbler::centerWindow_horizontallyPositionedAboveView(panel, view);
  // The view's middle is at 100 + 300 / 2 = 250, and half the panel's width is 50, so x becomes
  // 200. Only x moves; y stays at 10.
  EXPECT_TRUE(NSEqualPoints(panel->frame().origin, NSMakePoint(200, 10)));
}

TEST(ViewPlaceholder, InstallsViewsFittedByTheirMasksAndReportsASenderThatIsNoView) {
  NS::AutoreleasePool pool;
  Testing::ReportCapture reports;
  auto holder = Make<TestHolder>(NSMakeRect(0, 0, 10, 10));
  EXPECT_TRUE(holder->attributed);
  EXPECT_TRUE(holder->acceptsFirstMouse(nil));

  auto placeholder = Make<NSUIViewPlaceholder>(NSMakeRect(0, 0, 300, 200));
  auto first = Make<NSView>(NSMakeRect(0, 0, 100, 50));
  // Both size flags are needed for the view to grow from 100 by 50 to the placeholder's full 300
  // by 200.
  first->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
  placeholder->setInstallThisView(first);
  EXPECT_EQ(placeholder->initialView(), first.get());
  placeholder->awakeFromNib();
  EXPECT_TRUE(NSEqualRects(first->frame(), NSMakeRect(0, 0, 300, 200)));
  auto second = Make<NSView>(NSMakeRect(10, 10, 50, 50));
  placeholder->installSender(second);
  EXPECT_EQ(placeholder->subviews()->count(), 2u);  // the earlier one stays

  // Nil and an object of another class are both turned down with one report each, and the subviews
  // stay as they were.
  placeholder->installSender(nil);
  placeholder->installSender("not a view"_ns);
  EXPECT_EQ(placeholder->subviews()->count(), 2u);
  const auto lines = VerifyLines(reports);
  ASSERT_EQ(lines.size(), 2u);
  // A result of 0 from rfind with start 0 means the line begins with this text, so the check
  // doesn't depend on where in the source file the report arises.
  EXPECT_EQ(lines[0].rfind("VERIFY FAILED: sender in sdk/CocoaX/UICocoaViews/NSUIViewPlaceholder.cpp:", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("(-[NSUIViewPlaceholder installSender:])"), std::string::npos) << lines[0];
}

}  // namespace
