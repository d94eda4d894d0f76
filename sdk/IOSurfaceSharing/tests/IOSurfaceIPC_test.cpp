// Global surfaces for the ring, and the conversion between global ids and ports.
#include <IOSurfaceSharing/IOSurfaceIPC.h>

#include <gtest/gtest.h>

namespace {

TEST(IOSurfaceIPC, SurfacesTakeTheBytesPerElementOfTheirFormat) {
  struct Case {
    OSType format;
    uint32_t bytes;
  };
  // The case of a code matters: '2vuy' takes 2 bytes but '2VUY' takes 4, as does format 0.
  const Case cases[] = {{'BGRA', 4}, {'raw ', 4}, {'2VUY', 4}, {'2vuy', 2}, {'yuvs', 2}, {'DATA', 1}, {0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(IOSurfaceIPC::surfaceBytesPerElementFromSurfacePixelFormat(c.format), c.bytes);
    // The fractions tell truncation from rounding: 640.7 must give a width of 640, where rounding
    // would give 641.
    IOSurfaceRef surface = IOSurfaceIPC::globalSurfaceWithSizePixels_surfacePixelFormat(NSMakeSize(640.7, 480.2), c.format);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(IOSurfaceGetWidth(surface), 640u);
    EXPECT_EQ(IOSurfaceGetHeight(surface), 480u);
    EXPECT_EQ(IOSurfaceGetBytesPerElement(surface), c.bytes);
    // Rows carry no padding: 2560 bytes at 4 per element, 640 at 1.
    EXPECT_EQ(IOSurfaceGetBytesPerRow(surface), 640u * c.bytes);
    EXPECT_EQ(IOSurfaceGetPixelFormat(surface), c.format);
    // A successful lookup returns a reference of its own, released apart from the creator's.
    IOSurfaceRef found = IOSurfaceLookup(IOSurfaceGetID(surface));
    EXPECT_EQ(found ? IOSurfaceGetID(found) : 0, IOSurfaceGetID(surface));  // global
    if (found) CFRelease(found);
    CFRelease(surface);
  }
  // A width of 0.5 truncates to 0, and an empty size yields no surface.
  EXPECT_EQ(IOSurfaceIPC::globalSurfaceWithSizePixels_surfacePixelFormat(NSMakeSize(0.5, 480), 'BGRA'), nullptr);
}

TEST(IOSurfaceIPC, IdsAndPortsConvertBothWays) {
  IOSurfaceRef surface = IOSurfaceIPC::globalSurfaceWithSizePixels_surfacePixelFormat(NSMakeSize(16, 16), 'BGRA');
  ASSERT_NE(surface, nullptr);
  const IOSurfaceID surfaceID = IOSurfaceGetID(surface);
  const mach_port_t port = IOSurfaceIPC::remotingSurfaceIDFromLocalIOSurfaceID(surfaceID);
  ASSERT_NE(port, MACH_PORT_NULL);
  EXPECT_EQ(IOSurfaceIPC::localIOSurfaceIDFromRemotingSurfaceID(port), surfaceID);
  // Converting the port to an id did not consume it, so it is given back here, before the
  // surface's last release.
  EXPECT_TRUE(IOSurfaceIPC::deallocateRemotingSurfaceID(port));
  CFRelease(surface);
  // Gone with its last holder: its id converts to no port.
  EXPECT_EQ(IOSurfaceIPC::remotingSurfaceIDFromLocalIOSurfaceID(surfaceID), MACH_PORT_NULL);
  // The null port is valid input: it converts to id 0, and giving it back succeeds.
  EXPECT_EQ(IOSurfaceIPC::localIOSurfaceIDFromRemotingSurfaceID(MACH_PORT_NULL), 0u);
  EXPECT_TRUE(IOSurfaceIPC::deallocateRemotingSurfaceID(MACH_PORT_NULL));
}

}  // namespace
