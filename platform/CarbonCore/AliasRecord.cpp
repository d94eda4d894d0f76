/*
 * Turns a Record into the big-endian bytes of an alias record and back. Write appends the fields
 * in one fixed order and patches the total size in last; Parse walks the same order with a Reader
 * whose position moves past a field only after its bounds check. Both hold names and the relative
 * path to the same two predicates, so the bytes of a record that Write accepts also parse. A
 * change to the layout has to be made in both functions.
 */
#include "AliasRecord.h"

namespace alias_record {

namespace {

constexpr UInt32 kMagic = 'lmAL';
constexpr UInt16 kVersion = 1;
constexpr size_t kMaxSteps = 2048;  // more than any path of PATH_MAX bytes has

class Reader {
public:
  Reader(const UInt8* bytes, size_t size) : mBytes(bytes), mSize(size) {}
  bool Get(UInt64& value, int bytes) {
    // mAt never exceeds mSize, so this unsigned subtraction cannot wrap.
    if (mSize - mAt < size_t(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | mBytes[mAt++];
    return true;
  }
  bool GetText(std::string& text) {
    UInt64 length;
    if (!Get(length, 2) || mSize - mAt < length) return false;
    text.assign(reinterpret_cast<const char*>(mBytes + mAt), size_t(length));
    mAt += size_t(length);
    return true;
  }
  bool AtEnd() const { return mAt == mSize; }

private:
  const UInt8* mBytes;
  size_t mSize;
  size_t mAt = 0;
};

void Put(std::vector<UInt8>& out, UInt64 value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(UInt8(value >> (8 * i)));
}

bool IsOneName(const std::string& name) {
  // The length 2 is given because a plain literal would end at its NUL and leave only the slash.
  return !name.empty() && name != "." && name != ".." && name.size() <= 255 &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// A relative path: names (or "..") joined by "/", nothing absolute, no NUL.
bool IsRelativePath(const std::string& path) {
  if (path.empty()) return true;
  if (path.front() == '/' || path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // An empty part fails IsOneName, so "a//b" and "a/" are refused, while "../a" passes as ".."
    // and "a".
    if (part != ".." && !IsOneName(part)) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

OSErr Parse(const UInt8* bytes, size_t size, Record& out) {
  out = Record();
  if (!bytes) return paramErr;
  Reader reader(bytes, size);
  UInt64 userType, aliasSize, magic, version, flags, count;
  // aliasSize counts the whole record, so a buffer with spare bytes is refused, and count is
  // capped before it sizes the vector.
  if (!reader.Get(userType, 4) || !reader.Get(aliasSize, 2) || aliasSize != size || !reader.Get(magic, 4) ||
      magic != kMagic || !reader.Get(version, 2) || version != kVersion || !reader.Get(flags, 2) || flags > 1 ||
      !reader.Get(count, 2) || count > kMaxSteps)
    return paramErr;
  out.userType = OSType(userType);
  out.isFolder = flags == 1;
  out.steps.resize(size_t(count));
  for (Step& step : out.steps)
    if (!reader.Get(step.inode, 8) || !reader.GetText(step.name) || !IsOneName(step.name)) return out = Record(), paramErr;
  if (!reader.GetText(out.relativePath) || !IsRelativePath(out.relativePath) || !reader.AtEnd())
    return out = Record(), paramErr;
  return noErr;
}

OSErr Write(const Record& record, std::vector<UInt8>& out) {
  out.clear();
  if (record.steps.size() > kMaxSteps || !IsRelativePath(record.relativePath) || record.relativePath.size() > 0xFFFF)
    return paramErr;
  Put(out, record.userType, 4);
  Put(out, 0, 2);  // the size, once known
  Put(out, kMagic, 4);
  Put(out, kVersion, 2);
  Put(out, record.isFolder ? 1 : 0, 2);
  Put(out, record.steps.size(), 2);
  for (const Step& step : record.steps) {
    if (!IsOneName(step.name)) return out.clear(), paramErr;
    Put(out, step.inode, 8);
    Put(out, step.name.size(), 2);
    out.insert(out.end(), step.name.begin(), step.name.end());
  }
  Put(out, record.relativePath.size(), 2);
  out.insert(out.end(), record.relativePath.begin(), record.relativePath.end());
  if (out.size() > 0xFFFF) return out.clear(), paramErr;
  // The size field follows the 4-byte user type. A record of the root with no relative path takes
  // 18 bytes, stored here as 0 and 18.
  out[4] = UInt8(out.size() >> 8);
  out[5] = UInt8(out.size());
  return noErr;
}

}  // namespace alias_record
