/*
 * Checks the wrapper around a window's info dictionary, first with dictionaries built by hand and
 * then with the window list of a private X server. The hand-made ones show what each reader
 * answers when a value is present, of the wrong type or absent. For the live list, the window
 * numbers are first collected straight from CoreGraphics and then compared with what the class's
 * own enumeration visits. A second walk picks out the two windows the test created and checks
 * their properties.
 */
#include <CocoaGL/CocoaOpenGL/UQuartzDisplayCGWindow.h>

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSPropertyList.h>

#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The window list's keys are CFStringRef constants, while the dictionaries here are built and read
// with NSString keys.
NSString* Key(CFStringRef key) { return NSString::fromCFString(key); }

// Gives nil a text of its own, so a reader that answers nil is told apart from one that answers an
// empty string.
std::string Text(NSString* string) { return string ? string->UTF8String() : "(nil)"; }

// Stores a rectangle in the dictionary form CoreGraphics defines for it. The CF dictionary is
// owned here and released once the Foundation object has been made from it.
NSDictionary* Bounds(CGRect rect) {
  CFDictionaryRef dictionary = CGRectCreateDictionaryRepresentation(rect);
  auto* bounds = static_cast<NSDictionary*>(NS::ObjectFromPropertyList(dictionary));
  CFRelease(dictionary);
  return bounds;
}

TEST(UQuartzDisplayCGWindow, ReadersAnswerValuesOrTheirDefaults) {
  NS::AutoreleasePool pool;
  NSDictionary* full = NSDictionary::dictionaryWithObjectsAndKeys({
      {NSNumber::numberWithUnsignedInt(0x2a00017), Key(kCGWindowNumber)},
      {NSNumber::numberWithInt(4321), Key(kCGWindowOwnerPID)},
      {"Lumivex Shared"_ns, Key(kCGWindowName)},
      {"Lumivex"_ns, Key(kCGWindowOwnerName)},
      {NSNumber::numberWithInt(kCGDesktopWindowLevel), Key(kCGWindowLayer)},
      {NSNumber::numberWithBool(YES), Key(kCGWindowIsOnscreen)},
      {NSNumber::numberWithInt(kCGWindowSharingReadWrite), Key(kCGWindowSharingState)},
      {Bounds(CGRectMake(10, 20, 300.6, 200.4)), Key(kCGWindowBounds)},
  });
  // Missing names; the number stored as text; a number 1 in place of the boolean.
  NSDictionary* odd = NSDictionary::dictionaryWithObjectsAndKeys({
      {"17"_ns, Key(kCGWindowNumber)},
      {NSNumber::numberWithInt(1), Key(kCGWindowIsOnscreen)},
      {"wide"_ns, Key(kCGWindowBounds)},
  });
  // One row per dictionary with the answers expected from it. The bounds text rounds to whole
  // numbers, 300.6 by 200.4 giving 301,200. In the odd row a value of the wrong type counts as
  // missing: the text 17 gives no window number, and the number 1 does not count as onscreen.
  struct Case {
    const char* name;
    NSDictionary* info;
    bool hasID;
    CGWindowID windowID;
    std::string windowName, ownerName, boundsText;
    long level;
    bool onscreen;
    int sharing;
  } cases[] = {
      {"full", full, true, 0x2a00017, "Lumivex Shared", "Lumivex", "Bounds(10,20,301,200)", kCGDesktopWindowLevel,
       true, kCGWindowSharingReadWrite},
      {"odd", odd, false, 0, "", "(unknown)", "Bounds(0,0,0,0)", 0, false, 0},
      {"none", nil, false, 0, "", "(unknown)", "Bounds(0,0,0,0)", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A nil dictionary also yields a window, one that answers defaults throughout.
    UQuartzDisplayCGWindow* window = UQuartzDisplayCGWindow::quartzWindowWithQuartzDisplayServicesInfoDictionary(c.info);
    ASSERT_NE(window, nil);
    EXPECT_EQ(window->cgwindow(), c.info);
    // windowID answers 0 when there is no number, so whether one exists is checked separately
    // through windowIDNumber.
    EXPECT_EQ(window->windowIDNumber() != nil, c.hasID);
    EXPECT_EQ(window->windowID(), c.windowID);
    EXPECT_EQ(Text(window->windowName()), c.windowName);
    EXPECT_EQ(Text(window->windowOwnerName()), c.ownerName);
    EXPECT_EQ(Text(window->windowBoundsString()), c.boundsText);
    EXPECT_EQ(window->windowLevel(), c.level);  // the desktop's level stays negative
    EXPECT_EQ(window->isOnscreen(), c.onscreen);
    EXPECT_EQ(window->sharingState(), c.sharing);
  }
  UQuartzDisplayCGWindow* window = UQuartzDisplayCGWindow::quartzWindowWithQuartzDisplayServicesInfoDictionary(full);
  EXPECT_EQ(window->windowOwnerPID()->intValue(), 4321);
  // The typed readers do not convert: a number asked for as a string is nil, and so is the name
  // asked for as a number below.
  EXPECT_EQ(window->stringForKey(Key(kCGWindowNumber)), nil);
  EXPECT_EQ(Text(window->stringForKey_withDefaultValue("missing"_ns, "fallback"_ns)), "fallback");
  EXPECT_EQ(window->numberForKey(Key(kCGWindowName)), nil);
  EXPECT_TRUE(window->booleanForKey(Key(kCGWindowIsOnscreen)));
  const CGRect bounds = window->windowBounds();
  // The rectangle itself keeps its fraction; only the bounds text is rounded.
  EXPECT_DOUBLE_EQ(bounds.size.width, 300.6);
}

// The walk visits the window list of a private X server in order, with a running index.
TEST(UQuartzDisplayCGWindow, EnumerationWrapsEveryWindowOfTheList) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());
  // The two windows complement each other: this one has a name and a class, the dock only a window
  // type, so its level and missing name can be checked.
  const uint32_t shared = display.MakeWindow({.x = 10, .y = 20, .width = 64, .height = 48,
                                              .utf8Name = "Lumivex Shared", .className = "Lumivex"});
  const uint32_t dock = display.MakeWindow({.width = 800, .height = 30, .windowType = "_NET_WM_WINDOW_TYPE_DOCK"});
  display.SetClientLists({dock, shared}, {shared, dock});
  NS::AutoreleasePool pool;
  CFArrayRef list = CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID);
  ASSERT_NE(list, nullptr);
  std::vector<CGWindowID> expected;
  for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
    UInt32 number = 0;
    auto window = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
    // The number is read as a signed 32-bit value into an unsigned variable of the same size,
    // which keeps all the bits of the ID.
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(window, kCGWindowNumber)), kCFNumberSInt32Type,
                     &number);
    expected.push_back(number);
  }
  CFRelease(list);
  std::vector<CGWindowID> seen;
  NSUInteger nextIndex = 0;
  const NSUInteger visited = UQuartzDisplayCGWindow::enumerateQuartzDisplayCGWindowListOptions_withBlock(
      kCGWindowListOptionAll, [&](NSUInteger index, UQuartzDisplayCGWindow* window) {
        // The counter starts at 0 and advances once per call, so a skipped or repeated index fails
        // at that window.
        EXPECT_EQ(index, nextIndex++);
        seen.push_back(window->windowID());
      });
  EXPECT_EQ(visited, expected.size());
  EXPECT_EQ(seen, expected);
  // Both windows made above must be in the list, or comparing two empty walks would pass.
  ASSERT_GE(visited, 2u);

  // Windows are matched by ID, not by position. The count is needed because the checks inside the
  // block would not run at all for a window the walk missed.
  int found = 0;
  UQuartzDisplayCGWindow::enumerateQuartzDisplayCGWindowListOptions_withBlock(
      kCGWindowListOptionAll, [&](NSUInteger, UQuartzDisplayCGWindow* window) {
        if (window->windowID() == shared) {
          ++found;
          EXPECT_EQ(Text(window->windowName()), "Lumivex Shared");
          // The owner's name comes from the class name given to the window, as no process is named
          // here.
          EXPECT_EQ(Text(window->windowOwnerName()), "Lumivex");
          EXPECT_EQ(Text(window->windowBoundsString()), "Bounds(10,20,64,48)");
          EXPECT_TRUE(window->isOnscreen());
        } else if (window->windowID() == dock) {
          ++found;
          EXPECT_EQ(window->windowLevel(), long(kCGDockWindowLevel));
          // A window without a name answers an empty string; nil would show as (nil).
          EXPECT_EQ(Text(window->windowName()), "");
        }
      });
  EXPECT_EQ(found, 2);
}

}  // namespace
