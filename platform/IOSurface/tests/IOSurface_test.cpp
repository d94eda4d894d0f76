#include <IOSurface/IOSurface.h>

#include <Testing/PipedProcess.h>
#include <Testing/TestSurface.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr OSType kBGRA = 0x42475241;

// Builds creation properties from (key, value) pairs; a negative value leaves the key out.
struct SurfaceShape {
  long width = -1, height = -1, bytesPerElement = -1, bytesPerRow = -1, allocSize = -1;
  bool global = false;
};

IOSurfaceRef Create(const SurfaceShape& shape) {
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  auto set = [&](CFStringRef key, long value) {
    if (value < 0) return;
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberLongType, &value);
    CFDictionarySetValue(properties, key, number);
    CFRelease(number);
  };
  set(kIOSurfaceWidth, shape.width);
  set(kIOSurfaceHeight, shape.height);
  set(kIOSurfaceBytesPerElement, shape.bytesPerElement);
  set(kIOSurfaceBytesPerRow, shape.bytesPerRow);
  set(kIOSurfaceAllocSize, shape.allocSize);
  set(kIOSurfacePixelFormat, long(kBGRA));
  if (shape.global) CFDictionarySetValue(properties, kIOSurfaceIsGlobal, kCFBooleanTrue);
  IOSurfaceRef surface = IOSurfaceCreate(properties);
  CFRelease(properties);
  return surface;
}

void Fill(IOSurfaceRef surface) {
  auto* base = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface));
  for (size_t row = 0; row < IOSurfaceGetHeight(surface); ++row)
    for (size_t column = 0; column < IOSurfaceGetBytesPerRow(surface); ++column)
      base[row * IOSurfaceGetBytesPerRow(surface) + column] = Testing::FillByte(row, column);
}

}  // namespace

struct CreateCase {
  const char* name;
  SurfaceShape shape;
  bool created;
  size_t bytesPerRow, allocSize;
};
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class IOSurfaceCreate_Properties : public testing::TestWithParam<CreateCase> {};

TEST_P(IOSurfaceCreate_Properties, SizesFollowTheProperties) {
  const CreateCase& c = GetParam();
  IOSurfaceRef surface = Create(c.shape);
  ASSERT_EQ(surface != nullptr, c.created);
  if (!surface) return;
  EXPECT_EQ(IOSurfaceGetWidth(surface), size_t(c.shape.width));
  EXPECT_EQ(IOSurfaceGetHeight(surface), size_t(c.shape.height));
  EXPECT_EQ(IOSurfaceGetBytesPerRow(surface), c.bytesPerRow);
  EXPECT_EQ(IOSurfaceGetAllocSize(surface), c.allocSize);
  EXPECT_EQ(IOSurfaceGetPixelFormat(surface), kBGRA);
  EXPECT_NE(IOSurfaceGetID(surface), 0u);
  // New memory is zeroed and all of it is writable.
  auto* base = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface));
  EXPECT_EQ(base[0], 0);
  EXPECT_EQ(base[c.allocSize - 1], 0);
  std::memset(base, 0xFF, c.allocSize);
  CFRelease(surface);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IOSurfaceCreate_Properties,
    testing::Values(CreateCase{"Defaults", {640, 480}, true, 2560, 2560 * 480},
                    CreateCase{"PaddedRows", {10, 3, 4, 64}, true, 64, 192},
                    CreateCase{"LargerAllocation", {4, 4, 2, -1, 100}, true, 8, 100},
                    CreateCase{"NoWidth", {-1, 480}, false, 0, 0},
                    CreateCase{"ZeroHeight", {640, 0}, false, 0, 0},
                    CreateCase{"RowsShorterThanPixels", {10, 3, 4, 39}, false, 0, 0},
                    CreateCase{"AllocationTooSmall", {10, 3, 4, 40, 119}, false, 0, 0},
                    CreateCase{"TooWide", {1 << 20, 1}, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IOSurfaceLock, OnlyWriteLocksAdvanceTheSeed) {
  IOSurfaceRef surface = Create({16, 16});
  ASSERT_TRUE(surface);
  uint32_t seed = 99;
  const uint32_t first = IOSurfaceGetSeed(surface);

  EXPECT_EQ(IOSurfaceLock(surface, kIOSurfaceLockReadOnly, &seed), kIOReturnSuccess);
  EXPECT_EQ(seed, first);
  EXPECT_EQ(IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, &seed), kIOReturnSuccess);
  EXPECT_EQ(IOSurfaceGetSeed(surface), first);

  EXPECT_EQ(IOSurfaceLock(surface, 0, nullptr), kIOReturnSuccess);
  EXPECT_EQ(IOSurfaceUnlock(surface, 0, &seed), kIOReturnSuccess);
  EXPECT_EQ(seed, first + 1);
  EXPECT_EQ(IOSurfaceGetSeed(surface), first + 1);

  // Unlocks must match a lock of the same kind.
  EXPECT_EQ(IOSurfaceUnlock(surface, 0, nullptr), kIOReturnNotPermitted);
  EXPECT_EQ(IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr), kIOReturnSuccess);
  EXPECT_EQ(IOSurfaceUnlock(surface, 0, nullptr), kIOReturnNotPermitted);
  EXPECT_EQ(IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr), kIOReturnSuccess);
  EXPECT_EQ(IOSurfaceLock(nullptr, 0, nullptr), kIOReturnBadArgument);
  CFRelease(surface);
}

TEST(IOSurfaceLookup, FindsGlobalSurfacesOnly) {
  IOSurfaceRef global = Create({8, 8, 4, -1, -1, true});
  IOSurfaceRef local = Create({8, 8});
  ASSERT_TRUE(global && local);
  EXPECT_NE(IOSurfaceGetID(global), IOSurfaceGetID(local));

  IOSurfaceRef found = IOSurfaceLookup(IOSurfaceGetID(global));
  ASSERT_TRUE(found);
  EXPECT_NE(found, global);  // a second mapping of the same memory
  static_cast<uint8_t*>(IOSurfaceGetBaseAddress(global))[5] = 0xAB;
  EXPECT_EQ(static_cast<uint8_t*>(IOSurfaceGetBaseAddress(found))[5], 0xAB);
  IOSurfaceIncrementUseCount(global);
  EXPECT_EQ(IOSurfaceGetUseCount(found), 1);
  EXPECT_TRUE(IOSurfaceIsInUse(found));
  IOSurfaceDecrementUseCount(found);
  IOSurfaceDecrementUseCount(found);
  EXPECT_EQ(IOSurfaceGetUseCount(global), 0);

  EXPECT_EQ(IOSurfaceLookup(IOSurfaceGetID(local)), nullptr);
  EXPECT_EQ(IOSurfaceLookup(0), nullptr);

  // The surface lives while any reference holds it.
  const IOSurfaceID id = IOSurfaceGetID(global);
  CFRelease(global);
  IOSurfaceRef again = IOSurfaceLookup(id);
  ASSERT_TRUE(again);
  CFRelease(again);
  CFRelease(found);
  EXPECT_EQ(IOSurfaceLookup(id), nullptr);
  CFRelease(local);
}

TEST(IOSurfaceCrossProcess, AnotherProcessReadsAndWritesTheSurface) {
  IOSurfaceRef surface = Create({64, 32, 4, -1, -1, true});
  ASSERT_TRUE(surface);
  Fill(surface);
  const uint32_t seed = IOSurfaceGetSeed(surface);

  Testing::PipedProcess peer(IOSURFACE_TEST_PEER, {"read", std::to_string(IOSurfaceGetID(surface))});
  const std::string peerSeed = peer.ReadLine();
  ASSERT_EQ(peer.Wait(), 0);
  EXPECT_EQ(peerSeed, std::to_string(seed + 1));
  EXPECT_EQ(IOSurfaceGetSeed(surface), seed + 1);
  EXPECT_EQ(static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface))[64 * 4 * 32 - 1], 0x5A);
  CFRelease(surface);
}

TEST(IOSurfaceCrossProcess, SurfaceOutlivesItsCreatorOnlyWhileInUse) {
  // Held by this process when the creator quits: still there, and still found by id.
  IOSurfaceID id = 0;
  IOSurfaceRef held = nullptr;
  {
    Testing::PipedProcess creator(IOSURFACE_TEST_PEER, {"create", "32", "16"});
    id = IOSurfaceID(std::stoul(creator.ReadLine()));
    held = IOSurfaceLookup(id);
    ASSERT_TRUE(held);
    creator.CloseInput();
    ASSERT_EQ(creator.Wait(), 0);
  }
  EXPECT_EQ(static_cast<uint8_t*>(IOSurfaceGetBaseAddress(held))[3 * 128 + 5], Testing::FillByte(3, 5));
  IOSurfaceRef again = IOSurfaceLookup(id);
  ASSERT_TRUE(again);
  CFRelease(again);
  CFRelease(held);
  EXPECT_EQ(IOSurfaceLookup(id), nullptr);

  // Nobody else holds it: gone with its creator, whether it quit or died.
  for (const char* ending : {"create", "crash"}) {
    Testing::PipedProcess creator(IOSURFACE_TEST_PEER, {ending, "32", "16"});
    id = IOSurfaceID(std::stoul(creator.ReadLine()));
    creator.CloseInput();
    creator.Wait();
    EXPECT_EQ(IOSurfaceLookup(id), nullptr) << ending;
  }
}

TEST(IOSurfaceCrossProcess, PortCarriesTheSurfaceToAnotherProcess) {
  IOSurfaceRef surface = Create({20, 10});  // not global: reachable through its port only
  ASSERT_TRUE(surface);
  Fill(surface);
  const mach_port_t port = IOSurfaceCreateMachPort(surface);
  ASSERT_NE(port, MACH_PORT_NULL);
  CFRelease(surface);  // the port alone keeps it

  int channel[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
  Testing::PipedProcess reader(IOSURFACE_TEST_PEER, {"port"}, channel[1]);
  close(channel[1]);

  char data = 'p';
  iovec part{&data, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  const int descriptor = int(port);
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
  ASSERT_EQ(sendmsg(channel[0], &message, 0), 1);
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), port), KERN_SUCCESS);

  EXPECT_EQ(reader.ReadLine(), "ok");
  EXPECT_EQ(reader.Wait(), 0);
  close(channel[0]);
}

TEST(IOSurfaceLookupFromMachPort, RefusesWhatIsNotASurface) {
  const int file = open("/dev/null", O_RDWR | O_CLOEXEC);
  EXPECT_EQ(IOSurfaceLookupFromMachPort(mach_port_t(file)), nullptr);
  close(file);
  EXPECT_EQ(IOSurfaceLookupFromMachPort(MACH_PORT_NULL), nullptr);
}
