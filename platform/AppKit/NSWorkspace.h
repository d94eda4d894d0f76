// NSWorkspace: the desktop's services for the application. openURL: hands an address to the user's preferred
// program for it (the web browser for web pages) through xdg-open, started with an argument vector (no shell)
// and not waited for.
#pragma once

#include <CoreFoundation/CFURL.h>
#include <Foundation/Foundation.h>

class NSWorkspace : public NSObject {
  NS_DECLARE_CLASS(NSWorkspace, NSObject)

public:
  static NSWorkspace* sharedWorkspace();
  // YES when the opener was started for an absolute URL (one with a scheme).
  BOOL openURL(CFURLRef url);
};
