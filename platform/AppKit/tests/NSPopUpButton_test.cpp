/*
 * Tracks a pop-up button's menu with events prepared in advance. Calling mouseDown on the button
 * opens the menu and takes events from the application's queue until the menu closes, so the tests
 * post what the user does next before they make that call. The outcome is read from three places:
 * the target's log of actions, the button's selected index, and whatever is still in the queue.
 * The cases cover choosing an item, dismissing the menu, and presses that open no menu.
 */
#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AppKitTest;

namespace {

class PopUpTarget : public NSObject {
  NS_DECLARE_CLASS(PopUpTarget, NSObject)

public:
  void changed(id sender) { Log("changed", sender); }
  void picked(id sender) { Log("picked", sender); }
  // The entry tells who sent the action: a menu item is logged by its title, as in "picked from
  // CameraB", and the pop-up as "button". Any other sender shows up as "?".
  void Log(const char* what, id sender) {
    std::string from = dynamic_cast<NSPopUpButton*>(sender) ? "button" : "?";
    if (auto* item = dynamic_cast<NSMenuItem*>(sender)) from = item->title()->utf8();
    log.push_back(std::string(what) + " from " + from);
  }
  std::vector<std::string> log;
};

}  // namespace

// The actions set in the fixture are selectors, and these entries tie them to the C++ methods.
NS_DEFINE_CLASS(PopUpTarget, c) {
  c.method("changed:", &PopUpTarget::changed);
  c.method("picked:", &PopUpTarget::picked);
}

namespace {

// A camera panel's sources pop-up: a disabled heading, the selected live camera, a separator and two sources,
// the last with an action of its own. The window's content starts at (100, 100) on the screen and the button
// at (20, 100) in it, 130 x 24: popped up, row 1 (the selected item) lies over the button's middle, y 112 of
// the window, and row k's middle is at y 112 - 20 (k - 1).
class PopUpButtonTracking : public ::testing::Test {
protected:
  void SetUp() override {
    window = MakeWindow(NSMakeRect(100, 100, 300, 200), NSWindowStyleMaskBorderless);
    button = NS::Ref<NSPopUpButton>::Adopt(static_cast<NSPopUpButton*>(NSPopUpButton::alloc()->initWithFrame(
        NSMakeRect(20, 100, 130, 24))));
    window->contentView()->addSubview(button.get());
    target = NS::Ref<PopUpTarget>::Adopt(PopUpTarget::new_());
    for (const char* title : {"Sources", "Live Camera", "", "CameraA", "CameraB"}) {
      // An empty title stands for the separator, which takes index 2 and so puts CameraA at 3 and
      // CameraB at 4.
      if (!*title) button->menu()->addItem(NSMenuItem::separatorItem());
      else button->addItemWithTitle(NSString::stringWithUTF8String(title));
    }
    button->itemAtIndex(0)->setEnabled(NO);
    button->itemAtIndex(4)->setTarget(target.get());
    button->itemAtIndex(4)->setAction("picked:"_sel);
    button->selectItemAtIndex(1);
    button->setTarget(target.get());
    button->setAction("changed:"_sel);
  }
  void TearDown() override {
    // The queue belongs to the application and outlives the fixture, so leftovers would reach the
    // next test. The date in the past makes the call return nil at once when nothing is queued,
    // which ends the loop.
    while (App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(),
                                                                 NSDefaultRunLoopMode, YES)) {
    }
  }

  // Window y grows upward while rows count downward: row 0 is at 132, row 3 at 72 and row 4 at 52.
  static NSPoint Row(NSInteger k) { return NSMakePoint(60, 112 - 20 * (k - 1)); }
  NSEvent* Down(NSPoint p) { return Mouse(NSEventTypeLeftMouseDown, window.get(), p); }
  NSEvent* Up(NSPoint p) { return Mouse(NSEventTypeLeftMouseUp, window.get(), p); }
  // Only peeks: with NO for dequeue, an event that is found stays in the queue.
  bool QueueEmpty() {
    return App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(),
                                                                 NSDefaultRunLoopMode, NO) == nil;
  }
  int ItemsOn() {
    int on = 0;
    for (NSInteger i = 0; i < button->numberOfItems(); ++i) on += button->itemAtIndex(i)->state() == NSControlStateValueOn;
    return on;
  }

  NS::Ref<NSWindow> window;
  NS::Ref<NSPopUpButton> button;
  NS::Ref<PopUpTarget> target;
};

// The middle of the button: 20 + 130 / 2 and 100 + 24 / 2. This is also the height of row 1, so
// releasing here after the opening press lands on the selected item and must leave the menu open.
const NSPoint kOnButton = NSMakePoint(85, 112);
// Right of the button's edge at x 150 and well above row 0, whose middle is at y 132.
const NSPoint kOutside = NSMakePoint(280, 190);

// Each choice logs exactly one action. An item with its own action sends that in place of the
// button's, and choosing the item already selected still sends one. Clicks on the disabled heading
// or the separator neither choose nor close, so the menu goes on to the next click.
TEST_F(PopUpButtonTracking, ChoosingAnItemSelectsItAndSendsTheAction) {
  struct Case {
    const char* what;
    std::vector<std::pair<NSEventType, NSPoint>> events;  // after the press on the button
    NSInteger selected;
    std::vector<std::string> log;
  } cases[] = {
      {"click, then click an item", {{NSEventTypeLeftMouseUp, kOnButton}, {NSEventTypeLeftMouseDown, Row(3)},
                                     {NSEventTypeLeftMouseUp, Row(3)}}, 3, {"changed from button"}},
      {"press, drag to an item, release", {{NSEventTypeLeftMouseUp, Row(3)}}, 3, {"changed from button"}},
      {"an item with an action of its own", {{NSEventTypeLeftMouseUp, kOnButton}, {NSEventTypeLeftMouseDown, Row(4)},
                                             {NSEventTypeLeftMouseUp, Row(4)}}, 4, {"picked from CameraB"}},
      {"the selected item again", {{NSEventTypeLeftMouseUp, kOnButton}, {NSEventTypeLeftMouseDown, Row(1)},
                                   {NSEventTypeLeftMouseUp, Row(1)}}, 1, {"changed from button"}},
      {"past the heading and the separator", {{NSEventTypeLeftMouseUp, kOnButton}, {NSEventTypeLeftMouseDown, Row(0)},
                                              {NSEventTypeLeftMouseUp, Row(0)}, {NSEventTypeLeftMouseDown, Row(2)},
                                              {NSEventTypeLeftMouseUp, Row(2)}, {NSEventTypeLeftMouseDown, Row(4)},
                                              {NSEventTypeLeftMouseUp, Row(4)}}, 4, {"picked from CameraB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The button and target are shared by all cases, so the previous choice and its log are
    // cleared first.
    button->selectItemAtIndex(1);
    target->log.clear();
    for (const auto& [type, p] : c.events) Post(Mouse(type, window.get(), p));
    // The opening press is handed over directly, not queued; the posted events are then read while
    // this call runs.
    button->mouseDown(Down(kOnButton));
    EXPECT_EQ(target->log, c.log);
    EXPECT_EQ(button->indexOfSelectedItem(), c.selected);
    // Selecting must also clear the mark on the item selected before.
    EXPECT_EQ(ItemsOn(), 1);
    EXPECT_TRUE(QueueEmpty()) << "the menu left events of its own";
  }
}

TEST_F(PopUpButtonTracking, DismissingTheMenuChoosesNothing) {
  struct Case {
    const char* what;
    std::vector<NSEvent*> events;  // after the press on the button
  } cases[] = {
      {"click, then click outside", {Up(kOnButton), Down(kOutside)}},
      {"press, drag out of the menu, release", {Up(kOutside)}},
      {"click, then Escape", {Up(kOnButton), Key(window.get(), Chars(NSEscapeCharacter))}},
      {"click, then a right click outside", {Up(kOnButton), Mouse(NSEventTypeRightMouseDown, window.get(), kOutside)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (NSEvent* e : c.events) Post(e);
    // What the user does after the menu closed stays for the window.
    Post(Up(Row(3)));
    button->mouseDown(Down(kOnButton));
    EXPECT_TRUE(target->log.empty());
    EXPECT_EQ(button->indexOfSelectedItem(), 1);
    // Exactly one event may remain, the release posted last. If the menu had left the dismissing
    // event behind, the type or the empty-queue check would fail; if it had read too far, nothing
    // would be left here.
    NSEvent* left = App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(),
                                                                          NSDefaultRunLoopMode, YES);
    ASSERT_NE(left, nil);
    EXPECT_EQ(left->type(), NSEventTypeLeftMouseUp);
    EXPECT_TRUE(QueueEmpty());
  }
}

TEST_F(PopUpButtonTracking, DisabledButtonOrEmptyMenuDoesNotOpen) {
  // A probe for both presses below: a menu that opened would take this release from the queue, so
  // finding it afterwards shows that neither press started tracking.
  Post(Up(Row(3)));
  button->setEnabled(NO);
  button->mouseDown(Down(kOnButton));
  button->setEnabled(YES);
  auto empty = NS::Ref<NSMenu>::Adopt(NSMenu::new_());
  // Holds the filled menu while the button has the empty one, so it can be put back before the
  // selected index is checked.
  NS::Ref<NSMenu> full(button->menu());
  button->setMenu(empty.get());
  button->mouseDown(Down(kOnButton));
  button->setMenu(full.get());
  EXPECT_FALSE(QueueEmpty()) << "a menu was tracked";
  EXPECT_TRUE(target->log.empty());
  EXPECT_EQ(button->indexOfSelectedItem(), 1);
}

}  // namespace
