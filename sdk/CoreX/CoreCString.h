// Owned, heap-allocated, NUL-terminated byte strings with a remembered allocation size, and their
// fixed-capacity variant. Texts are bytes: no encoding, byte lengths, byte-wise comparisons.
//
// A reading operation on an object without a text, or a null argument where one is needed, throws
// CoreException("Nil exception pointer"); a failed length or position check throws
// CoreException("Invariant failed"). The allocated size is a 16-bit quantity: a text that would
// need more than 65,535 bytes is refused with "Invariant failed".
#pragma once

#include "CoreException.h"

#include <CoreFoundation/CoreFoundation.h>

#include <string>

class CorePString;

class CoreCString {
public:
  CoreCString();
  explicit CoreCString(const char* text, UInt16 size = 0);
  CoreCString(const CoreCString& other, UInt16 size = 0);
  explicit CoreCString(const CorePString& pstring, UInt16 size = 0);
  explicit CoreCString(const std::string& text, UInt16 size = 0);  // up to its first NUL
  explicit CoreCString(ConstStr255Param pstring, UInt16 size = 0);
  // "0x61626364 'abcd'"; the size is not used.
  CoreCString(FourCharCode code, UInt16 size);
  virtual ~CoreCString();

  CoreCString& operator=(const char* text);
  CoreCString& operator=(const CoreCString& other);
  CoreCString& operator=(const CorePString& pstring);
  CoreCString& operator=(ConstStr255Param pstring);  // null gives the empty text
  // The string in Mac Roman; a null string leaves no text at all, an unconvertible one the empty text.
  CoreCString& operator=(CFStringRef string);

  // Allocation core: the text in a buffer of at least `minSize` bytes (an existing buffer that is
  // large enough is kept).
  void Alloc(const char* text, UInt16 minSize);
  void Alloc(ConstStr255Param pstring, UInt16 minSize);
  void Alloc(UInt16 minSize);
  // Empties, then copies at most `count` characters of `text`, cut to the allocated size.
  char* safe_strncpy(const char* text, size_t count);
  char* safe_strcpy(const char* text);
  void Delete();
  void Empty();

  const char* Get_const_cstring() const { return mText; }
  const char* c_str() const { return mText; }
  size_t AllocatedSize() const { return mSize; }

  // Copies the text with its NUL into `buffer`, which must hold it.
  char* AssignTo(char* buffer) const;
  StringPtr AssignTo(StringPtr buffer, UInt8 maxLength) const;
  // At most `maxLength` characters of `text` as a Pascal string (no NUL added); null gives length 0.
  static StringPtr AssignTo(StringPtr buffer, UInt8 maxLength, const char* text);
  double AsDouble() const;
  bool operator==(const char* rhs) const;
  bool operator==(ConstStr255Param rhs) const;

  // Grows to hold the whole concatenation. A null argument appends nothing.
  char* strcat(const char* text);
  CoreCString& operator+=(const CoreCString& other);
  CoreCString& operator+=(const char* text);
  CoreCString& operator+=(ConstStr255Param pstring);
  // Appends what fits in the current buffer.
  char* safe_strcat(const char* text);

  // Formatted text of at most 2,048 characters.
  char* printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Formats into the caller's buffer (which must hold the whole text) and takes the result.
  char* sprintf(char* buffer, size_t bufferSize, const char* format, ...) __attribute__((format(printf, 4, 5)));
  bool ConstructFourCharCode(FourCharCode code);

  char* trim_leading_whitespace();
  char* trim_trailing_whitespace();
  char* trim_trailing_and_leading_whitespace();

  // Two upper-case hexadecimal digits and the separator (a space for a control or non-ASCII one;
  // none for NUL), in a buffer of the calling thread that the next call overwrites.
  static const char* HexDigitPairFromByte(const UInt8* byte, char separator);
  // One digit pair and separator per byte, at most `maxCount` bytes when it is not 0.
  char* EncodeHexString(const void* data, size_t length, size_t maxCount, char separator);
  char* HexData(const void* data, size_t length, size_t maxCount);
  char* AsHexString();
  // Pairs the hexadecimal digits of `hex`, skipping everything else; an odd last digit is ignored.
  char* DecodeHexString(const char* hex);

protected:
  char* RequireText() const;
  void Reallocate(size_t wanted);

  char* mText = nullptr;
  size_t mSize = 0;  // 0 ... 65,535
};

class CoreCStringSized : public CoreCString {
public:
  explicit CoreCStringSized(UInt16 size);
  CoreCStringSized(const CoreCStringSized& other);  // keeps the allocated size
  CoreCStringSized(const char* text, UInt16 size);
  CoreCStringSized(ConstStr255Param pstring, UInt16 size);
  // The four bytes of the code in memory order between apostrophes: 'abcd' gives "'dcba'" here.
  CoreCStringSized(FourCharCode code, UInt16 size);

  // Appends only when the result stays below the allocated size minus one.
  char* strcat(const char* text);
  // Ends the text at `position`, which must lie within the text or on its NUL.
  char* truncate(char* position);
};
