/*
 * Converts between a held CFString and C, wide, UTF-16, Pascal and HFS text. The SetValue forms
 * build a new string and hand it to the base class's construct, which releases the old one and
 * takes ownership; the constructors, assignments and static conversions here go through them. The
 * GetValue forms copy text out and leave the holder as it is: the 8-bit ones share
 * GetConstCharStarValue, while wide text passes through UTF-16 units. Inside the class, strlen and
 * strcmp name the members, which hide the C functions.
 */
#include "T_CFString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

const CFStringEncoding PreferredEncoding[8] = {
    kCFStringEncodingUTF8,          kCFStringEncodingUTF8,  kCFStringEncodingMacRoman,
    kCFStringEncodingWindowsLatin1, kCFStringEncodingISOLatin1, kCFStringEncodingASCII,
    kCFStringEncodingNextStepLatin, kCFStringEncodingNonLossyASCII,
};

namespace {
// Room for the longest conversion of `length` units and its terminating NUL.
CFIndex BufferSize(CFIndex length, CFStringEncoding encoding) {
  // The system's figure leaves out the terminator, hence the + 1. It is a worst case: in UTF-8 a
  // unit may need 3 bytes, so 5 units give 15 + 1 = 16.
  return CFStringGetMaximumSizeForEncoding(length, encoding) + 1;
}
}  // namespace

// Construction and assignment

TCFString::TCFString(const char* in_cstring) {
  if (VERIFY(in_cstring!=NULL)) SetValue(in_cstring, kCFStringEncodingUTF8);
}

// Goes through c_str(), so the text ends at its first NUL, even when the std::string is longer.
TCFString::TCFString(const std::string& text) { SetValue(text.c_str(), kCFStringEncodingUTF8); }

TCFString::TCFString(const wchar_t* in_wide_cstring) {
  if (VERIFY(in_wide_cstring!=NULL)) SetValue(in_wide_cstring);
}

TCFString::TCFString(const std::wstring& text) { SetValue(text.c_str()); }

TCFString::TCFString(const HFSUniStr255& name) { SetValue(name); }

TCFString& TCFString::operator=(const char* in_cstring) {
  if (VERIFY(in_cstring!=NULL)) SetValue(in_cstring, kCFStringEncodingUTF8);
  return *this;
}

TCFString& TCFString::operator=(const wchar_t* in_wide_cstring) {
  if (VERIFY(in_wide_cstring!=NULL)) SetValue(in_wide_cstring);
  return *this;
}

TCFString& TCFString::operator=(const HFSUniStr255& name) {
  SetValue(name);
  return *this;
}

// The new string is created before construct releases the old one, so in_cstring may point into
// the held string's own text. A null text keeps the old value, but bytes that are invalid in the
// encoding make the creation fail and leave the holder empty.
bool TCFString::SetValue(const char* in_cstring, CFStringEncoding inFromThisEncoding) {
  if (!VERIFY(in_cstring!=NULL)) return false;
  construct(CFStringCreateWithCString(kCFAllocatorDefault, in_cstring, inFromThisEncoding), kCFTypeRefOwned);
  if (!mValueRef) {
    CoreMachDebugLog("TCFString::SetValue in_cstring:%s inFromThisEncoding:%d\n", in_cstring, int(inFromThisEncoding));
    return false;
  }
  strlen();
  return true;
}

bool TCFString::SetValue(const std::string& text, CFStringEncoding inFromThisEncoding) {
  return SetValue(text.c_str(), inFromThisEncoding);
}

bool TCFString::SetValue(ConstStr255Param in_pstring, CFStringEncoding inFromThisEncoding) {
  if (!VERIFY(in_pstring!=NULL)) return false;
  construct(CFStringCreateWithPascalString(kCFAllocatorDefault, in_pstring, inFromThisEncoding), kCFTypeRefOwned);
  if (!mValueRef) return false;
  strlen();
  return true;
}

bool TCFString::SetValue(const UniChar* in_cstring) {
  if (!VERIFY(in_cstring!=NULL)) return false;
  CFIndex string_length = 0;
  while (in_cstring[string_length]) ++string_length;
  if (!SetUnits(in_cstring, string_length)) return false;
  VERIFY(string_length == strlen());
  return true;
}

bool TCFString::SetValue(const wchar_t* in_wide_cstring) {
  if (!VERIFY(in_wide_cstring!=NULL)) return false;
  CoreUnicode::string_t<UniChar> units;
  units.assign(in_wide_cstring);
  if (!units.m_cstring) return false;
  // The count is that of the wide characters, one unit each. A character above 0xFFFF loses its
  // high bits: 0x1F600 is stored as 0xF600.
  if (!SetUnits(units.m_cstring, CFIndex(std::wcslen(in_wide_cstring)))) return false;
  strlen();
  return true;
}

bool TCFString::SetValue(const HFSUniStr255& name) {
  // A length past 255 would read beyond the name's units.
  if (!SetUnits(name.unicode, std::min<CFIndex>(name.length, 255))) return false;
  strlen();
  return true;
}

// Takes an explicit count, so the units need no terminator; a count of 0 gives a valid empty
// string and true.
bool TCFString::SetUnits(const UniChar* units, CFIndex count) {
  construct(CFStringCreateWithCharacters(kCFAllocatorDefault, units, count), kCFTypeRefOwned);
  return mValueRef != nullptr;
}

// Reading

CFIndex TCFString::strlen() const {
  if (!VERIFY(IsValid())) return 0;
  return CFStringGetLength(mValueRef);
}

// GetConstCharStarValue leaves `out` alone when it fails; clearing it here keeps old text from
// passing for a result.
bool TCFString::GetValue(std::string& out, CFStringEncoding encoding) const {
  if (GetConstCharStarValue(out, encoding)) return true;
  out.clear();
  return false;
}

bool TCFString::GetConstCharStarValue(std::string& out, CFStringEncoding encoding) const {
  if (!IsTypeValid()) return false;
  const CFIndex length = CFStringGetLength(mValueRef);
  if (length == 0) return false;  // an empty string never converts
  if (encoding != kCFStringEncodingInvalidId && CFStringIsEncodingAvailable(encoding)) {
    std::vector<char> buffer(size_t(BufferSize(length, encoding)));
    if (CFStringGetCString(mValueRef, buffer.data(), CFIndex(buffer.size()), encoding)) {
      out.assign(buffer.data());
      return true;
    }
  }
  // Reached when the requested encoding is invalid, unavailable or cannot hold the text. The
  // result may then be in another encoding: "é" requested in ASCII fails above and comes back as
  // the two UTF-8 bytes C3 A9, with true.
  for (size_t i = 0; i < sizeof PreferredEncoding / sizeof PreferredEncoding[0]; ++i) {
    if (!CFStringIsEncodingAvailable(PreferredEncoding[i])) continue;
    const CFIndex _max_buffer_size = BufferSize(length, PreferredEncoding[i]);
    char* buffer_raw_string;
    if (!VERIFY(buffer_raw_string = (char*)std::malloc(_max_buffer_size))) return false;
    bool fOk;
    VERIFY(fOk = ::CFStringGetCString(mValueRef,buffer_raw_string,_max_buffer_size,PreferredEncoding[i]));
    if (fOk) out.assign(buffer_raw_string);
    std::free(buffer_raw_string);
    return fOk;  // only the first available encoding is tried
  }
  return false;
}

bool TCFString::GetValue(HFSUniStr255& out) const {
  out.length = 0;
  if (!IsTypeValid()) return false;
  // The name's array holds 255 units and has no place for a terminator; a text of 300 units is cut
  // to 255.
  const CFIndex length = std::min<CFIndex>(CFStringGetLength(mValueRef), 255);
  CFStringGetCharacters(mValueRef, CFRangeMake(0, length), out.unicode);
  out.length = UInt16(length);
  return length != 0;
}

bool TCFString::GetValue(CoreUnicode::string_t<UniChar>& out_cstring) const {
  if (!VERIFY(IsTypeValid())) return false;
  const CFIndex length = CFStringGetLength(mValueRef);
  if (!out_cstring.set_length(size_t(length))) return false;
  // Bytes, not units: 5 units need 10 bytes plus 2 for the terminator, 12 in all. The buffer from
  // set_length must therefore hold length + 1 units.
  const CFIndex uszValue_sizebytes = 2 * length + 2;
  bool fOk;
  if (!VERIFY(fOk = ::CFStringGetCString(mValueRef,(char*)out_cstring.m_cstring,uszValue_sizebytes,kCFStringEncodingUnicode))) {
    out_cstring.release();
    return false;
  }
  out_cstring.m_cstring[length] = 0;
  return true;
}

// Both outputs are written only on success. An empty string still gives a two-byte buffer to free,
// with length 0.
bool TCFString::GetValue(UniChar** out_units, long* out_length) const {
  if (!VERIFY(IsTypeValid()) || !out_units || !out_length) return false;
  const CFIndex length = CFStringGetLength(mValueRef);
  auto* uszValue = static_cast<UniChar*>(std::malloc(size_t(2 * length + 2)));
  if (!VERIFY(uszValue)) return false;
  CFStringGetCharacters(mValueRef, CFRangeMake(0, length), uszValue);
  uszValue[length] = 0;
  *out_units = uszValue;
  *out_length = length;
  return true;
}

bool TCFString::GetValue(std::wstring& out) const {
  out.clear();
  CoreUnicode::string_t<UniChar> units;
  if (!GetValue(units)) return false;
  const CFIndex length = CFStringGetLength(mValueRef);
  out.reserve(size_t(length));
  // Units are widened one by one, so a surrogate pair stays two wide characters: U+1F600 gives
  // 0xD83D and 0xDE00. Counting by length keeps zero units inside the text.
  for (CFIndex i = 0; i < length; ++i) out += wchar_t(units.m_cstring[i]);
  return true;
}

bool TCFString::GetValue(StringPtr out) const {
  if (!out) return false;
  out[0] = 0;
  std::string text;
  if (!GetValue(text, kCFStringEncodingMacRoman)) return false;
  // The length has to fit the one byte at out[0]; 300 bytes of text are cut to 255, filling out[1]
  // to out[255].
  const size_t length = std::min<size_t>(text.size(), 255);
  out[0] = UInt8(length);
  std::memcpy(out + 1, text.data(), length);
  return true;
}

int TCFString::strcmp(CFStringRef rhs_StringRef) const {
  if (!VERIFY(IsValid())) return -1;
  if (!VERIFY(rhs_StringRef!=NULL)) return -1;
  return int(CFStringCompare(mValueRef, rhs_StringRef, 0));
}

int TCFString::strcmp(const char* in_rhs_utf8_cstring) const {
  if (!VERIFY(IsValid())) return -1;
  if (!VERIFY(in_rhs_utf8_cstring!=NULL)) return -1;
  const TCFString rhs(in_rhs_utf8_cstring);
  // Text that is not valid UTF-8 leaves rhs empty, so Get() is null and the answer is -1.
  return strcmp(rhs.Get());
}

// Static conversions

bool TCFString::ToUnicode(ConstStr255Param in_pstring, HFSUniStr255& out, CFStringEncoding encoding) {
  if (!VERIFY(in_pstring!=NULL)) return false;
  TCFString text;
  // When SetValue fails, `out` keeps its old content; when GetValue fails, as for an empty text,
  // `out` is emptied.
  return text.SetValue(in_pstring, encoding) && text.GetValue(out);
}

bool TCFString::ToUnicode(const char* in_utf8_cstring, HFSUniStr255& out, CFStringEncoding encoding) {
  if (!VERIFY(in_utf8_cstring!=NULL)) return false;
  TCFString text;
  return text.SetValue(in_utf8_cstring, encoding) && text.GetValue(out);
}

bool TCFString::ToUnicode(const char* in_utf8_cstring, std::wstring& out, CFStringEncoding encoding) {
  if (!VERIFY(in_utf8_cstring!=NULL)) return false;
  TCFString text;
  return text.SetValue(in_utf8_cstring, encoding) && text.GetValue(out);
}

bool TCFString::FromUnicode(const HFSUniStr255& name, std::string& out, CFStringEncoding encoding) {
  // An empty name makes a valid empty string, which GetValue refuses, so the answer is false with
  // `out` cleared.
  const TCFString text(name);
  return text.GetValue(out, encoding);
}

bool TCFString::FromUnicode(const wchar_t* in_wide_cstring, std::string& out, CFStringEncoding encoding) {
  if (!VERIFY(in_wide_cstring!=NULL)) return false;
  TCFString text;
  return text.SetValue(in_wide_cstring) && text.GetValue(out, encoding);
}
