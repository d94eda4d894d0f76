/*
 * Keeps a length byte and a closing NUL in step, so that one buffer serves as both a Pascal and a
 * C string. The assignments and appends here put the characters in place first, then call
 * SetLength, which writes both markers. Lengths stay within 0 to 255, so the NUL lands at index
 * 256 at the latest.
 */
#include "CorePString.h"

#include "CoreMachDebugLog.h"

#include <algorithm>
#include <cstring>

void CorePString::SetLength(size_t length) {
  mString[0] = UInt8(length);
  mString[length + 1] = 0;
}

CorePString& CorePString::operator=(const char* text) {
  const size_t length = text ? ::strnlen(text, 255) : 0;
  std::memcpy(mString + 1, text ? text : "", length);
  SetLength(length);
  return *this;
}

CorePString& CorePString::operator=(ConstStr255Param pstring) {
  const size_t length = pstring ? pstring[0] : 0;
  // Self-assignment leaves the characters alone; a null source has length 0, so nothing moves.
  if (pstring != mString) std::memmove(mString + 1, pstring ? pstring + 1 : mString + 1, length);
  SetLength(length);
  return *this;
}

char* CorePString::strcatc(char c) {
  if (mString[0] < 255) {
    mString[mString[0] + 1] = static_cast<unsigned char>(c);
    SetLength(mString[0] + 1u);
  }
  return text();
}

char* CorePString::strcat(ConstStr255Param rhs) {
  const size_t pstring_len = mString[0];
  const size_t rhs_len = rhs ? rhs[0] : 0;
  // Reports when both strings are empty, then carries on.
  VERIFY(pstring_len+rhs_len);
  // The sum can pass 255; the length byte cannot, so the appended part is cut.
  const size_t appended = std::min(rhs_len, 255 - pstring_len);
  // With 250 characters held and 10 offered, 5 are appended.
  if (appended) std::memmove(mString + 1 + pstring_len, rhs + 1, appended);
  SetLength(pstring_len + appended);
  return text();
}

// The buffer needs room for the length byte plus up to maxLength characters.
UInt8 CorePString::strcpy(StringPtr buffer, UInt8 maxLength) const {
  const UInt8 length = std::min(mString[0], maxLength);
  if (!buffer) return 0;
  buffer[0] = length;
  std::memmove(buffer + 1, mString + 1, length);
  return length;
}

StringPtr CorePString::AssignTo(StringPtr buffer, UInt8 maxLength) const {
  strcpy(buffer, maxLength);
  return buffer;
}

char* CorePString::AssignTo(char* buffer) const {
  if (buffer) std::memmove(buffer, mString + 1, string_size());
  return buffer;
}

bool CorePString::operator==(ConstStr255Param rhs) const { return rhs && *this == CorePString(rhs).c_str(); }

bool CorePString::operator==(const char* rhs) const { return rhs && std::strcmp(c_str(), rhs) == 0; }
