// The IOSurface CF type: one mapping of a surface file, held open by a holder lock.
#include "IOSurface.h"

#include "IOSurfaceOwnSurfaceTable.h"
#include "IOSurfaceRegistry.h"

#include <CoreFoundation/CFRuntime.h>
#include <Mach/SharedMappingGuard.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The keys are made before the static initialisers of other modules, which may build surfaces at
// load; the exported names are bound to them without any initialisation of their own.
struct Keys {
  CFStringRef width = CFSTR("IOSurfaceWidth");
  CFStringRef height = CFSTR("IOSurfaceHeight");
  CFStringRef bytesPerElement = CFSTR("IOSurfaceBytesPerElement");
  CFStringRef bytesPerRow = CFSTR("IOSurfaceBytesPerRow");
  CFStringRef allocSize = CFSTR("IOSurfaceAllocSize");
  CFStringRef pixelFormat = CFSTR("IOSurfacePixelFormat");
  CFStringRef isGlobal = CFSTR("IOSurfaceIsGlobal");
};
Keys sKeys __attribute__((init_priority(1000)));
}  // namespace

const CFStringRef& kIOSurfaceWidth = sKeys.width;
const CFStringRef& kIOSurfaceHeight = sKeys.height;
const CFStringRef& kIOSurfaceBytesPerElement = sKeys.bytesPerElement;
const CFStringRef& kIOSurfaceBytesPerRow = sKeys.bytesPerRow;
const CFStringRef& kIOSurfaceAllocSize = sKeys.allocSize;
const CFStringRef& kIOSurfacePixelFormat = sKeys.pixelFormat;
const CFStringRef& kIOSurfaceIsGlobal = sKeys.isGlobal;

namespace IOSurfaceRuntime {
namespace {

constexpr uint32_t kHeaderMagic = 0x494f5366;  // 'IOSf'
constexpr uint32_t kHeaderVersion = 1;
constexpr uint64_t kDataOffset = 4096;
constexpr uint64_t kMaxDimension = 1u << 16;
constexpr uint64_t kMaxAllocSize = uint64_t(1) << 31;

// The first page of every surface file. Other processes read it, so it is checked before use.
struct SharedHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t id;
  uint32_t pixelFormat;
  uint32_t isGlobal;
  uint32_t reserved;
  uint64_t width;
  uint64_t height;
  uint64_t bytesPerElement;
  uint64_t bytesPerRow;
  uint64_t allocSize;
  std::atomic<uint32_t> seed;
  std::atomic<int32_t> useCount;
};
static_assert(sizeof(SharedHeader) <= kDataOffset);

// What a surface's header said when it was checked; a writer cannot change it afterwards.
struct Layout {
  uint32_t id;
  uint32_t pixelFormat;
  bool isGlobal;
  uint64_t width;
  uint64_t height;
  uint64_t bytesPerElement;
  uint64_t bytesPerRow;
  uint64_t allocSize;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "the header is shared between processes");

// Each field is read exactly once (volatile keeps the compiler from reading it again), and a header
// that does not say it is one of ours gives id 0.
template <typename T>
T ReadOnce(const T& field) {
  return *static_cast<const volatile T*>(&field);
}

Layout CopyLayout(const SharedHeader& header) {
  const bool ours = ReadOnce(header.magic) == kHeaderMagic && ReadOnce(header.version) == kHeaderVersion;
  return Layout{ours ? ReadOnce(header.id) : 0,
                ReadOnce(header.pixelFormat),
                ReadOnce(header.isGlobal) != 0,
                ReadOnce(header.width),
                ReadOnce(header.height),
                ReadOnce(header.bytesPerElement),
                ReadOnce(header.bytesPerRow),
                ReadOnce(header.allocSize)};
}

uint64_t PageRounded(uint64_t size) {
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

bool ReadSize(CFDictionaryRef properties, CFStringRef key, uint64_t fallback, uint64_t* value) {
  const void* number = CFDictionaryGetValue(properties, key);
  if (!number) {
    *value = fallback;
    return true;
  }
  SInt64 read = 0;
  if (CFGetTypeID(number) != CFNumberGetTypeID() ||
      !CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt64Type, &read) || read < 0)
    return false;
  *value = uint64_t(read);
  return true;
}

}  // namespace

class Surface final : public CF::Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("IOSurface");
    return type;
  }

  // Takes the descriptor, which already carries a holder lock. Null when the file is not a sound
  // surface (its header is checked against the file's real size).
  static Surface* Map(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || uint64_t(info.st_size) < kDataOffset) {
      close(fd);
      return nullptr;
    }
    const uint64_t fileSize = uint64_t(info.st_size);
    void* mapping = mmap(nullptr, fileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
      close(fd);
      return nullptr;
    }
    // Another process may cut the file short at any time; touching what it cut then reads zeros
    // instead of killing us. Past the guard table's capacity a surface still works, unguarded.
    auto guard = std::make_unique<SharedMappingGuard>(mapping, fileSize);
    // One copy, then checks of the copy: another process may rewrite the header at any time.
    const Layout layout = CopyLayout(*static_cast<const SharedHeader*>(mapping));
    const bool sound = layout.id != 0 && layout.width > 0 && layout.width <= kMaxDimension && layout.height > 0 &&
                       layout.height <= kMaxDimension && layout.bytesPerElement > 0 && layout.bytesPerElement <= 64 &&
                       layout.bytesPerRow <= kMaxAllocSize && layout.bytesPerRow >= layout.width * layout.bytesPerElement &&
                       layout.allocSize >= layout.bytesPerRow * layout.height &&
                       layout.allocSize <= fileSize - kDataOffset;
    if (!sound || guard->broken()) {
      guard.reset();
      munmap(mapping, fileSize);
      close(fd);
      return nullptr;
    }
    return new Surface(fd, mapping, fileSize, layout, std::move(guard));
  }

  ~Surface() override {
    if (mInOwnTable) OwnSurfaceTable::Shared().Leave(mLayout.id, mFile);
    mGuard.reset();  // before the range can be reused
    munmap(mMapping, mMappingSize);
    if (mLayout.isGlobal && Registry::IsLastHolder(mFile)) Registry::Shared().Withdraw(mFile, mLayout.id);
    close(mFile);
  }

  // Makes the reference findable by id in this process, for a surface that is not global and that
  // this process made.
  void EnterOwnTable() {
    mInOwnTable = true;
    OwnSurfaceTable::Shared().Enter(mLayout.id, mFile);
  }

  // A surface whose file another process cut short is gone: its memory no longer shows the file
  // (after a fault it holds zero pages). Its id is then not found any more either.
  bool IsGone() const {
    if (mGuard->broken()) return true;
    struct stat info {};
    return fstat(mFile, &info) != 0 || uint64_t(info.st_size) < mMappingSize;
  }

  // The sizes as checked when the surface was mapped; the live header only for seed and use count.
  const Layout& Sizes() const { return mLayout; }
  SharedHeader* Header() const { return static_cast<SharedHeader*>(mMapping); }
  uint8_t* Pixels() const { return static_cast<uint8_t*>(mMapping) + kDataOffset; }
  int File() const { return mFile; }

  // Refused for a surface that is gone, so no copy out of it starts. Locks exclude across processes: a
  // read lock waits a bounded time for a writer, a write lock never waits (busy while anyone reads).
  IOReturn Lock(IOSurfaceLockOptions options, uint32_t* seed) {
    if (IsGone()) return kIOReturnError;
    const bool readOnly = options & kIOSurfaceLockReadOnly;
    {
      std::lock_guard guard(mLockCounts);
      if (readOnly) {
        if (mReadLocks == 0 && mWriteLocks == 0 && !WaitForReadAccess()) return kIOReturnTimeout;
        ++mReadLocks;
      } else {
        if (mWriteLocks == 0 && !Registry::SetAccessLock(mFile, F_WRLCK)) return kIOReturnBusy;
        ++mWriteLocks;
      }
    }
    if (seed) *seed = Header()->seed.load();
    return kIOReturnSuccess;
  }

  IOReturn Unlock(IOSurfaceLockOptions options, uint32_t* seed) {
    const bool readOnly = options & kIOSurfaceLockReadOnly;
    uint32_t now = 0;
    {
      std::lock_guard guard(mLockCounts);
      int& count = readOnly ? mReadLocks : mWriteLocks;
      if (count == 0) return kIOReturnNotPermitted;
      --count;
      // The contents may have changed under a write lock: readers learn it from the seed, which moves
      // before another process can take the lock.
      now = readOnly ? Header()->seed.load() : Header()->seed.fetch_add(1) + 1;
      if (mWriteLocks == 0) Registry::SetAccessLock(mFile, mReadLocks > 0 ? F_RDLCK : F_UNLCK);
    }
    if (seed) *seed = now;
    // The lock is released either way; an error says that what was read under it is not the surface's.
    return IsGone() ? kIOReturnError : kIOReturnSuccess;
  }

  std::string Description() const override {
    char text[128];
    std::snprintf(text, sizeof text, "<IOSurface id %u, %llu x %llu, format %08x>", mLayout.id,
                  (unsigned long long)mLayout.width, (unsigned long long)mLayout.height, mLayout.pixelFormat);
    return text;
  }

private:
  Surface(int fd, void* mapping, uint64_t size, const Layout& layout, std::unique_ptr<SharedMappingGuard> guard)
      : Object(Type()), mFile(fd), mMapping(mapping), mMappingSize(size), mLayout(layout), mGuard(std::move(guard)) {}

  const int mFile;
  void* const mMapping;
  const uint64_t mMappingSize;
  const Layout mLayout;
  std::unique_ptr<SharedMappingGuard> mGuard;
  bool mInOwnTable = false;
  // A writer holds the access lock for one frame's copy; a reader waits that long, not for ever.
  bool WaitForReadAccess() {
    const auto limit = std::chrono::steady_clock::now() + kReadLockWait;
    while (!Registry::SetAccessLock(mFile, F_RDLCK)) {
      if (std::chrono::steady_clock::now() >= limit) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  static constexpr auto kReadLockWait = std::chrono::milliseconds(50);

  std::mutex mLockCounts;
  int mReadLocks = 0;
  int mWriteLocks = 0;
};

namespace {

Surface* AsSurface(IOSurfaceRef ref) { return const_cast<Surface*>(CF::Cast<Surface>(ref, Surface::Type())); }

}  // namespace
}  // namespace IOSurfaceRuntime

using IOSurfaceRuntime::AsSurface;
using IOSurfaceRuntime::Registry;
using IOSurfaceRuntime::Surface;

CFTypeID IOSurfaceGetTypeID() { return Surface::Type(); }

IOSurfaceRef IOSurfaceCreate(CFDictionaryRef properties) {
  using namespace IOSurfaceRuntime;
  if (!properties) return nullptr;
  uint64_t width = 0, height = 0, bytesPerElement = 0, bytesPerRow = 0, allocSize = 0, pixelFormat = 0;
  if (!ReadSize(properties, kIOSurfaceWidth, 0, &width) || !ReadSize(properties, kIOSurfaceHeight, 0, &height) ||
      width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension ||
      !ReadSize(properties, kIOSurfaceBytesPerElement, 4, &bytesPerElement) || bytesPerElement == 0 ||
      bytesPerElement > 64 || !ReadSize(properties, kIOSurfaceBytesPerRow, width * bytesPerElement, &bytesPerRow) ||
      bytesPerRow < width * bytesPerElement || bytesPerRow > kMaxAllocSize ||
      !ReadSize(properties, kIOSurfaceAllocSize, bytesPerRow * height, &allocSize) ||
      allocSize < bytesPerRow * height || allocSize > kMaxAllocSize ||
      !ReadSize(properties, kIOSurfacePixelFormat, 0, &pixelFormat) || pixelFormat > UINT32_MAX)
    return nullptr;
  const void* globalValue = CFDictionaryGetValue(properties, kIOSurfaceIsGlobal);
  const bool global = globalValue && CFGetTypeID(globalValue) == CFBooleanGetTypeID() &&
                      CFBooleanGetValue(static_cast<CFBooleanRef>(globalValue));

  Registry& registry = Registry::Shared();
  const int fd = registry.CreateUnnamedFile();
  if (fd < 0) return nullptr;
  // Reserving the pages now turns a full tmpfs into a failed create instead of a fault on first write.
  const uint64_t fileSize = kDataOffset + PageRounded(allocSize);
  if (!Registry::Hold(fd) || posix_fallocate(fd, 0, off_t(fileSize)) != 0) {
    close(fd);
    return nullptr;
  }
  void* mapping = mmap(nullptr, kDataOffset, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapping == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto* header = new (mapping) SharedHeader{};
  header->magic = kHeaderMagic;
  header->version = kHeaderVersion;
  header->pixelFormat = uint32_t(pixelFormat);
  header->isGlobal = global;
  header->width = width;
  header->height = height;
  header->bytesPerElement = bytesPerElement;
  header->bytesPerRow = bytesPerRow;
  header->allocSize = allocSize;

  // The file is complete before its name appears, so a lookup never sees half a header.
  bool published = !global;
  for (int attempt = 0; attempt < 64; ++attempt) {
    header->id = registry.NextID();
    if (!global || (published = registry.Publish(fd, header->id))) break;
  }
  munmap(mapping, kDataOffset);
  if (!published) {
    close(fd);
    return nullptr;
  }
  Surface* surface = Surface::Map(fd);
  if (surface && !global) surface->EnterOwnTable();
  return surface;
}

IOSurfaceRef IOSurfaceLookup(IOSurfaceID surfaceID) {
  using IOSurfaceRuntime::OwnSurfaceTable;
  if (surfaceID == 0) return nullptr;
  // A surface that is not global is found by its maker only, as a reference of its own that locks
  // like any other.
  const int own = OwnSurfaceTable::Shared().Reopen(surfaceID);
  const int fd = own >= 0 ? own : Registry::Shared().OpenEntry(surfaceID);
  if (fd < 0) return nullptr;
  Surface* surface = Surface::Map(fd);
  if (surface && surface->Sizes().id != surfaceID) {
    CFRelease(surface);
    return nullptr;
  }
  if (surface && own >= 0) surface->EnterOwnTable();
  return surface;
}

IOSurfaceID IOSurfaceGetID(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  return s ? s->Sizes().id : 0;
}

uint32_t IOSurfaceGetSeed(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  return s ? s->Header()->seed.load() : 0;
}

IOReturn IOSurfaceLock(IOSurfaceRef surface, IOSurfaceLockOptions options, uint32_t* seed) {
  Surface* s = AsSurface(surface);
  return s ? s->Lock(options, seed) : kIOReturnBadArgument;
}

IOReturn IOSurfaceUnlock(IOSurfaceRef surface, IOSurfaceLockOptions options, uint32_t* seed) {
  Surface* s = AsSurface(surface);
  return s ? s->Unlock(options, seed) : kIOReturnBadArgument;
}

void* IOSurfaceGetBaseAddress(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  return s ? s->Pixels() : nullptr;
}

size_t IOSurfaceGetAllocSize(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  return s ? size_t(s->Sizes().allocSize) : 0;
}

size_t IOSurfaceGetWidth(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  return s ? size_t(s->Sizes().width) : 0;
}

size_t IOSurfaceGetHeight(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  return s ? size_t(s->Sizes().height) : 0;
}

size_t IOSurfaceGetBytesPerElement(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  return s ? size_t(s->Sizes().bytesPerElement) : 0;
}

size_t IOSurfaceGetBytesPerRow(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  return s ? size_t(s->Sizes().bytesPerRow) : 0;
}

OSType IOSurfaceGetPixelFormat(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  return s ? s->Sizes().pixelFormat : 0;
}

void IOSurfaceIncrementUseCount(IOSurfaceRef surface) {
  if (Surface* s = AsSurface(surface)) s->Header()->useCount.fetch_add(1);
}

void IOSurfaceDecrementUseCount(IOSurfaceRef surface) {
  Surface* s = AsSurface(surface);
  if (!s) return;
  int32_t count = s->Header()->useCount.load();
  while (count > 0 && !s->Header()->useCount.compare_exchange_weak(count, count - 1)) {
  }
}

int32_t IOSurfaceGetUseCount(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  return s ? s->Header()->useCount.load() : 0;
}

Boolean IOSurfaceIsInUse(IOSurfaceRef surface) { return IOSurfaceGetUseCount(surface) > 0; }

mach_port_t IOSurfaceCreateMachPort(IOSurfaceRef surface) {
  const Surface* s = AsSurface(surface);
  if (!s) return MACH_PORT_NULL;
  // A description of its own, so the port holds the surface even after every reference is gone.
  const int port = Registry::Reopen(s->File());
  return port < 0 ? MACH_PORT_NULL : mach_port_t(port);
}

IOSurfaceRef IOSurfaceLookupFromMachPort(mach_port_t port) {
  if (port == MACH_PORT_NULL) return nullptr;
  const int fd = Registry::Reopen(int(port));
  return fd < 0 ? nullptr : Surface::Map(fd);
}
