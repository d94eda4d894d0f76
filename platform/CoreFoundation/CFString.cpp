/*
 * Implements CFString over String, which keeps its text as UTF-16 units, so lengths, ranges and
 * indexes count units and a character beyond U+FFFF counts as two. References pass through
 * AsString, and the modifying functions through Mutable, which yields null for an immutable string
 * and so turns the call into a no-op. Bytes in other encodings enter by Decode and leave by
 * Encode, either of which can fail. Formatting runs in UTF-8 and is converted back. Constant
 * strings are created once per text, in a locked table, and live for ever.
 */
#include "CFStringEncodingConverter.h"
#include "CFStringObject.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace CF {

CFTypeID String::Type() {
  static const CFTypeID type = RegisterType("CFString");
  return type;
}

std::string String::UTF8() const { return Encoding::ToUTF8(mChars); }

// The cast is unchecked: other must already be known to be a CFString.
bool String::Equals(const Object& other) const { return mChars == static_cast<const String&>(other).mChars; }

// Hashes the same units that Equals compares, so equal strings, mutable or not, hash alike. The
// hash of a mutable string changes with its text.
CFHashCode String::Hash() const { return std::hash<std::u16string>{}(mChars); }

CFStringRef MakeString(const std::string& utf8) { return new String(Encoding::FromUTF8(utf8), false); }

namespace {

// Null both for a missing string and for an immutable one, so callers need a single check before
// they modify.
String* Mutable(CFMutableStringRef ref) {
  auto* s = const_cast<String*>(AsString(ref));
  return s && s->IsMutable() ? s : nullptr;
}

// Formats printf directives one at a time so that %@ can take a CF object between them.
std::string Format(const char* format, va_list args) {
  std::string out;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    // Remembers the percent sign, so that an unknown directive can be copied out as written.
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string directive = "%";
    int starArgs[2];
    int stars = 0;
    while (*p && std::strchr("-+ #0'", *p)) directive += *p++;
    // The first turn reads the width, the second the precision, if a dot follows.
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        directive += *p++;
      }
      if (*p == '*') {
        // A star's value comes before the converted value in the argument list, so it has to be
        // read now, in order, and kept for emit.
        starArgs[stars++] = va_arg(args, int);
        directive += '*';
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') directive += *p++;
      }
    }
    // Kept apart from the directive so that the cases below can test it and %@ can drop it.
    // "%-10.3ld" splits into "%-10.3", "l" and 'd'.
    std::string length;
    while (*p && std::strchr("hlqLjzt", *p)) length += *p++;
    // A format that ends inside a directive gives type 0, which reaches the default case and is
    // kept as text.
    char type = *p ? *p++ : 0;
    // Puts the directive together again and lets snprintf format the one value, with the star
    // values before it. The value must already have the type that the length and conversion call
    // for.
    auto emit = [&](auto value) {
      const std::string full = directive + length + type;
      char small[128];
      int n = stars == 2   ? std::snprintf(small, sizeof small, full.c_str(), starArgs[0], starArgs[1], value)
              : stars == 1 ? std::snprintf(small, sizeof small, full.c_str(), starArgs[0], value)
                           : std::snprintf(small, sizeof small, full.c_str(), value);
      if (n < 0) return;
      // snprintf answers the full length without the NUL. A result of 127 bytes fits; one of 128
      // was cut short and is formatted again into 129 bytes, of which the last, the NUL, is not
      // appended.
      if (size_t(n) < sizeof small) {
        out.append(small, size_t(n));
        return;
      }
      std::string big(size_t(n) + 1, '\0');
      stars == 2   ? std::snprintf(big.data(), big.size(), full.c_str(), starArgs[0], starArgs[1], value)
      : stars == 1 ? std::snprintf(big.data(), big.size(), full.c_str(), starArgs[0], value)
                   : std::snprintf(big.data(), big.size(), full.c_str(), value);
      out.append(big.data(), size_t(n));
    };
    const bool isLong = length == "l", isLongLong = length == "ll" || length == "q";
    switch (type) {
      case '@': {  // width and precision apply to the description as to a C string
        CFTypeRef object = va_arg(args, CFTypeRef);
        const std::string text = object ? AsObject(object)->Description() : "(null)";
        // The directive is about to become %s, and a leftover "l" would make it %ls, which expects
        // wide characters. So "%5@" with the description "ab" is formatted as "%5s" and gives
        // three spaces and "ab".
        length.clear();
        type = 's';
        emit(text.c_str());
        break;
      }
      case 'd': case 'i':
        // Each argument must be read with the type it was passed as, or the ones after it are
        // misread. Values for h and hh arrive promoted to int, so they take the last branch, and
        // snprintf narrows them by the length.
        if (isLongLong) emit(va_arg(args, long long));
        else if (isLong || length == "z" || length == "t" || length == "j") emit(va_arg(args, long));
        else emit(va_arg(args, int));
        break;
      case 'u': case 'o': case 'x': case 'X': case 'c':
        if (isLongLong) emit(va_arg(args, unsigned long long));
        else if (isLong || length == "z" || length == "t" || length == "j") emit(va_arg(args, unsigned long));
        else emit(va_arg(args, unsigned int));
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        // A float is promoted to double when passed through an ellipsis, so only L needs a type of
        // its own.
        if (length == "L") emit(va_arg(args, long double));
        else emit(va_arg(args, double));
        break;
      case 's': emit(va_arg(args, const char*)); break;
      case 'p': emit(va_arg(args, void*)); break;
      case 'S': {  // a NUL-terminated UTF-16 text
        const auto* units = va_arg(args, const UniChar*);
        // A null pointer counts zero units and adds nothing.
        size_t n = 0;
        while (units && units[n]) ++n;
        out += Encoding::ToUTF8(std::u16string_view(reinterpret_cast<const char16_t*>(units), n));
        break;
      }
      default:  // not a conversion we know: keep the text as written
        // No value is read for it, so the next directive takes the argument this one might have
        // been meant for.
        out.append(start, size_t(p - start));
        break;
    }
  }
  return out;
}

// Checks nothing: the caller makes sure that n is not negative and that chars has that many units.
// Null with 0 gives an empty view.
std::u16string_view View(const UniChar* chars, CFIndex n) {
  return {reinterpret_cast<const char16_t*>(chars), size_t(n)};
}

}  // namespace
}  // namespace CF

using CF::AsString;
using CF::Encoding::Decode;
using CF::Encoding::Encode;

CFTypeID CFStringGetTypeID() { return CF::String::Type(); }

// Null when the bytes cannot be decoded. The new string belongs to the caller.
CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
  if (!cStr) return nullptr;
  auto chars = Decode(cStr, encoding);
  return chars ? new CF::String(std::move(*chars), false) : nullptr;
}

// The first byte is the length, 0 to 255, and the text follows it, so it needs no NUL at the end
// and may contain one.
CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, ConstStr255Param pStr, CFStringEncoding encoding) {
  if (!pStr) return nullptr;
  auto chars = Decode(std::string_view(reinterpret_cast<const char*>(pStr + 1), pStr[0]), encoding);
  return chars ? new CF::String(std::move(*chars), false) : nullptr;
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  // A null pointer is accepted only with a count of 0, which makes an empty string.
  if (numChars < 0 || (!chars && numChars > 0)) return nullptr;
  return new CF::String(std::u16string(CF::View(chars, numChars)), false);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean) {
  if (numBytes < 0 || (!bytes && numBytes > 0)) return nullptr;
  auto chars = Decode(std::string_view(reinterpret_cast<const char*>(bytes), size_t(numBytes)), encoding);
  return chars ? new CF::String(std::move(*chars), false) : nullptr;
}

// An immutable string cannot change, so another reference serves as the copy. A mutable one has to
// be duplicated, or later edits would show through. Either way the caller owns one reference.
CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef string) {
  const auto* s = AsString(string);
  if (!s) return nullptr;
  if (!s->IsMutable()) return static_cast<CFStringRef>(CFRetain(s));
  return new CF::String(s->Chars(), false);
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef string, CFRange range) {
  const auto* s = AsString(string);
  // The range must lie wholly inside the text: of five units {3, 2} gives the last two, {5, 0} an
  // empty string and {4, 2} null.
  if (!s || range.location < 0 || range.length < 0 || size_t(range.location + range.length) > s->Chars().size())
    return nullptr;
  return new CF::String(s->Chars().substr(size_t(range.location), size_t(range.length)), false);
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef, const void*, CFStringRef format, ...) {
  const auto* f = AsString(format);
  if (!f) return nullptr;
  va_list args;
  va_start(args, format);
  std::string text = CF::Format(f->UTF8().c_str(), args);
  va_end(args);
  return CF::MakeString(text);
}

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, const void*, CFStringRef format, va_list arguments) {
  const auto* f = AsString(format);
  if (!f) return nullptr;
  va_list args;
  // Format uses up the list it reads, so it gets a copy and the caller's list stays usable.
  va_copy(args, arguments);
  std::string text = CF::Format(f->UTF8().c_str(), args);
  va_end(args);
  return CF::MakeString(text);
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) { return new CF::String({}, true); }

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef string) {
  const auto* s = AsString(string);
  return s ? new CF::String(s->Chars(), true) : nullptr;
}

CFIndex CFStringGetLength(CFStringRef string) {
  const auto* s = AsString(string);
  return s ? CFIndex(s->Chars().size()) : 0;
}

// An index outside the text gives 0, the same as a NUL unit inside it; compare with the length
// first to tell them apart.
UniChar CFStringGetCharacterAtIndex(CFStringRef string, CFIndex index) {
  const auto* s = AsString(string);
  return s && index >= 0 && size_t(index) < s->Chars().size() ? s->Chars()[size_t(index)] : 0;
}

// The buffer needs room for range.length units; no NUL is added. A range that reaches outside the
// text writes nothing.
void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer) {
  const auto* s = AsString(string);
  if (!s || !buffer || range.location < 0 || range.length < 0 ||
      size_t(range.location + range.length) > s->Chars().size())
    return;
  std::copy_n(s->Chars().data() + range.location, range.length, reinterpret_cast<char16_t*>(buffer));
}

// The pointer leads into the string's own storage and lasts as long as the string. Mutable strings
// give null, as an edit could move that storage.
const UniChar* CFStringGetCharactersPtr(CFStringRef string) {
  const auto* s = AsString(string);
  return s && !s->IsMutable() ? reinterpret_cast<const UniChar*>(s->Chars().c_str()) : nullptr;
}

// All or nothing: the buffer is left untouched unless the whole text fits. "abc" needs a
// bufferSize of at least 4.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  const auto* s = AsString(string);
  if (!s || !buffer || bufferSize <= 0) return false;
  auto bytes = Encode(s->Chars(), encoding);
  if (!bytes || CFIndex(bytes->size()) >= bufferSize) return false;  // room for the NUL too
  std::memcpy(buffer, bytes->data(), bytes->size());
  buffer[bytes->size()] = '\0';
  return true;
}

const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding) {
  const auto* s = AsString(string);
  // Only constant strings of plain ASCII carry a literal, set by __CFStringMakeConstantString. For
  // others callers must be ready for null and use CFStringGetCString.
  if (!s || !s->Literal()) return nullptr;
  switch (encoding) {  // a literal is plain ASCII, the same bytes in each of these
    case kCFStringEncodingUTF8:
    case kCFStringEncodingASCII:
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingWindowsLatin1:
    case kCFStringEncodingISOLatin1:
    case kCFStringEncodingNextStepLatin:
      return s->Literal();
    default:
      return nullptr;
  }
}

Boolean CFStringGetPascalString(CFStringRef string, StringPtr buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  const auto* s = AsString(string);
  if (!s || !buffer || bufferSize < 1) return false;
  auto bytes = Encode(s->Chars(), encoding);
  // The length has to fit in the one leading byte, and the buffer must hold that byte as well:
  // "abc" needs 4 bytes. No NUL is written.
  if (!bytes || bytes->size() > 255 || CFIndex(bytes->size()) + 1 > bufferSize) return false;
  buffer[0] = UInt8(bytes->size());
  std::memcpy(buffer + 1, bytes->data(), bytes->size());
  return true;
}

// Converts character by character and stops at the first that does not fit or cannot be encoded.
// It returns the units consumed, so a caller can go on from range.location plus the result. With a
// null buffer it only measures, and maxBufLen is ignored.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, UInt8 lossByte, Boolean,
                         UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
  const auto* s = AsString(string);
  CFIndex converted = 0, used = 0;
  if (s && range.location >= 0 && range.length >= 0 && size_t(range.location + range.length) <= s->Chars().size()) {
    const std::u16string_view chars(s->Chars().data() + range.location, size_t(range.length));
    for (size_t i = 0; i < chars.size(); ++i) {
      // A high surrogate is encoded together with the unit after it, as half a pair is no
      // character. U+1F600 is D83D DE00: in UTF-8 it adds 4 to used and 2 to converted.
      size_t take = (i + 1 < chars.size() && chars[i] >= 0xD800 && chars[i] <= 0xDBFF) ? 2 : 1;
      auto bytes = Encode(chars.substr(i, take), encoding);
      if (!bytes) {
        // A loss byte of 0 means that no replacement is wanted, so the conversion ends here.
        // Otherwise one byte stands in for the whole character, pair or not.
        if (!lossByte) break;
        bytes = std::string(1, char(lossByte));
      }
      // Checked before anything is copied, so a character is never split at the end of the buffer.
      if (buffer && used + CFIndex(bytes->size()) > maxBufLen) break;
      if (buffer) std::memcpy(buffer + used, bytes->data(), bytes->size());
      used += CFIndex(bytes->size());
      converted += CFIndex(take);
      // The loop itself steps over one unit; this skips the second half of a pair.
      i += take - 1;
    }
  }
  if (usedBufLen) *usedBufLen = used;
  return converted;
}

// An upper bound for a text of that many units, without a byte for a closing NUL.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  return length * CF::Encoding::MaxBytesPerUnit(encoding);
}

Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding) { return CF::Encoding::IsAvailable(encoding); }

CFStringEncoding CFStringGetSystemEncoding() { return kCFStringEncodingMacRoman; }

// UTF-16 is how every string is stored here, whatever it was made from.
CFStringEncoding CFStringGetFastestEncoding(CFStringRef) { return kCFStringEncodingUnicode; }

CFStringRef CFStringGetNameOfEncoding(CFStringEncoding encoding) {
  const char* name = CF::Encoding::Name(encoding);
  // A constant string, so the caller gets a name it does not have to release.
  return name ? __CFStringMakeConstantString(name) : nullptr;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
  const auto* x = AsString(a);
  const auto* y = AsString(b);
  // A null string sorts before any other, and two nulls are equal.
  if (!x || !y) return x ? kCFCompareGreaterThan : y ? kCFCompareLessThan : kCFCompareEqualTo;
  // Folds only the ASCII letters, 'A' (65) to 'a' (97); accented capitals stay distinct from their
  // small letters.
  auto fold = [&](char16_t c) -> char16_t {
    return (options & kCFCompareCaseInsensitive) && c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
  };
  const auto& s = x->Chars();
  const auto& t = y->Chars();
  if (options & kCFCompareNumerically) {
    size_t i = 0, j = 0;
    while (i < s.size() && j < t.size()) {
      // Where both texts have digits, the whole runs are compared as numbers: "file9" comes before
      // "file10", though '9' is greater than '1'. Runs of equal value are passed over, so "a01"
      // and "a1" compare equal.
      if (s[i] >= '0' && s[i] <= '9' && t[j] >= '0' && t[j] <= '9') {
        unsigned long long m = 0, n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') m = m * 10 + (s[i++] - '0');
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') n = n * 10 + (t[j++] - '0');
        if (m != n) return m < n ? kCFCompareLessThan : kCFCompareGreaterThan;
        continue;
      }
      const char16_t c = fold(s[i++]), d = fold(t[j++]);
      if (c != d) return c < d ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    // One text has ended with no difference found; the one with units left is the greater.
    if (i < s.size()) return kCFCompareGreaterThan;
    return j < t.size() ? kCFCompareLessThan : kCFCompareEqualTo;
  }
  const size_t n = std::min(s.size(), t.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = fold(s[i]), d = fold(t[i]);
    if (c != d) return c < d ? kCFCompareLessThan : kCFCompareGreaterThan;
  }
  // All shared units match, so a text that is the beginning of the other sorts first.
  if (s.size() == t.size()) return kCFCompareEqualTo;
  return s.size() < t.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}

// An empty prefix matches any string; a null argument matches none.
Boolean CFStringHasPrefix(CFStringRef string, CFStringRef prefix) {
  const auto* s = AsString(string);
  const auto* p = AsString(prefix);
  return s && p && s->Chars().starts_with(p->Chars());
}

Boolean CFStringHasSuffix(CFStringRef string, CFStringRef suffix) {
  const auto* s = AsString(string);
  const auto* p = AsString(suffix);
  return s && p && s->Chars().ends_with(p->Chars());
}

CFRange CFStringFind(CFStringRef string, CFStringRef toFind, CFStringCompareFlags options) {
  const auto* s = AsString(string);
  const auto* f = AsString(toFind);
  // An empty search text counts as not found, unlike in std::u16string, which would find it at the
  // start.
  if (!s || !f || f->Chars().empty()) return {kCFNotFound, 0};
  // In "abcabc", "bc" is found at 1, or at 4 when searching backwards.
  const size_t at = (options & kCFCompareBackwards) ? s->Chars().rfind(f->Chars()) : s->Chars().find(f->Chars());
  if (at == std::u16string::npos) return {kCFNotFound, 0};
  return {CFIndex(at), CFIndex(f->Chars().size())};
}

// Reads the number at the start, after any white space, and ignores what follows: "12ab" gives 12
// and "ab" gives 0.
SInt32 CFStringGetIntValue(CFStringRef string) {
  const auto* s = AsString(string);
  return s ? SInt32(std::strtol(s->UTF8().c_str(), nullptr, 10)) : 0;
}

double CFStringGetDoubleValue(CFStringRef string) {
  const auto* s = AsString(string);
  return s ? std::strtod(s->UTF8().c_str(), nullptr) : 0.0;
}

void CFStringAppend(CFMutableStringRef string, CFStringRef appended) {
  auto* s = CF::Mutable(string);
  const auto* a = AsString(appended);
  if (s && a) s->MutableChars() += a->Chars();
}

void CFStringAppendCString(CFMutableStringRef string, const char* cStr, CFStringEncoding encoding) {
  auto* s = CF::Mutable(string);
  if (!s || !cStr) return;
  // Bytes that cannot be decoded leave the string as it was.
  if (auto chars = Decode(cStr, encoding)) s->MutableChars() += *chars;
}

void CFStringAppendCharacters(CFMutableStringRef string, const UniChar* chars, CFIndex numChars) {
  auto* s = CF::Mutable(string);
  if (s && chars && numChars > 0) s->MutableChars() += CF::View(chars, numChars);
}

void CFStringAppendFormat(CFMutableStringRef string, const void*, CFStringRef format, ...) {
  auto* s = CF::Mutable(string);
  const auto* f = AsString(format);
  if (!s || !f) return;
  va_list args;
  va_start(args, format);
  // The formatted text is complete before it is appended, so the string may itself be the format
  // or one of the arguments.
  s->MutableChars() += CF::Encoding::FromUTF8(CF::Format(f->UTF8().c_str(), args));
  va_end(args);
}

void CFStringDelete(CFMutableStringRef string, CFRange range) {
  auto* s = CF::Mutable(string);
  // A range that reaches outside the text deletes nothing, rather than the part that lies inside.
  if (!s || range.location < 0 || range.length < 0 || size_t(range.location + range.length) > s->Chars().size())
    return;
  s->MutableChars().erase(size_t(range.location), size_t(range.length));
}

void CFStringReplaceAll(CFMutableStringRef string, CFStringRef replacement) {
  auto* s = CF::Mutable(string);
  const auto* r = AsString(replacement);
  if (s && r) s->MutableChars() = r->Chars();
}

// Equal texts give the same object, so the pointer stays the same from call to call. The lock
// covers both the lookup and the first creation.
CFStringRef __CFStringMakeConstantString(const char* utf8) {
  static std::mutex mutex;
  static auto* table = new std::unordered_map<std::string, CF::String*>;  // never freed, as the strings
  std::lock_guard lock(mutex);
  // A text seen for the first time gets a null slot, filled in below. The reference leads into the
  // table, so the new string is stored there directly.
  auto& slot = (*table)[utf8];
  if (!slot) {
    slot = new CF::String(CF::Encoding::FromUTF8(utf8), false);
    // The table gives the same object to every caller, so no balance of releases may ever free it.
    slot->MakeImmortal();
    // Only ASCII has the same bytes in all the encodings that CFStringGetCStringPtr answers for;
    // other texts get no literal.
    const bool ascii = std::all_of(utf8, utf8 + std::strlen(utf8), [](char c) { return (c & 0x80) == 0; });
    // Points at the table's own key, not at the argument, which may be gone after the call. Keys
    // of an unordered_map stay in place when it grows.
    if (ascii) slot->SetLiteral(table->find(utf8)->first.c_str());
  }
  return slot;
}
