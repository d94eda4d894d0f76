/*
 * Implements strings as objects around a CFString, working on its UTF-16 code units. Initialisers
 * build a CFString and pass it to adopt, which makes its mutability fit the class and drops the
 * cached UTF-8 text. Reading methods take the characters by reference and wrap results in new
 * autoreleased strings through Make. Edits go through mutableCharacters, which clears the cache
 * before giving access, so arguments that may be the receiver are copied first. Searching and
 * replacing share FindPrepared, which expects a needle already folded by PrepareSearch and a range
 * already checked.
 */
#include "NSString.h"

#include "NSArray.h"
#include "NSData.h"
#include "NSException.h"

#include <CoreFoundation/CFStringObject.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace {

const CF::String* Chars(CFStringRef s) { return CF::AsString(s); }

// A nil string reads as empty. The view points into the string and must not outlive it or any
// change to it.
std::u16string_view View(NSString* s) { return s ? std::u16string_view(s->characters()) : std::u16string_view(); }

// Simple folding maps one code unit to one, so folded text keeps its length and positions.
// Surrogates are left as they are.
char16_t Fold(char16_t c) { return char16_t(u_foldCase(c, U_FOLD_CASE_DEFAULT)); }

bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

NSComparisonResult Order(int difference) {
  return difference < 0 ? NSOrderedAscending : difference > 0 ? NSOrderedDescending : NSOrderedSame;
}

// Compares with the options: case folded, digit runs as numbers; otherwise code unit by code unit.
NSComparisonResult Compare(std::u16string_view a, std::u16string_view b, NSStringCompareOptions options) {
  const bool fold = options & NSCaseInsensitiveSearch;
  const bool numeric = options & NSNumericSearch;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (numeric && IsDigit(a[i]) && IsDigit(b[j])) {
      // Finds the end of both digit runs, so that they are compared as whole numbers.
      size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // Leading zeros are skipped but the last digit is kept, so 000 becomes 0 rather than an
      // empty run.
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // Without leading zeros the longer run is the larger number: 10 against 9 is 2 digits
      // against 1, hence descending. Runs of equal length compare digit by digit, so no value is
      // computed that could overflow.
      if (ei - si != ej - sj) return Order(int(ei - si) - int(ej - sj));
      const int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
      if (c) return Order(c);
      // Equal numbers continue after both runs, which may differ in length: 007 and 7 count as the
      // same.
      i = ei;
      j = ej;
      continue;
    }
    const char16_t x = fold ? Fold(a[i]) : a[i];
    const char16_t y = fold ? Fold(b[j]) : b[j];
    if (x != y) return Order(int(x) - int(y));
    ++i;
    ++j;
  }
  // One string is used up here. The one with text left over is greater, and if neither has any
  // they are equal.
  return Order(int(a.size() - i) - int(b.size() - j));
}

// Whether `search` (already folded when `fold`) occurs in `s` at `at`.
bool MatchesAt(std::u16string_view s, size_t at, std::u16string_view search, bool fold) {
  // The folded branch indexes without a bounds check, so callers keep at + search.size() within s.
  if (!fold) return s.compare(at, search.size(), search) == 0;
  for (size_t k = 0; k < search.size(); ++k)
    if (Fold(s[at + k]) != search[k]) return false;
  return true;
}

// The first (or last) occurrence of `search` (already folded when the options fold) inside `range`
// of `s`, found in place: a text searched over and over is never copied.
NSRange FindPrepared(std::u16string_view s, std::u16string_view search, NSStringCompareOptions options,
                     NSRange range) {
  const NSRange none{NSUInteger(NSNotFound), 0};
  // An empty search is never found. The length test also keeps the subtraction for last from
  // wrapping.
  if (search.empty() || range.length < search.size()) return none;
  const bool fold = options & NSCaseInsensitiveSearch;
  const bool backwards = options & NSBackwardsSearch;
  const std::u16string_view within = s.substr(range.location, range.length);
  // The last start at which the search still fits: 5 units searched for 2 gives 3.
  const size_t last = within.size() - search.size();
  size_t at = std::u16string_view::npos;
  if (options & NSAnchoredSearch) {
    // An anchored search tries a single place: the start of the range, or its end when going
    // backwards.
    const size_t start = backwards ? last : 0;
    if (MatchesAt(within, start, search, fold)) at = start;
  } else if (!fold) {
    at = backwards ? within.rfind(search) : within.find(search);
  } else if (backwards) {
    // Counts from last down to 0; testing before the decrement lets the unsigned index stop after
    // 0.
    for (size_t i = last + 1; i-- > 0;)
      if (MatchesAt(within, i, search, true)) {
        at = i;
        break;
      }
  } else {
    for (size_t i = 0; i <= last; ++i)
      if (MatchesAt(within, i, search, true)) {
        at = i;
        break;
      }
  }
  if (at == std::u16string_view::npos) return none;
  // Positions inside the range are turned back into positions in the whole string.
  return NSRange{range.location + at, search.size()};
}

// The search folded once when the options fold, for FindPrepared.
std::u16string PrepareSearch(std::u16string_view search, NSStringCompareOptions options) {
  // Folding the needle once here saves folding it again at each candidate position.
  std::u16string prepared(search);
  if (options & NSCaseInsensitiveSearch)
    for (auto& c : prepared) c = Fold(c);
  return prepared;
}

void CheckRange(NSRange range, size_t length, const char* what) {
  // Written without adding location and length, whose sum could wrap round. An empty range at the
  // very end is allowed: with length 4, {4, 0} passes and {4, 1} raises.
  if (range.location > length || range.length > length - range.location)
    NS::Raise(NSRangeException, "-[NSString %s]: range {%lu, %lu} out of bounds; string length %lu", what,
              range.location, range.length, length);
}

// Gives an autoreleased immutable string with its own copy of the characters.
NSString* Make(std::u16string chars) {
  auto* s = NSString::alloc();
  s->initWithCharacters_length(reinterpret_cast<const unichar*>(chars.data()), chars.size());
  return s->autorelease();
}

std::string LeadingNumberText(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  std::string out;
  // Stops at the first character outside ASCII, since no number goes on past it. Other trailing
  // text is kept and left to the number parser, which stops there by itself.
  for (; i < s.size() && s[i] < 128; ++i) out += char(s[i]);
  return out;
}

}  // namespace

CFStringEncoding CFStringConvertNSStringEncodingToEncoding(NSStringEncoding encoding) {
  switch (encoding) {
    case NSASCIIStringEncoding: return kCFStringEncodingASCII;
    case NSNEXTSTEPStringEncoding: return kCFStringEncodingNextStepLatin;
    case NSUTF8StringEncoding: return kCFStringEncodingUTF8;
    case NSISOLatin1StringEncoding: return kCFStringEncodingISOLatin1;
    case NSNonLossyASCIIStringEncoding: return kCFStringEncodingNonLossyASCII;
    case NSUnicodeStringEncoding: return kCFStringEncodingUnicode;
    case NSWindowsCP1252StringEncoding: return kCFStringEncodingWindowsLatin1;
    case NSMacOSRomanStringEncoding: return kCFStringEncodingMacRoman;
    default: break;
  }
  // Encodings without a case of their own carry the CF encoding in the lower bits, marked by the
  // top bit of 32: 0x80000005 gives 5. Without that bit the encoding is unknown.
  if (encoding & 0x80000000UL) return CFStringEncoding(encoding & ~0x80000000UL);
  return kCFStringEncodingInvalidId;
}

NSString* NSStringFromRange(NSRange range) {
  return NSString::stringWithFormat("{%lu, %lu}"_ns, range.location, range.length);
}

NSRange NSRangeFromString(NSString* text) {
  NSRange range{0, 0};
  if (!text) return range;
  unsigned long values[2] = {0, 0};
  int found = 0;
  const std::string s = text->utf8();
  // Takes the first two runs of digits and ignores everything between them. "{3, 5}" gives
  // location 3 and length 5, "{7}" gives length 0, and text without digits gives {0, 0}.
  for (size_t i = 0; i < s.size() && found < 2; ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      values[found++] = std::strtoul(s.c_str() + i, nullptr, 10);
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
  }
  return NSRange{values[0], values[1]};
}

NS_DEFINE_CLASS(NSString, c) {
  c.property("length", &NSString::length);
  c.method("isEqualToString:", &NSString::isEqualToString);
  c.method("compare:", &NSString::compare);
  c.method("caseInsensitiveCompare:", &NSString::caseInsensitiveCompare);
  c.method("localizedCaseInsensitiveCompare:", &NSString::localizedCaseInsensitiveCompare);
  c.property("intValue", &NSString::intValue);
  c.property("integerValue", &NSString::integerValue);
  c.property("longLongValue", &NSString::longLongValue);
  c.property("floatValue", &NSString::floatValue);
  c.property("doubleValue", &NSString::doubleValue);
  c.property("boolValue", &NSString::boolValue);
  c.property("lowercaseString", &NSString::lowercaseString);
  c.property("uppercaseString", &NSString::uppercaseString);
  c.property("lastPathComponent", &NSString::lastPathComponent);
  c.property("pathExtension", &NSString::pathExtension);
  c.method("stringValue", &NSString::description);
}

// Starts with an empty CFString rather than null, so the destructor, adopt and the readers can use
// mString without a test.
NSString::NSString() : mString(CFStringCreateWithCharacters(nullptr, nullptr, 0)) {}

NSString::~NSString() {
  CFRelease(mString);
  delete mUTF8.load();
}

// Takes over the caller's reference to string. Null is ignored and the present text stays.
void NSString::adopt(CFStringRef string) {
  if (!string) return;
  const bool wantMutable = dynamic_cast<NSMutableString*>(this) != nullptr;
  // The class decides the mutability: an NSMutableString must hold a mutable CFString and an
  // NSString an immutable one. The initialisers inherited by NSMutableString rely on this
  // conversion.
  if (wantMutable != bool(Chars(string)->IsMutable())) {
    CFStringRef converted = wantMutable ? CFStringCreateMutableCopy(nullptr, 0, string) : CFStringCreateCopy(nullptr, string);
    CFRelease(string);
    string = converted;
  }
  CFRelease(mString);
  mString = string;
  changed();
}

// Must follow each change of text. It frees the cached UTF-8, so pointers returned earlier by
// UTF8String become invalid.
void NSString::changed() { delete mUTF8.exchange(nullptr); }

// The reference points into the CFString, so it ends with the next adopt and its contents follow
// later edits.
const std::u16string& NSString::characters() const { return Chars(mString)->Chars(); }

std::string NSString::utf8() const { return Chars(mString)->UTF8(); }

// Counts UTF-16 code units: a character outside the basic plane counts as 2.
NSUInteger NSString::length() const { return characters().size(); }

unichar NSString::characterAtIndex(NSUInteger index) const {
  if (index >= length())
    NS::Raise(NSRangeException, "-[NSString characterAtIndex:]: index %lu beyond bounds %lu", index, length());
  return characters()[index];
}

void NSString::getCharacters_range(unichar* buffer, NSRange range) const {
  CheckRange(range, length(), "getCharacters:range:");
  std::copy_n(characters().data() + range.location, range.length, buffer);
}

// The pointer belongs to the string and lasts until the text changes or the string is destroyed.
// The conversion is made on first use and cached.
const char* NSString::UTF8String() const {
  std::string* cached = mUTF8.load(std::memory_order_acquire);
  if (cached) return cached->c_str();
  auto* made = new std::string(utf8());
  // Threads may convert at the same time, but only one result is installed. On failure the
  // exchange loads the winner into cached, so every thread returns the same pointer.
  if (mUTF8.compare_exchange_strong(cached, made, std::memory_order_acq_rel)) return made->c_str();
  delete made;  // another thread was first
  return cached->c_str();
}

NSString* NSString::constant(const char* utf8) {
  static std::mutex lock;
  // Created on first use, so constants can be made while other globals are being initialised, and
  // never destroyed, so they stay usable at exit.
  static auto* table = new std::unordered_map<std::string, NSString*>;
  std::lock_guard guard(lock);
  // Equal text gives the same object each time.
  auto& slot = (*table)[utf8];
  if (!slot) {
    auto* s = new NSString;
    s->adopt(__CFStringMakeConstantString(utf8));
    s->MakeImmortal();
    s->UTF8String();  // filled once, before other threads see it
    slot = s;
  }
  return slot;
}

NSString* NSString::string() { return new_()->autorelease(); }

NSString* NSString::stringWithString(NSString* string) { return alloc()->initWithString(string)->autorelease(); }

// Null or undecodable text gives nil; the initialiser has by then released the object, so it must
// not be touched here.
NSString* NSString::stringWithUTF8String(const char* text) {
  NSString* s = alloc()->initWithUTF8String(text);
  return s ? s->autorelease() : nil;
}

// The length comes from the view, so the text needs no terminating zero and may contain zeros.
NSString* NSString::fromUTF8(std::string_view text) {
  NSString* s = alloc()->initWithBytes_length_encoding(text.data(), text.size(), NSUTF8StringEncoding);
  return s ? s->autorelease() : nil;
}

NSString* NSString::stringWithCString_encoding(const char* text, NSStringEncoding encoding) {
  if (!text) return nil;
  NSString* s = alloc()->initWithBytes_length_encoding(text, std::strlen(text), encoding);
  return s ? s->autorelease() : nil;
}

NSString* NSString::stringWithCharacters_length(const unichar* characters, NSUInteger length) {
  return alloc()->initWithCharacters_length(characters, length)->autorelease();
}

NSString* NSString::stringWithFormat(NSString* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  NSString* s = alloc()->initWithFormat_arguments(format, arguments);
  va_end(arguments);
  return s ? s->autorelease() : nil;
}

NSString* NSString::stringWithContentsOfFile_encoding_error(NSString* path, NSStringEncoding encoding, void*) {
  NSData* data = NSData::dataWithContentsOfFile(path);
  if (!data) return nil;
  NSString* s = alloc()->initWithData_encoding(data, encoding);
  return s ? s->autorelease() : nil;
}

NSString* NSString::fromCFString(CFStringRef string) {
  if (!Chars(string)) return nil;
  auto* s = alloc();
  s->adopt(CFStringCreateCopy(nullptr, string));  // the same object when it is immutable
  return s->autorelease();
}

NSString* NSString::initWithString(NSString* string) {
  if (!string) {
    // Raising does not return, so the reference from alloc is given up first or the object would
    // leak.
    release();
    NS::Raise(NSInvalidArgumentException, "-[NSString initWithString:]: nil argument");
  }
  adopt(CFStringCreateCopy(nullptr, string->mString));
  return this;
}

NSString* NSString::initWithUTF8String(const char* text) {
  if (!text) {
    release();
    return nil;
  }
  return initWithBytes_length_encoding(text, std::strlen(text), NSUTF8StringEncoding);
}

NSString* NSString::initWithFormat(NSString* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  NSString* s = initWithFormat_arguments(format, arguments);
  va_end(arguments);
  return s;
}

NSString* NSString::initWithFormat_arguments(NSString* format, va_list arguments) {
  if (!format) {
    release();
    NS::Raise(NSInvalidArgumentException, "-[NSString initWithFormat:]: nil format");
  }
  adopt(CFStringCreateWithFormatAndArguments(nullptr, nullptr, format->mString, arguments));
  return this;
}

NSString* NSString::initWithData_encoding(NSData* data, NSStringEncoding encoding) {
  if (!data) {
    release();
    return nil;
  }
  return initWithBytes_length_encoding(data->bytes(), data->length(), encoding);
}

// On failure it releases the receiver and returns nil, so callers must use the result and not the
// pointer they called it on. The other initialisers that decode bytes end up here.
NSString* NSString::initWithBytes_length_encoding(const void* bytes, NSUInteger length, NSStringEncoding encoding) {
  const CFStringEncoding cf = CFStringConvertNSStringEncodingToEncoding(encoding);
  CFStringRef s = cf == kCFStringEncodingInvalidId
                      ? nullptr
                      : CFStringCreateWithBytes(nullptr, static_cast<const UInt8*>(bytes), CFIndex(length), cf, true);
  if (!s) {
    release();
    return nil;
  }
  adopt(s);
  return this;
}

NSString* NSString::initWithCharacters_length(const unichar* characters, NSUInteger length) {
  adopt(CFStringCreateWithCharacters(nullptr, characters, CFIndex(length)));
  return this;
}

NSData* NSString::dataUsingEncoding(NSStringEncoding encoding) const {
  const CFStringEncoding cf = CFStringConvertNSStringEncodingToEncoding(encoding);
  if (cf == kCFStringEncodingInvalidId) return nil;
  // The wider encodings are written with a byte order mark, so that a reader can tell their byte
  // order.
  const bool external = encoding == NSUnicodeStringEncoding || encoding == NSUTF32StringEncoding;
  const CFIndex n = CFIndex(length());
  CFIndex used = 0;
  // The first pass has no buffer and only measures. With a loss byte of 0 the conversion stops at
  // a character the encoding lacks, so fewer than n units means nil: "é" as ASCII converts 0 of 1.
  if (CFStringGetBytes(mString, CFRangeMake(0, n), cf, 0, external, nullptr, 0, &used) != n) return nil;
  NSMutableData* data = NSMutableData::dataWithLength(NSUInteger(used));
  CFStringGetBytes(mString, CFRangeMake(0, n), cf, 0, external, static_cast<UInt8*>(data->mutableBytes()), used, &used);
  return data;
}

// Compares code units without normalising, so é as one character differs from e followed by a
// combining accent.
BOOL NSString::isEqualToString(NSString* other) const { return other && characters() == other->characters(); }

NSComparisonResult NSString::compare(NSString* other) const { return compare_options(other, 0); }

NSComparisonResult NSString::compare_options(NSString* other, NSStringCompareOptions options) const {
  return compare_options_range(other, options, NSRange{0, length()});
}

// The range narrows the receiver only; other is compared whole. A nil other sorts before any
// string.
NSComparisonResult NSString::compare_options_range(NSString* other, NSStringCompareOptions options,
                                                   NSRange range) const {
  CheckRange(range, length(), "compare:options:range:");
  if (!other) return NSOrderedDescending;
  return Compare(std::u16string_view(characters()).substr(range.location, range.length), View(other), options);
}

NSComparisonResult NSString::caseInsensitiveCompare(NSString* other) const {
  return compare_options(other, NSCaseInsensitiveSearch);
}

// An empty prefix matches every string, while nil matches none.
BOOL NSString::hasPrefix(NSString* prefix) const {
  return prefix && std::u16string_view(characters()).starts_with(View(prefix));
}

BOOL NSString::hasSuffix(NSString* suffix) const {
  return suffix && std::u16string_view(characters()).ends_with(View(suffix));
}

NSRange NSString::rangeOfString(NSString* search) const { return rangeOfString_options(search, 0); }

NSRange NSString::rangeOfString_options(NSString* search, NSStringCompareOptions options) const {
  return rangeOfString_options_range(search, options, NSRange{0, length()});
}

NSRange NSString::rangeOfString_options_range(NSString* search, NSStringCompareOptions options, NSRange range) const {
  // A nil search is an error, whereas an empty one is just not found, so containsString gives NO
  // for it.
  if (!search) NS::Raise(NSInvalidArgumentException, "-[NSString rangeOfString:]: nil argument");
  CheckRange(range, length(), "rangeOfString:options:range:");
  return FindPrepared(characters(), PrepareSearch(View(search), options), options, range);
}

BOOL NSString::containsString(NSString* search) const { return rangeOfString(search).location != NSUInteger(NSNotFound); }

NSArray* NSString::componentsSeparatedByString(NSString* separator) const {
  NSMutableArray* parts = NSMutableArray::array();
  const std::u16string_view s = characters();
  const std::u16string_view sep = View(separator);
  // A nil or empty separator cannot split anything, so the whole text comes back as the single
  // part.
  if (sep.empty()) {
    parts->addObject(const_cast<NSString*>(this)->copy()->autorelease());
    return parts;
  }
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    // Neighbouring separators and those at the ends give empty parts: "a,,b" splits into "a", ""
    // and "b". There is one part more than there are separators, so an empty string gives one
    // empty part.
    parts->addObject(Make(std::u16string(s.substr(start, at == s.npos ? s.npos : at - start))));
    if (at == s.npos) break;
    start = at + sep.size();
  }
  return parts;
}

NSString* NSString::substringFromIndex(NSUInteger from) const {
  // An index equal to the length passes and gives an empty string.
  CheckRange(NSRange{from, 0}, length(), "substringFromIndex:");
  return Make(characters().substr(from));
}

NSString* NSString::substringToIndex(NSUInteger to) const {
  CheckRange(NSRange{0, to}, length(), "substringToIndex:");
  return Make(characters().substr(0, to));
}

NSString* NSString::substringWithRange(NSRange range) const {
  CheckRange(range, length(), "substringWithRange:");
  return Make(characters().substr(range.location, range.length));
}

NSString* NSString::stringByAppendingString(NSString* other) const {
  if (!other) NS::Raise(NSInvalidArgumentException, "-[NSString stringByAppendingString:]: nil argument");
  return Make(characters() + other->characters());
}

NSString* NSString::stringByAppendingFormat(NSString* format, ...) const {
  va_list arguments;
  va_start(arguments, format);
  // This reference is owned, not autoreleased, so it is released below once its characters have
  // been joined.
  NSString* tail = alloc()->initWithFormat_arguments(format, arguments);
  va_end(arguments);
  NSString* result = Make(characters() + tail->characters());
  tail->release();
  return result;
}

NSString* NSString::stringByReplacingOccurrencesOfString_withString(NSString* target, NSString* replacement) const {
  return stringByReplacingOccurrencesOfString_withString_options_range(target, replacement, 0, NSRange{0, length()});
}

NSString* NSString::stringByReplacingOccurrencesOfString_withString_options_range(NSString* target,
                                                                                  NSString* replacement,
                                                                                  NSStringCompareOptions options,
                                                                                  NSRange range) const {
  // Works on a mutable copy, leaving the receiver unchanged; nil arguments and bad ranges raise
  // there.
  NSMutableString* s = NSMutableString::stringWithString(const_cast<NSString*>(this));
  s->replaceOccurrencesOfString_withString_options_range(target, replacement, options, range);
  return s->copy()->autorelease();
}

NSString* NSString::stringByTrimmingWhitespace() const {
  const std::u16string& s = characters();
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return Make(s.substr(a, b - a));
}

NSString* NSString::lowercaseString() const {
  const std::u16string& s = characters();
  // Case mapping can lengthen text, to at most three units for one, and one more leaves room for
  // the terminator. In uppercaseString "straße" has 6 units, gets 19, and yields the 7 of
  // "STRASSE".
  std::u16string out(s.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(out.data(), int32_t(out.size()), s.data(), int32_t(s.size()), "", &status);
  // Cuts the buffer to the length ICU reports; a failed conversion gives an empty string.
  out.resize(U_SUCCESS(status) ? size_t(n) : 0);
  return Make(std::move(out));
}

NSString* NSString::uppercaseString() const {
  const std::u16string& s = characters();
  std::u16string out(s.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToUpper(out.data(), int32_t(out.size()), s.data(), int32_t(s.size()), "", &status);
  out.resize(U_SUCCESS(status) ? size_t(n) : 0);
  return Make(std::move(out));
}

// Leading white space and a sign are accepted and parsing ends at the first other character: "
// 12abc" gives 12. Text without a number gives 0.
long long NSString::longLongValue() const {
  const std::string text = LeadingNumberText(characters());
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return value;  // strtoll saturates at the limits
}

int NSString::intValue() const {
  const long long value = longLongValue();
  // Clamps rather than cutting off high bits: "3000000000" gives 2147483647.
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

NSInteger NSString::integerValue() const { return NSInteger(longLongValue()); }

double NSString::doubleValue() const {
  std::string text = LeadingNumberText(characters());
  size_t start = 0;
  // from_chars does not accept a plus sign, so it is stepped over. Unlike strtod, it ignores the
  // locale, so the decimal separator is always a point.
  if (!text.empty() && text[0] == '+') start = 1;
  double value = 0;
  // Text that does not parse leaves value at 0.
  std::from_chars(text.data() + start, text.data() + text.size(), value);
  return value;
}

float NSString::floatValue() const { return float(doubleValue()); }

BOOL NSString::boolValue() const {
  const std::u16string& s = characters();
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  // Skips one sign and then any zeros, so that the first telling character decides: "-007" reaches
  // 7 and is YES, "000" runs out and is NO.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return NO;
  const char16_t c = s[i];
  // Only the first character counts, so "yes", "True" and "1x" are all YES, and "no" is NO.
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

namespace {

std::u16string StripTrailingSlashes(std::u16string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

// "/a/b/" gives "b", a path without a slash gives itself, and the root gives "/".
NSString* NSString::lastPathComponent() const {
  const std::u16string s = StripTrailingSlashes(characters());
  if (s == u"/") return Make(s);
  const size_t slash = s.rfind(u'/');
  return Make(slash == s.npos ? s : s.substr(slash + 1));
}

NSString* NSString::pathExtension() const {
  const std::u16string last = lastPathComponent()->characters();
  const size_t dot = last.rfind(u'.');
  // A dot in front belongs to the name, so ".profile" has no extension. Only the last dot counts:
  // "a.tar.gz" gives "gz".
  return Make(dot == last.npos || dot == 0 ? std::u16string() : last.substr(dot + 1));
}

NSString* NSString::stringByDeletingLastPathComponent() const {
  const std::u16string s = StripTrailingSlashes(characters());
  const size_t slash = s.rfind(u'/');
  // A single name has no parent and gives an empty string; "/a" has its only slash at 0 and gives
  // the root.
  if (slash == s.npos) return Make(u"");
  if (slash == 0) return Make(u"/");
  // Strips again because the cut can leave doubled slashes: "a//b" is cut to "a/" and ends as "a".
  return Make(StripTrailingSlashes(s.substr(0, slash)));
}

NSString* NSString::stringByDeletingPathExtension() const {
  const std::u16string s = StripTrailingSlashes(characters());
  const size_t slash = s.rfind(u'/');
  const size_t dot = s.rfind(u'.');
  const size_t nameStart = slash == s.npos ? 0 : slash + 1;
  // The dot must lie inside the last component and not begin it. In "/a.b/c" the dot is at 2 and
  // the name starts at 5, so the path stays whole.
  if (dot == s.npos || dot <= nameStart) return Make(s);
  return Make(s.substr(0, dot));
}

NSString* NSString::stringByAppendingPathComponent(NSString* component) const {
  std::u16string s = characters();
  std::u16string tail = component ? component->characters() : std::u16string();
  while (!tail.empty() && tail.front() == '/') tail.erase(0, 1);
  if (tail.empty()) return Make(StripTrailingSlashes(s));
  // An empty base adds no slash, which would turn a relative component into an absolute path.
  if (s.empty()) return Make(StripTrailingSlashes(tail));
  if (s.back() != '/') s += u'/';
  return Make(StripTrailingSlashes(s + tail));
}

NSString* NSString::stringByAppendingPathExtension(NSString* extension) const {
  // Trailing slashes go first, so that "/a/" with "txt" becomes "/a.txt".
  std::u16string s = StripTrailingSlashes(characters());
  return Make(s + u"." + (extension ? extension->characters() : std::u16string()));
}

NSString* NSString::stringByExpandingTildeInPath() const {
  const std::u16string& s = characters();
  // Expands only "~" alone or before a slash; a tilde followed by a name is returned unchanged.
  if (s.empty() || s[0] != '~' || (s.size() > 1 && s[1] != '/')) return Make(s);
  const char* home = std::getenv("HOME");
  NSString* homeString = NSString::stringWithUTF8String(home ? home : "/");
  return Make(StripTrailingSlashes(homeString->characters() + s.substr(1)));
}

NSArray* NSString::pathComponents() const {
  NSMutableArray* parts = NSMutableArray::array();
  const std::u16string& s = characters();
  size_t i = 0;
  // The root is a component of its own, and repeated slashes count as one.
  if (!s.empty() && s[0] == '/') {
    parts->addObject("/"_ns);
    while (i < s.size() && s[i] == '/') ++i;
  }
  while (i < s.size()) {
    size_t end = s.find(u'/', i);
    if (end == s.npos) end = s.size();
    parts->addObject(Make(s.substr(i, end - i)));
    i = end;
    while (i < s.size() && s[i] == '/') ++i;
    // "/a//b/" gives "/", "a", "b", "/". The second test tells a path that ends in a slash from
    // one that ends with its last name.
    if (i == s.size() && end < s.size()) parts->addObject("/"_ns);  // a trailing slash
  }
  return parts;
}

BOOL NSString::isAbsolutePath() const {
  const std::u16string& s = characters();
  // A leading tilde counts as absolute too, although the path has not been expanded.
  return !s.empty() && (s[0] == '/' || s[0] == '~');
}

BOOL NSString::isEqual(id object) const {
  if (object == this) return YES;
  auto* other = dynamic_cast<NSString*>(object);
  return other && isEqualToString(other);
}

// Hashes the same code units that isEqual compares, so equal strings hash alike whether mutable or
// not. Editing a string changes its hash, so it must not be edited while it is a key.
NSUInteger NSString::hash() const { return std::hash<std::u16string>{}(characters()); }

NSString* NSString::description() const { return const_cast<NSString*>(this); }

id NSString::copyWithZone(NSZone*) const {
  // Immutable text can be shared, so the copy is the same object with one more reference. A
  // mutable string gets a new NSString, unaffected by later edits.
  if (!Chars(mString)->IsMutable()) return retain();
  return alloc()->initWithString(const_cast<NSString*>(this));
}

id NSString::mutableCopyWithZone(NSZone*) const {
  return NSMutableString::alloc()->initWithString(const_cast<NSString*>(this));
}

NS_DEFINE_CLASS(NSMutableString, c) {
  c.method("appendString:", &NSMutableString::appendString);
  c.method("setString:", &NSMutableString::setString);
}

// The base constructor has already set an immutable empty string; this replaces it with one that
// can be edited.
NSMutableString::NSMutableString() { adopt(CFStringCreateMutable(nullptr, 0)); }

NSMutableString* NSMutableString::string() { return new_()->autorelease(); }

NSMutableString* NSMutableString::stringWithString(NSString* string) {
  return static_cast<NSMutableString*>(alloc()->initWithString(string)->autorelease());
}

// The capacity is only a hint and is not used.
NSMutableString* NSMutableString::stringWithCapacity(NSUInteger) { return string(); }

NSMutableString* NSMutableString::stringWithUTF8String(const char* text) {
  NSString* s = alloc()->initWithUTF8String(text);
  return s ? static_cast<NSMutableString*>(s->autorelease()) : nil;
}

std::u16string& NSMutableString::mutableCharacters() {
  // Clears the cache before the edit. The reference must be used at once: calling UTF8String
  // before writing through it would cache the old text.
  changed();
  return const_cast<CF::String*>(Chars(mString))->MutableChars();
}

void NSMutableString::appendString(NSString* string) {
  if (!string) NS::Raise(NSInvalidArgumentException, "-[NSMutableString appendString:]: nil argument");
  const std::u16string tail = string->characters();  // the string may be the receiver
  mutableCharacters() += tail;
}

void NSMutableString::appendFormat(NSString* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The text is formatted completely before the receiver changes, so the receiver may itself be
  // among the arguments.
  NSString* tail = NSString::alloc()->initWithFormat_arguments(format, arguments);
  va_end(arguments);
  mutableCharacters() += tail->characters();
  tail->release();
}

void NSMutableString::setString(NSString* string) {
  // Copied because string may be the receiver; nil empties the text.
  const std::u16string chars = string ? string->characters() : std::u16string();
  mutableCharacters() = chars;
}

void NSMutableString::insertString_atIndex(NSString* string, NSUInteger index) {
  if (!string) NS::Raise(NSInvalidArgumentException, "-[NSMutableString insertString:atIndex:]: nil argument");
  // An index equal to the length is allowed and appends.
  CheckRange(NSRange{index, 0}, length(), "insertString:atIndex:");
  const std::u16string chars = string->characters();
  mutableCharacters().insert(index, chars);
}

void NSMutableString::deleteCharactersInRange(NSRange range) {
  CheckRange(range, length(), "deleteCharactersInRange:");
  mutableCharacters().erase(range.location, range.length);
}

void NSMutableString::replaceCharactersInRange_withString(NSRange range, NSString* string) {
  CheckRange(range, length(), "replaceCharactersInRange:withString:");
  // With nil the range is simply deleted. The copy allows string to be the receiver.
  const std::u16string chars = string ? string->characters() : std::u16string();
  mutableCharacters().replace(range.location, range.length, chars);
}

NSUInteger NSMutableString::replaceOccurrencesOfString_withString_options_range(NSString* target, NSString* replacement,
                                                                                NSStringCompareOptions options,
                                                                                NSRange range) {
  if (!target || !replacement)
    NS::Raise(NSInvalidArgumentException, "-[NSMutableString replaceOccurrencesOfString:withString:options:range:]: nil argument");
  CheckRange(range, length(), "replaceOccurrencesOfString:withString:options:range:");
  // Only forward, non-overlapping matches are replaced, whatever the direction and anchoring asked.
  options &= ~(NSBackwardsSearch | NSAnchoredSearch);
  // The view stays valid because mutableCharacters is not called until the loop has finished.
  const std::u16string_view source = characters();
  const std::u16string search = PrepareSearch(View(target), options);
  // The result is built in one pass and taken at the end, so `replacement` may be this string.
  std::u16string out;
  NSUInteger count = 0;
  // Everything before this position has already been written to out. It starts at 0, not at the
  // range, so the text ahead of the range is kept.
  size_t copied = 0;
  NSRange rest = range;
  for (;;) {
    const NSRange r = FindPrepared(source, search, options, rest);
    if (r.location == NSUInteger(NSNotFound)) break;
    if (count++ == 0) out.reserve(source.size());
    out.append(source.substr(copied, r.location - copied));
    out.append(View(replacement));
    copied = NSMaxRange(r);
    // Searching goes on behind the match in the source, so inserted text is never searched again.
    // Replacing "aa" by "b" in "aaaa" matches at 0 and 2 and gives "bb" with a count of 2.
    rest = NSRange{copied, NSMaxRange(range) - copied};
  }
  // Without a match the string and its cached UTF-8 text stay untouched.
  if (count == 0) return 0;
  // Adds the text after the last match, including what lies beyond the range.
  out.append(source.substr(copied));
  mutableCharacters() = std::move(out);
  return count;
}
