/*
 * Checks the type of CoreFoundation references and turns them into C++ values by wrapping them in
 * a TCFNumber or TCFString for the length of one call; the ownership given to the wrapper decides
 * whether the reference is released afterwards.
 */
#include "CFTypeRefClass.h"

#include "TCFNumber.h"
#include "T_CFString.h"

namespace {
// T is deduced from out, so each numeric ConvertTo below selects the GetValue for its own type.
// The cast checks nothing, and the borrowed wrapper does not release the caller's reference.
template <class T>
bool NumberValue(CFTypeRef ref, T& out) {
  const TCFNumber number(static_cast<CFNumberRef>(ref), kCFTypeRefBorrowed);
  return number.GetValue(out);
}
}  // namespace

void CFTypeRefClass::ThrowIfNotTypeMatch(CFTypeRef ref, CFTypeID typeID) {
  // Null is tested first because CFGetTypeID must not be given a null reference.
  if (!ref || CFGetTypeID(ref) != typeID) throw TypeException();
}

bool CFTypeRefClass::GetTypeDescription(CFTypeID typeID, std::string& out) {
  // A Copy function hands over a reference, so the wrapper has to own it or the string would leak.
  const TCFString description(CFCopyTypeIDDescription(typeID), kCFTypeRefOwned);
  return description.GetValue(out, kCFStringEncodingUTF8);
}

bool CFTypeRefClass::GetDescription(CFTypeRef ref, std::string& out) {
  const TCFString description(ref ? CFCopyDescription(ref) : nullptr, kCFTypeRefOwned);
  return description.GetValue(out, kCFStringEncodingUTF8);
}

bool CFTypeRefClass::ConvertTo(CFTypeRef ref, double& out) { return NumberValue(ref, out); }
bool CFTypeRefClass::ConvertTo(CFTypeRef ref, float& out) { return NumberValue(ref, out); }
bool CFTypeRefClass::ConvertTo(CFTypeRef ref, unsigned long& out) { return NumberValue(ref, out); }
bool CFTypeRefClass::ConvertTo(CFTypeRef ref, long& out) { return NumberValue(ref, out); }
bool CFTypeRefClass::ConvertTo(CFTypeRef ref, unsigned int& out) { return NumberValue(ref, out); }
bool CFTypeRefClass::ConvertTo(CFTypeRef ref, int& out) { return NumberValue(ref, out); }
bool CFTypeRefClass::ConvertTo(CFTypeRef ref, unsigned short& out) { return NumberValue(ref, out); }
bool CFTypeRefClass::ConvertTo(CFTypeRef ref, short& out) { return NumberValue(ref, out); }

bool CFTypeRefClass::ConvertTo(CFTypeRef ref, std::string& out) {
  if (!ref) return false;
  if (CFGetTypeID(ref) == CFStringGetTypeID()) {
    const TCFString text(static_cast<CFStringRef>(ref), kCFTypeRefBorrowed);
    return text.GetValue(out, kCFStringEncodingUTF8);
  }
  return GetDescription(ref, out);
}
