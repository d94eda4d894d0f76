// NSString and NSMutableString over CFString: an NSString holds a CFString and hands it out without
// copying (CFString()); NSString::fromCFString wraps one. String literals: "text"_ns is a constant NSString.
#pragma once

#include "NSObject.h"
#include "NSRange.h"

#include <string>
#include <string_view>

class NSArray;
class NSData;
class NSMutableString;

typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding {
  NSASCIIStringEncoding = 1,
  NSNEXTSTEPStringEncoding = 2,
  NSUTF8StringEncoding = 4,
  NSISOLatin1StringEncoding = 5,
  NSNonLossyASCIIStringEncoding = 7,
  NSUnicodeStringEncoding = 10,
  NSUTF16StringEncoding = 10,
  NSWindowsCP1252StringEncoding = 12,
  NSMacOSRomanStringEncoding = 30,
  NSUTF16BigEndianStringEncoding = 0x90000100,
  NSUTF16LittleEndianStringEncoding = 0x94000100,
  NSUTF32StringEncoding = 0x8c000100,
  NSUTF32BigEndianStringEncoding = 0x98000100,
  NSUTF32LittleEndianStringEncoding = 0x9c000100,
};
CFStringEncoding CFStringConvertNSStringEncodingToEncoding(NSStringEncoding encoding);

typedef NSUInteger NSStringCompareOptions;
enum : NSStringCompareOptions {
  NSCaseInsensitiveSearch = 1,
  NSLiteralSearch = 2,
  NSBackwardsSearch = 4,
  NSAnchoredSearch = 8,
  NSNumericSearch = 64,
};

typedef UniChar unichar;

class NSString : public NSObject {
  NS_DECLARE_CLASS(NSString, NSObject)

public:
  NSString();
  ~NSString() override;

  // Autoreleased strings.
  static NSString* string();
  static NSString* stringWithString(NSString* string);
  static NSString* stringWithUTF8String(const char* text);  // nil for nil or invalid UTF-8
  static NSString* stringWithCString_encoding(const char* text, NSStringEncoding encoding);
  static NSString* stringWithCharacters_length(const unichar* characters, NSUInteger length);
  static NSString* stringWithFormat(NSString* format, ...);
  static NSString* stringWithContentsOfFile_encoding_error(NSString* path, NSStringEncoding encoding, void* error);
  // The CF string itself when it is immutable (no copy), else a copy.
  static NSString* fromCFString(CFStringRef string);
  static NSString* fromUTF8(std::string_view text);

  // Initialisers of alloc()'d strings (owned results).
  NSString* initWithString(NSString* string);
  NSString* initWithUTF8String(const char* text);
  NSString* initWithFormat(NSString* format, ...);
  NSString* initWithFormat_arguments(NSString* format, va_list arguments);
  NSString* initWithData_encoding(NSData* data, NSStringEncoding encoding);
  NSString* initWithBytes_length_encoding(const void* bytes, NSUInteger length, NSStringEncoding encoding);
  NSString* initWithCharacters_length(const unichar* characters, NSUInteger length);

  // The underlying CFString, owned by the receiver.
  CFStringRef CFString() const { return mString; }
  // UTF-16 code units.
  const std::u16string& characters() const;
  std::string utf8() const;
  NSUInteger length() const;
  unichar characterAtIndex(NSUInteger index) const;  // raises NSRangeException past the end
  void getCharacters_range(unichar* buffer, NSRange range) const;
  // Valid while the string lives and is not changed.
  const char* UTF8String() const;
  const char* fileSystemRepresentation() const { return UTF8String(); }
  NSData* dataUsingEncoding(NSStringEncoding encoding) const;  // nil when a character cannot be encoded

  BOOL isEqualToString(NSString* other) const;
  NSComparisonResult compare(NSString* other) const;
  NSComparisonResult compare_options(NSString* other, NSStringCompareOptions options) const;
  NSComparisonResult compare_options_range(NSString* other, NSStringCompareOptions options, NSRange range) const;
  NSComparisonResult caseInsensitiveCompare(NSString* other) const;
  NSComparisonResult localizedCaseInsensitiveCompare(NSString* other) const { return caseInsensitiveCompare(other); }
  BOOL hasPrefix(NSString* prefix) const;
  BOOL hasSuffix(NSString* suffix) const;
  NSRange rangeOfString(NSString* search) const;
  NSRange rangeOfString_options(NSString* search, NSStringCompareOptions options) const;
  NSRange rangeOfString_options_range(NSString* search, NSStringCompareOptions options, NSRange range) const;
  BOOL containsString(NSString* search) const;

  NSArray* componentsSeparatedByString(NSString* separator) const;
  NSString* substringFromIndex(NSUInteger from) const;
  NSString* substringToIndex(NSUInteger to) const;
  NSString* substringWithRange(NSRange range) const;
  NSString* stringByAppendingString(NSString* other) const;
  NSString* stringByAppendingFormat(NSString* format, ...) const;
  NSString* stringByReplacingOccurrencesOfString_withString(NSString* target, NSString* replacement) const;
  NSString* stringByReplacingOccurrencesOfString_withString_options_range(NSString* target, NSString* replacement,
                                                                         NSStringCompareOptions options,
                                                                         NSRange range) const;
  NSString* stringByTrimmingWhitespace() const;  // spaces, tabs, line ends at both ends
  NSString* lowercaseString() const;
  NSString* uppercaseString() const;

  // Numbers at the start of the text, after white space; 0 when there is none. intValue saturates.
  int intValue() const;
  NSInteger integerValue() const;
  long long longLongValue() const;
  float floatValue() const;
  double doubleValue() const;
  // YES for a leading Y, y, T, t or non-zero digit (after white space, a sign and zeros).
  BOOL boolValue() const;

  // Paths.
  NSString* lastPathComponent() const;
  NSString* pathExtension() const;
  NSString* stringByDeletingLastPathComponent() const;
  NSString* stringByDeletingPathExtension() const;
  NSString* stringByAppendingPathComponent(NSString* component) const;
  NSString* stringByAppendingPathExtension(NSString* extension) const;
  NSString* stringByExpandingTildeInPath() const;
  NSArray* pathComponents() const;
  BOOL isAbsolutePath() const;

  BOOL isEqual(id object) const override;
  NSUInteger hash() const override;
  NSString* description() const override;
  id copyWithZone(NSZone* zone) const override;
  id mutableCopyWithZone(NSZone* zone) const override;
  NSString* copy() const { return static_cast<NSString*>(copyWithZone(nullptr)); }
  NSMutableString* mutableCopy() const;

  // A constant string that is never freed; equal texts give the same object.
  static NSString* constant(const char* utf8);

protected:
  // Adopts an owned CF string (mutable for NSMutableString).
  void adopt(CFStringRef string);
  void changed();
  CFStringRef mString = nullptr;

private:
  mutable std::atomic<std::string*> mUTF8{nullptr};
};

class NSMutableString : public NSString {
  NS_DECLARE_CLASS(NSMutableString, NSString)

public:
  NSMutableString();
  static NSMutableString* string();
  static NSMutableString* stringWithString(NSString* string);
  static NSMutableString* stringWithCapacity(NSUInteger capacity);
  static NSMutableString* stringWithUTF8String(const char* text);

  CFMutableStringRef CFMutableString() const { return const_cast<CFMutableStringRef>(mString); }
  std::u16string& mutableCharacters();

  void appendString(NSString* string);
  void appendFormat(NSString* format, ...);
  void setString(NSString* string);
  void insertString_atIndex(NSString* string, NSUInteger index);
  void deleteCharactersInRange(NSRange range);
  void replaceCharactersInRange_withString(NSRange range, NSString* string);
  NSUInteger replaceOccurrencesOfString_withString_options_range(NSString* target, NSString* replacement,
                                                                 NSStringCompareOptions options, NSRange range);
};

template <NS::Literal S>
NSString* operator""_ns() {
  static NSString* const string = NSString::constant(S.chars);
  return string;
}

inline NSMutableString* NSString::mutableCopy() const {
  return static_cast<NSMutableString*>(mutableCopyWithZone(nullptr));
}
