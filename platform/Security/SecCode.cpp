/*
 * Describes the running program as a code object and builds its signing information from its path
 * and a file beside it. SecCodeCopySelf stores the path of the executable in a Code;
 * SecCodeCopySigningInformation takes the identifier from that path and, if asked, wraps the
 * entitlements file in a blob. The file is read anew on each such request, and nothing is cached
 * between calls.
 */
#include "SecCode.h"

#include <CoreFoundation/CFRuntime.h>

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The keys are made before the static initialisers of other modules, which read their host's
// signature at load; the exported names are bound to them without any initialisation of their own.
struct Keys {
  CFStringRef identifier = CFSTR("identifier");
  CFStringRef entitlements = CFSTR("entitlements");
};
// Lower priorities are constructed earlier, and objects without one come after those that have
// one.
Keys sKeys __attribute__((init_priority(1000)));
}  // namespace

const CFStringRef& kSecCodeInfoIdentifier = sKeys.identifier;
const CFStringRef& kSecCodeInfoEntitlements = sKeys.entitlements;

namespace SecurityRuntime {
namespace {

constexpr uint8_t kEntitlementsBlobMagic[4] = {0xFA, 0xDE, 0x71, 0x71};
// 1,048,576 bytes; a file of exactly that size is still accepted. The limit also keeps the blob
// length well inside 32 bits.
constexpr off_t kMaxEntitlementsFileSize = 1 << 20;

// Absent and Unreadable are kept apart because the first leaves the item out while the second
// fails the whole call.
enum class FileRead { Absent, Read, Unreadable };

FileRead ReadEntitlementsFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO, which the
  // regular-file check then turns down.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // Only a missing file counts as absent; a refused permission, for one, is Unreadable.
  if (fd < 0) return errno == ENOENT ? FileRead::Absent : FileRead::Unreadable;
  struct stat info {};
  FileRead result = FileRead::Unreadable;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxEntitlementsFileSize) {
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
      // An error or an early end stops the loop with done short of the size, so the result stays
      // Unreadable. An empty file skips the loop and counts as Read.
      if (got <= 0) break;
      done += size_t(got);
    }
    if (done == bytes.size()) result = FileRead::Read;
  }
  close(fd);
  return result;
}

}  // namespace

class Code final : public CF::Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("SecCode");
    return type;
  }
  explicit Code(std::string executable) : Object(Type()), mExecutable(std::move(executable)) {}

  const std::string& Executable() const { return mExecutable; }
  // "/opt/app/tool" gives "tool". With no slash, npos + 1 wraps to 0 and the whole string is kept.
  std::string Identifier() const { return mExecutable.substr(mExecutable.rfind('/') + 1); }
  std::string Description() const override { return "<SecCode " + mExecutable + ">"; }

private:
  const std::string mExecutable;
};

}  // namespace SecurityRuntime

using SecurityRuntime::Code;

CFTypeID SecCodeGetTypeID() { return Code::Type(); }

OSStatus SecCodeCopySelf(SecCSFlags flags, SecCodeRef* self) {
  if (!self) return errSecParam;
  *self = nullptr;
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return errSecCSUnsigned;
  *self = new Code(std::string(path, size_t(length)));
  return errSecSuccess;
}

OSStatus SecCodeCopySigningInformation(SecStaticCodeRef code, SecCSFlags flags, CFDictionaryRef* information) {
  if (!information) return errSecParam;
  *information = nullptr;
  const Code* self = CF::Cast<Code>(code, Code::Type());
  if (!self) return errSecParam;

  CFMutableDictionaryRef info =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef identifier = CF::MakeString(self->Identifier());
  CFDictionarySetValue(info, kSecCodeInfoIdentifier, identifier);
  // The dictionary retains its values through the CFType callbacks, so the local reference is
  // given up at once; the entitlements data is handled alike.
  CFRelease(identifier);

  if (flags & kSecCSRequirementInformation) {
    std::vector<uint8_t> plist;
    switch (SecurityRuntime::ReadEntitlementsFile(self->Executable() + ".entitlements", plist)) {
      case SecurityRuntime::FileRead::Absent:
        break;
      case SecurityRuntime::FileRead::Unreadable:
        // The half-filled dictionary is dropped, and the caller keeps the null set at the start.
        CFRelease(info);
        return errSecCSSignatureFailed;
      case SecurityRuntime::FileRead::Read: {
        const uint32_t length = uint32_t(plist.size() + 8);
        std::vector<uint8_t> blob(std::begin(SecurityRuntime::kEntitlementsBlobMagic),
                                  std::end(SecurityRuntime::kEntitlementsBlobMagic));
        // Appends the length with the highest byte first: a list of 36 bytes gives 44, written as
        // 00 00 00 2C.
        for (int shift = 24; shift >= 0; shift -= 8) blob.push_back(uint8_t(length >> shift));
        blob.insert(blob.end(), plist.begin(), plist.end());
        CFDataRef data = CFDataCreate(nullptr, blob.data(), CFIndex(blob.size()));
        CFDictionarySetValue(info, kSecCodeInfoEntitlements, data);
        CFRelease(data);
        break;
      }
    }
  }
  *information = info;
  return errSecSuccess;
}
