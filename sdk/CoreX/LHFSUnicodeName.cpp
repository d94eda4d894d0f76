/*
 * Builds HFS+ file names as counted UTF-16 units from UTF-8, Mac Roman, script-coded, wide or
 * ready-made text, and turns them back into UTF-8 or wide strings. Constructors that take an
 * argument and the assignments hand over to a Construct overload, which empties the name before
 * filling it, so rejected input does not leave the old name behind. Lengths above kMaxLength are
 * refused, and the paths that change the name call MarkOverflow, whose mark the destructor checks.
 */
#include "LHFSUnicodeName.h"

#include "CoreMachDebugLog.h"
#include "LUnicodeTextConverter.h"
#include "T_CFString.h"

#include <CarbonCore/Script.h>

#include <algorithm>
#include <cstring>

// Both are built during static initialisation by asking the File Manager, so static objects in
// other source files cannot count on them being ready.
const LHFSUnicodeName LHFSUnicodeName::sDataFork(LHFSUnicodeName::kDataForkName);
const LHFSUnicodeName LHFSUnicodeName::sResourceFork(LHFSUnicodeName::kResourceForkName);

LHFSUnicodeName::LHFSUnicodeName() { Empty(); }

LHFSUnicodeName::LHFSUnicodeName(kSpecialName in_special) {
  Construct(in_special);
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const unsigned short* in_file_name) {
  Construct(in_file_name);
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const wchar_t* in_file_name) {
  Construct(in_file_name);
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const char* in_file_name) {
  Construct(in_file_name);
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const unsigned char* in_pstring, short forScriptCode) {
  Construct(in_pstring, forScriptCode);
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const HFSUniStr255& copyOf) {
  Construct(copyOf);
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const LHFSUnicodeName& copyOf) : HFSUniStr255() {
  Construct(static_cast<const HFSUniStr255&>(copyOf));
  VERIFY(IsValid());
}

// The result of Construct is not passed on: a source that is too long leaves this name empty.
LHFSUnicodeName& LHFSUnicodeName::operator=(const HFSUniStr255& copyOf) {
  Construct(copyOf);
  return *this;
}

LHFSUnicodeName& LHFSUnicodeName::operator=(const LHFSUnicodeName& copyOf) {
  if (this != &copyOf) Construct(static_cast<const HFSUniStr255&>(copyOf));
  return *this;
}

LHFSUnicodeName::~LHFSUnicodeName() { VERIFY(IsMarked()); }

void LHFSUnicodeName::Empty() {
  superclass_t::length = 0;
  std::memset(unicode, 0, sizeof unicode);
  MarkOverflow();
}

bool LHFSUnicodeName::Construct(kSpecialName in_special) {
  Empty();
  switch (in_special) {
    case kEmptyName: return true;
    case kDataForkName: FSGetDataForkName(this); break;
    case kResourceForkName: FSGetResourceForkName(this); break;
    default: return false;
  }
  if (superclass_t::length > kMaxLength) {  // a platform name we could not terminate
    Empty();
    return false;
  }
  NullTerminateIt();
  MarkOverflow();
  return true;
}

// Each unit is narrowed to 16 bits, so wide callers must pass values that fit. Null and over-long
// input are reported, an empty string gives a quiet false, and in all three cases the name ends up
// empty.
template <class Unit>
bool LHFSUnicodeName::CopyUnits(const Unit* in_file_name) {
  Empty();
  if (!VERIFY(in_file_name!=__null)) return false;
  size_t in_length = 0;
  while (in_file_name[in_length] && in_length <= kMaxLength) ++in_length;  // no need to count past the bound
  if (in_length == 0) return false;
  if (!VERIFY(in_length<=kMaxLength)) return false;
  for (size_t i = 0; i < in_length; ++i) unicode[i] = UniChar(in_file_name[i]);
  set_length(short(in_length));
  NullTerminateIt();
  MarkOverflow();
  return true;
}

bool LHFSUnicodeName::Construct(const unsigned short* in_file_name) { return CopyUnits(in_file_name); }

bool LHFSUnicodeName::Construct(const wchar_t* in_file_name) { return CopyUnits(in_file_name); }

bool LHFSUnicodeName::ConvertFileName(const std::string& in_file_name, HFSUniStr255& out_name) {
  out_name.length = 0;
  if (!TCFString::ToUnicode(in_file_name.c_str(), out_name, kCFStringEncodingUTF8)) return false;
  if (out_name.length > kMaxLength) {  // would leave no room for the terminating unit
    out_name.length = 0;
    return false;
  }
  return true;
}

bool LHFSUnicodeName::Construct(const char* in_file_name) {
  Empty();
  // Must come before the call below, because making the std::string parameter from a null pointer
  // is undefined.
  if (!VERIFY(in_file_name!=__null)) return false;
  const bool fOk = VERIFY(ConvertFileName(in_file_name, *this));
  if (!fOk) Empty();
  MarkOverflow();
  return fOk;
}

bool LHFSUnicodeName::Construct(const std::string& in_file_name) {
  bool fOk;
  VERIFY(fOk = Construct(in_file_name.c_str()));
  return fOk;
}

bool LHFSUnicodeName::Construct(const unsigned char* in_mac_roman_file_name) {
  Empty();
  bool fOk = VERIFY(TCFString::ToUnicode(in_mac_roman_file_name, *this, kCFStringEncodingMacRoman));
  if (fOk && !VERIFY(superclass_t::length<=kMaxLength)) fOk = false;
  if (!fOk) Empty();
  MarkOverflow();
  return fOk;
}

bool LHFSUnicodeName::ConvertFileName(const unsigned char* in_pstring, short forScriptCode, HFSUniStr255& out_name) {
  out_name.length = 0;
  if (!in_pstring) return false;
  // Turns an exception from the converter into false, so that none reaches the constructor that
  // gets here through Construct.
  try {
    LUnicodeTextConverter converter(forScriptCode, short(GetScriptManagerVariable(smRegionCode)));
    const OSStatus status = converter.TextToUnicode(in_pstring, out_name);
    bool fOk;
    VERIFY(fOk = (status==noErr));
    return fOk;
  } catch (...) {
    return false;
  }
}

bool LHFSUnicodeName::Construct(const unsigned char* in_pstring, short forScriptCode) {
  Empty();
  // Converting into a temporary keeps a failed conversion out of this name, and lets the Construct
  // below apply the kMaxLength check, which ConvertFileName does not make for script text.
  HFSUniStr255 utf16_file_name{};
  if (!VERIFY(ConvertFileName(in_pstring, forScriptCode, utf16_file_name))) return false;
  return Construct(utf16_file_name);
}

bool LHFSUnicodeName::Construct(const HFSUniStr255& copyOf) {
  // Without this test, Empty would wipe the source before it is copied. Assignment from a plain
  // HFSUniStr255 relies on it.
  if (&copyOf == this) return IsValid();
  Empty();
  if (!VERIFY(copyOf.length<=kMaxLength)) return false;
  std::memcpy(unicode, copyOf.unicode, copyOf.length * sizeof(UniChar));
  superclass_t::length = copyOf.length;
  NullTerminateIt();
  MarkOverflow();
  return true;
}

bool LHFSUnicodeName::GetUnixPath(std::string& out_file_name) const {
  out_file_name.clear();
  if (superclass_t::length == 0) return true;
  if (!VERIFY(IsNullTerminated())) return false;
  struct TCFString {  // names are always UTF-8 here
    static bool FromUnicode(const HFSUniStr255& name, std::string& out) {
      return ::TCFString::FromUnicode(name, out, kCFStringEncodingUTF8);
    }
  };
  return VERIFY(TCFString::FromUnicode(*this, out_file_name));
}

bool LHFSUnicodeName::GetUnixPath(std::wstring& out_file_name) const {
  out_file_name.clear();
  if (superclass_t::length == 0) return true;
  if (!VERIFY(IsNullTerminated())) return false;
  // A character held as two surrogate units stays two elements in the result.
  out_file_name.assign(unicode, unicode + superclass_t::length);  // each unit widened
  return true;
}

// Compares the units exactly, with no case folding or normalisation: "A" and "a" differ here,
// though a usual HFS+ volume treats them as one name. A null on either side, or on both, gives
// false.
bool LHFSUnicodeName::Identical(const HFSUniStr255* lhs, const HFSUniStr255* rhs) {
  if (!lhs || !rhs) return false;
  // The bound of 255 keeps memcmp within the array when a length field holds a larger value.
  if (lhs->length != rhs->length || lhs->length > 255) return false;
  return std::memcmp(lhs->unicode, rhs->unicode, lhs->length * sizeof(UniChar)) == 0;
}

void LHFSUnicodeName::set_length(short in_length) {
  VERIFY(in_length<kMaxLength);
  // A negative value becomes 0; cast straight to UInt16, -1 would turn into 65535.
  superclass_t::length = UInt16(std::clamp<short>(in_length, 0, kMaxLength));
}

bool LHFSUnicodeName::NullTerminateIt() {
  if (superclass_t::length < kMaxLength) {
    unicode[superclass_t::length] = 0;
    return true;
  }
  bool fOk;
  VERIFY(fOk = (superclass_t::length<kMaxLength));
  return fOk;
}
