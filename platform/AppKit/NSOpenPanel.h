// NSOpenPanel: lets the user choose files (or folders) to open. The choice itself is the display's (a file
// dialog on the desktop; a scripted answer headless). URLs are CFURLs, which stand in for NSURL here.
#pragma once

#include "NSApplication.h"
#include "NSPanel.h"

#include <CoreFoundation/CFURL.h>

#include <vector>

class NSOpenPanel : public NSPanel {
  NS_DECLARE_CLASS(NSOpenPanel, NSPanel)

public:
  ~NSOpenPanel() override;
  // A new panel, autoreleased.
  static NSOpenPanel* openPanel();

  BOOL allowsMultipleSelection() const { return mAllowsMultipleSelection; }
  void setAllowsMultipleSelection(BOOL flag) { mAllowsMultipleSelection = flag; }
  BOOL canChooseDirectories() const { return mCanChooseDirectories; }
  void setCanChooseDirectories(BOOL flag) { mCanChooseDirectories = flag; }
  // File-name extensions (strings, without the dot); nil allows every file.
  NSArray* allowedFileTypes() const { return mAllowedFileTypes; }
  void setAllowedFileTypes(NSArray* types);
  // Where the panel starts; the panel keeps its own reference.
  CFURLRef directoryURL() const { return mDirectoryURL; }
  void setDirectoryURL(CFURLRef url);

  // NSModalResponseOK when the user chose something, NSModalResponseCancel otherwise.
  NSModalResponse runModal();
  // The (first) chosen URL and all of them, owned by the panel until the next run; null or empty after a cancel.
  CFURLRef URL() const { return mURLs.empty() ? nullptr : mURLs.front(); }
  const std::vector<CFURLRef>& URLs() const { return mURLs; }

private:
  void ClearURLs();

  BOOL mAllowsMultipleSelection = NO;
  BOOL mCanChooseDirectories = NO;
  NS::Ref<NSArray> mAllowedFileTypes;
  CFURLRef mDirectoryURL = nullptr;
  std::vector<CFURLRef> mURLs;
};
