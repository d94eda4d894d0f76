// CFString: immutable and mutable Unicode strings, stored as UTF-16 code units.
#pragma once

#include "CFBase.h"

#include <cstdarg>

// Names the byte encodings and compare options, then declares the C calls that create, read,
// compare and edit strings. Where encoded bytes go in or out, the caller passes one of these
// 32-bit ids; calls that take UniChar buffers need none. Lengths, indexes and ranges count UTF-16
// units, so a character above U+FFFF counts as two.
typedef UInt32 CFStringEncoding;

// kCFStringEncodingUnicode and kCFStringEncodingUTF16 are both 0x0100, so a switch may list just
// one of them; two case labels with one value do not compile. The other UTF forms keep 0x0100 in
// the low bits and differ above them, as in 0x10000100 against 0x14000100.
enum : CFStringEncoding {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingWindowsLatin1 = 0x0500,
  kCFStringEncodingISOLatin1 = 0x0201,
  kCFStringEncodingNextStepLatin = 0x0B01,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUnicode = 0x0100,
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingNonLossyASCII = 0x0BFF,
  kCFStringEncodingUTF16 = 0x0100,
  kCFStringEncodingUTF16BE = 0x10000100,
  kCFStringEncodingUTF16LE = 0x14000100,
  kCFStringEncodingUTF32 = 0x0c000100,
  kCFStringEncodingUTF32BE = 0x18000100,
  kCFStringEncodingUTF32LE = 0x1c000100,
  kCFStringEncodingInvalidId = 0xffffffffU,
};

typedef CFOptionFlags CFStringCompareFlags;
// Each option is a bit of its own, so options combine with |: case-insensitive and numeric
// together are 1 | 64 = 65.
enum : CFStringCompareFlags {
  kCFCompareCaseInsensitive = 1,
  kCFCompareBackwards = 4,
  kCFCompareAnchored = 8,
  kCFCompareNonliteral = 16,
  kCFCompareLocalized = 32,
  kCFCompareNumerically = 64,
};

CFTypeID CFStringGetTypeID();

// By the Core Foundation naming rule the caller owns what a Create call returns and gives it up
// with CFRelease; Get calls only lend.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr, CFStringEncoding encoding);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
// The result can be null, which CFURLCreateWithBytes tests before it uses and releases the string.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef string);
CFStringRef CFStringCreateWithSubstring(CFAllocatorRef alloc, CFStringRef string, CFRange range);
// printf formats plus %@ (the description of a CF object).
CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, const void* formatOptions, CFStringRef format, ...);
// Once passed here, `arguments` must not be read further by the caller, who still ends it with
// va_end.
CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc, const void* formatOptions, CFStringRef format,
                                                va_list arguments);
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef string);

CFIndex CFStringGetLength(CFStringRef string);
UniChar CFStringGetCharacterAtIndex(CFStringRef string, CFIndex index);
void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer);
// The pointer is borrowed from the string: do not free it, nor use it after the string is changed
// or released.
const UniChar* CFStringGetCharactersPtr(CFStringRef string);
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding);
Boolean CFStringGetPascalString(CFStringRef string, StringPtr buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Converts `range`; unmappable characters become `lossByte` (0: stop there). Answers the characters converted.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding);
CFStringEncoding CFStringGetSystemEncoding();
CFStringEncoding CFStringGetFastestEncoding(CFStringRef string);
CFStringRef CFStringGetNameOfEncoding(CFStringEncoding encoding);

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);
Boolean CFStringHasPrefix(CFStringRef string, CFStringRef prefix);
Boolean CFStringHasSuffix(CFStringRef string, CFStringRef suffix);
CFRange CFStringFind(CFStringRef string, CFStringRef toFind, CFStringCompareFlags options);
SInt32 CFStringGetIntValue(CFStringRef string);
double CFStringGetDoubleValue(CFStringRef string);

void CFStringAppend(CFMutableStringRef string, CFStringRef appended);
void CFStringAppendCString(CFMutableStringRef string, const char* cStr, CFStringEncoding encoding);
void CFStringAppendCharacters(CFMutableStringRef string, const UniChar* chars, CFIndex numChars);
void CFStringAppendFormat(CFMutableStringRef string, const void* formatOptions, CFStringRef format, ...);
void CFStringDelete(CFMutableStringRef string, CFRange range);
void CFStringReplaceAll(CFMutableStringRef string, CFStringRef replacement);

// A constant string that lives for the whole process; equal literals give the same object.
CFStringRef __CFStringMakeConstantString(const char* utf8);
// The empty literals on both sides make the macro accept a string literal only: adjacent literals
// join at compile time, while a const char* variable in that place is a syntax error.
#define CFSTR(literal) __CFStringMakeConstantString("" literal "")
