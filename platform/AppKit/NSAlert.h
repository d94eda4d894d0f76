// NSAlert: a panel with a message, an informative text (a line each of its lines) and buttons (OK when none is
// added). runModal shows it on the display and answers NSAlertFirstButtonReturn + the index of the button
// pressed. beginSheetModalForWindow:completionHandler: shows it over a window without a modal loop (the run
// loop goes on as ever) and hands the handler that answer when a button is pressed; the alert holds itself
// until then.
#pragma once

#include "NSApplication.h"
#include "NSPanel.h"

#include <functional>

class NSError;

enum : NSModalResponse {
  NSAlertFirstButtonReturn = 1000,
  NSAlertSecondButtonReturn = 1001,
  NSAlertThirdButtonReturn = 1002,
};

class NSAlert : public NSObject {
  NS_DECLARE_CLASS(NSAlert, NSObject)

public:
  ~NSAlert() override;
  static NSAlert* alertWithError(NSError* error);  // its localized description as the message
  NSString* messageText() const { return mMessageText; }
  void setMessageText(NSString* text);
  NSString* informativeText() const { return mInformativeText; }
  void setInformativeText(NSString* text);
  void addButtonWithTitle(NSString* title);
  NSModalResponse runModal();
  void beginSheetModalForWindow_completionHandler(NSWindow* window, std::function<void(NSModalResponse)> handler);
  void buttonPressed_(id sender);

private:
  void makePanel();

  NSString* mMessageText = nullptr;
  NSString* mInformativeText = nullptr;
  NSMutableArray* mButtonTitles = nullptr;
  NS::Ref<NSPanel> mPanel;
  std::function<void(NSModalResponse)> mSheetHandler;  // while shown as a sheet
};
