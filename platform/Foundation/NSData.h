// NSData and NSMutableData: byte buffers.
#pragma once

#include "NSObject.h"
#include "NSRange.h"

#include <vector>

class NSString;
class NSMutableData;

class NSData : public NSObject {
  NS_DECLARE_CLASS(NSData, NSObject)

public:
  static NSData* data();
  static NSData* dataWithBytes_length(const void* bytes, NSUInteger length);
  static NSData* dataWithData(NSData* data);
  // nil when the file cannot be read.
  static NSData* dataWithContentsOfFile(NSString* path);
  // Copies the bytes into an autoreleased object; null or a CF object of another type gives nil.
  static NSData* fromCFData(CFDataRef data);
  NSData* initWithBytes_length(const void* bytes, NSUInteger length);
  // Releases the receiver and answers nil when the file cannot be read.
  NSData* initWithContentsOfFile(NSString* path);

  // Points into the live storage: valid until the data changes its length or is destroyed, and
  // possibly null when empty.
  const void* bytes() const { return mBytes.data(); }
  NSUInteger length() const { return mBytes.size(); }
  // A reference, not a copy; on mutable data it shows later changes.
  const std::vector<uint8_t>& byteVector() const { return mBytes; }
  void getBytes_length(void* buffer, NSUInteger length) const;
  void getBytes_range(void* buffer, NSRange range) const;  // raises NSRangeException past the end
  NSData* subdataWithRange(NSRange range) const;
  BOOL isEqualToData(NSData* other) const;
  // Written whole or not at all when atomically (a temporary file in the same folder, then rename).
  BOOL writeToFile_atomically(NSString* path, BOOL atomically) const;
  // A new CFData with the bytes; the caller owns it.
  CFDataRef copyCFData() const;

  BOOL isEqual(id object) const override;
  NSUInteger hash() const override;
  NSString* description() const override;
  id copyWithZone(NSZone* zone) const override;
  id mutableCopyWithZone(NSZone* zone) const override;
  // The caller owns the result, which is the receiver itself when that is immutable.
  NSData* copy() const { return static_cast<NSData*>(copyWithZone(nullptr)); }
  NSMutableData* mutableCopy() const;

protected:
  // Shared with NSMutableData, which adds no storage of its own and changes these bytes directly.
  std::vector<uint8_t> mBytes;
};

class NSMutableData : public NSData {
  NS_DECLARE_CLASS(NSMutableData, NSData)

public:
  // These four hide the creators of the same name in NSData, so calling them on NSMutableData
  // gives a mutable object. The inherited dataWithBytes_length still makes a plain NSData.
  static NSMutableData* data();
  static NSMutableData* dataWithCapacity(NSUInteger capacity);
  static NSMutableData* dataWithLength(NSUInteger length);
  static NSMutableData* dataWithData(NSData* data);
  void* mutableBytes() { return mBytes.data(); }
  // Callers may resize the vector directly, with the same effect on earlier pointers as setLength.
  std::vector<uint8_t>& mutableByteVector() { return mBytes; }
  void setLength(NSUInteger length);
  void increaseLengthBy(NSUInteger extra);
  void appendBytes_length(const void* bytes, NSUInteger length);
  void appendData(NSData* data);
  void replaceBytesInRange_withBytes(NSRange range, const void* bytes);
  void resetBytesInRange(NSRange range);
};

// Defined down here because the static_cast needs the complete NSMutableData type.
inline NSMutableData* NSData::mutableCopy() const { return static_cast<NSMutableData*>(mutableCopyWithZone(nullptr)); }
