// A holder of a CFString with the conversions to and from every text form the system uses:
// UTF-8 and other 8-bit encodings, UTF-16, 32-bit wide text, Pascal strings and HFS names.
#pragma once

#include "CoreUnicode.h"
#include "T_CFTypeRef.h"

#include <CarbonCore/Files.h>

#include <string>

// The fallback encodings of TCFString::GetConstCharStarValue, in order.
extern const CFStringEncoding PreferredEncoding[8];

class TCFString : public T_CFTypeRef<CFStringRef> {
public:
  TCFString() = default;
  // Stores both, no retain, no check.
  TCFString(CFStringRef ref, CFTypeRef_Ownership ownership) : T_CFTypeRef(ref, ownership) {}
  // Borrows the string.
  explicit TCFString(CFStringRef ref) : T_CFTypeRef(ref, kCFTypeRefBorrowed) {}
  explicit TCFString(const char* in_cstring);
  explicit TCFString(const std::string& text);
  explicit TCFString(const wchar_t* in_wide_cstring);
  explicit TCFString(const std::wstring& text);
  explicit TCFString(const HFSUniStr255& name);

  TCFString& operator=(const char* in_cstring);  // a null text leaves the holder unchanged
  TCFString& operator=(const wchar_t* in_wide_cstring);
  TCFString& operator=(const HFSUniStr255& name);

  bool SetValue(const char* in_cstring, CFStringEncoding inFromThisEncoding = kCFStringEncodingUTF8);
  bool SetValue(const std::string& text, CFStringEncoding inFromThisEncoding = kCFStringEncodingUTF8);
  bool SetValue(ConstStr255Param in_pstring, CFStringEncoding inFromThisEncoding);
  bool SetValue(const UniChar* in_cstring);  // zero-terminated UTF-16
  // Each wide character becomes one UTF-16 unit, its low 16 bits.
  bool SetValue(const wchar_t* in_wide_cstring);
  bool SetValue(const HFSUniStr255& name);

  // The length in UTF-16 units; 0 with a report for an invalid holder.
  CFIndex strlen() const;
  bool GetValue(std::string& out, CFStringEncoding encoding = kCFStringEncodingUTF8) const;
  bool GetConstCharStarValue(std::string& out, CFStringEncoding encoding) const;
  // Up to 255 UTF-16 units; true when at least one was converted.
  bool GetValue(HFSUniStr255& out) const;
  bool GetValue(CoreUnicode::string_t<UniChar>& out_cstring) const;
  // A zero-terminated copy that the caller releases with std::free, and its length in units.
  bool GetValue(UniChar** out_units, long* out_length) const;
  bool GetValue(std::wstring& out) const;
  // The text in Mac Roman as a Pascal string of at most 255 characters; `out` holds 256 bytes.
  bool GetValue(StringPtr out) const;

  // -1, 0 or 1 as CFStringCompare; -1 with a report for an invalid holder or a null argument.
  int strcmp(CFStringRef rhs_StringRef) const;
  int strcmp(const char* in_rhs_utf8_cstring) const;

  static bool ToUnicode(ConstStr255Param in_pstring, HFSUniStr255& out, CFStringEncoding encoding);
  static bool ToUnicode(const char* in_utf8_cstring, HFSUniStr255& out, CFStringEncoding encoding);
  static bool ToUnicode(const char* in_utf8_cstring, std::wstring& out, CFStringEncoding encoding);
  static bool FromUnicode(const HFSUniStr255& name, std::string& out, CFStringEncoding encoding);
  static bool FromUnicode(const wchar_t* in_wide_cstring, std::string& out, CFStringEncoding encoding);

private:
  bool SetUnits(const UniChar* units, CFIndex count);
};
