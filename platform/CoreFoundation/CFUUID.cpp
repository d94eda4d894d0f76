/*
 * Wraps sixteen bytes as an immutable CF object that compares and hashes by value. Separate bytes,
 * a struct or text all end up in the same array, and the text and struct forms are read back from
 * it. The create functions make a new object per call, while the constant function looks the bytes
 * up in a process-wide table, guarded by a mutex, and returns the one object kept there.
 */
#include "CFUUID.h"

#include "CFRuntime.h"
#include "CFString.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace CF {

class UUID final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFUUID");
    return type;
  }
  explicit UUID(const std::array<UInt8, 16>& bytes) : Object(Type()), mBytes(bytes) {}
  // The cast is unchecked, so `other` must be a UUID too.
  bool Equals(const Object& other) const override { return mBytes == static_cast<const UUID&>(other).mBytes; }
  CFHashCode Hash() const override {
    CFHashCode h = 0;
    // Equal arrays share their leading bytes, so equal UUIDs hash alike.
    std::memcpy(&h, mBytes.data(), sizeof h);
    return h;
  }
  std::string Description() const override {
    // 32 digits, 4 hyphens and the NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  mBytes[0], mBytes[1], mBytes[2], mBytes[3], mBytes[4], mBytes[5], mBytes[6], mBytes[7],
                  mBytes[8], mBytes[9], mBytes[10], mBytes[11], mBytes[12], mBytes[13], mBytes[14], mBytes[15]);
    return text;
  }
  const std::array<UInt8, 16> mBytes;
};

}  // namespace CF

CFTypeID CFUUIDGetTypeID() { return CF::UUID::Type(); }

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4, UInt8 b5,
                                         UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10, UInt8 b11, UInt8 b12,
                                         UInt8 b13, UInt8 b14, UInt8 b15) {
  static std::mutex mutex;
  static auto* constants = new std::map<std::array<UInt8, 16>, const CF::UUID*>;  // reachable to the end
  const std::array<UInt8, 16> bytes{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
  std::lock_guard lock(mutex);
  // A new key starts with a null slot. Lookup and fill share one lock, so two threads asking at
  // once get the same object.
  auto& slot = (*constants)[bytes];
  if (!slot) {
    slot = new CF::UUID(bytes);
    slot->MakeImmortal();
  }
  return slot;
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes b) {
  std::array<UInt8, 16> bytes;
  std::memcpy(bytes.data(), &b, 16);
  return new CF::UUID(bytes);
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef uuidString) {
  char text[64] = {};
  if (!uuidString || !CFStringGetCString(uuidString, text, sizeof text, kCFStringEncodingUTF8)) return nullptr;
  std::array<UInt8, 16> bytes{};
  size_t n = 0;
  int high = -1;
  for (const char* p = text; *p; ++p) {
    if (*p == '-') continue;
    // With 16 bytes stored, a further digit is refused before it could be written past the array.
    if (!std::isxdigit(static_cast<unsigned char>(*p)) || n == 16) return nullptr;
    const int digit = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : std::tolower(*p) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      // For "1C", high is 1 and digit is 12, giving 1 << 4 | 12 = 28.
      bytes[n++] = UInt8(high << 4 | digit);
      high = -1;
    }
  }
  // Fails on too few digits, including a lone one left in `high`.
  if (n != 16 || high >= 0) return nullptr;
  return new CF::UUID(bytes);
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
  // A null UUID gives sixteen zero bytes.
  CFUUIDBytes out{};
  if (uuid) std::memcpy(&out, uuid->mBytes.data(), 16);
  return out;
}

CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid) {
  return uuid ? CF::MakeString(uuid->Description()) : nullptr;
}
