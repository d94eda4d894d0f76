/*
 * Checks which menu items are enabled, which key events perform them, how submenus hang in the
 * menu tree and how a nib builds a main menu. MenuFixture builds a small bar whose actions go to a
 * MenuTarget, which logs them and can refuse one selector. A key sent through the application is
 * offered to the window's views first, then to the main menu, and what neither takes reaches the
 * first responder as typing; ShortcutView records both ends of that path. The tests share one
 * application, so those that set its delegate or main menu set it back to nil before they end.
 */
#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace AppKitTest;

namespace {

// Answers the menu's actions and refuses the ones it is told to in validateMenuItem:.
class MenuTarget : public NSObject {
  NS_DECLARE_CLASS(MenuTarget, NSObject)

public:
  void open(id sender) { Log("open", sender); }
  void save(id sender) { Log("save", sender); }
  void full(id sender) { Log("full", sender); }
  // Refuses one selector at a time. With refused left null, an item that has an action passes.
  BOOL validateMenuItem(NSMenuItem* item) { return item->action() != refused; }
  // Writes an entry such as "open from Open", so a test sees which item sent the action and not
  // just which method ran. A sender that is not a menu item leaves the bare word.
  void Log(const char* what, id sender) {
    auto* item = dynamic_cast<NSMenuItem*>(sender);
    log.push_back(std::string(what) + (item ? " from " + item->title()->utf8() : ""));
  }
  SEL refused = nullptr;
  std::vector<std::string> log;
};

// A view that takes Command-O itself, as a default button or a field would.
class ShortcutView : public NSView {
  NS_DECLARE_CLASS(ShortcutView, NSView)

public:
  // Answering YES ends the key's journey before the main menu sees it. Command has to be held, but
  // other modifiers are not looked at, so Control-Command-O would be taken as well.
  BOOL performKeyEquivalent(NSEvent* e) override {
    if (!e->charactersIgnoringModifiers()->isEqualToString("o"_ns) || !(e->modifierFlags() & NSEventModifierFlagCommand))
      return NO;
    ++taken;
    return YES;
  }
  // Gets the keys that neither the views nor the menu took as an equivalent.
  void keyDown(NSEvent* e) override { keys.push_back(e->charactersIgnoringModifiers()->utf8()); }
  // A plain view declines to be first responder, and then makeFirstResponder would not send the
  // typed keys here.
  BOOL acceptsFirstResponder() override { return YES; }
  int taken = 0;
  std::vector<std::string> keys;
};

}  // namespace

NS_DEFINE_CLASS(MenuTarget, c) {
  c.method("open:", &MenuTarget::open);
  c.method("save:", &MenuTarget::save);
  c.method("full:", &MenuTarget::full);
  c.method("validateMenuItem:", &MenuTarget::validateMenuItem);
}
// Nothing to register: the methods above are overrides, reached through C++ virtual calls and not
// by selector.
NS_DEFINE_CLASS(ShortcutView, c) {}

namespace {

// File (Open ⌘O, Save ⌘S, separator, View ▸ Full ⇧⌘F), the way an application's nib builds its bar.
struct MenuFixture {
  NS::Ref<NSMenu> bar = NS::Ref<NSMenu>::Adopt(NSMenu::alloc()->initWithTitle("Main"_ns));
  NS::Ref<MenuTarget> target = NS::Ref<MenuTarget>::Adopt(MenuTarget::new_());
  // These two are borrowed pointers. The items hold the submenus, so they stay good while their
  // items remain in the tree.
  NSMenu* file = nullptr;
  NSMenu* view = nullptr;

  MenuFixture() {
    auto fileMenu = NS::Ref<NSMenu>::Adopt(NSMenu::alloc()->initWithTitle("File"_ns));
    // Setting the submenu is what keeps the new menu alive once the local reference ends with the
    // constructor.
    bar->addItemWithTitle_action_keyEquivalent("File"_ns, nullptr, ""_ns)->setSubmenu(fileMenu);
    file = fileMenu;
    file->addItemWithTitle_action_keyEquivalent("Open"_ns, "open:"_sel, "o"_ns)->setTarget(target);
    file->addItemWithTitle_action_keyEquivalent("Save"_ns, "save:"_sel, "s"_ns)->setTarget(target);
    file->addItem(NSMenuItem::separatorItem());
    auto viewMenu = NS::Ref<NSMenu>::Adopt(NSMenu::alloc()->initWithTitle("View"_ns));
    file->addItemWithTitle_action_keyEquivalent("View"_ns, nullptr, ""_ns)->setSubmenu(viewMenu);
    view = viewMenu;
    // The capital F asks for Shift as well as Command, unlike the small letters of Open and Save.
    view->addItemWithTitle_action_keyEquivalent("Full"_ns, "full:"_sel, "F"_ns)->setTarget(target);
  }
};

// Reads the flags as they stand and works nothing out, so update() has to come first when the menu
// enables its own items.
std::vector<bool> Enabled(NSMenu* menu) {
  std::vector<bool> enabled;
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i) enabled.push_back(menu->itemAtIndex(i)->isEnabled());
  return enabled;
}

TEST(MenuValidation, ItemsAreEnabledByWhetherTheirActionFindsAReceiverThatValidatesThem) {
  MenuFixture m;
  // The three extra items differ in how a receiver is sought: an action that nobody implements, an
  // action without a target that must be found along the responder chain, and no action at all.
  auto* orphan = m.file->addItemWithTitle_action_keyEquivalent("Nobody"_ns, "nobodyAnswers:"_sel, ""_ns);
  auto* chained = m.file->addItemWithTitle_action_keyEquivalent("Chained"_ns, "open:"_sel, ""_ns);  // nil target
  auto* noAction = m.file->addItemWithTitle_action_keyEquivalent("Label"_ns, nullptr, ""_ns);
  (void)orphan, (void)chained, (void)noAction;

  // The application's delegate is at the end of the responder chain.
  App()->setDelegate(m.target);
  m.target->refused = "save:"_sel;
  // Save has a target, but the target refuses it. Chained is on because the delegate implements
  // open:.
  m.file->update();
  //                                 Open  Save   ---    View  Nobody Chained Label
  EXPECT_EQ(Enabled(m.file), (std::vector<bool>{true, false, false, true, false, true, false}));
  App()->setDelegate(nil);
  m.target->refused = nullptr;
  // With the delegate gone Chained finds no receiver and goes off, while Open keeps its own target
  // and Save is no longer refused. View stays on without an action because it has a submenu.
  m.file->update();
  EXPECT_EQ(Enabled(m.file), (std::vector<bool>{true, true, false, true, false, false, false}));

  // Without autoenabling, what the program set stays.
  m.file->setAutoenablesItems(NO);
  // Open's target would still accept it, so automatic enabling would turn it on again. That it
  // stays off shows update() left it alone.
  m.file->itemAtIndex(0)->setEnabled(NO);
  m.file->update();
  EXPECT_FALSE(m.file->itemAtIndex(0)->isEnabled());
}

TEST(MenuKeyEquivalents, TheMainMenuPerformsTheItemWhoseKeyAndModifiersTheEventHas) {
  MenuFixture m;
  App()->setMainMenu(m.bar);
  auto window = MakeWindow(NSMakeRect(0, 0, 100, 100));
  auto content = NS::Ref<ShortcutView>::Adopt(static_cast<ShortcutView*>(ShortcutView::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 100))));
  window->setContentView(content);
  window->makeKeyAndOrderFront(nil);
  // Keys that the menu leaves alone end at the window's first responder, so the view has to be
  // that for its keys list to show them.
  window->makeFirstResponder(content);

  constexpr NSEventModifierFlags cmd = NSEventModifierFlagCommand, shift = NSEventModifierFlagShift;
  // A case gives one key and its two possible ends. At most one of performed and typed is filled,
  // and both are empty when the view takes the key as its own equivalent.
  struct Case {
    const char* what;
    NSString* characters;
    NSEventModifierFlags flags;
    SEL refused;
    const char* performed;  // "" when the menu leaves the key alone
    const char* typed;      // what the window's first responder then gets
  } cases[] = {
      {"Command-S", "s"_ns, cmd, nullptr, "save from Save", ""},
      {"Shift-Command-F in a submenu", "F"_ns, cmd | shift, nullptr, "full from Full", ""},
      {"Command-F without Shift", "f"_ns, cmd, nullptr, "", "f"},
      {"Shift-Command-S is another key", "S"_ns, cmd | shift, nullptr, "", "S"},
      {"S alone is typing", "s"_ns, 0, nullptr, "", "s"},
      {"a refused item leaves the key to the window", "s"_ns, cmd, "save:"_sel, "", "s"},
      {"the window's views come first", "o"_ns, cmd, nullptr, "", ""},
  };
  for (const auto& c : cases) {
    // Both logs start empty for a case, so a key that is performed and typed as well would fail.
    // The view's taken count is not reset and covers the whole table.
    m.target->log.clear();
    content->keys.clear();
    m.target->refused = c.refused;
    App()->sendEvent(Key(nil, c.characters, c.flags));
    // An empty expectation has to become an empty list. A list holding one empty string would not
    // equal a log without entries.
    EXPECT_EQ(m.target->log, std::string(c.performed).empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{c.performed})
        << c.what;
    EXPECT_EQ(content->keys, std::string(c.typed).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.typed})
        << c.what;
  }
  // Only the last case is Command-O, so exactly one key was taken by the view although the menu
  // has an item for it too.
  EXPECT_EQ(content->taken, 1);

  // With no window at all the bar still answers.
  window->orderOut(nil);
  // Takes the window out of the key's path, so that the key can reach only the main menu.
  window->close();
  m.target->log.clear();
  m.target->refused = nullptr;
  App()->sendEvent(Key(nil, "s"_ns, cmd));
  EXPECT_EQ(m.target->log, std::vector<std::string>{"save from Save"});
  App()->setMainMenu(nil);
}

TEST(MenuStructure, SubmenusKnowTheirSupermenuAndBelongToOneItem) {
  MenuFixture m;
  EXPECT_EQ(m.file->supermenu(), m.bar.get());
  EXPECT_EQ(m.view->supermenu(), m.file);
  auto* other = m.bar->addItemWithTitle_action_keyEquivalent("Other"_ns, nullptr, ""_ns);
  // The View item still holds this menu. A second item is refused with an exception and does not
  // quietly take it over.
  EXPECT_THROW(other->setSubmenu(m.view), NS::Exception);
  // Taking the item out of its menu takes its submenu out of the tree with it.
  NS::Ref<NSMenu> view(m.view);
  // Built from a plain pointer, these references retain. Without them, removing the item could
  // free both it and its submenu while the test still needs them.
  NS::Ref<NSMenuItem> viewItem(m.file->itemWithTitle("View"_ns));
  m.file->removeItem(viewItem);
  EXPECT_EQ(m.view->supermenu(), nullptr);
  // The old item has to give the submenu up first, or the next line would raise as it did above.
  viewItem->setSubmenu(nil);
  other->setSubmenu(m.view);
  EXPECT_EQ(m.view->supermenu(), m.bar.get());
}

TEST(MenuNib, AMainMenuComesFromANibWithItsSubmenusKeysAndActions) {
  // The modifier mask 1310720 is 262144 + 1048576, Control and Command. "Application", "File's
  // Owner" and "First Responder" name ends that are not entries of the nib; the last gives the
  // item no fixed target, so its receiver is looked for when needed.
  const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>objects</key><array>
    <dict><key>id</key><string>bar</string><key>class</key><string>NSMenu</string><key>title</key><string>Main</string>
      <key>items</key><array><string>#fileItem</string></array></dict>
    <dict><key>id</key><string>fileItem</string><key>class</key><string>NSMenuItem</string><key>title</key><string>File</string>
      <key>submenu</key><string>#file</string></dict>
    <dict><key>id</key><string>file</string><key>class</key><string>NSMenu</string><key>title</key><string>File</string>
      <key>items</key><array><string>#open</string><string>#line</string><string>#full</string></array></dict>
    <dict><key>id</key><string>open</string><key>class</key><string>NSMenuItem</string><key>title</key><string>Open</string>
      <key>keyEquivalent</key><string>o</string><key>keyEquivalentModifierMask</key><integer>1310720</integer></dict>
    <dict><key>id</key><string>line</string><key>class</key><string>NSMenuItem</string><key>separatorItem</key><true/></dict>
    <dict><key>id</key><string>full</string><key>class</key><string>NSMenuItem</string><key>title</key><string>Full</string></dict>
  </array>
  <key>connections</key><array>
    <dict><key>outlet</key><string>mainMenu</string><key>source</key><string>Application</string><key>destination</key><string>bar</string></dict>
    <dict><key>action</key><string>open:</string><key>source</key><string>open</string><key>destination</key><string>File's Owner</string></dict>
    <dict><key>action</key><string>full:</string><key>source</key><string>full</string><key>destination</key><string>First Responder</string></dict>
  </array>
</dict></plist>)";
  NSData* data = NSData::dataWithBytes_length(xml, std::strlen(xml));
  auto nib = NS::Ref<NSNib>::Adopt(NSNib::alloc()->initWithNibData_bundle(data, nil));
  ASSERT_TRUE(nib);
  auto owner = NS::Ref<MenuTarget>::Adopt(MenuTarget::new_());
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(owner, nullptr));

  // The nib's mainMenu outlet put the bar here, so it is read back from the application and not
  // from a list of top-level objects.
  NSMenu* bar = App()->mainMenu();
  ASSERT_NE(bar, nullptr);
  NSMenu* file = bar->itemAtIndex(0)->submenu();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->supermenu(), bar);
  ASSERT_EQ(file->numberOfItems(), 3);
  EXPECT_TRUE(file->itemAtIndex(1)->isSeparatorItem());
  EXPECT_EQ(file->itemAtIndex(0)->target(), owner.get());

  // Control-Command-O (the mask from the nib) reaches the owner; Full has no receiver until the delegate has it.
  App()->sendEvent(Key(nil, "o"_ns, NSEventModifierFlagCommand | NSEventModifierFlagControl));
  EXPECT_EQ(owner->log, std::vector<std::string>{"open from Open"});
  file->update();
  // The owner implements full:, but it is not yet on the responder chain, so the item finds no
  // receiver. Making it the delegate below is all that changes.
  EXPECT_FALSE(file->itemAtIndex(2)->isEnabled());
  App()->setDelegate(owner);
  file->update();
  EXPECT_TRUE(file->itemAtIndex(2)->isEnabled());
  // Performs the item directly, without a key, and finds the delegate in the same way.
  file->performActionForItemAtIndex(2);
  EXPECT_EQ(owner->log.back(), "full from Full");
  App()->setDelegate(nil);
  App()->setMainMenu(nil);
}

}  // namespace
