// NSSavePanel: lets the user name a file to write. On the desktop a file dialog asks; headless (and in
// tests) the answer is scripted with NSSavePanel_ScriptAnswer. URLs are CFURLs, which stand in for NSURL.
#pragma once

#include "NSApplication.h"
#include "NSPanel.h"

#include <CoreFoundation/CFURL.h>

#include <optional>
#include <string>

class NSSavePanel : public NSPanel {
  NS_DECLARE_CLASS(NSSavePanel, NSPanel)

public:
  ~NSSavePanel() override;
  static NSSavePanel* savePanel();

  // The extension (without the dot) the chosen name gets when it lacks it; nil for any.
  NSString* requiredFileType() const { return mRequiredFileType; }
  void setRequiredFileType(NSString* type);
  CFURLRef directoryURL() const { return mDirectoryURL; }
  void setDirectoryURL(CFURLRef url);
  NSString* nameFieldStringValue() const { return mName; }
  void setNameFieldStringValue(NSString* name);

  NSModalResponse runModal();
  // Starts in the directory (nil: the last one) with the proposed name.
  NSModalResponse runModalForDirectory_file(NSString* directory, NSString* file);
  // The chosen file, owned by the panel until the next run; null after a cancel.
  CFURLRef URL() const { return mURL; }
  NSString* filename() const;

private:
  NS::Ref<NSString> mRequiredFileType;
  NS::Ref<NSString> mName;
  CFURLRef mDirectoryURL = nullptr;
  CFURLRef mURL = nullptr;
};

// The answer of the next panels run without a desktop: a path, or nothing for a cancel. The request (the
// proposed path) of the last run is kept for tests.
void NSSavePanel_ScriptAnswer(std::optional<std::string> path);
std::string NSSavePanel_LastProposedPath();
