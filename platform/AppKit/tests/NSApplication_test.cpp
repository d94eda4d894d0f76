/*
 * Checks when the application asks its delegate about terminating after a window closes. The
 * delegate counts the questions and answers NO, so the test process goes on. Two windows and a
 * panel are shown, then closed one by one, and the count is read after each step.
 */
#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

using namespace AppKitTest;

namespace {

// Counts the questions and keeps the application running.
class LastWindowDelegate : public NSObject {
  NS_DECLARE_CLASS(LastWindowDelegate, NSObject)

public:
  BOOL applicationShouldTerminateAfterLastWindowClosed(NSApplication*) {
    ++asked;
    return NO;
  }
  int asked = 0;
};

}  // namespace

NS_DEFINE_CLASS(LastWindowDelegate, c) {
  c.method("applicationShouldTerminateAfterLastWindowClosed:", &LastWindowDelegate::applicationShouldTerminateAfterLastWindowClosed);
}

namespace {

TEST(ApplicationWindows, TheLastWindowClosingAsksTheDelegateWhilePanelsAreStillOpen) {
  NS::AutoreleasePool pool;
  auto delegate = NS::Ref<LastWindowDelegate>::Adopt(LastWindowDelegate::new_());
  App()->setDelegate(delegate);
  NS::Ref<NSWindow> first = MakeWindow(NSMakeRect(0, 0, 100, 100)), second = MakeWindow(NSMakeRect(120, 0, 100, 100));
  auto panel = NS::Ref<NSPanel>::Adopt(static_cast<NSPanel*>(NSPanel::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(240, 0, 100, 100), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO)));
  for (NSWindow* w : {first.get(), second.get(), static_cast<NSWindow*>(panel.get())}) w->orderFront(nil);

  first->close();
  EXPECT_EQ(delegate->asked, 0) << "another window is still open";
  second->close();
  EXPECT_EQ(delegate->asked, 1) << "only a panel is left";
  // The panel's own closing asks again, as no ordinary window is open then either: the count goes
  // from 1 to 2.
  panel->close();
  EXPECT_EQ(delegate->asked, 2);
  // Detached while the local reference still holds the delegate, so the application keeps no
  // pointer to it after the test.
  App()->setDelegate(nil);
}

}  // namespace
