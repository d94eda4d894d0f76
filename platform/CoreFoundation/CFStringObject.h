// Inside of CFString, for other CF types that build or read strings directly.
#pragma once

#include "CFRuntime.h"
#include "CFString.h"

#include <string>

namespace CF {

class String final : public Object {
public:
  static CFTypeID Type();
  String(std::u16string chars, bool isMutable) : Object(Type()), mChars(std::move(chars)), mMutable(isMutable) {}

  const std::u16string& Chars() const { return mChars; }
  std::u16string& MutableChars() { return mChars; }
  bool IsMutable() const { return mMutable; }
  std::string UTF8() const;

  bool Equals(const Object& other) const override;
  CFHashCode Hash() const override;
  std::string Description() const override { return UTF8(); }

  // Constant ASCII strings keep their literal, which CFStringGetCStringPtr hands out.
  const char* Literal() const { return mLiteral; }
  void SetLiteral(const char* literal) { mLiteral = literal; }

private:
  std::u16string mChars;
  bool mMutable;
  const char* mLiteral = nullptr;
};

inline const String* AsString(CFStringRef ref) { return Cast<String>(ref, String::Type()); }

}  // namespace CF
