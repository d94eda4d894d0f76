#include <Testing/XvfbDisplay.h>

#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <map>

namespace {

std::string Text(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return "(none)";
  char buffer[512];
  return CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer
                                                                                                           : "(failed)";
}

int64_t Number(CFDictionaryRef window, CFStringRef key) {
  int64_t value = -1;
  CFTypeRef number = CFDictionaryGetValue(window, key);
  if (number && CFGetTypeID(number) == CFNumberGetTypeID())
    CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt64Type, &value);
  return value;
}

// The ids of the listed windows, front to back.
std::vector<uint32_t> Ids(CGWindowListOption option, CGWindowID relative) {
  CFArrayRef list = CGWindowListCopyWindowInfo(option, relative);
  std::vector<uint32_t> ids;
  for (CFIndex i = 0; list && i < CFArrayGetCount(list); ++i)
    ids.push_back(uint32_t(Number(static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i)), kCGWindowNumber)));
  if (list) CFRelease(list);
  return ids;
}

TEST(CGWindowList, EmptyWithoutADisplay) {
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  ::unsetenv("DISPLAY");
  CFArrayRef list = CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(CFArrayGetCount(list), 0);
  CFRelease(list);
  if (old) ::setenv("DISPLAY", saved.c_str(), 1);
}

TEST(CGWindowList, ReadsTheWindowManagersClientList) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());

  const uint32_t a = display.MakeWindow({.x = 10, .y = 20, .width = 320, .height = 240,
                                         .utf8Name = "Cam\xC3\xA9ra A", .pid = 4242, .className = "Lumivex"});
  const uint32_t hidden = display.MakeWindow({.mapped = false, .latin1Name = "Plain"});
  const uint32_t dock = display.MakeWindow({.width = 800, .height = 30, .windowType = "_NET_WM_WINDOW_TYPE_DOCK"});
  const uint32_t above = display.MakeWindow({.pid = uint32_t(::getpid()), .state = "_NET_WM_STATE_ABOVE"});
  const uint32_t gone = 0x0badf00d;  // listed but not a window: left out
  display.SetClientLists({dock, hidden, gone, above, a}, {a, hidden, dock, above, gone});

  CFArrayRef list = CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID);
  ASSERT_EQ(CFArrayGetCount(list), 4);
  std::map<uint32_t, CFDictionaryRef> byId;
  for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
    auto window = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
    byId[uint32_t(Number(window, kCGWindowNumber))] = window;
  }
  CFDictionaryRef first = byId[a];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Text(CFDictionaryGetValue(first, kCGWindowName)), "Cam\xC3\xA9ra A");
  EXPECT_EQ(Text(CFDictionaryGetValue(first, kCGWindowOwnerName)), "Lumivex");
  EXPECT_EQ(Number(first, kCGWindowOwnerPID), 4242);
  EXPECT_EQ(Number(first, kCGWindowLayer), 0);
  EXPECT_EQ(Number(first, kCGWindowSharingState), kCGWindowSharingReadOnly);
  EXPECT_EQ(CFDictionaryGetValue(first, kCGWindowIsOnscreen), kCFBooleanTrue);
  CGRect bounds = CGRectNull;
  EXPECT_TRUE(CGRectMakeWithDictionaryRepresentation(
      static_cast<CFDictionaryRef>(CFDictionaryGetValue(first, kCGWindowBounds)), &bounds));
  EXPECT_TRUE(CGRectEqualToRect(bounds, CGRectMake(10, 20, 320, 240)));

  EXPECT_EQ(Text(CFDictionaryGetValue(byId[hidden], kCGWindowName)), "Plain");
  EXPECT_EQ(CFDictionaryGetValue(byId[hidden], kCGWindowIsOnscreen), kCFBooleanFalse);
  EXPECT_EQ(CFDictionaryGetValue(byId[hidden], kCGWindowOwnerPID), nullptr);
  EXPECT_EQ(CFDictionaryGetValue(byId[dock], kCGWindowName), nullptr);
  EXPECT_EQ(Number(byId[dock], kCGWindowLayer), kCGDockWindowLevel);
  EXPECT_EQ(Number(byId[above], kCGWindowLayer), kCGFloatingWindowLevel);
  // Without WM_CLASS the owner is named by its process.
  EXPECT_EQ(Text(CFDictionaryGetValue(byId[above], kCGWindowOwnerName)), "CoreGraphics_te");
  CFRelease(list);

  // Options select from the list, front to back.
  struct Case {
    const char* name;
    CGWindowListOption option;
    CGWindowID relative;
    std::vector<uint32_t> ids;
  };
  const Case cases[] = {
      {"all", kCGWindowListOptionAll, kCGNullWindowID, {a, above, hidden, dock}},
      {"on screen", kCGWindowListOptionOnScreenOnly, kCGNullWindowID, {a, above, dock}},
      {"no desktop elements", kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID,
       {a, above}},
      {"above", kCGWindowListOptionOnScreenAboveWindow, above, {a}},
      {"below", kCGWindowListOptionOnScreenBelowWindow, above, {dock}},
      {"above, including", kCGWindowListOptionOnScreenAboveWindow | kCGWindowListOptionIncludingWindow, above,
       {a, above}},
      {"including alone", kCGWindowListOptionIncludingWindow, hidden, {hidden}},
      {"above no window", kCGWindowListOptionOnScreenAboveWindow, kCGNullWindowID, {a, above, dock}},
      {"above an unknown window", kCGWindowListOptionOnScreenAboveWindow, 12345, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Ids(c.option, c.relative), c.ids) << c.name;

  // Without a stacking list, the client list in reverse.
  display.SetClientLists({}, {dock, a});
  EXPECT_EQ(Ids(kCGWindowListOptionAll, kCGNullWindowID), (std::vector<uint32_t>{a, dock}));
}

TEST(CGGeometry, RectDictionaryRepresentation) {
  CFDictionaryRef dict = CGRectCreateDictionaryRepresentation(CGRectMake(1.5, -2, 30, 40));
  CGRect rect = CGRectZero;
  EXPECT_TRUE(CGRectMakeWithDictionaryRepresentation(dict, &rect));
  EXPECT_TRUE(CGRectEqualToRect(rect, CGRectMake(1.5, -2, 30, 40)));
  CFMutableDictionaryRef partial = CFDictionaryCreateMutableCopy(nullptr, 0, dict);
  CFDictionaryRemoveValue(partial, CFSTR("Height"));
  rect = CGRectZero;
  EXPECT_FALSE(CGRectMakeWithDictionaryRepresentation(partial, &rect));
  EXPECT_TRUE(CGRectEqualToRect(rect, CGRectZero));
  EXPECT_FALSE(CGRectMakeWithDictionaryRepresentation(nullptr, &rect));
  CFRelease(partial);
  CFRelease(dict);
}

}  // namespace
