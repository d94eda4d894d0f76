/*
 * Keeps bytes in one vector that both the immutable and the mutable class work on. The class
 * methods allocate, initialise and autorelease, while copies and initialisers leave ownership with
 * the caller. Bytes coming in from buffers, CFData or files are always copied, so the source may
 * change or go away afterwards. Reads by range raise when they pass the end, whereas writes by
 * range make the data longer.
 */
#include "NSData.h"

#include "NSException.h"
#include "NSString.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

NS_DEFINE_CLASS(NSData, c) {
  c.property("length", &NSData::length);
  c.method("isEqualToData:", &NSData::isEqualToData);
}

NSData* NSData::data() { return new_()->autorelease(); }

NSData* NSData::dataWithBytes_length(const void* bytes, NSUInteger length) {
  return alloc()->initWithBytes_length(bytes, length)->autorelease();
}

NSData* NSData::dataWithData(NSData* data) {
  return data ? dataWithBytes_length(data->bytes(), data->length()) : NSData::data();
}

NSData* NSData::dataWithContentsOfFile(NSString* path) {
  NSData* d = alloc()->initWithContentsOfFile(path);
  // The initialiser has already released the object when it answers nil, so there is nothing left
  // to autorelease.
  return d ? d->autorelease() : nil;
}

NSData* NSData::fromCFData(CFDataRef data) {
  if (!data || CFGetTypeID(data) != CFDataGetTypeID()) return nil;
  return dataWithBytes_length(CFDataGetBytePtr(data), NSUInteger(CFDataGetLength(data)));
}

NSData* NSData::initWithBytes_length(const void* bytes, NSUInteger length) {
  if (bytes && length) mBytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
  return this;
}

// On failure the receiver releases itself and nil is returned, so callers must use the result and
// not the pointer they allocated. Only regular files are accepted; a directory gives nil.
NSData* NSData::initWithContentsOfFile(NSString* path) {
  const int fd = path ? open(path->fileSystemRepresentation(), O_RDONLY | O_CLOEXEC) : -1;
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    release();
    return nil;
  }
  // Reading in pieces until read returns 0 makes the length come from the bytes actually read, not
  // from the size fstat reported. An error halfway discards what was gathered.
  uint8_t buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) mBytes.insert(mBytes.end(), buffer, buffer + n);
  close(fd);
  if (n < 0) {
    release();
    return nil;
  }
  return this;
}

void NSData::getBytes_length(void* buffer, NSUInteger length) const {
  // Copies no more than the data holds; the rest of a larger buffer stays untouched.
  std::memcpy(buffer, mBytes.data(), std::min<size_t>(length, mBytes.size()));
}

void NSData::getBytes_range(void* buffer, NSRange range) const {
  // Subtracting instead of adding keeps a huge length from wrapping past the check. With 10 bytes,
  // {4, 7} raises because 7 > 6, while {10, 0} is allowed.
  if (range.location > mBytes.size() || range.length > mBytes.size() - range.location)
    NS::Raise(NSRangeException, "-[NSData getBytes:range:]: range {%lu, %lu} exceeds data length %zu", range.location,
              range.length, mBytes.size());
  std::memcpy(buffer, mBytes.data() + range.location, range.length);
}

NSData* NSData::subdataWithRange(NSRange range) const {
  if (range.location > mBytes.size() || range.length > mBytes.size() - range.location)
    NS::Raise(NSRangeException, "-[NSData subdataWithRange:]: range {%lu, %lu} exceeds data length %zu",
              range.location, range.length, mBytes.size());
  return dataWithBytes_length(mBytes.data() + range.location, range.length);
}

BOOL NSData::isEqualToData(NSData* other) const { return other && other->mBytes == mBytes; }

// Without atomically the target is truncated as soon as it is opened, so a failed write leaves it
// incomplete. With it, the old file stays until the rename, and each failure after the temporary
// file is opened removes that file.
BOOL NSData::writeToFile_atomically(NSString* path, BOOL atomically) const {
  if (!path) return NO;
  const std::string target = path->fileSystemRepresentation();
  std::string written = target;
  if (atomically) {
    // A unique name in the same folder, so that rename replaces the file in one step.
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp.%d.%p", int(getpid()), static_cast<const void*>(this));
    written += suffix;
  }
  const int fd = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return NO;
  size_t done = 0;
  // write may take fewer bytes than offered, so the loop goes on from where it stopped.
  while (done < mBytes.size()) {
    const ssize_t n = write(fd, mBytes.data() + done, mBytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  // The bytes are flushed before the rename, so the final name does not come to stand for contents
  // that never reached the disk.
  const bool ok = done == mBytes.size() && (!atomically || fsync(fd) == 0);
  // close is tested first so that the descriptor is closed even when writing has already failed.
  if (close(fd) != 0 || !ok) {
    if (atomically) unlink(written.c_str());
    return NO;
  }
  if (atomically && rename(written.c_str(), target.c_str()) != 0) {
    unlink(written.c_str());
    return NO;
  }
  return YES;
}

CFDataRef NSData::copyCFData() const { return CFDataCreate(nullptr, mBytes.data(), CFIndex(mBytes.size())); }

BOOL NSData::isEqual(id object) const {
  auto* other = dynamic_cast<NSData*>(object);
  return other && isEqualToData(other);
}

// Equal data give equal hashes, since only the length and the first 80 bytes count; longer buffers
// that differ later collide. Bytes 1, 2 give 2 * 31 + 1 = 63, then 63 * 31 + 2 = 1955. Changing
// mutable data usually changes its hash.
NSUInteger NSData::hash() const {
  NSUInteger h = mBytes.size();
  for (size_t i = 0; i < std::min<size_t>(mBytes.size(), 80); ++i) h = h * 31 + mBytes[i];
  return h;
}

// Hex digits in groups of four bytes: 1, 2, 3, 4, 5 become <01020304 05>.
NSString* NSData::description() const {
  std::string text = "<";
  char hex[3];
  for (size_t i = 0; i < mBytes.size(); ++i) {
    if (i && i % 4 == 0) text += ' ';
    std::snprintf(hex, sizeof hex, "%02x", mBytes[i]);
    text += hex;
  }
  text += '>';
  return NSString::stringWithUTF8String(text.c_str());
}

// Immutable data can share itself, so its copy is one more reference; mutable data needs a
// separate snapshot. Either way the caller owns one reference.
id NSData::copyWithZone(NSZone*) const {
  if (!dynamic_cast<const NSMutableData*>(this)) return retain();
  return NSData::alloc()->initWithBytes_length(mBytes.data(), mBytes.size());
}

id NSData::mutableCopyWithZone(NSZone*) const {
  return NSMutableData::alloc()->initWithBytes_length(mBytes.data(), mBytes.size());
}

NS_DEFINE_CLASS(NSMutableData, c) {}

NSMutableData* NSMutableData::data() { return new_()->autorelease(); }

// Only reserves room; the length stays 0.
NSMutableData* NSMutableData::dataWithCapacity(NSUInteger capacity) {
  NSMutableData* d = new_();
  d->mBytes.reserve(capacity);
  return d->autorelease();
}

NSMutableData* NSMutableData::dataWithLength(NSUInteger length) {
  NSMutableData* d = new_();
  d->mBytes.resize(length);
  return d->autorelease();
}

NSMutableData* NSMutableData::dataWithData(NSData* data) {
  NSMutableData* d = NSMutableData::data();
  d->appendData(data);
  return d;
}

// Growth is filled with zeros, and may move the storage, leaving earlier mutableBytes pointers
// invalid.
void NSMutableData::setLength(NSUInteger length) { mBytes.resize(length); }

void NSMutableData::increaseLengthBy(NSUInteger extra) { mBytes.resize(mBytes.size() + extra); }

// The bytes must not lie in the receiver's own storage, which the insertion can move; appendData
// copies first for this reason.
void NSMutableData::appendBytes_length(const void* bytes, NSUInteger length) {
  if (bytes && length) mBytes.insert(mBytes.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
}

void NSMutableData::appendData(NSData* data) {
  if (!data) return;
  const std::vector<uint8_t> bytes = data->byteVector();  // the data may be the receiver
  mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
}

// Writing past the end extends the data, with zeros in a gap: 4 bytes and range {6, 2} give 8
// bytes, of which 4 and 5 are zero. The caller must supply range.length bytes.
void NSMutableData::replaceBytesInRange_withBytes(NSRange range, const void* bytes) {
  if (NSMaxRange(range) > mBytes.size()) mBytes.resize(NSMaxRange(range));
  std::memmove(mBytes.data() + range.location, bytes, range.length);
}

void NSMutableData::resetBytesInRange(NSRange range) {
  if (NSMaxRange(range) > mBytes.size()) mBytes.resize(NSMaxRange(range));
  std::memset(mBytes.data() + range.location, 0, range.length);
}
