/*
 * Keeps a text in a heap buffer of known size. Texts mostly arrive through Alloc, which gets a
 * larger buffer from Reallocate when needed and copies with safe_strcpy; joined and formatted
 * texts are built elsewhere first, while the hex conversions size the buffer and then write into
 * it directly. mText and mSize change together: a buffer of at least one byte, or null and 0 after
 * Delete. In that second state RequireText throws until something allocates again.
 */
#include "CoreCString.h"

#include "CorePString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr size_t kMaxSize = 65535;
constexpr size_t kPrintfBufferSize = 2050;
constexpr size_t kPrintfMaxLength = 2048;

[[noreturn]] void ThrowNil() { throw CoreException("Nil exception pointer"); }
[[noreturn]] void ThrowInvariant() { throw CoreException("Invariant failed"); }

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Construction and allocation

CoreCString::CoreCString() { Alloc(static_cast<const char*>(nullptr), 0); }
CoreCString::CoreCString(const char* text, UInt16 size) { Alloc(text, size); }
CoreCString::CoreCString(const CoreCString& other, UInt16 size) { Alloc(other.mText, size); }
CoreCString::CoreCString(const CorePString& pstring, UInt16 size) { Alloc(pstring.c_str(), size); }
CoreCString::CoreCString(const std::string& text, UInt16 size) { Alloc(text.c_str(), size); }
CoreCString::CoreCString(ConstStr255Param pstring, UInt16 size) { Alloc(pstring, size); }
CoreCString::CoreCString(FourCharCode code, UInt16) { ConstructFourCharCode(code); }

CoreCString::~CoreCString() { Delete(); }

// The new buffer is obtained before the old one is released, so a failed allocation leaves the
// object unchanged. The size wanted must be at least 1 for the NUL written here; the callers count
// that byte in.
void CoreCString::Reallocate(size_t wanted) {
  if (wanted > kMaxSize) ThrowInvariant();
  char* fresh = new char[wanted];
  fresh[0] = '\0';
  delete[] mText;
  mText = fresh;
  mSize = wanted;
}

void CoreCString::Alloc(const char* text, UInt16 minSize) {
  // The text may lie in this object's own buffer (s = s, Alloc(s.c_str(), n)): keep a copy.
  std::string own;
  if (text && mText && uintptr_t(text) >= uintptr_t(mText) && uintptr_t(text) < uintptr_t(mText) + mSize) {
    own = text;
    text = own.c_str();
  }
  // "hello" needs 6 bytes: with minSize 0 the result is 6, with 32 it is 32. A larger buffer that
  // is already there stays, so Alloc alone never shrinks it.
  const size_t wanted = std::max<size_t>((text ? std::strlen(text) : 0) + 1, minSize);
  if (wanted > kMaxSize) ThrowInvariant();
  if (!mText || mSize < wanted) Reallocate(wanted);
  safe_strcpy(text);
}

void CoreCString::Alloc(ConstStr255Param pstring, UInt16 minSize) {
  const CorePString copy(pstring);
  Alloc(copy.c_str(), minSize);
}

void CoreCString::Alloc(UInt16 minSize) { Alloc(static_cast<const char*>(nullptr), minSize); }

char* CoreCString::safe_strncpy(const char* text, size_t count) {
  RequireText();
  // The length is settled before the first write and memmove allows overlap, so text may point
  // into this buffer. mSize is at least 1 whenever there is a buffer, so mSize - 1 does not wrap.
  size_t length = 0;
  if (text) {
    // The smaller of the text's length and the count: never read past either.
    length = std::min(::strnlen(text, count), mSize - 1);
    std::memmove(mText, text, length);
  }
  mText[length] = '\0';
  return mText;
}

char* CoreCString::safe_strcpy(const char* text) { return safe_strncpy(text, text ? std::strlen(text) : 0); }

void CoreCString::Delete() {
  delete[] mText;
  mText = nullptr;
  mSize = 0;
}

void CoreCString::Empty() { RequireText()[0] = '\0'; }

char* CoreCString::RequireText() const {
  if (!mText) ThrowNil();
  return mText;
}

// Assignment

CoreCString& CoreCString::operator=(const char* text) {
  // The copy is taken before Delete because text may be this object's own buffer, as in
  // self-assignment. The buffer is then made anew at length + 1 bytes, so a larger capacity is
  // lost, also when one CoreCStringSized is assigned to another.
  const std::string copy(text ? text : "");
  Delete();
  Alloc(copy.c_str(), 0);
  return *this;
}

CoreCString& CoreCString::operator=(const CoreCString& other) { return *this = other.mText; }

CoreCString& CoreCString::operator=(const CorePString& pstring) { return *this = pstring.c_str(); }

CoreCString& CoreCString::operator=(ConstStr255Param pstring) { return *this = CorePString(pstring).c_str(); }

CoreCString& CoreCString::operator=(CFStringRef string) {
  Delete();
  if (!string) return *this;
  // Mac Roman uses one byte per character, so the count of UTF-16 units plus the NUL is enough.
  Reallocate(size_t(CFStringGetLength(string)) + 1);
  if (!CFStringGetCString(string, mText, CFIndex(mSize), kCFStringEncodingMacRoman)) mText[0] = '\0';
  return *this;
}

// Access

char* CoreCString::AssignTo(char* buffer) const {
  const char* text = RequireText();
  if (!buffer) ThrowNil();
  std::memmove(buffer, text, std::strlen(text) + 1);
  return buffer;
}

StringPtr CoreCString::AssignTo(StringPtr buffer, UInt8 maxLength) const {
  return AssignTo(buffer, maxLength, RequireText());
}

StringPtr CoreCString::AssignTo(StringPtr buffer, UInt8 maxLength, const char* text) {
  const size_t length = text ? std::min<size_t>(std::strlen(text), maxLength) : 0;
  if (buffer) {
    buffer[0] = UInt8(length);
    if (length) std::memmove(buffer + 1, text, length);
  }
  return buffer;
}

// Reads a leading number and ignores what follows, so "12.5mm" gives 12.5; a text that does not
// start with a number gives 0.0, which cannot be told from a real zero.
double CoreCString::AsDouble() const {
  double value = 0.0;
  return std::sscanf(RequireText(), "%lf", &value) == 1 ? value : 0.0;
}

bool CoreCString::operator==(const char* rhs) const {
  const char* text = RequireText();
  if (!rhs) ThrowNil();
  return std::strcmp(text, rhs) == 0;
}

bool CoreCString::operator==(ConstStr255Param rhs) const { return *this == CorePString(rhs).c_str(); }

// Growth

char* CoreCString::strcat(const char* text) {
  const char* own = RequireText();
  if (!text) return mText;
  const size_t length = std::strlen(own), added = std::strlen(text);
  if ((length + 1) + (added + 1) > kMaxSize) ThrowInvariant();
  // Joined outside the buffer, because growing replaces the memory that own, and possibly text,
  // points into; s += s therefore doubles the text.
  const std::string joined = std::string(own, length) + std::string(text, added);
  Alloc(joined.c_str(), 0);
  return mText;
}

CoreCString& CoreCString::operator+=(const CoreCString& other) {
  strcat(other.mText);
  return *this;
}

CoreCString& CoreCString::operator+=(const char* text) {
  strcat(text);
  return *this;
}

CoreCString& CoreCString::operator+=(ConstStr255Param pstring) {
  const CoreCString text(pstring);
  strcat(text.c_str());
  return *this;
}

char* CoreCString::safe_strcat(const char* text) {
  RequireText();
  if (!text) ThrowNil();
  const size_t length = std::strlen(mText);
  // With 8 allocated bytes and "hello" in them, 8 - 1 - 5 leaves room for 2 characters; the rest
  // is dropped without an error.
  const size_t added = std::min(std::strlen(text), mSize - 1 - length);
  std::memmove(mText + length, text, added);
  mText[length + added] = '\0';
  return mText;
}

// Formatting

char* CoreCString::printf(const char* format, ...) {
  if (!format) ThrowNil();
  // A separate buffer lets the arguments point into this object's own text, which stays intact
  // until Alloc.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPrintfBufferSize]);
  if (!buffer) ThrowNil();
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer.get(), kPrintfBufferSize, format, args);
  va_end(args);
  // vsnprintf reports the full length even when it cuts the text, so this catches anything too
  // long. A text of 2,049 characters would fit the buffer but is refused too.
  if (length < 0 || size_t(length) > kPrintfMaxLength) ThrowInvariant();
  Alloc(buffer.get(), 0);
  return mText;
}

char* CoreCString::sprintf(char* buffer, size_t bufferSize, const char* format, ...) {
  if (!buffer || !format) ThrowNil();
  if (bufferSize) buffer[0] = '\0';
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, bufferSize, format, args);
  va_end(args);
  if (length < 0 || size_t(length) >= bufferSize) ThrowInvariant();
  Alloc(buffer, 0);
  return mText;
}

bool CoreCString::ConstructFourCharCode(FourCharCode code) {
  Delete();
  // Calls the member printf, whose Alloc measures the text up to its first NUL: a zero byte in the
  // code ends the result there, without the closing apostrophe.
  printf("0x%08lx '%c%c%c%c'", static_cast<unsigned long>(code), char(code >> 24), char(code >> 16), char(code >> 8),
         char(code));
  return mText != nullptr;
}

// Trimming

char* CoreCString::trim_leading_whitespace() {
  char* text = RequireText();
  char* first = text;
  while (IsWhiteSpace(*first)) ++first;
  if (first != text) std::memmove(text, first, std::strlen(first) + 1);
  return text;
}

char* CoreCString::trim_trailing_whitespace() {
  char* text = RequireText();
  for (size_t length = std::strlen(text); length > 0 && IsWhiteSpace(text[length - 1]); --length)
    text[length - 1] = '\0';
  return text;
}

char* CoreCString::trim_trailing_and_leading_whitespace() {
  trim_leading_whitespace();
  return trim_trailing_whitespace();
}

// Hexadecimal

const char* CoreCString::HexDigitPairFromByte(const UInt8* byte, char separator) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  thread_local char pair[4];
  if (!byte) ThrowNil();
  pair[0] = kDigits[*byte >> 4];
  pair[1] = kDigits[*byte & 0x0F];
  pair[2] = '\0';
  if (separator) {
    const auto s = static_cast<unsigned char>(separator);
    pair[2] = s < 32 || s > 127 ? ' ' : separator;
    pair[3] = '\0';
  }
  return pair;
}

char* CoreCString::EncodeHexString(const void* data, size_t length, size_t maxCount, char separator) {
  const size_t count = std::min(maxCount ? maxCount : length, length);
  if (count && !data) ThrowNil();
  // Each byte takes at most 3 characters, so 4 per byte plus 9 is ample. The most that passes is
  // 16,381 bytes: 16,381 * 4 + 9 = 65,533, which still fits the UInt16 cast below.
  if (count * 4 + 9 > kMaxSize) ThrowInvariant();
  const std::string bytes(static_cast<const char*>(data), count);  // data may be this object's own text
  Alloc(UInt16(count * 4 + 9));
  char* out = mText;
  // The separator follows the last pair as well: "AB" with a space becomes "41 42 ".
  for (unsigned char byte : bytes) {
    const char* pair = HexDigitPairFromByte(&byte, separator);
    const size_t n = std::strlen(pair);
    std::memcpy(out, pair, n + 1);
    out += n;
  }
  return mText;
}

char* CoreCString::HexData(const void* data, size_t length, size_t maxCount) {
  return EncodeHexString(data, length, maxCount, ' ');
}

char* CoreCString::AsHexString() {
  const char* text = RequireText();
  if (!*text) return mText;
  const std::string own(text);
  return HexData(own.data(), own.size(), 0);
}

char* CoreCString::DecodeHexString(const char* hex) {
  if (!hex) ThrowNil();
  const std::string digits(hex);  // hex may be this object's own text
  // "0x414" has the digits 0, 4, 1 and 4, as the x is skipped: that makes two bytes, 04 and 14.
  const size_t count = size_t(std::count_if(digits.begin(), digits.end(), [](char c) { return HexValue(c) >= 0; }));
  if (count / 2 + 9 > kMaxSize) ThrowInvariant();
  Alloc(UInt16(count / 2 + 9));
  size_t written = 0;
  int high = -1;
  for (char c : digits) {
    if (written == count / 2) break;
    const int value = HexValue(c);
    if (value < 0) continue;
    if (high < 0) {
      high = value;
      continue;
    }
    mText[written++] = char((high << 4) | value);
    // Keeps the buffer terminated after each byte. A decoded 00 ends the text for functions that
    // measure it with strlen.
    mText[written] = '\0';
    high = -1;
  }
  return mText;
}

// CoreCStringSized

CoreCStringSized::CoreCStringSized(UInt16 size) : CoreCString() { Alloc(size); }

CoreCStringSized::CoreCStringSized(const CoreCStringSized& other) : CoreCString(other, UInt16(other.mSize)) {}

CoreCStringSized::CoreCStringSized(const char* text, UInt16 size) : CoreCString(text, size) {}

CoreCStringSized::CoreCStringSized(ConstStr255Param pstring, UInt16 size) : CoreCString(pstring, size) {}

CoreCStringSized::CoreCStringSized(FourCharCode code, UInt16 size) : CoreCString() {
  char text[7] = {'\'', 0, 0, 0, 0, '\'', 0};
  std::memcpy(text + 1, &code, 4);  // memory order; a zero byte ends the text there
  Alloc(text, size);
}

// Hides the growing strcat of the base without overriding it: a call through a CoreCString
// reference, and every +=, still uses the base version and may enlarge the buffer.
char* CoreCStringSized::strcat(const char* text) {
  RequireText();
  if (!text) ThrowNil();
  const size_t length = std::strlen(mText), added = std::strlen(text);
  // A text that fills the buffer exactly is refused as well, although it would fit.
  if (length + added >= mSize - 1) ThrowInvariant();
  std::memmove(mText + length, text, added);
  mText[length + added] = '\0';
  return mText;
}

char* CoreCStringSized::truncate(char* position) {
  char* text = RequireText();
  // Compared as integers because position may point outside the buffer, where the order of
  // pointers is not defined.
  const uintptr_t p = uintptr_t(position), start = uintptr_t(text);
  if (p < start || p > start + std::strlen(text)) ThrowInvariant();
  *position = '\0';
  return text;
}
