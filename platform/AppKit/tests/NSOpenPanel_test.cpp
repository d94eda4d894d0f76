/*
 * Runs an open panel against scripted answers, so no user is needed. Each case sets up a panel,
 * queues the paths to be chosen and runs it modally, then compares two sides: the response and
 * URLs that come back, and the request that the settings turned into. A final run without a script
 * checks that neither the answer nor the directory carries over.
 */
#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null URL and a failed conversion both give the empty string, so a cancelled panel can be
// compared like any other.
std::string PathOf(CFURLRef url) {
  UInt8 path[4096];
  return url && CFURLGetFileSystemRepresentation(url, true, path, sizeof path) ? reinterpret_cast<const char*>(path) : "";
}

// The panel hands its settings to the display and turns the display's answer into its result and URLs.
TEST(NSOpenPanel, AsksTheDisplayAndReportsTheChoice) {
  NS::AutoreleasePool pool;
  AppKitTest::App();
  struct Case {
    const char* name;
    BOOL multiple;
    std::vector<std::string> answer;
    NSModalResponse response;
    std::vector<std::string> urls;
  };
  const Case cases[] = {
      {"one file", NO, {"/tmp/a b.plist"}, NSModalResponseOK, {"/tmp/a b.plist"}},
      {"cancel", NO, {}, NSModalResponseCancel, {}},
      {"several allowed", YES, {"/tmp/a.plist", "/tmp/b.plist"}, NSModalResponseOK, {"/tmp/a.plist", "/tmp/b.plist"}},
      {"several, one allowed", NO, {"/tmp/a.plist", "/tmp/b.plist"}, NSModalResponseOK, {"/tmp/a.plist"}},
  };
  for (const auto& c : cases) {
    NSOpenPanel* panel = NSOpenPanel::openPanel();
    ASSERT_NE(panel, nullptr);
    panel->setAllowsMultipleSelection(c.multiple);
    panel->setAllowedFileTypes(NSArray::arrayWithObjects({"plist"_ns, "xml"_ns}));
    CFURLRef folder = CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp/start here"), kCFURLPOSIXPathStyle, true);
    panel->setDirectoryURL(folder);
    // Released before the panel runs, so the directory checked below depends on the panel having
    // kept it.
    CFRelease(folder);

    // The answer has to be in place before runModal, which uses it up.
    AppKit::ScriptHeadlessOpenPanel(c.answer);
    EXPECT_EQ(panel->runModal(), c.response) << c.name;
    std::vector<std::string> urls;
    for (CFURLRef url : panel->URLs()) urls.push_back(PathOf(url));
    EXPECT_EQ(urls, c.urls) << c.name;
    // URL() is the first of URLs(): with two paths allowed it is /tmp/a.plist, and after a cancel
    // it is null.
    EXPECT_EQ(PathOf(panel->URL()), c.urls.empty() ? "" : c.urls.front()) << c.name;

    auto request = AppKit::LastHeadlessOpenPanelRequest();
    ASSERT_TRUE(request) << c.name;
    EXPECT_EQ(request->allowsMultipleSelection, bool(c.multiple)) << c.name;
    EXPECT_FALSE(request->canChooseDirectories) << c.name;
    EXPECT_EQ(request->allowedFileTypes, (std::vector<std::string>{"plist", "xml"})) << c.name;
    EXPECT_EQ(request->directory, "/tmp/start here") << c.name;
  }
  // A scripted answer serves one panel; the next one, unscripted, is cancelled.
  NSOpenPanel* panel = NSOpenPanel::openPanel();
  EXPECT_EQ(panel->runModal(), NSModalResponseCancel);
  EXPECT_EQ(panel->URL(), nullptr);
  EXPECT_EQ(AppKit::LastHeadlessOpenPanelRequest()->directory, "");
}

}  // namespace
