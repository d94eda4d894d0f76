/*
 * Checks the window-list helpers at two levels. The first test builds window dictionaries by hand
 * and reads them back through the UCoreCGWindowInfo readers, so it needs no display. The second
 * opens a virtual X display, makes windows on it and walks them through the enumerating and
 * finding calls, or is skipped where Xvfb is not installed. Both compare against tables of cases,
 * and the walks gather window ids in the order the callback receives them.
 */
#include <Testing/XvfbDisplay.h>

#include <CoreX/UCoreCGWindowList.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null string, or one that does not fit 256 bytes of UTF-8 with its terminator, reads as
// "(null)". Rows that expect "" therefore also prove that the reader returned a real string and
// not null.
std::string Text(CFStringRef s) {
  char buffer[256];
  return s && CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "(null)";
}

// The caller owns the dictionary and must release it. The CFType callbacks make it retain its
// values, which lets callers drop their own reference after storing one.
CFMutableDictionaryRef Window() {
  return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

void Set(CFMutableDictionaryRef window, CFStringRef key, SInt64 value) {
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
  CFDictionarySetValue(window, key, number);
  // The dictionary holds its own reference by now; without this release the number would leak.
  CFRelease(number);
}

TEST(UCoreCGWindowInfo, ReadersAnswerDefaultsForMissingOrMistypedEntries) {
  CFMutableDictionaryRef full = Window();
  Set(full, kCGWindowNumber, 0x2a00005);
  // Close to the lowest 32-bit value (-2147483648 + 25), so a reader that lost the sign would fail
  // here.
  Set(full, kCGWindowLayer, -2147483623);
  Set(full, kCGWindowOwnerPID, 4242);
  Set(full, kCGWindowSharingState, 1);
  CFDictionarySetValue(full, kCGWindowOwnerName, CFSTR("Lumivex"));
  CFDictionarySetValue(full, kCGWindowName, CFSTR("Camera A"));
  CFDictionarySetValue(full, kCGWindowIsOnscreen, kCFBooleanTrue);
  CFDictionaryRef rect = CGRectCreateDictionaryRepresentation(CGRectMake(1, 2, 3, 4));
  CFDictionarySetValue(full, kCGWindowBounds, rect);
  CFRelease(rect);

  // Entries of the wrong type must not be converted: the text "12" is not window id 12, and a true
  // boolean is not level 1. The process id, sharing state and owner name are left out, and the
  // onscreen entry is a proper boolean that holds false.
  CFMutableDictionaryRef mistyped = Window();
  CFDictionarySetValue(mistyped, kCGWindowNumber, CFSTR("12"));
  CFDictionarySetValue(mistyped, kCGWindowLayer, kCFBooleanTrue);
  Set(mistyped, kCGWindowName, 7);
  CFDictionarySetValue(mistyped, kCGWindowIsOnscreen, kCFBooleanFalse);
  CFDictionarySetValue(mistyped, kCGWindowBounds, CFSTR("1,2,3,4"));

  CFMutableDictionaryRef empty = Window();
  struct Case {
    const char* name;
    CFDictionaryRef window;
    UInt64 id;
    SInt64 level, pid, sharing;
    std::string owner, title;
    bool onscreen;
    CGRect bounds;
  };
  const Case cases[] = {
      {"full", full, 0x2a00005, -2147483623, 4242, 1, "Lumivex", "Camera A", true, CGRectMake(1, 2, 3, 4)},
      {"mistyped", mistyped, 0, 0, 0, 0, "", "", false, CGRectZero},
      {"empty", empty, 0, 0, 0, 0, "", "", false, CGRectZero},
      {"null", nullptr, 0, 0, 0, 0, "", "", false, CGRectZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UCoreCGWindowInfo_GetWindowID(c.window), c.id);
    EXPECT_EQ(UCoreCGWindowInfo_GetWindowLevel(c.window), c.level);
    EXPECT_EQ(UCoreCGWindowInfo_GetWindowOwnerPID(c.window), c.pid);
    EXPECT_EQ(UCoreCGWindowInfo_GetSharingState(c.window), c.sharing);
    EXPECT_EQ(Text(UCoreCGWindowInfo_GetWindowOwnerName(c.window)), c.owner);
    EXPECT_EQ(Text(UCoreCGWindowInfo_GetWindowName(c.window)), c.title);
    EXPECT_EQ(UCoreCGWindowInfo_GetIsOnscreen(c.window), c.onscreen);
    EXPECT_TRUE(CGRectEqualToRect(UCoreCGWindowInfo_GetWindowBounds(c.window), c.bounds));
  }
  EXPECT_TRUE(UCoreCGWindowInfo_HasWindowName(full, CFSTR("Camera A")));
  EXPECT_FALSE(UCoreCGWindowInfo_HasWindowName(full, CFSTR("camera a")));  // exact
  EXPECT_TRUE(UCoreCGWindowInfo_HasWindowOwnerName(full, CFSTR("Lumivex")));
  EXPECT_FALSE(UCoreCGWindowInfo_HasWindowOwnerName(full, nullptr));
  EXPECT_FALSE(UCoreCGWindowInfo_HasWindowName(empty, CFSTR("")));  // missing is no match
  // The name entry is the number 7, which is not turned into the text "7" for the comparison.
  EXPECT_FALSE(UCoreCGWindowInfo_HasWindowName(mistyped, CFSTR("7")));
  // The null row has no dictionary to release, and CFRelease must not be given null.
  for (CFTypeRef d : {full, mistyped, empty}) CFRelease(d);
}

TEST(UCoreCGWindowList, WalksStopAndFindByExactName) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());
  const uint32_t first = display.MakeWindow({.utf8Name = "Lumivex Mix"});
  const uint32_t unnamed = display.MakeWindow({});
  const uint32_t second = display.MakeWindow({.utf8Name = "Lumivex Mix"});
  const uint32_t other = display.MakeWindow({.utf8Name = "lumivex mix"});
  // The walks below expect the order of the second list, which is the first one reversed.
  display.SetClientLists({other, second, unnamed, first}, {first, unnamed, second, other});

  std::vector<UInt64> seen;
  // The index starts at 0 and rises by one per call, and the result is the number of calls made.
  EXPECT_EQ(UCoreCGWindowList_EnumWindowsWithOptions(kCGWindowListOptionAll, [&](CFIndex i, CFDictionaryRef w) {
              EXPECT_EQ(i, CFIndex(seen.size()));
              seen.push_back(UCoreCGWindowInfo_GetWindowID(w));
              return true;
            }),
            4);
  EXPECT_EQ(seen, (std::vector<UInt64>{first, unnamed, second, other}));
  // Returning false ends the walk, and the call that ended it is counted, hence 1 and not 0.
  EXPECT_EQ(UCoreCGWindowList_EnumWindowsWithOptions(kCGWindowListOptionAll, [](CFIndex, CFDictionaryRef) {
              return false;
            }),
            1);

  struct Case {
    CFStringRef name;
    bool stopAtFirst;
    CFIndex calls;
    std::vector<UInt64> ids;
  };
  const Case cases[] = {
      {CFSTR("Lumivex Mix"), false, 2, {first, second}},
      {CFSTR("Lumivex Mix"), true, 1, {first}},
      {CFSTR(""), false, 1, {unnamed}},
      {CFSTR("No Such Window"), false, 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<UInt64> ids;
    const CFIndex calls = UCoreCGWindowList_FindWindowNameWithOptions(
        c.name, kCGWindowListOptionAll, [&](CFIndex i, CFDictionaryRef w) {
          // The index counts matches, not places in the window list: the second "Lumivex Mix" is
          // third in the walk but arrives with index 1.
          EXPECT_EQ(i, CFIndex(ids.size()));
          ids.push_back(UCoreCGWindowInfo_GetWindowID(w));
          return !c.stopAtFirst;
        });
    EXPECT_EQ(calls, c.calls) << Text(c.name);
    EXPECT_EQ(ids, c.ids) << Text(c.name);
  }
}

}  // namespace
