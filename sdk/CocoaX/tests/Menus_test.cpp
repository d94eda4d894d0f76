/*
 * Builds small menus and checks three kinds of helper on them: removal of index ranges, exclusive
 * marking of one item with or without performing it, and replacement of bundle keys in titles.
 * Removal is judged by flattening the menu into one string, selection by item states together with
 * a target that logs the actions it receives. The log is what tells a call that performs from one
 * that only marks, so items get their target and action before anything is selected.
 */
#include <CocoaX/UICocoaMenus/NSMenuItemCFBundleInfo.h>
#include <CocoaX/UICocoaMenus/NSMenu_mutex.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Items start without action or target, which the reporting test relies on. An empty list gives an
// empty menu.
NS::Ref<NSMenu> MenuOf(std::vector<const char*> titles) {
  auto menu = NS::Ref<NSMenu>::Adopt(NSMenu::new_());
  for (const char* t : titles) menu->addItemWithTitle_action_keyEquivalent(NSString::stringWithUTF8String(t), nullptr, ""_ns);
  return menu;
}

// Puts a space between titles but not after the last, so items a and b give "a b" and an empty
// menu gives "".
std::string Titles(NSMenu* menu) {
  std::string text;
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i) text += std::string(i ? " " : "") + menu->itemAtIndex(i)->title()->UTF8String();
  return text;
}

// Keeps titles in the order their actions arrive, so a test sees both which item was performed and
// how often.
class Chooser : public NSObject {
  NS_DECLARE_CLASS(Chooser, NSObject)

public:
  // The sender has to be a menu item, since its title is read straight from the cast.
  void chosen(id sender) { log.push_back(dynamic_cast<NSMenuItem*>(sender)->title()->UTF8String()); }
  std::vector<std::string> log;
};

NS_DEFINE_CLASS(Chooser, c) { c.method("chosen:", &Chooser::chosen); }

}  // namespace

// The end index is exclusive: {1, 3} takes out b and c and leaves "a d e". An empty range {3, 3},
// a reversed one {3, 1} and a start at or past the count remove nothing.
TEST(MenuRemoval, RunsOfItems) {
  struct Case {
    NSInteger first, end;  // end -1: to the end of the menu
    const char* left;
  } cases[] = {
      {2, -1, "a b"}, {0, -1, ""}, {4, -1, "a b c d"}, {5, -1, "a b c d e"}, {9, -1, "a b c d e"},
      {1, 3, "a d e"}, {0, 5, ""}, {3, 3, "a b c d e"}, {3, 1, "a b c d e"}, {5, 7, "a b c d e"},
      {3, 99, "a b c"},  // an end past the menu stops at its end
  };
  for (const Case& c : cases) {
    auto menu = MenuOf({"a", "b", "c", "d", "e"});
    // A negative end is this table's own marker and is not passed on; it picks the call that takes
    // no end.
    if (c.end < 0) NSMenu_RemoveItemsFromIndex(menu.get(), c.first);
    else NSMenu_RemoveItemsFromIndexToIndex(menu.get(), c.first, c.end);
    EXPECT_EQ(Titles(menu.get()), c.left) << c.first << ".." << c.end;
  }
}

// The blocks run on one pop-up and one log, so each expects the state left by the block before it.
TEST(MenuSelection, ExclusiveSelectionAndStringValue) {
  auto popUp = NS::Ref<NSPopUpButton>::Adopt(static_cast<NSPopUpButton*>(NSPopUpButton::alloc()->initWithFrame(NSMakeRect(0, 0, 120, 22))));
  auto chooser = NS::Ref<Chooser>::Adopt(Chooser::new_());
  for (const char* t : {"Wipe", "Fade", "Iris"}) {
    popUp->addItemWithTitle(NSString::stringWithUTF8String(t));
    // The item just added is the last one, hence count minus one.
    NSMenuItem* item = popUp->menu()->itemAtIndex(popUp->numberOfItems() - 1);
    item->setTarget(chooser.get());
    item->setAction(sel_registerName("chosen:"));
  }
  // Nothing marked: the first item answers, and nothing is performed or marked by asking.
  EXPECT_EQ(NSPopUpButton_mutex_NSMenu::exclusiveSelection(popUp.get()), popUp->menu()->itemAtIndex(0));
  EXPECT_STREQ(NSPopUpButton_mutex_NSMenu::stringParamValue(popUp.get())->UTF8String(), "Wipe");
  EXPECT_EQ(popUp->menu()->itemAtIndex(0)->state(), NSOffState);
  EXPECT_TRUE(chooser->log.empty());

  // Setting the value by title marks the item and performs it, so "Fade" lands in the log.
  NSPopUpButton_mutex_NSMenu::setStringParamValue(popUp.get(), "Fade"_ns);
  EXPECT_STREQ(NSPopUpButton_mutex_NSMenu::stringParamValue(popUp.get())->UTF8String(), "Fade");
  EXPECT_EQ(chooser->log, std::vector<std::string>{"Fade"});
  EXPECT_EQ(popUp->menu()->itemAtIndex(0)->state(), NSOffState);
  EXPECT_EQ(popUp->menu()->itemAtIndex(1)->state(), NSOnState);

  // Titles match exactly; an unknown one changes nothing and performs nothing.
  for (NSString* title : {"fade"_ns, "Iris "_ns, "Cut"_ns}) NSPopUpButton_mutex_NSMenu::setStringParamValue(popUp.get(), title);
  EXPECT_STREQ(NSPopUpButton_mutex_NSMenu::stringParamValue(popUp.get())->UTF8String(), "Fade");
  EXPECT_EQ(chooser->log.size(), 1u);

  // Marking through the item performs nothing; the log count checked below is still 1.
  NSMenuItem_mutex_NSMenu::selectExclusive(popUp->menu()->itemAtIndex(2));
  EXPECT_EQ(NSMenu_mutex_NSMenu::exclusiveSelection(popUp->menu()), popUp->menu()->itemAtIndex(2));
  // NO leaves the action out, so "Wipe" becomes the selection without a second log entry.
  NSMenu_mutex_NSMenu::selectExclusiveTitle_performAction(popUp->menu(), "Wipe"_ns, NO);
  EXPECT_STREQ(NSMenu_mutex_NSMenu::stringParamValue(popUp->menu())->UTF8String(), "Wipe");
  EXPECT_EQ(chooser->log.size(), 1u);

  // After clearing, the selection falls back to the first item, so a non-nil answer does not prove
  // a mark. That is why the states are checked one by one.
  NSMenu_mutex_NSMenu::setNoneSelected(popUp->menu());
  EXPECT_EQ(NSMenu_mutex_NSMenu::exclusiveSelection(popUp->menu()), popUp->menu()->itemAtIndex(0));
  for (NSInteger i = 0; i < popUp->numberOfItems(); ++i) EXPECT_EQ(popUp->menu()->itemAtIndex(i)->state(), NSOffState);

  // Only an empty menu has no selection.
  auto empty = MenuOf({});
  EXPECT_EQ(NSMenu_mutex_NSMenu::exclusiveSelection(empty.get()), nil);
  EXPECT_EQ(NSMenu_mutex_NSMenu::stringParamValue(empty.get()), nil);
}

// The two calls reach the two checks in turn: first there is no target, then a target but still no
// action. Each leaves one report and sends nothing.
TEST(MenuSelection, PerformingWithoutTargetOrActionIsReported) {
  Testing::ReportCapture reports;
  auto menu = MenuOf({"one"});
  NSMenuItem* item = menu->itemAtIndex(0);
  NSMenuItem_mutex_NSMenu::performAction(item, item);
  auto chooser = NS::Ref<Chooser>::Adopt(Chooser::new_());
  item->setTarget(chooser.get());
  NSMenuItem_mutex_NSMenu::performAction(item, item);
  const auto lines = reports.VerifyLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[self target]"), std::string::npos);
  EXPECT_NE(lines[1].find(" code : [self action]"), std::string::npos);
  EXPECT_TRUE(chooser->log.empty());
}

// The dictionary is passed in, so the cases do not depend on the running bundle. A missing display
// name falls back to the plain name, the version token takes the short version ("2.4", not
// "2417"), and a token without a value stays in the title.
TEST(BundleInfoMenuItems, TokensTakeTheBundleValues) {
  NSDictionary* full = NSDictionary::dictionaryWithObjectsAndKeys(
      {{"Lumivex"_ns, "CFBundleName"_ns}, {"Lumivex Mixer"_ns, "CFBundleDisplayName"_ns},
       {"2.4"_ns, "CFBundleShortVersionString"_ns}, {"2417"_ns, "CFBundleVersion"_ns}});
  NSDictionary* nameOnly = NSDictionary::dictionaryWithObjectsAndKeys({{"Lumivex"_ns, "CFBundleName"_ns}});
  struct Case {
    NSDictionary* info;
    const char* title;
    const char* expected;
  } cases[] = {
      {full, "About CFBundleName", "About Lumivex"},
      {full, "Hide CFBundleDisplayName", "Hide Lumivex Mixer"},
      {nameOnly, "Hide CFBundleDisplayName", "Hide Lumivex"},
      {full, "CFBundleName CFBundleVersion", "Lumivex 2.4"},
      {nameOnly, "Version CFBundleVersion", "Version CFBundleVersion"},
      {nil, "Quit CFBundleName", "Quit CFBundleName"},
      {full, "Plain", "Plain"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(NSMenuItemCFBundleInfo_TitleWithBundleValues(NSString::stringWithUTF8String(c.title), c.info)->UTF8String(),
                 c.expected);
}

TEST(BundleInfoMenuItems, ItemsRewriteTheirTitleFromTheMainBundle) {
  NSDictionary* info = NSBundle::mainBundle()->infoDictionary();
  // No dictionary, no such key or a value that is not a string all leave this nil, and the title
  // is then expected to keep its token.
  NSString* name = info ? dynamic_cast<NSString*>(info->objectForKey("CFBundleName"_ns)) : nil;
  auto item = NS::Ref<NSCFBundleMenuItem>::Adopt(static_cast<NSCFBundleMenuItem*>(
      NSCFBundleMenuItem::alloc()->initWithTitle_action_keyEquivalent("About CFBundleName"_ns, nullptr, ""_ns)));
  const std::string expected = std::string("About ") + (name ? name->UTF8String() : "CFBundleName");
  EXPECT_EQ(item->title()->UTF8String(), expected);
  // Creation without a title has to work too and ends with an empty one.
  auto untitled = NS::Ref<NSMenuItemCFBundleInfo>::Adopt(NSMenuItemCFBundleInfo::new_());
  EXPECT_STREQ(untitled->title()->UTF8String(), "");
}
