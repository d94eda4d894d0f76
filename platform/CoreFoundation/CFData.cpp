/*
 * Implements the CFData calls over one class that serves as an immutable copy, a mutable copy, or
 * a view of bytes the caller handed over or lent. Calls that take a data reference pass it through
 * AsData, or through AsMutableData when they change bytes; if that yields null, they do nothing or
 * answer null or 0. Only bytes held in the object's own vector can change, because a view is
 * created immutable.
 */
#include "CFData.h"

#include "CFRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace CF {

class Data final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFData");
    return type;
  }
  Data(const UInt8* bytes, CFIndex length, bool isMutable)
      : Object(Type()), mBytes(bytes, bytes + length), mMutable(isMutable) {}
  // Keeps the pointer instead of the bytes. With any deallocator but kCFAllocatorNull the
  // destructor passes the pointer to std::free, so such bytes must have come from malloc.
  Data(const UInt8* borrowed, CFIndex length, CFAllocatorRef deallocator)
      : Object(Type()), mBorrowed(borrowed), mBorrowedLength(length), mFreeBorrowed(deallocator != kCFAllocatorNull) {}
  ~Data() override {
    if (mBorrowed && mFreeBorrowed) std::free(const_cast<UInt8*>(mBorrowed));
  }

  // mBorrowed alone tells a view from a copy. A view made of a null pointer and length 0 therefore
  // reads as the empty vector.
  const UInt8* Bytes() const { return mBorrowed ? mBorrowed : mBytes.data(); }
  CFIndex Length() const { return mBorrowed ? mBorrowedLength : CFIndex(mBytes.size()); }
  bool IsMutable() const { return mMutable; }
  std::vector<UInt8>& Storage() { return mBytes; }

  bool Equals(const Object& other) const override {
    const auto& d = static_cast<const Data&>(other);
    // Empty values may hold no storage at all, and memcmp must not be given a null pointer even for no bytes.
    return Length() == d.Length() && (Length() == 0 || std::memcmp(Bytes(), d.Bytes(), size_t(Length())) == 0);
  }
  CFHashCode Hash() const override {
    CFHashCode h = 1469598103934665603ULL;  // FNV-1a over at most the first 80 bytes
    // Data that differ only after byte 80 share a hash and are told apart by Equals. Equal data
    // have equal hashes, as hash tables require.
    for (CFIndex i = 0; i < Length() && i < 80; ++i) h = (h ^ Bytes()[i]) * 1099511628211ULL;
    return h;
  }
  std::string Description() const override {
    std::string text = "<";
    char pair[3];
    // A space goes before every fourth byte but the first: the bytes 1 to 5 give "<01020304 05>".
    for (CFIndex i = 0; i < Length(); ++i) {
      if (i && i % 4 == 0) text += ' ';
      std::snprintf(pair, sizeof pair, "%02x", Bytes()[i]);
      text += pair;
    }
    return text + ">";
  }

private:
  std::vector<UInt8> mBytes;
  const UInt8* mBorrowed = nullptr;
  CFIndex mBorrowedLength = 0;
  bool mFreeBorrowed = false;
  bool mMutable = false;
};

namespace {
const Data* AsData(CFDataRef ref) { return Cast<Data>(ref, Data::Type()); }
// Answers null for immutable data too, so a change asked of them is silently ignored.
Data* AsMutableData(CFMutableDataRef ref) {
  auto* d = const_cast<Data*>(AsData(ref));
  return d && d->IsMutable() ? d : nullptr;
}
}  // namespace
}  // namespace CF

CFTypeID CFDataGetTypeID() { return CF::Data::Type(); }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (length < 0 || (!bytes && length > 0)) return nullptr;
  return new CF::Data(bytes, length, false);
}

CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef, const UInt8* bytes, CFIndex length,
                                      CFAllocatorRef bytesDeallocator) {
  if (length < 0 || (!bytes && length > 0)) return nullptr;
  return new CF::Data(bytes, length, bytesDeallocator);
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef data) {
  const auto* d = CF::AsData(data);
  return d ? new CF::Data(d->Bytes(), d->Length(), false) : nullptr;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex) { return new CF::Data(nullptr, 0, true); }

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef data) {
  const auto* d = CF::AsData(data);
  return d ? new CF::Data(d->Bytes(), d->Length(), true) : nullptr;
}

CFIndex CFDataGetLength(CFDataRef data) {
  const auto* d = CF::AsData(data);
  return d ? d->Length() : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
  const auto* d = CF::AsData(data);
  return d ? d->Bytes() : nullptr;
}

// The pointer holds until the length next changes, since the vector may then move its bytes.
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) {
  auto* d = CF::AsMutableData(data);
  return d ? d->Storage().data() : nullptr;
}

void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer) {
  const auto* d = CF::AsData(data);
  if (!d || !buffer || range.location < 0 || range.length < 0 || range.location + range.length > d->Length()) return;
  if (range.length > 0) std::memcpy(buffer, d->Bytes() + range.location, size_t(range.length));
}

void CFDataSetLength(CFMutableDataRef data, CFIndex length) {
  // Growing from 2 to 5 bytes adds three zero bytes; shrinking cuts the end off.
  if (auto* d = CF::AsMutableData(data); d && length >= 0) d->Storage().resize(size_t(length), 0);
}

void CFDataIncreaseLength(CFMutableDataRef data, CFIndex extraLength) {
  if (auto* d = CF::AsMutableData(data); d && extraLength > 0) d->Storage().resize(d->Storage().size() + size_t(extraLength), 0);
}

void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length) {
  if (auto* d = CF::AsMutableData(data); d && bytes && length > 0) d->Storage().insert(d->Storage().end(), bytes, bytes + length);
}

void CFDataReplaceBytes(CFMutableDataRef data, CFRange range, const UInt8* newBytes, CFIndex newLength) {
  auto* d = CF::AsMutableData(data);
  if (!d || range.location < 0 || range.length < 0 || range.location + range.length > d->Length() || newLength < 0 ||
      (!newBytes && newLength > 0))
    return;
  auto& storage = d->Storage();
  // The range goes first, then the new bytes enter where it began: 01 02 03 04 with range {1, 2}
  // and new byte AA becomes 01 04, then 01 AA 04. An empty range only inserts, and newLength 0
  // only deletes.
  storage.erase(storage.begin() + range.location, storage.begin() + range.location + range.length);
  storage.insert(storage.begin() + range.location, newBytes, newBytes + newLength);
}
