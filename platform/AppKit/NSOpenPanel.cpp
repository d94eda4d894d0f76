/*
 * Collects the panel's settings into a request, lets the display backend run the dialog, and turns
 * the returned paths into CFURLs. The panel owns those URLs, and each run replaces the previous
 * ones.
 */
#include "NSOpenPanel.h"

#include "NSDisplayBackend.h"

#include <climits>

NS_DEFINE_CLASS(NSOpenPanel, c) {
  c.method("allowsMultipleSelection", &NSOpenPanel::allowsMultipleSelection);
  c.method("setAllowsMultipleSelection:", &NSOpenPanel::setAllowsMultipleSelection);
  c.method("canChooseDirectories", &NSOpenPanel::canChooseDirectories);
  c.method("setCanChooseDirectories:", &NSOpenPanel::setCanChooseDirectories);
  c.method("runModal", &NSOpenPanel::runModal);
}

NSOpenPanel::~NSOpenPanel() {
  ClearURLs();
  if (mDirectoryURL) CFRelease(mDirectoryURL);
}

NSOpenPanel* NSOpenPanel::openPanel() {
  auto* panel = static_cast<NSOpenPanel*>(alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, 640, 420), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable, NSBackingStoreBuffered, YES));
  return panel ? panel->autorelease() : nullptr;
}

// A copy, so later changes to the caller's array do not reach the panel.
void NSOpenPanel::setAllowedFileTypes(NSArray* types) { mAllowedFileTypes = types ? NS::Ref<NSArray>::Adopt(types->copy()) : nullptr; }

void NSOpenPanel::setDirectoryURL(CFURLRef url) {
  // Retain before release, in case the same URL is set again.
  if (url) CFRetain(url);
  if (mDirectoryURL) CFRelease(mDirectoryURL);
  mDirectoryURL = url;
}

void NSOpenPanel::ClearURLs() {
  for (CFURLRef url : mURLs) CFRelease(url);
  mURLs.clear();
}

NSModalResponse NSOpenPanel::runModal() {
  // Earlier results go even if the user then cancels, so callers must retain a URL they want to
  // keep.
  ClearURLs();
  AppKit::OpenPanelRequest request;
  request.allowsMultipleSelection = mAllowsMultipleSelection;
  request.canChooseDirectories = mCanChooseDirectories;
  if (mAllowedFileTypes)
    for (id type : *mAllowedFileTypes)
      if (auto* s = dynamic_cast<NSString*>(type)) request.allowedFileTypes.push_back(s->utf8());
  // A directory whose path does not fit the buffer is left out of the request.
  UInt8 path[PATH_MAX];
  if (mDirectoryURL && CFURLGetFileSystemRepresentation(mDirectoryURL, true, path, sizeof path))
    request.directory = reinterpret_cast<const char*>(path);

  std::vector<std::string> chosen = AppKit::CurrentDisplayBackend()->RunOpenPanel(request);
  // Holds the backend to single selection: of three returned paths, the first stays.
  if (!mAllowsMultipleSelection && chosen.size() > 1) chosen.resize(1);
  for (const auto& p : chosen)
    if (CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(p.data()),
                                                               CFIndex(p.size()), mCanChooseDirectories))
      mURLs.push_back(url);
  // Judged by the URLs made, not the paths returned: if no path converts, the run counts as
  // cancelled.
  return mURLs.empty() ? NSModalResponseCancel : NSModalResponseOK;
}
