#include <IOSurface/IOSurface.h>

#include <Testing/ForkedChild.h>
#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/TestSurface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every surface of this program and its peers lives in a folder of its own.
const Testing::TemporaryFolder sSurfaceFolder("lumivex-iosurface-test");
const Testing::ScopedEnvironment sSurfaceFolderSetting("LUMIVEX_IOSURFACE_DIR", sSurfaceFolder.path().c_str());

std::string EntryName(IOSurfaceID id) {
  return "lumivex-iosurface-" + std::to_string(geteuid()) + "-" + std::to_string(id);
}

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

// Every process finds a global surface by id; a surface that is not global is found only by the process
// that made it, while a reference of that process holds it.
TEST(IOSurfaceLookup, FindsGlobalSurfacesAndTheProcesssOwn) {
  IOSurfaceRef global = Create({8, 8, 4, -1, -1, true});
  IOSurfaceRef own = Create({8, 8});
  ASSERT_TRUE(global && own);
  EXPECT_NE(IOSurfaceGetID(global), IOSurfaceGetID(own));
  const IOSurfaceID globalID = IOSurfaceGetID(global), ownID = IOSurfaceGetID(own);

  for (IOSurfaceRef made : {global, own}) {
    SCOPED_TRACE(made == global ? "global" : "own");
    IOSurfaceRef found = IOSurfaceLookup(IOSurfaceGetID(made));
    ASSERT_TRUE(found);
    EXPECT_NE(found, made);  // a second reference to the same memory
    EXPECT_EQ(IOSurfaceGetID(found), IOSurfaceGetID(made));
    static_cast<uint8_t*>(IOSurfaceGetBaseAddress(made))[5] = 0xAB;
    EXPECT_EQ(static_cast<uint8_t*>(IOSurfaceGetBaseAddress(found))[5], 0xAB);
    IOSurfaceIncrementUseCount(made);
    EXPECT_EQ(IOSurfaceGetUseCount(found), 1);
    EXPECT_TRUE(IOSurfaceIsInUse(found));
    IOSurfaceDecrementUseCount(found);
    IOSurfaceDecrementUseCount(found);
    EXPECT_EQ(IOSurfaceGetUseCount(made), 0);
    // The references lock as two holders: a reader keeps the other's writer off.
    ASSERT_EQ(IOSurfaceLock(found, kIOSurfaceLockReadOnly, nullptr), kIOReturnSuccess);
    EXPECT_EQ(IOSurfaceLock(made, 0, nullptr), kIOReturnBusy);
    EXPECT_EQ(IOSurfaceUnlock(found, kIOSurfaceLockReadOnly, nullptr), kIOReturnSuccess);
    CFRelease(found);
  }
  EXPECT_EQ(IOSurfaceLookup(0), nullptr);

  // Another process finds the global surface only.
  {
    Testing::PipedProcess peer(IOSURFACE_TEST_PEER, {"find", std::to_string(globalID), std::to_string(ownID)});
    EXPECT_EQ(peer.ReadLine(), "found none");
    EXPECT_EQ(peer.Wait(), 0);
  }

  // A surface is found while any reference of this process holds it, also one that a lookup made.
  for (auto [made, id] : {std::pair{global, globalID}, std::pair{own, ownID}}) {
    IOSurfaceRef found = IOSurfaceLookup(id);
    ASSERT_TRUE(found);
    CFRelease(made);
    IOSurfaceRef again = IOSurfaceLookup(id);
    ASSERT_TRUE(again);
    CFRelease(found);
    EXPECT_EQ(static_cast<uint8_t*>(IOSurfaceGetBaseAddress(again))[5], 0xAB);
    CFRelease(again);
    EXPECT_EQ(IOSurfaceLookup(id), nullptr) << id;
  }
}

// Threads look a surface of their own up and release it while its maker lets it go: every reference
// they get maps the surface, and once the last one is gone the id is not found.
TEST(IOSurfaceLookup, OwnSurfacesAcrossThreads) {
  for (int round = 0; round < 20; ++round) {
    IOSurfaceRef made = Create({16, 16});
    ASSERT_TRUE(made);
    const IOSurfaceID id = IOSurfaceGetID(made);
    static_cast<uint8_t*>(IOSurfaceGetBaseAddress(made))[0] = 0x3C;
    // Each thread holds one reference before the maker lets go, then looks up until the id is gone.
    std::atomic<int> holding = 0, wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        IOSurfaceRef held = IOSurfaceLookup(id);
        ++holding;
        for (int i = 0; held && i < 50; ++i) {
          IOSurfaceRef next = IOSurfaceLookup(id);
          if (!next || static_cast<uint8_t*>(IOSurfaceGetBaseAddress(next))[0] != 0x3C) ++wrong;
          CFRelease(held);
          held = next;
        }
        if (held) CFRelease(held);
      });
    while (holding < 4) std::this_thread::yield();
    CFRelease(made);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(IOSurfaceLookup(id), nullptr);
  }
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

// A reader in another process holds the writer off without ever making it wait; a writer holds a reader
// off for a bounded time; a lock dies with its process.
TEST(IOSurfaceCrossProcess, LocksExcludeAcrossProcessesWithoutWaiting) {
  IOSurfaceRef surface = Create({64, 32, 4, -1, -1, true});
  ASSERT_TRUE(surface);
  const std::string id = std::to_string(IOSurfaceGetID(surface));
  {
    Testing::PipedProcess reader(IOSURFACE_TEST_PEER, {"hold", id, "r"});
    ASSERT_EQ(reader.ReadLine(), "0");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(IOSurfaceLock(surface, 0, nullptr), kIOReturnBusy);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    // Readers share.
    EXPECT_EQ(IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr), kIOReturnSuccess);
    EXPECT_EQ(IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr), kIOReturnSuccess);
    reader.CloseInput();
    EXPECT_EQ(reader.Wait(), 0);
  }
  {
    ASSERT_EQ(IOSurfaceLock(surface, 0, nullptr), kIOReturnSuccess);
    // Nested locks of one reference do not exclude each other.
    EXPECT_EQ(IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr), kIOReturnSuccess);
    EXPECT_EQ(IOSurfaceLock(surface, 0, nullptr), kIOReturnSuccess);
    EXPECT_EQ(IOSurfaceUnlock(surface, 0, nullptr), kIOReturnSuccess);
    EXPECT_EQ(IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr), kIOReturnSuccess);
    Testing::PipedProcess reader(IOSURFACE_TEST_PEER, {"hold", id, "r"});
    EXPECT_EQ(reader.ReadLine(), std::to_string(int(kIOReturnTimeout)));
    reader.CloseInput();
    EXPECT_EQ(IOSurfaceUnlock(surface, 0, nullptr), kIOReturnSuccess);
  }
  {
    Testing::PipedProcess writer(IOSURFACE_TEST_PEER, {"hold", id, "k"});
    ASSERT_EQ(writer.ReadLine(), "0");
    EXPECT_EQ(IOSurfaceLock(surface, 0, nullptr), kIOReturnBusy);
    writer.CloseInput();
    EXPECT_EQ(writer.Wait(), -1);  // killed, still holding it
  }
  EXPECT_EQ(IOSurfaceLock(surface, 0, nullptr), kIOReturnSuccess);
  EXPECT_EQ(IOSurfaceUnlock(surface, 0, nullptr), kIOReturnSuccess);
  CFRelease(surface);
}

// A writer that writes whole frames only under its lock, and moves on when it is busy, never shows a
// reader half of one.
TEST(IOSurfaceCrossProcess, AReaderCopyingUnderItsLockNeverSeesATornFrame) {
  IOSurfaceRef surface = Create({640, 480, 4, -1, -1, true});
  ASSERT_TRUE(surface);
  std::memset(IOSurfaceGetBaseAddress(surface), 0, IOSurfaceGetAllocSize(surface));
  Testing::PipedProcess reader(IOSURFACE_TEST_PEER, {"copies", std::to_string(IOSurfaceGetID(surface)), "300"});
  std::atomic<bool> done{false};
  int written = 0, busy = 0;
  std::thread writer([&] {
    for (uint8_t value = 1; !done; ++value) {
      if (IOSurfaceLock(surface, 0, nullptr) != kIOReturnSuccess) {
        ++busy;
        continue;
      }
      std::memset(IOSurfaceGetBaseAddress(surface), value, IOSurfaceGetAllocSize(surface));
      IOSurfaceUnlock(surface, 0, nullptr);
      ++written;
    }
  });
  const std::string result = reader.ReadLine();
  done = true;
  writer.join();
  EXPECT_EQ(reader.Wait(), 0);
  int taken = 0, torn = -1;
  ASSERT_EQ(std::sscanf(result.c_str(), "%d %d", &taken, &torn), 2) << result;
  EXPECT_GT(taken, 0);
  EXPECT_GT(written, 0);
  EXPECT_EQ(torn, 0);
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

// Another process of the user rewrites the header of a surface while it is being looked up: a
// lookup either refuses the surface or describes it as it was when checked, never a mix.
TEST(IOSurfaceLookup, HeaderRewrittenDuringLookupIsCheckedAsCopied) {
  IOSurfaceRef surface = Create({16, 16, 4, -1, -1, true});
  ASSERT_TRUE(surface);
  const IOSurfaceID id = IOSurfaceGetID(surface);
  const int file = open((sSurfaceFolder.path() / EntryName(id)).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(file, 0);
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  ASSERT_NE(page, MAP_FAILED);
  close(file);
  // The width field: 16 is the surface's own, 1 << 20 is past any sound width.
  std::atomic_ref<uint64_t> width(*reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(page) + 24));
  ASSERT_EQ(width.load(), 16u);

  std::atomic<bool> stop = false;
  std::thread writer([&] {
    while (!stop) {
      width.store(uint64_t(1) << 20, std::memory_order_relaxed);
      width.store(16, std::memory_order_relaxed);
    }
  });
  int found = 0, refused = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);  // a few thousand lookups
  for (int i = 0; i < 10000 && std::chrono::steady_clock::now() < until; ++i) {
    IOSurfaceRef seen = IOSurfaceLookup(id);
    if (!seen) {
      ++refused;
      continue;
    }
    ++found;
    EXPECT_EQ(IOSurfaceGetWidth(seen), 16u);
    EXPECT_GE(IOSurfaceGetBytesPerRow(seen), IOSurfaceGetWidth(seen) * IOSurfaceGetBytesPerElement(seen));
    CFRelease(seen);
    if (::testing::Test::HasFailure()) break;
  }
  stop = true;
  writer.join();
  EXPECT_GT(found, 0);
  EXPECT_GT(refused, 0) << "the writer raced the lookups";
  munmap(page, 4096);
  CFRelease(surface);
}

// Where the surfaces of a user may live. Each case runs the peer with the case's environment in a
// scratch folder; it answers whether it could make and find a global surface, after any report.
struct FolderCase {
  const char* name;
  // Prepares the scratch folder; answers the values of LUMIVEX_IOSURFACE_DIR and XDG_RUNTIME_DIR
  // (null: unset). Runs as root only when `asRoot`; otherwise skipped for an ordinary user.
  std::function<std::pair<std::string, std::string>(const fs::path& scratch)> prepare;
  bool asRoot;
  // The folder the surfaces should land in, relative to the scratch folder, or ""; ending in ".*", the one
  // folder whose name starts so.
  const char* made;
  bool works;
  const char* report;  // a piece of the line on standard error, or "" for none
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

// Runs `body` as the user "nobody" (when this test is root), to plant what another user could.
void AsAnotherUser(const std::function<void()>& body) {
  const auto child = Testing::RunInChild([&] {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    body();
  });
  ASSERT_EQ(child.exitCode, 0) << child.err;
}

fs::path MakeFolder(const fs::path& path, mode_t mode) {
  mkdir(path.c_str(), 0700);
  chmod(path.c_str(), mode);
  return path;
}

class IOSurfaceFolder_Cases : public testing::TestWithParam<FolderCase> {};

TEST_P(IOSurfaceFolder_Cases, OnlyAFolderOfTheUsersOwnIsUsed) {
  const FolderCase& c = GetParam();
  if (c.asRoot && geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Testing::TemporaryFolder scratch("lumivex-iosurface-folder");
  chmod(scratch.path().c_str(), 0755);  // another user may reach into it
  const auto [named, runtime] = c.prepare(scratch.path());
  std::string out, report;
  {
    Testing::ScopedEnvironment setNamed("LUMIVEX_IOSURFACE_DIR", named.empty() ? nullptr : named.c_str());
    Testing::ScopedEnvironment setRuntime("XDG_RUNTIME_DIR", runtime.empty() ? nullptr : runtime.c_str());
    Testing::PipedProcess probe(IOSURFACE_TEST_PEER, {"probe"});
    for (std::string line; (line = probe.ReadLine()) != "";) (line == "ok" || line == "refused" ? out : report) += line;
    EXPECT_EQ(probe.Wait(), 0);
  }
  EXPECT_EQ(out, c.works ? "ok" : "refused");
  if (*c.report)
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
  else
    EXPECT_EQ(report, "");
  if (*c.made) {
    fs::path made = scratch.path() / c.made;
    if (const std::string prefix = made.filename().string(); prefix.size() > 2 && prefix.ends_with(".*")) {
      std::vector<fs::path> found;
      for (const auto& entry : fs::directory_iterator(made.parent_path()))
        if (entry.path().filename().string().starts_with(prefix.substr(0, prefix.size() - 1)))
          found.push_back(entry.path());
      ASSERT_EQ(found.size(), 1u);
      made = found[0];
      EXPECT_NE(report.find("; using " + made.string() + " instead"), std::string::npos) << report;
    }
    struct stat info {};
    ASSERT_EQ(lstat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
  }
}

const std::string kRegistryName = "lumivex-iosurface-" + std::to_string(geteuid()) + "-ids";

INSTANTIATE_TEST_SUITE_P(
    Table, IOSurfaceFolder_Cases,
    testing::Values(
        FolderCase{"NamedPrivateFolder",
                   [](const fs::path& s) { return std::pair{MakeFolder(s / "own", 0700).string(), std::string()}; },
                   false, "own", true, ""},
        FolderCase{"NamedFolderWritableByOthers",
                   [](const fs::path& s) { return std::pair{MakeFolder(s / "open", 01777).string(), std::string()}; },
                   false, "", false, "can be written by other users (mode 1777)"},
        FolderCase{"NamedFolderOfAnotherUser",
                   [](const fs::path& s) {
                     const fs::path theirs = MakeFolder(s / "theirs", 0700);
                     chown(theirs.c_str(), 65534, 65534);
                     return std::pair{theirs.string(), std::string()};
                   },
                   true, "", false, "belongs to user 65534"},
        FolderCase{"RuntimeFolder",
                   [](const fs::path& s) { return std::pair{std::string(), MakeFolder(s / "run", 0700).string()}; },
                   false, "run/lumivex-iosurface", true, ""},
        FolderCase{"RuntimeFolderAlreadyThere",
                   [](const fs::path& s) {
                     MakeFolder(MakeFolder(s / "run", 0700) / "lumivex-iosurface", 0700);
                     return std::pair{std::string(), (s / "run").string()};
                   },
                   false, "run/lumivex-iosurface", true, ""},
        // A runtime folder others may write in: what they plant there is passed by, never followed, for a
        // private folder beside it.
        FolderCase{"ForeignLinkAtTheFolderName",
                   [](const fs::path& s) {
                     const fs::path run = MakeFolder(s / "run", 01777);
                     AsAnotherUser([&] {
                       mkdir((run / "bait").c_str(), 0777);
                       if (symlink("bait", (run / "lumivex-iosurface").c_str()) != 0) _exit(4);
                     });
                     return std::pair{std::string(), run.string()};
                   },
                   true, "run/lumivex-iosurface.*", true, "is a symbolic link"},
        FolderCase{"ForeignFolderAtTheFolderName",
                   [](const fs::path& s) {
                     const fs::path run = MakeFolder(s / "run", 01777);
                     AsAnotherUser([&] {
                       if (mkdir((run / "lumivex-iosurface").c_str(), 0777) != 0) _exit(4);
                       chmod((run / "lumivex-iosurface").c_str(), 0777);
                     });
                     return std::pair{std::string(), run.string()};
                   },
                   true, "run/lumivex-iosurface.*", true, "belongs to user 65534"},
        FolderCase{"LinkAtTheRegistryName",
                   [](const fs::path& s) {
                     const fs::path own = MakeFolder(s / "own", 0700);
                     symlink((s / "elsewhere").c_str(), (own / kRegistryName).c_str());
                     return std::pair{own.string(), std::string()};
                   },
                   false, "", false, "is a symbolic link"},
        FolderCase{"RegistryOfAnotherUser",
                   [](const fs::path& s) {
                     const fs::path own = MakeFolder(s / "own", 0700);
                     const int file = open((own / kRegistryName).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                     fchown(file, 65534, 65534);
                     close(file);
                     return std::pair{own.string(), std::string()};
                   },
                   true, "", false, "belongs to user 65534"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a runtime folder the surfaces live in a folder of the user's own in /dev/shm.
TEST(IOSurfaceFolder, WithoutARuntimeFolderAPrivateFolderInSharedMemory) {
  Testing::ScopedEnvironment setNamed("LUMIVEX_IOSURFACE_DIR", nullptr);
  Testing::ScopedEnvironment setRuntime("XDG_RUNTIME_DIR", nullptr);
  Testing::PipedProcess probe(IOSURFACE_TEST_PEER, {"probe"});
  EXPECT_EQ(probe.ReadLine(), "ok");
  EXPECT_EQ(probe.Wait(), 0);
  struct stat info {};
  ASSERT_EQ(lstat(("/dev/shm/lumivex-iosurface-" + std::to_string(geteuid())).c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Another process of the user cuts a surface's file short while this one copies out of it under a
// read lock: the copy completes, the unlock says it is not the surface's, and the surface is gone
// for every reference to it.
TEST(IOSurfaceCrossProcess, SurfaceCutShortByAnotherProcessIsGone) {
  struct Case {
    const char* name;
    long keptBytes;
  };
  const Case cases[] = {{"emptied", 0}, {"header kept", 4096}, {"half the pixels kept", 4096 + 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IOSurfaceRef surface = Create({64, 32, 4, -1, -1, true});  // two pages of pixels
    ASSERT_TRUE(surface);
    Fill(surface);
    const IOSurfaceID id = IOSurfaceGetID(surface);
    IOSurfaceRef reader = IOSurfaceLookup(id);
    ASSERT_TRUE(reader);
    ASSERT_EQ(IOSurfaceLock(reader, kIOSurfaceLockReadOnly, nullptr), kIOReturnSuccess);

    Testing::PipedProcess cutter(IOSURFACE_TEST_PEER, {"cut", std::to_string(id), std::to_string(c.keptBytes)});
    ASSERT_EQ(cutter.Wait(), 0);

    const size_t size = IOSurfaceGetAllocSize(reader);
    std::vector<uint8_t> copy(size);
    std::memcpy(copy.data(), IOSurfaceGetBaseAddress(reader), size);
    EXPECT_EQ(copy[size - 1], 0) << "nothing past the cut is shown";
    EXPECT_EQ(IOSurfaceUnlock(reader, kIOSurfaceLockReadOnly, nullptr), kIOReturnError);
    EXPECT_EQ(IOSurfaceLock(reader, kIOSurfaceLockReadOnly, nullptr), kIOReturnError);
    EXPECT_EQ(IOSurfaceUnlock(reader, kIOSurfaceLockReadOnly, nullptr), kIOReturnNotPermitted);
    // The creator's mapping has not touched the cut pages yet; it is gone all the same.
    EXPECT_EQ(IOSurfaceLock(surface, 0, nullptr), kIOReturnError);
    IOSurfaceGetSeed(surface);
    IOSurfaceIncrementUseCount(surface);
    EXPECT_EQ(IOSurfaceLookup(id), nullptr);
    CFRelease(reader);
    CFRelease(surface);
  }
}

// The guard table is finite; surfaces past it still work, only unguarded.
TEST(IOSurfaceCreate, MoreSurfacesThanGuardedRanges) {
  std::vector<IOSurfaceRef> surfaces;
  for (int i = 0; i < 300; ++i) {
    surfaces.push_back(Create({4, 4}));
    ASSERT_TRUE(surfaces.back()) << i;
    static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surfaces.back()))[63] = uint8_t(i);
  }
  for (int i = 0; i < 300; ++i) EXPECT_EQ(static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surfaces[i]))[63], uint8_t(i));
  for (IOSurfaceRef surface : surfaces) CFRelease(surface);
}
