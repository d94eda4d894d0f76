// A Pascal string of up to 255 characters that always keeps a NUL after its last character, so
// that its text can be read as a C string. No heap memory; throws nothing.
#pragma once

#include <CoreFoundation/MacTypes.h>

class CorePString {
public:
  CorePString() { mString[0] = 0, mString[1] = 0; }
  CorePString(const CorePString& other) = default;
  explicit CorePString(const char* text) { *this = text; }
  explicit CorePString(ConstStr255Param pstring) { *this = pstring; }

  CorePString& operator=(const CorePString& other) = default;
  CorePString& operator=(const char* text);            // up to 255 characters; null gives length 0
  CorePString& operator=(ConstStr255Param pstring);    // null gives length 0

  UInt8 strlen() const { return mString[0]; }
  size_t string_size() const { return size_t(mString[0]) + 1; }
  const char* c_str() const { return reinterpret_cast<const char*>(mString + 1); }
  ConstStr255Param p_str() const { return mString; }

  // Appends one character unless the string is full. Returns the text.
  char* strcatc(char c);
  // Appends as much of `rhs` as fits in 255 characters. Returns the text.
  char* strcat(ConstStr255Param rhs);
  // Copy at most `maxLength` characters into a Pascal buffer.
  UInt8 strcpy(StringPtr buffer, UInt8 maxLength) const;
  StringPtr AssignTo(StringPtr buffer, UInt8 maxLength) const;
  // Copies the text with its NUL; the buffer must hold string_size() bytes.
  char* AssignTo(char* buffer) const;

  bool operator==(ConstStr255Param rhs) const;
  bool operator==(const char* rhs) const;

private:
  char* text() { return reinterpret_cast<char*>(mString + 1); }
  void SetLength(size_t length);

  unsigned char mString[257];  // length byte, up to 255 characters, NUL
};
