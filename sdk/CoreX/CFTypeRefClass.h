// Type checks, descriptions and conversions of CoreFoundation references.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <exception>
#include <string>

// Whether a holder releases its reference: 0 borrowed, any other value owned.
typedef int CFTypeRef_Ownership;
enum : CFTypeRef_Ownership {
  kCFTypeRefBorrowed = 0,
  kCFTypeRefOwned = 1,
};

class CFTypeRefClass {
public:
  // A missing or mistyped CoreFoundation object.
  class TypeException : public std::exception {};

  // Returns when `ref` is non-null and of `typeID`; throws TypeException otherwise.
  static void ThrowIfNotTypeMatch(CFTypeRef ref, CFTypeID typeID);

  static bool GetTypeDescription(CFTypeID typeID, std::string& out);
  static bool GetDescription(CFTypeRef ref, std::string& out);

  // Through a borrowed TCFNumber: false for a reference that is not a number or a lossy conversion.
  static bool ConvertTo(CFTypeRef ref, double& out);
  static bool ConvertTo(CFTypeRef ref, float& out);
  static bool ConvertTo(CFTypeRef ref, unsigned long& out);
  static bool ConvertTo(CFTypeRef ref, long& out);
  static bool ConvertTo(CFTypeRef ref, unsigned int& out);
  static bool ConvertTo(CFTypeRef ref, int& out);
  static bool ConvertTo(CFTypeRef ref, unsigned short& out);
  static bool ConvertTo(CFTypeRef ref, short& out);
  // A string's UTF-8 text; any other object's description; false for null.
  static bool ConvertTo(CFTypeRef ref, std::string& out);
};
