// Takes down every modal panel (an alert) the application runs while it lives, keeping the texts each showed:
// a timer of the main run loop that also runs while modal panels do. Only for test programs that link AppKit.
#pragma once

#include <AppKit/AppKit.h>

#include <string>
#include <vector>

namespace Testing {

class ModalAlerts {
public:
  ModalAlerts() {
    mTimer = CFRunLoopTimerCreateWithHandler(nullptr, CFAbsoluteTimeGetCurrent(), 0.01, 0, 0, [this](CFRunLoopTimerRef) {
      NSWindow* panel = NSApp ? NSApp->modalWindow() : nullptr;
      // A panel told to stop is seen again until its loop has looked at the session. It is kept while it is
      // remembered: a next panel made at its address would otherwise be taken for it and never stopped.
      if (!panel || panel == mStopping.get()) {
        mStopping = NS::Ref<NSWindow>(panel);
        return;
      }
      std::string texts;
      NSArray* views = panel->contentView()->subviews();
      for (NSUInteger i = 0; i < views->count(); ++i)
        if (auto* field = dynamic_cast<NSTextField*>(views->objectAtIndex(i)))
          texts += (field->stringValue() ? field->stringValue()->utf8() : std::string()) + "\n";
      shown.push_back(texts);
      mStopping = NS::Ref<NSWindow>(panel);
      NSApp->stopModalWithCode(NSAlertFirstButtonReturn);
    });
    CFRunLoopAddTimer(CFRunLoopGetMain(), mTimer, kCFRunLoopDefaultMode);
    CFRunLoopAddTimer(CFRunLoopGetMain(), mTimer, NSModalPanelRunLoopMode->CFString());
  }
  ~ModalAlerts() {
    CFRunLoopTimerInvalidate(mTimer);
    CFRelease(mTimer);
  }
  ModalAlerts(const ModalAlerts&) = delete;
  ModalAlerts& operator=(const ModalAlerts&) = delete;

  // The texts of each panel taken down, one line per text field, in order.
  std::vector<std::string> shown;

private:
  CFRunLoopTimerRef mTimer;
  NS::Ref<NSWindow> mStopping;
};

}  // namespace Testing
