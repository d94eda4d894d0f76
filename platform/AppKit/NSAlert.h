// NSAlert: a modal panel with a message, an informative text and buttons (OK when none is added).
// runModal shows it on the display and answers NSAlertFirstButtonReturn + the index of the button pressed.
#pragma once

#include "NSApplication.h"
#include "NSPanel.h"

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
  void buttonPressed_(id sender);

private:
  NSString* mMessageText = nullptr;
  NSString* mInformativeText = nullptr;
  NSMutableArray* mButtonTitles = nullptr;
};
