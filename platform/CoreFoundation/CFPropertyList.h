// Property lists: trees of CFString, CFNumber, CFBoolean, CFData, CFDate, CFArray and CFDictionary
// (string keys), read from and written to the XML property-list format.
#pragma once

#include "CFBase.h"
#include "CFData.h"
#include "CFError.h"

typedef CFTypeRef CFPropertyListRef;

typedef CFOptionFlags CFPropertyListMutabilityOptions;
enum : CFPropertyListMutabilityOptions {
  kCFPropertyListImmutable = 0,
  kCFPropertyListMutableContainers = 1,         // arrays and dictionaries
  kCFPropertyListMutableContainersAndLeaves = 2,  // and strings and data
};

typedef CFIndex CFPropertyListFormat;
enum : CFPropertyListFormat {
  kCFPropertyListOpenStepFormat = 1,
  kCFPropertyListXMLFormat_v1_0 = 100,
  kCFPropertyListBinaryFormat_v1_0 = 200,
};

// Codes of the errors, in kCFErrorDomainCocoa; the error's description says what was wrong and where.
enum : CFIndex {
  kCFPropertyListReadCorruptError = 3840,         // not a well-formed XML property list
  kCFPropertyListReadUnknownVersionError = 3841,  // a format other than XML (binary, OpenStep)
  kCFPropertyListReadStreamError = 3842,
  kCFPropertyListWriteStreamError = 3851,         // not a property list, or a format other than XML
};

// Reads an XML property list. Binary and other formats are refused with an error. `format` (may be
// null) receives kCFPropertyListXMLFormat_v1_0; `error` (may be null) receives a new error on failure.
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef alloc, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error);
// Writes `propertyList` as an XML property list: tab indentation, dictionary keys sorted.
// Only kCFPropertyListXMLFormat_v1_0 is written; `options` is unused.
CFDataRef CFPropertyListCreateData(CFAllocatorRef alloc, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags options, CFErrorRef* error);

// Older forms of the same: null on failure, with a description in `*errorString` (the caller releases it).
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef alloc, CFDataRef xmlData, CFOptionFlags mutabilityOption,
                                                  CFStringRef* errorString);
CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef alloc, CFPropertyListRef propertyList);

// A copy of every level with the given mutability; null when `propertyList` is not a property list.
CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef alloc, CFPropertyListRef propertyList,
                                               CFOptionFlags mutabilityOption);
// Whether the object is a property list that `format` can hold (XML and binary only).
Boolean CFPropertyListIsValid(CFPropertyListRef propertyList, CFPropertyListFormat format);
