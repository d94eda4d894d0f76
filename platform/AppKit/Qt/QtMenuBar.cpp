// The main menu as a QMenuBar in a frameless dock window at the top of the primary screen. The bar's menus are
// rebuilt from their NSMenu (after update, so that validateMenuItem: decides what is enabled) each time they
// open; a chosen item's action is sent from the main run loop, outside Qt's handlers. Key equivalents are
// only shown here: the keys themselves reach NSApp as events and its main menu performs them. Pop-up menus
// (of pop-up buttons) are Qt menus too, shown once and answered with an event.
#include "QtMenuBar.h"

#include "../NSApplication.h"
#include "../NSEvent.h"
#include "../NSMenu.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace AppKit {
namespace {

QString Text(NSString* s) { return s ? QString::fromStdU16String(s->characters()) : QString(); }

// Qt takes '&' as a mnemonic marker.
QString MenuText(NSString* title) { return Text(title).replace('&', "&&"); }

// How the desktop writes the item's shortcut: the desktop's shortcut key stands for Command.
QString ShortcutText(NSMenuItem* item) {
  NSString* key = item->keyEquivalent();
  if (!key || key->length() == 0) return {};
  const unichar c = key->characterAtIndex(0);
  const NSEventModifierFlags mask = item->keyEquivalentModifierMask();
  int modifiers = 0;
  if (mask & NSEventModifierFlagCommand) modifiers |= Qt::CTRL;
  if (mask & NSEventModifierFlagControl) modifiers |= Qt::META;
  if (mask & NSEventModifierFlagOption) modifiers |= Qt::ALT;
  if ((mask & NSEventModifierFlagShift) || (c >= 'A' && c <= 'Z')) modifiers |= Qt::SHIFT;
  struct Named {
    unichar character;
    int qt;
  };
  static const Named kNamed[] = {
      {NSCarriageReturnCharacter, Qt::Key_Return}, {NSEnterCharacter, Qt::Key_Enter},
      {NSTabCharacter, Qt::Key_Tab},               {NSDeleteCharacter, Qt::Key_Backspace},
      {NSDeleteFunctionKey, Qt::Key_Delete},       {NSEscapeCharacter, Qt::Key_Escape},
      {NSLeftArrowFunctionKey, Qt::Key_Left},      {NSRightArrowFunctionKey, Qt::Key_Right},
      {NSUpArrowFunctionKey, Qt::Key_Up},          {NSDownArrowFunctionKey, Qt::Key_Down},
      {NSHomeFunctionKey, Qt::Key_Home},           {NSEndFunctionKey, Qt::Key_End},
      {NSPageUpFunctionKey, Qt::Key_PageUp},       {NSPageDownFunctionKey, Qt::Key_PageDown},
      {' ', Qt::Key_Space},
  };
  int qtKey = 0;
  for (const auto& n : kNamed)
    if (n.character == c) qtKey = n.qt;
  if (!qtKey) qtKey = QChar(char16_t(c)).toUpper().unicode();
  return QKeySequence(QKeyCombination::fromCombined(modifiers | qtKey)).toString(QKeySequence::NativeText);
}

void Perform(const NS::Ref<NSMenuItem>& item) {
  CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [item] {
    NSMenu* menu = item->menu();
    const NSInteger index = menu ? menu->indexOfItem(item) : -1;
    if (index >= 0 && item->isEnabled()) menu->performActionForItemAtIndex(index);
  });
  CFRunLoopWakeUp(CFRunLoopGetMain());
}

// Marks the menus made here, apart from any Qt makes for itself (the bar's overflow menu).
const char* const kModelMenu = "AppKitModelMenu";

void DeleteSubmenus(QWidget* parent) {
  for (QMenu* child : parent->findChildren<QMenu*>(kModelMenu, Qt::FindDirectChildrenOnly)) child->deleteLater();
}

void Fill(QMenu* shown, NSMenu* menu);

// A Qt menu that fills itself from its NSMenu whenever it opens.
QMenu* MenuFor(QWidget* parent, const QString& title, NSMenu* menu) {
  auto* shown = new QMenu(title, parent);
  shown->setObjectName(kModelMenu);
  NS::Ref<NSMenu> kept(menu);
  QObject::connect(shown, &QMenu::aboutToShow, shown, [shown, kept] { Fill(shown, kept); });
  return shown;
}

void Fill(QMenu* shown, NSMenu* menu) {
  menu->update();
  shown->clear();
  DeleteSubmenus(shown);
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
    NSMenuItem* item = menu->itemAtIndex(i);
    if (item->isSeparatorItem()) {
      shown->addSeparator();
      continue;
    }
    if (NSMenu* submenu = item->submenu()) {
      QMenu* sub = MenuFor(shown, MenuText(item->title()), submenu);
      sub->setEnabled(item->isEnabled());
      shown->addMenu(sub);
      continue;
    }
    QString text = MenuText(item->title());
    if (const QString shortcut = ShortcutText(item); !shortcut.isEmpty()) text += '\t' + shortcut;
    QAction* action = shown->addAction(text);
    action->setEnabled(item->isEnabled());
    if (item->state() != NSControlStateValueOff) {
      action->setCheckable(true);
      action->setChecked(item->state() == NSControlStateValueOn);
    }
    NS::Ref<NSMenuItem> kept(item);
    QObject::connect(action, &QAction::triggered, action, [kept] { Perform(kept); });
  }
}

class BarWindow final : public QWidget {
public:
  BarWindow()
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setWindowTitle("Menu bar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mBar = new QMenuBar(this);
    mBar->setNativeMenuBar(false);
    layout->addWidget(mBar);
  }

  void show(NSMenu* mainMenu) {
    mBar->clear();
    DeleteSubmenus(mBar);
    if (!mainMenu || mainMenu->numberOfItems() == 0) {
      hide();
      return;
    }
    for (NSInteger i = 0; i < mainMenu->numberOfItems(); ++i) {
      NSMenuItem* item = mainMenu->itemAtIndex(i);
      if (item->isSeparatorItem()) continue;
      NSString* title = item->title()->length() || !item->submenu() ? item->title() : item->submenu()->title();
      if (NSMenu* submenu = item->submenu()) {
        mBar->addMenu(MenuFor(mBar, MenuText(title), submenu));
      } else {
        QAction* action = mBar->addAction(MenuText(title));
        NS::Ref<NSMenuItem> kept(item);
        QObject::connect(action, &QAction::triggered, action, [kept] {
          if (NSMenu* menu = kept->menu()) menu->update();
          Perform(kept);
        });
      }
    }
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
      const QRect screen = primary->geometry();
      setGeometry(screen.x(), screen.y(), screen.width(), mBar->sizeHint().height());
    }
    QWidget::show();
  }

private:
  QMenuBar* mBar;
};

class MenuBar final : public QtMenuBar {
public:
  void MainMenuChanged() override {
    if (mQueued) return;
    mQueued = true;
    CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [this] {
      mQueued = false;
      mWindow.show(NSApp ? NSApp->mainMenu() : nil);
    });
    CFRunLoopWakeUp(CFRunLoopGetMain());
  }

private:
  BarWindow mWindow;
  bool mQueued = false;
};

}  // namespace

std::unique_ptr<QtMenuBar> MakeQtMenuBar() { return std::make_unique<MenuBar>(); }

void PopUpQtMenu(NSMenu* menu, NSInteger positionedIndex, int x, int y, int minimumWidth, NSInteger serial) {
  auto* shown = new QMenu;
  shown->setMinimumWidth(minimumWidth);
  auto chosen = std::make_shared<NSInteger>(-1);
  QAction* positioned = nullptr;
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
    NSMenuItem* item = menu->itemAtIndex(i);
    if (item->isSeparatorItem()) {
      shown->addSeparator();
      continue;
    }
    QAction* action = shown->addAction(MenuText(item->title()));
    action->setEnabled(item->isEnabled() && !item->hasSubmenu());
    if (item->state() != NSControlStateValueOff) {
      action->setCheckable(true);
      action->setChecked(item->state() == NSControlStateValueOn);
    }
    if (i == positionedIndex) positioned = action;
    QObject::connect(action, &QAction::triggered, shown, [chosen, i] { *chosen = i; });
  }
  // A chosen action triggers after the menu hides: the answer goes once both are done.
  QObject::connect(shown, &QMenu::aboutToHide, shown, [shown, chosen, serial] {
    QMetaObject::invokeMethod(
        shown,
        [shown, chosen, serial] {
          NSApp->postEvent_atStart(
              NSEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
                  NSEventTypeApplicationDefined, NSZeroPoint, 0, NSEvent::systemUptime(), 0, nil,
                  kPopUpMenuClosedSubtype, *chosen, serial),
              NO);
          shown->deleteLater();
        },
        Qt::QueuedConnection);
  });
  shown->popup(QPoint(x, y), positioned);
}

}  // namespace AppKit
