/*
 * Converts between XML property lists and Core Foundation objects, and checks and deep-copies such
 * objects. Reading goes from bytes through XMLReader to a tree, which PlistBuilder turns into
 * objects; a malformed element throws Failure, which ReadPlist turns into a code and text for the
 * public functions to report. Writing and copying run IsPlist first, because Write and DeepCopy
 * recurse and cast without checks of their own. Functions that create objects return a reference
 * the caller owns.
 */
#include "CFPropertyList.h"

#include "CFArray.h"
#include "CFDate.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFRuntime.h"
#include "CFStringObject.h"
#include "CFXMLNode.h"
#include "XMLReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Containers may refer to themselves; anything deeper than this is refused rather than recursed into.
constexpr int kMaxDepth = 512;

// The dictionary and the error hold what they need, so the local references are released and the
// caller gets just the error.
CFErrorRef MakeError(CFIndex code, const std::string& text) {
  CFStringRef description = CF::MakeString(text);
  const void* keys[] = {kCFErrorLocalizedDescriptionKey};
  const void* values[] = {description};
  CFDictionaryRef info =
      CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFErrorRef error = CFErrorCreate(nullptr, kCFErrorDomainCocoa, code, info);
  CFRelease(info);
  CFRelease(description);
  return error;
}

// ---- Calendar arithmetic in UTC (proleptic Gregorian), for <date>.

long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end: January and February belong
  // to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // falls in era -1, not 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Days since 1 March. The fraction 153/5 reproduces the month lengths from March on: 0, 31, 61,
  // 92 days precede the first four months.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and the offset makes 1970-01-01 day 0. For 2001-01-01 the era is 5
  // and the day of the era 306, so 730485 + 306 - 719468 = 11323.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 11323 becomes 730791 after the shift, which is era 5 and day
// 306, and from there month index 10 and day 1: 2001-01-01.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Leap days are taken out before dividing by 365. On the last day of an era, 146096, the terms
  // give 145999 / 365 = 399; without the final one the result would be 400, outside the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Month index 0 is March, so 10 and 11 are January and February, and the year below goes up by
  // one for them.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "2001-01-01T00:00:00Z" to seconds since 2001-01-01.
bool ParseDate(std::string_view s, CFAbsoluteTime& out) {
  // The length is tested first, since the positions after it are indexed directly. Fractions of a
  // second and other time zones do not fit this form.
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
    return false;
  auto number = [&](size_t at, size_t n, unsigned& v) {
    // Parsing must stop exactly at the end of the field, so "1a" fails; a minus sign fails too,
    // because the target is unsigned.
    return std::from_chars(s.data() + at, s.data() + at + n, v).ptr == s.data() + at + n;
  };
  unsigned year, month, day, hour, minute, second;
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
      !number(14, 2, minute) || !number(17, 2, second))
    return false;
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays. A leap second, written as 60, is refused.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
  // The comparison adds one day for February in leap years: 29 passes in 2000 but not in 1900.
  if (day > kDays[month - 1] + (month == 2 && IsLeap(year))) return false;
  // Both dates are counted from the same origin, so it cancels out: 2001-01-02T00:00:01Z gives 1
  // day and 86401 seconds.
  const long long days = DaysFromCivil(year, month, day) - DaysFromCivil(2001, 1, 1);
  out = double(days) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

std::string FormatDate(CFAbsoluteTime t) {
  // Fractions are dropped toward the earlier second, also before 2001.
  const double whole = std::floor(t);
  // Infinities, NaN and values beyond 1e14 seconds get a fixed date, which keeps the conversion to
  // long long in range.
  if (!std::isfinite(whole) || std::fabs(whole) > 1e14) return "0001-01-01T00:00:00Z";
  const long long seconds = (long long)whole;
  long long days = seconds / 86400, rest = seconds % 86400;
  // The remainder of a negative time is negative, so a day is borrowed: -1 becomes day -1 with
  // 86399 seconds, or 2000-12-31T23:59:59Z.
  if (rest < 0) rest += 86400, --days;
  long long y;
  unsigned m, d;
  CivilFromDays(days + DaysFromCivil(2001, 1, 1), y, m, d);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m, d, rest / 3600, rest / 60 % 60,
                rest % 60);
  return text;
}

// ---- Base64, for <data>.

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits them as four 6-bit digits. Missing bytes at the end
// count as zero and their digits become '=': the single byte 0x4D gives "TQ==".
std::string EncodeBase64(const UInt8* bytes, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; i += 3) {
    const UInt32 n = UInt32(bytes[i]) << 16 | (i + 1 < length ? UInt32(bytes[i + 1]) << 8 : 0) |
                     (i + 2 < length ? bytes[i + 2] : 0);
    out += kBase64[n >> 18];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < length ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < length ? kBase64[n & 63] : '=';
  }
  return out;
}

// Appends the decoded bytes to `out`, which may hold partial output when false is returned. White
// space is skipped wherever it occurs, as the writer breaks the text into indented lines.
bool DecodeBase64(std::string_view text, std::vector<UInt8>& out) {
  UInt32 bits = 0;
  int count = 0;
  bool padded = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    // Padding is not counted, so it may be absent; what it does is forbid further digits.
    if (c == '=') {
      padded = true;
      continue;
    }
    const char* at = std::strchr(kBase64, c);
    // strchr also finds the terminating zero of the table, so a zero character has to be refused
    // separately.
    if (!c || !at || padded) return false;
    bits = bits << 6 | UInt32(at - kBase64);
    if (++count == 4) {
      out.push_back(UInt8(bits >> 16));
      out.push_back(UInt8(bits >> 8));
      out.push_back(UInt8(bits));
      bits = 0;
      count = 0;
    }
  }
  // One leftover digit carries 6 bits, too few for a byte. Two carry 12 and give one byte, three
  // carry 18 and give two; the shifts drop the spare low bits. "TQ" is 19 and 16, so 1232 >> 4 =
  // 0x4D.
  if (count == 1) return false;
  if (count == 2) out.push_back(UInt8(bits >> 4));
  if (count == 3) {
    out.push_back(UInt8(bits >> 10));
    out.push_back(UInt8(bits >> 2));
  }
  return true;
}

// ---- Reading.

std::string_view Trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Thrown from any depth of the builder. Containers catch it just long enough to release what they
// hold, and ReadPlist ends it, so it does not reach callers of the C functions.
struct Failure {
  std::string text;
};

[[noreturn]] void Fail(std::string text) { throw Failure{std::move(text)}; }

// Builds objects by mutual recursion: Value picks the conversion by tag, and Array and Dictionary
// call Value for their children. The mutability applies to the whole tree.
class PlistBuilder {
public:
  explicit PlistBuilder(CFOptionFlags mutability) : mMutability(mutability) {}

  // Every path returns a new object or throws, so no partial result leaks.
  CFPropertyListRef Value(const CF::XMLItem& e) {
    const std::string& tag = e.name;
    if (tag == "dict") return Dictionary(e);
    if (tag == "array") return Array(e);
    if (tag == "string") {
      // Strings keep their surrounding white space, since it is content; numbers and dates are
      // trimmed before parsing.
      CFStringRef s = CF::MakeString(Text(e));
      return Leaf(s);
    }
    if (tag == "integer") return Integer(Trim(Text(e)));
    if (tag == "real") return Real(Trim(Text(e)));
    if (tag == "true" || tag == "false") {
      if (!Trim(Text(e)).empty()) Fail("<" + tag + "> has content");
      // No retain is needed although callers release the result: both booleans are immortal.
      return tag == "true" ? kCFBooleanTrue : kCFBooleanFalse;
    }
    if (tag == "date") {
      CFAbsoluteTime t;
      if (!ParseDate(Trim(Text(e)), t)) Fail("malformed <date> \"" + Text(e) + "\"");
      return CFDateCreate(nullptr, t);
    }
    if (tag == "data") {
      std::vector<UInt8> bytes;
      if (!DecodeBase64(Text(e), bytes)) Fail("malformed base64 in <data>");
      CFDataRef d = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
      return Leaf(d);
    }
    if (tag == "key") Fail("<key> outside a dictionary");
    Fail("unknown tag <" + tag + ">");
  }

private:
  // The text content of a leaf: its texts and CDATA sections; elements and unknown entities are refused.
  static std::string Text(const CF::XMLItem& e) {
    std::string text;
    for (const auto& child : e.children) {
      switch (child->type) {
        case kCFXMLNodeTypeText: case kCFXMLNodeTypeWhitespace: case kCFXMLNodeTypeCDATASection:
          text += child->text;
          break;
        // A reference that survived entity replacement has no known text, so it is an error rather
        // than being dropped.
        case kCFXMLNodeTypeEntityReference: Fail("unknown entity &" + child->name + "; in <" + e.name + ">");
        default: Fail("<" + child->name + "> inside <" + e.name + ">");
      }
    }
    return text;
  }

  // The element children of a container; text other than white space is refused.
  static std::vector<const CF::XMLItem*> Elements(const CF::XMLItem& e) {
    std::vector<const CF::XMLItem*> elements;
    for (const auto& child : e.children) {
      if (child->type == kCFXMLNodeTypeElement) elements.push_back(child.get());
      else if (child->type != kCFXMLNodeTypeWhitespace) Fail("text inside <" + e.name + ">");
    }
    return elements;
  }

  // Takes over the reference to `made`. Anything that is not a string is treated as data, so other
  // types must not be passed in.
  CFPropertyListRef Leaf(CFTypeRef made) {
    if (mMutability != kCFPropertyListMutableContainersAndLeaves) return made;
    CFTypeRef copy = CFGetTypeID(made) == CFStringGetTypeID()
                         ? CFTypeRef(CFStringCreateMutableCopy(nullptr, 0, static_cast<CFStringRef>(made)))
                         : CFTypeRef(CFDataCreateMutableCopy(nullptr, 0, static_cast<CFDataRef>(made)));
    CFRelease(made);
    return copy;
  }

  CFPropertyListRef Array(const CF::XMLItem& e) {
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    try {
      for (const auto* child : Elements(e)) {
        // The array takes its own reference on append, so the one returned by Value is released at
        // once.
        CFPropertyListRef v = Value(*child);
        CFArrayAppendValue(array, v);
        CFRelease(v);
      }
    } catch (...) {
      // A child that fails would otherwise leak the elements collected so far.
      CFRelease(array);
      throw;
    }
    if (mMutability != kCFPropertyListImmutable) return array;
    // The array has to be mutable while it is filled, so an immutable result is made as a copy at
    // the end.
    CFArrayRef copy = CFArrayCreateCopy(nullptr, array);
    CFRelease(array);
    return copy;
  }

  CFPropertyListRef Dictionary(const CF::XMLItem& e) {
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    try {
      const auto elements = Elements(e);
      // Elements are taken in pairs of key and value, so an odd count shows up as a key without a
      // value.
      for (size_t i = 0; i < elements.size(); i += 2) {
        if (elements[i]->name != "key") Fail("<" + elements[i]->name + "> where a <key> was expected");
        if (i + 1 >= elements.size()) Fail("<key> " + Text(*elements[i]) + " without a value");
        // The key does not pass through Leaf, so it stays immutable even when mutable leaves are
        // requested.
        CFStringRef key = CF::MakeString(Text(*elements[i]));
        CFPropertyListRef value = nullptr;
        try {
          value = Value(*elements[i + 1]);
        } catch (...) {
          // The key is not yet in the dictionary, so the outer handler would not release it.
          CFRelease(key);
          throw;
        }
        // A repeated key replaces the earlier value, so the last one in the document counts.
        CFDictionarySetValue(dict, key, value);
        CFRelease(key);
        CFRelease(value);
      }
    } catch (...) {
      CFRelease(dict);
      throw;
    }
    if (mMutability != kCFPropertyListImmutable) return dict;
    CFDictionaryRef copy = CFDictionaryCreateCopy(nullptr, dict);
    CFRelease(dict);
    return copy;
  }

  static CFPropertyListRef Integer(std::string_view s) {
    const std::string text(s);
    bool negative = false;
    // The sign is taken off before the base prefix is looked for, so "-0x10" reads as -16.
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) negative = s[0] == '-', s.remove_prefix(1);
    int base = 10;
    // A bare "0x" is too short to count as a prefix; it then fails as decimal because parsing
    // stops at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, s.remove_prefix(2);
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // Empty text, a lone sign and trailing characters, as in "12a", are all malformed.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) Fail("malformed <integer> \"" + text + "\"");
    // The negative range reaches one further than the positive one: -9223372036854775808 is
    // accepted, while the same magnitude without the sign is not.
    const unsigned long long limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
    if (magnitude > limit) Fail("<integer> " + text + " out of range");
    // Negating while still unsigned avoids signed overflow for the lowest value.
    const long long value = negative ? (long long)(0 - magnitude) : (long long)magnitude;
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
  }

  static CFPropertyListRef Real(std::string_view s) {
    const std::string text(s);
    std::string lower;
    // Lower case is used just to recognise the names below, so "NaN" and "Infinity" are accepted;
    // the number itself is parsed from the original text.
    for (char c : s) lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    double value;
    if (lower == "nan") value = NAN;
    else if (lower == "inf" || lower == "infinity" || lower == "+inf" || lower == "+infinity") value = INFINITY;
    else if (lower == "-inf" || lower == "-infinity") value = -INFINITY;
    else {
      // from_chars does not accept a leading plus sign. It also ignores the locale, so the decimal
      // separator is a point.
      if (!s.empty() && s[0] == '+') s.remove_prefix(1);
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
      if (s.empty() || ec != std::errc() || end != s.data() + s.size()) Fail("malformed <real> \"" + text + "\"");
    }
    return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
  }

  CFOptionFlags mMutability;
};

// Returns an owned object, or null with `code` and `text` filled in. `options` is the mutability
// wanted for the result.
CFPropertyListRef ReadPlist(CFDataRef data, CFOptionFlags options, CFIndex& code, std::string& text) {
  const UInt8* bytes = CFDataGetBytePtr(data);
  const size_t length = size_t(CFDataGetLength(data));
  // Preset for the failures below; just the binary format replaces it.
  code = kCFPropertyListReadCorruptError;
  if (!bytes || length == 0) {
    text = "the property list is empty";
    return nullptr;
  }
  // Binary files are recognised by their first six bytes, so they get a message of their own
  // instead of an XML error.
  if (length >= 6 && std::memcmp(bytes, "bplist", 6) == 0) {
    code = kCFPropertyListReadUnknownVersionError;
    text = "binary property lists are not read; only the XML format is";
    return nullptr;
  }
  CF::XMLReadOptions xml;
  xml.replaceEntities = true;
  xml.skipMetaData = true;
  CF::XMLReadError error;
  const auto document = CF::XMLReader::Read(bytes, length, xml, error);
  if (!document) {
    text = "not an XML property list: " + error.description + " on line " + std::to_string(error.line);
    return nullptr;
  }
  const CF::XMLItem* root = nullptr;
  for (const auto& child : document->children)
    if (child->type == kCFXMLNodeTypeElement) root = child.get();
  try {
    // The <plist> wrapper is optional: a document whose root is a <dict> is read directly.
    if (root->name == "plist") {
      const CF::XMLItem* value = nullptr;
      for (const auto& child : root->children) {
        if (child->type == kCFXMLNodeTypeWhitespace) continue;
        // A second value, or text beside the first, is refused.
        if (child->type != kCFXMLNodeTypeElement || value) Fail("<plist> must hold exactly one value");
        value = child.get();
      }
      if (!value) Fail("<plist> holds no value");
      root = value;
    }
    return PlistBuilder(options).Value(*root);
  } catch (const Failure& failure) {
    text = failure.text;
    return nullptr;
  }
}

// ---- Checking, copying and writing.

// `open` holds the containers being checked, so that one holding itself is refused.
bool IsPlist(CFTypeRef value, std::vector<CFTypeRef>& open) {
  if (!value || open.size() > size_t(kMaxDepth)) return false;
  const CFTypeID type = CFGetTypeID(value);
  if (type == CFStringGetTypeID() || type == CFNumberGetTypeID() || type == CFBooleanGetTypeID() ||
      type == CFDataGetTypeID() || type == CFDateGetTypeID())
    return true;
  if (type != CFArrayGetTypeID() && type != CFDictionaryGetTypeID()) return false;
  // Only containers on the current path are compared, by address. An array that appears twice side
  // by side is accepted, because the first visit has already removed it.
  if (std::find(open.begin(), open.end(), value) != open.end()) return false;
  open.push_back(value);
  bool valid = true;
  if (type == CFArrayGetTypeID()) {
    const auto array = static_cast<CFArrayRef>(value);
    for (CFIndex i = 0, n = CFArrayGetCount(array); valid && i < n; ++i)
      valid = IsPlist(CFArrayGetValueAtIndex(array, i), open);
  } else {
    const auto dict = static_cast<CFDictionaryRef>(value);
    const CFIndex n = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (CFIndex i = 0; valid && i < n; ++i)
      valid = CFGetTypeID(keys[size_t(i)]) == CFStringGetTypeID() && IsPlist(values[size_t(i)], open);
  }
  // Runs after a failure too, so pushes and pops stay balanced.
  open.pop_back();
  return valid;
}

bool IsPlist(CFTypeRef value) {
  std::vector<CFTypeRef> open;
  return IsPlist(value, open);
}

// Only called on values IsPlist accepted.
CFPropertyListRef DeepCopy(CFTypeRef value, CFOptionFlags mutability) {
  const CFTypeID type = CFGetTypeID(value);
  const bool leaves = mutability == kCFPropertyListMutableContainersAndLeaves;
  if (type == CFStringGetTypeID())
    return leaves ? CFTypeRef(CFStringCreateMutableCopy(nullptr, 0, static_cast<CFStringRef>(value)))
                  : CFTypeRef(CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value)));
  if (type == CFDataGetTypeID())
    return leaves ? CFTypeRef(CFDataCreateMutableCopy(nullptr, 0, static_cast<CFDataRef>(value)))
                  : CFTypeRef(CFDataCreateCopy(nullptr, static_cast<CFDataRef>(value)));
  if (type == CFArrayGetTypeID()) {
    const auto array = static_cast<CFArrayRef>(value);
    CFMutableArrayRef copy = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i) {
      CFPropertyListRef v = DeepCopy(CFArrayGetValueAtIndex(array, i), mutability);
      CFArrayAppendValue(copy, v);
      CFRelease(v);
    }
    if (mutability != kCFPropertyListImmutable) return copy;
    CFArrayRef fixed = CFArrayCreateCopy(nullptr, copy);
    CFRelease(copy);
    return fixed;
  }
  if (type == CFDictionaryGetTypeID()) {
    const auto dict = static_cast<CFDictionaryRef>(value);
    const CFIndex n = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    CFMutableDictionaryRef copy =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (CFIndex i = 0; i < n; ++i) {
      // Keys are copied as immutable strings whatever the mutability, as they are when reading.
      CFStringRef key = CFStringCreateCopy(nullptr, static_cast<CFStringRef>(keys[size_t(i)]));
      CFPropertyListRef v = DeepCopy(values[size_t(i)], mutability);
      CFDictionarySetValue(copy, key, v);
      CFRelease(key);
      CFRelease(v);
    }
    if (mutability != kCFPropertyListImmutable) return copy;
    CFDictionaryRef fixed = CFDictionaryCreateCopy(nullptr, copy);
    CFRelease(copy);
    return fixed;
  }
  return CFRetain(value);  // numbers, booleans and dates are immutable
}

// Dereferences the cast without a test, so the argument must be a string; IsPlist has established
// that for values and keys.
std::string UTF8(CFStringRef s) { return CF::AsString(s)->UTF8(); }

// Works byte by byte, which suits UTF-8: bytes of multi-byte characters are 0x80 or above and
// cannot match these three. Quotes stay, as the text goes into elements and not attributes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// The names are ones that PlistBuilder::Real accepts. For finite values to_chars gives the
// shortest text that reads back as the same double, such as 0.1.
std::string RealText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Only called on values IsPlist accepted.
void Write(CFTypeRef value, int depth, std::string& out) {
  const std::string indent(size_t(depth), '\t');
  const CFTypeID type = CFGetTypeID(value);
  out += indent;
  if (type == CFStringGetTypeID()) {
    out += "<string>" + Escaped(UTF8(static_cast<CFStringRef>(value))) + "</string>\n";
  } else if (type == CFNumberGetTypeID()) {
    const auto number = static_cast<CFNumberRef>(value);
    if (CFNumberIsFloatType(number)) {
      double d = 0;
      // The result can be ignored: a float number is stored as a double, and below an integer is
      // stored in 64 bits, so nothing is lost.
      CFNumberGetValue(number, kCFNumberFloat64Type, &d);
      out += "<real>" + RealText(d) + "</real>\n";
    } else {
      long long n = 0;
      CFNumberGetValue(number, kCFNumberSInt64Type, &n);
      out += "<integer>" + std::to_string(n) + "</integer>\n";
    }
  } else if (type == CFBooleanGetTypeID()) {
    out += CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? "<true/>\n" : "<false/>\n";
  } else if (type == CFDateGetTypeID()) {
    out += "<date>" + FormatDate(CFDateGetAbsoluteTime(static_cast<CFDateRef>(value))) + "</date>\n";
  } else if (type == CFDataGetTypeID()) {
    const auto data = static_cast<CFDataRef>(value);
    const std::string base64 = EncodeBase64(CFDataGetBytePtr(data), size_t(CFDataGetLength(data)));
    // Lines shrink as a tab, counted as 8 columns, is added per level: 76 characters at depth 0,
    // 52 at depth 3. From depth 8 on the minimum of 16 applies, which also keeps the step positive
    // so that the loop ends. The width stays a multiple of 4, so no base64 group is split.
    const size_t line = size_t(std::max(16, (76 - 8 * depth) / 4 * 4));
    out += "<data>\n";
    for (size_t at = 0; at < base64.size(); at += line) out += indent + base64.substr(at, line) + "\n";
    out += indent + "</data>\n";
  } else if (type == CFArrayGetTypeID()) {
    const auto array = static_cast<CFArrayRef>(value);
    const CFIndex n = CFArrayGetCount(array);
    if (n == 0) {
      out += "<array/>\n";
      return;
    }
    out += "<array>\n";
    for (CFIndex i = 0; i < n; ++i) Write(CFArrayGetValueAtIndex(array, i), depth + 1, out);
    out += indent + "</array>\n";
  } else {
    const auto dict = static_cast<CFDictionaryRef>(value);
    const CFIndex n = CFDictionaryGetCount(dict);
    if (n == 0) {
      out += "<dict/>\n";
      return;
    }
    std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    // Indexes are sorted instead of the keys, which keeps keys and values paired. The order makes
    // the output independent of how the dictionary stores its entries.
    std::vector<size_t> order(static_cast<size_t>(n));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return CFStringCompare(static_cast<CFStringRef>(keys[a]), static_cast<CFStringRef>(keys[b]), 0) ==
             kCFCompareLessThan;
    });
    out += "<dict>\n";
    for (size_t i : order) {
      out += indent + "\t<key>" + Escaped(UTF8(static_cast<CFStringRef>(keys[i]))) + "</key>\n";
      // Called after the key at the same depth, so the pair lines up one level inside <dict>.
      Write(values[i], depth + 1, out);
    }
    out += indent + "</dict>\n";
  }
}

}  // namespace

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
  // Cleared at the start, so after success the caller finds null and not an old value.
  if (error) *error = nullptr;
  CFIndex code = 0;
  std::string text;
  CFPropertyListRef plist = ReadPlist(data, options, code, text);
  if (!plist) {
    // The error is built only when the caller asked for it, and the caller then owns it.
    if (error) *error = MakeError(code, text);
    return nullptr;
  }
  // Set on success alone; after a failure *format keeps its former value.
  if (format) *format = kCFPropertyListXMLFormat_v1_0;
  return plist;
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags, CFErrorRef* error) {
  if (error) *error = nullptr;
  if (format != kCFPropertyListXMLFormat_v1_0) {
    if (error) *error = MakeError(kCFPropertyListWriteStreamError, "only XML property lists are written");
    return nullptr;
  }
  // Must precede Write, which has no guard against cycles and treats an unrecognised type as a
  // dictionary.
  if (!IsPlist(propertyList)) {
    if (error) *error = MakeError(kCFPropertyListWriteStreamError, "the object is not a property list");
    return nullptr;
  }
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  Write(propertyList, 0, out);
  out += "</plist>\n";
  // CFDataCreate copies the bytes, as `out` ends with this function.
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(out.data()), CFIndex(out.size()));
}

// Reads like CFPropertyListCreateWithData but reports a failure as a string the caller owns; the
// error code is dropped.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef alloc, CFDataRef xmlData,
                                                  CFOptionFlags mutabilityOption, CFStringRef* errorString) {
  if (errorString) *errorString = nullptr;
  CFIndex code = 0;
  std::string text;
  CFPropertyListRef plist = ReadPlist(xmlData, mutabilityOption, code, text);
  if (!plist && errorString) *errorString = CF::MakeString(text);
  return plist;
}

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef alloc, CFPropertyListRef propertyList) {
  // No error is requested, so a null result is the sole sign of failure.
  return CFPropertyListCreateData(alloc, propertyList, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
}

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef propertyList,
                                               CFOptionFlags mutabilityOption) {
  // The check also bounds the recursion of DeepCopy; a value that is no property list gives null.
  return IsPlist(propertyList) ? DeepCopy(propertyList, mutabilityOption) : nullptr;
}

Boolean CFPropertyListIsValid(CFPropertyListRef propertyList, CFPropertyListFormat format) {
  // Both formats are held to the same object rules, although CFPropertyListCreateData writes only
  // XML.
  if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0) return false;
  return IsPlist(propertyList);
}
