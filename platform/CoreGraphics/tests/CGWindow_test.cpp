/*
 * Checks the window list and window images against a virtual X display whose windows the tests
 * create themselves. Each display test makes windows with known properties, publishes client lists
 * as a window manager would, then compares what CoreGraphics reports with what was set up. Tests
 * that need Xvfb are skipped where it is not installed. The small helpers turn CoreFoundation
 * values into plain strings, numbers and ids, so that a missing value shows up as a failed
 * comparison. The last test needs no display and covers the dictionary form of a rectangle.
 */
#include <Testing/XvfbDisplay.h>

#include <CoreGraphics/CoreGraphics.h>
#include <CoreGraphics/CGWindowServer.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

namespace {

// Gives a marker instead of failing: "(none)" for null or a value that is not a string, "(failed)"
// for one that does not convert into the 512 bytes.
std::string Text(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return "(none)";
  char buffer[512];
  return CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer
                                                                                                           : "(failed)";
}

// Gives -1 when the key is missing or its value is not a number, since value is then left at its
// start. The window dictionary keeps ownership of the number.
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
  // A null list gives an empty vector, the same as a list with no windows.
  for (CFIndex i = 0; list && i < CFArrayGetCount(list); ++i)
    ids.push_back(uint32_t(Number(static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i)), kCGWindowNumber)));
  if (list) CFRelease(list);
  return ids;
}

TEST(CGWindowList, EmptyWithoutADisplay) {
  const char* old = std::getenv("DISPLAY");
  // A copy is needed because the pointer from getenv may no longer be valid once the variable is
  // removed. After that, old serves only to tell whether there was a value to put back.
  const std::string saved = old ? old : "";
  ::unsetenv("DISPLAY");
  CFArrayRef list = CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID);
  // Having no display is not an error: the result is an empty array, not null.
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
  // Never mapped, so it must be listed but count as off the screen. Its title is given as Latin-1
  // where the first window's is UTF-8.
  const uint32_t hidden = display.MakeWindow({.mapped = false, .latin1Name = "Plain"});
  const uint32_t dock = display.MakeWindow({.width = 800, .height = 30, .windowType = "_NET_WM_WINDOW_TYPE_DOCK"});
  const uint32_t above = display.MakeWindow({.pid = uint32_t(::getpid()), .state = "_NET_WM_STATE_ABOVE"});
  const uint32_t gone = 0x0badf00d;  // listed but not a window: left out
  // The first list is the stacking order from back to front, the second the plain client list.
  // They hold the same ids in different orders, so the expected results below show that the
  // stacking order is the one followed.
  display.SetClientLists({dock, hidden, gone, above, a}, {a, hidden, dock, above, gone});

  CFArrayRef list = CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID);
  ASSERT_EQ(CFArrayGetCount(list), 4);
  // The dictionaries are borrowed from list and are valid only until it is released; after that
  // the test uses ids alone.
  std::map<uint32_t, CFDictionaryRef> byId;
  for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
    auto window = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
    byId[uint32_t(Number(window, kCGWindowNumber))] = window;
  }
  // Indexing adds a null entry when the id was not listed, which the next check catches.
  CFDictionaryRef first = byId[a];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Text(CFDictionaryGetValue(first, kCGWindowName)), "Cam\xC3\xA9ra A");
  EXPECT_EQ(Text(CFDictionaryGetValue(first, kCGWindowOwnerName)), "Lumivex");
  // The server knows which process made the window; the 4242 the window claims is not taken.
  EXPECT_EQ(Number(first, kCGWindowOwnerPID), ::getpid());
  EXPECT_EQ(Number(first, kCGWindowLayer), 0);
  EXPECT_EQ(Number(first, kCGWindowSharingState), kCGWindowSharingReadOnly);
  // The two CFBoolean values are single shared objects, so comparing pointers is enough.
  EXPECT_EQ(CFDictionaryGetValue(first, kCGWindowIsOnscreen), kCFBooleanTrue);
  CGRect bounds = CGRectNull;
  EXPECT_TRUE(CGRectMakeWithDictionaryRepresentation(
      static_cast<CFDictionaryRef>(CFDictionaryGetValue(first, kCGWindowBounds)), &bounds));
  EXPECT_TRUE(CGRectEqualToRect(bounds, CGRectMake(10, 20, 320, 240)));

  EXPECT_EQ(Text(CFDictionaryGetValue(byId[hidden], kCGWindowName)), "Plain");
  EXPECT_EQ(CFDictionaryGetValue(byId[hidden], kCGWindowIsOnscreen), kCFBooleanFalse);
  EXPECT_EQ(Number(byId[hidden], kCGWindowOwnerPID), ::getpid());
  // This window was made without a name, and the key is then left out; there is no empty string.
  EXPECT_EQ(CFDictionaryGetValue(byId[dock], kCGWindowName), nullptr);
  // The layer follows from the window type here and from the window state on the next line, while
  // a window with neither is on layer 0.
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
  // From front to back the windows are a, above, hidden, dock. The on-screen options drop hidden,
  // so only dock is below above. The including option adds the relative window itself and, used
  // alone, finds even the hidden one. A null relative window sets no limit, whereas an unknown one
  // gives nothing.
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
  // The windows hidden and above still exist but are in neither list now, so they drop out.
  EXPECT_EQ(Ids(kCGWindowListOptionAll, kCGNullWindowID), (std::vector<uint32_t>{a, dock}));
}

// The B,G,R,A bytes of one pixel of a window image (origin at the top left).
uint32_t PixelAt(CGImageRef image, size_t x, size_t y) {
  CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
  // Rows are stepped by the image's own bytes per row, which may be more than width * 4.
  const uint8_t* p = CFDataGetBytePtr(data) + y * CGImageGetBytesPerRow(image) + x * 4;
  // Puts the bytes together as 0xAARRGGBB, so the bytes 00 00 FF FF read as 0xFFFF0000, opaque
  // red.
  const uint32_t argb = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  CFRelease(data);
  return argb;
}

TEST(CGWindowImage, ReadsWindowsOnAndOffTheScreen) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());

  // Two windows on the screen, the front one overlapping the back one.
  const uint32_t back = display.MakeWindow({.x = 10, .y = 10, .width = 40, .height = 30, .utf8Name = "back"});
  // Covers (30,20)-(50,40) of the screen, which is the lower right part of the back window,
  // (20,10)-(40,30) in that window's own coordinates.
  const uint32_t front = display.MakeWindow({.x = 30, .y = 20, .width = 20, .height = 20, .utf8Name = "front"});
  // The order of the fills matters: green covers the whole window, then red goes over its top left
  // corner.
  display.Fill(back, 0, 0, 40, 30, 0x00FF00);
  display.Fill(back, 0, 0, 10, 10, 0xFF0000);
  display.Fill(front, 0, 0, 20, 20, 0x0000FF);
  display.SetClientLists({back, front}, {back, front});

  // With a null rectangle the image takes the bounds of the window, here 40 x 30.
  CGImageRef image = CGWindowListCreateImage(CGRectNull, kCGWindowListOptionIncludingWindow, back,
                                             kCGWindowImageDefault);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 40u);
  EXPECT_EQ(CGImageGetHeight(image), 30u);
  EXPECT_EQ(CGImageGetBitmapInfo(image), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  EXPECT_EQ(PixelAt(image, 2, 2), 0xFFFF0000u);   // red, top left
  EXPECT_EQ(PixelAt(image, 5, 25), 0xFF00FF00u);   // green, bottom left (not under the front window)
  CGImageRelease(image);

  // Both, front over back, in the union of their bounds (10,10)-(50,40).
  const void* ids[] = {reinterpret_cast<const void*>(uintptr_t(front)), reinterpret_cast<const void*>(uintptr_t(back))};
  // The array holds the ids themselves in place of pointers. Null callbacks keep CoreFoundation
  // from retaining them as if they were objects.
  CFArrayRef array = CFArrayCreate(nullptr, ids, 2, nullptr);
  image = CGWindowListCreateImageFromArray(CGRectNull, array, kCGWindowImageDefault);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 40u);
  EXPECT_EQ(CGImageGetHeight(image), 30u);
  // Image pixel (25, 15) is screen point (35, 25), where both windows lie; blue shows that the
  // front one wins.
  EXPECT_EQ(PixelAt(image, 25, 15), 0xFF0000FFu);  // front's blue
  EXPECT_EQ(PixelAt(image, 5, 25), 0xFF00FF00u);
  CGImageRelease(image);
  CFRelease(array);

  // A window the owner does not share reads as nothing: transparent, or white when opaque.
  display.SetCardinal(back, kCGWindowServerSharingStateProperty, kCGWindowSharingNone);
  image = CGWindowListCreateImage(CGRectNull, kCGWindowListOptionIncludingWindow, back, kCGWindowImageShouldBeOpaque);
  ASSERT_NE(image, nullptr);
  // The same pixel was red before sharing was turned off.
  EXPECT_EQ(PixelAt(image, 2, 2), 0xFFFFFFFFu);
  CGImageRelease(image);

  // A never-shown shared window: listed (though unmanaged), not on the screen, and read whole.
  auto shared = CGWindowServerWindow::Create(24, 40, "Shared P:7", kCGWindowSharingReadOnly);
  ASSERT_NE(shared, nullptr);
  std::vector<uint8_t> pixels(24 * 40 * 4);
  // Blue counts the pixels modulo 256 and alpha is full, so a misplaced pixel or row shows up in
  // the colour.
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = uint8_t(i / 4), pixels[i + 3] = 0xFF;
  ASSERT_TRUE(shared->Write(pixels.data(), 24 * 4, 24, 40));
  CFArrayRef list = CGWindowListCopyWindowInfo(kCGWindowListOptionIncludingWindow, shared->windowID());
  // Found by its id although it is in neither client list.
  ASSERT_EQ(CFArrayGetCount(list), 1);
  auto info = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, 0));
  EXPECT_EQ(Text(CFDictionaryGetValue(info, kCGWindowName)), "Shared P:7");
  EXPECT_EQ(CFDictionaryGetValue(info, kCGWindowIsOnscreen), kCFBooleanFalse);
  EXPECT_EQ(Number(info, kCGWindowOwnerPID), ::getpid());
  CFRelease(list);
  // The shared window must be absent here. The back window stays listed even though its contents
  // are no longer shared.
  EXPECT_EQ(Ids(kCGWindowListOptionOnScreenOnly, kCGNullWindowID), (std::vector<uint32_t>{front, back}));
  image = CGWindowListCreateImage(CGRectNull, kCGWindowListOptionIncludingWindow, shared->windowID(),
                                  kCGWindowImageShouldBeOpaque);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 24u);
  EXPECT_EQ(PixelAt(image, 5, 0), 0xFF000005u);
  // The last pixel has index 39 * 24 + 23 = 959, and 959 & 0xFF = 191. Reaching it shows that the
  // image goes down to the final row.
  EXPECT_EQ(PixelAt(image, 23, 39), 0xFF000000u | ((39 * 24 + 23) & 0xFF));
  CGImageRelease(image);

  // No such window, and an empty array: no image.
  EXPECT_EQ(CGWindowListCreateImage(CGRectNull, kCGWindowListOptionIncludingWindow, 0x0badf00d,
                                    kCGWindowImageDefault),
            nullptr);
  CFArrayRef none = CFArrayCreate(nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(CGWindowListCreateImageFromArray(CGRectNull, none, kCGWindowImageDefault), nullptr);
  CFRelease(none);
}

TEST(CGGeometry, RectDictionaryRepresentation) {
  // A fraction and a negative coordinate must both survive the round trip.
  CFDictionaryRef dict = CGRectCreateDictionaryRepresentation(CGRectMake(1.5, -2, 30, 40));
  CGRect rect = CGRectZero;
  EXPECT_TRUE(CGRectMakeWithDictionaryRepresentation(dict, &rect));
  EXPECT_TRUE(CGRectEqualToRect(rect, CGRectMake(1.5, -2, 30, 40)));
  CFMutableDictionaryRef partial = CFDictionaryCreateMutableCopy(nullptr, 0, dict);
  CFDictionaryRemoveValue(partial, CFSTR("Height"));
  // Reset so that the check after the failed call can tell that a dictionary without its height
  // leaves the output untouched.
  rect = CGRectZero;
  EXPECT_FALSE(CGRectMakeWithDictionaryRepresentation(partial, &rect));
  EXPECT_TRUE(CGRectEqualToRect(rect, CGRectZero));
  EXPECT_FALSE(CGRectMakeWithDictionaryRepresentation(nullptr, &rect));
  CFRelease(partial);
  CFRelease(dict);
}

}  // namespace
