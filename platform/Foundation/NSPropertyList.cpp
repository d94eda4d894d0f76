/*
 * Converts between Foundation objects and CF property lists, and between those and serialized
 * data. Two recursive walks do the work: Copy builds an owned CF tree from objects, FromCF builds
 * autoreleased objects from a CF tree, and both give up on the whole tree as soon as one node does
 * not fit. Writing runs Copy and then the CF serializer; reading runs the CF parser and then
 * FromCF, which is where the mutability options take effect.
 */
#include "NSPropertyList.h"

#include "NSArray.h"
#include "NSData.h"
#include "NSDate.h"
#include "NSDictionary.h"
#include "NSString.h"
#include "NSValue.h"

namespace {

constexpr int kMaxDepth = 512;  // deeper trees (and containers that hold themselves) are not property lists

// Returns a reference the caller must release, or null. The root has depth 0, so 513 nested levels
// pass and the next one fails; an array that holds itself therefore recurses down to depth 513,
// gets null there, and each level releases its partial container on the way back.
CFPropertyListRef Copy(id object, int depth) {
  if (!object || depth > kMaxDepth) return nullptr;
  if (auto* s = dynamic_cast<NSString*>(object)) return CFStringCreateCopy(nullptr, s->CFString());
  if (auto* n = dynamic_cast<NSNumber*>(object)) return n->copyCFNumber();
  if (auto* d = dynamic_cast<NSData*>(object)) return d->copyCFData();
  if (auto* d = dynamic_cast<NSDate*>(object)) return CFDateCreate(nullptr, d->timeIntervalSinceReferenceDate());
  if (auto* a = dynamic_cast<NSArray*>(object)) {
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, CFIndex(a->count()), &kCFTypeArrayCallBacks);
    for (id element : *a) {
      CFPropertyListRef value = Copy(element, depth + 1);
      if (!value) {
        CFRelease(array);
        return nullptr;
      }
      CFArrayAppendValue(array, value);
      // The array retained the value when it was appended, so the reference from Copy is given
      // back.
      CFRelease(value);
    }
    return array;
  }
  if (auto* d = dynamic_cast<NSDictionary*>(object)) {
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(nullptr, CFIndex(d->count()),
                                                                  &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    for (id key : *d) {
      auto* name = dynamic_cast<NSString*>(key);
      // A key that is not a string takes the same failure path as a value that cannot be
      // converted.
      CFPropertyListRef value = name ? Copy(d->objectForKey(key), depth + 1) : nullptr;
      if (!value) {
        CFRelease(dictionary);
        return nullptr;
      }
      CFDictionarySetValue(dictionary, name->CFString(), value);
      CFRelease(value);
    }
    return dictionary;
  }
  return nullptr;
}

// Nil from a nested call makes the container above return nil too, so a caller never sees a tree
// with pieces left out. Abandoned containers are autoreleased and need no cleanup.
id FromCF(CFTypeRef plist, NSPropertyListMutabilityOptions options, int depth) {
  if (!plist || depth > kMaxDepth) return nil;
  const CFTypeID type = CFGetTypeID(plist);
  if (type == CFStringGetTypeID()) {
    NSString* s = NSString::fromCFString(static_cast<CFStringRef>(plist));
    // Strings and data become mutable only with the leaves option; with
    // NSPropertyListMutableContainers an array is mutable but the strings in it are not.
    return options == NSPropertyListMutableContainersAndLeaves ? s->mutableCopy()->autorelease() : s;
  }
  // CF booleans have a type ID of their own, so testing for numbers alone would reject true and
  // false.
  if (type == CFNumberGetTypeID() || type == CFBooleanGetTypeID()) return NSNumber::fromCFNumber(plist);
  if (type == CFDataGetTypeID()) {
    NSData* d = NSData::fromCFData(static_cast<CFDataRef>(plist));
    return options == NSPropertyListMutableContainersAndLeaves ? d->mutableCopy()->autorelease() : d;
  }
  if (type == CFDateGetTypeID())
    return NSDate::dateWithTimeIntervalSinceReferenceDate(CFDateGetAbsoluteTime(static_cast<CFDateRef>(plist)));
  if (type == CFArrayGetTypeID()) {
    auto array = static_cast<CFArrayRef>(plist);
    NSMutableArray* out = NSMutableArray::arrayWithCapacity(NSUInteger(CFArrayGetCount(array)));
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
      id value = FromCF(CFArrayGetValueAtIndex(array, i), options, depth + 1);
      if (!value) return nil;
      out->addObject(value);
    }
    // Filled as a mutable array in every case; the immutable option hands out a copy instead.
    return options == NSPropertyListImmutable ? static_cast<NSArray*>(out->copy()->autorelease()) : out;
  }
  if (type == CFDictionaryGetTypeID()) {
    auto dictionary = static_cast<CFDictionaryRef>(plist);
    const CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    // Fills two parallel arrays with borrowed pointers, valid as long as the dictionary is, so
    // nothing here is released.
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    NSMutableDictionary* out = NSMutableDictionary::dictionaryWithCapacity(NSUInteger(count));
    for (CFIndex i = 0; i < count; ++i) {
      if (CFGetTypeID(keys[size_t(i)]) != CFStringGetTypeID()) return nil;
      id value = FromCF(values[size_t(i)], options, depth + 1);
      if (!value) return nil;
      // Keys stay plain strings even with the leaves option, which applies to values.
      out->setObject_forKey(value, NSString::fromCFString(static_cast<CFStringRef>(keys[size_t(i)])));
    }
    return options == NSPropertyListImmutable ? static_cast<NSDictionary*>(out->copy()->autorelease()) : out;
  }
  return nil;
}

}  // namespace

// Does a full conversion and throws the result away, so it costs as much as CopyPropertyList; call
// that directly when the CF tree is needed anyway.
bool NS::IsPropertyList(id object) {
  CFPropertyListRef plist = Copy(object, 0);
  if (!plist) return false;
  CFRelease(plist);
  return true;
}

CFPropertyListRef NS::CopyPropertyList(id object) { return Copy(object, 0); }

id NS::ObjectFromPropertyList(CFTypeRef propertyList, NSPropertyListMutabilityOptions options) {
  return FromCF(propertyList, options, 0);
}

NS_DEFINE_CLASS(NSPropertyListSerialization, c) {}

BOOL NSPropertyListSerialization::propertyList_isValidForFormat(id plist, NSPropertyListFormat format) {
  // The format is compared first, so an unsupported one is refused without walking the tree. The
  // tree check itself is the same for both formats.
  return (format == NSPropertyListXMLFormat_v1_0 || format == NSPropertyListBinaryFormat_v1_0) &&
         NS::IsPropertyList(plist);
}

NSData* NSPropertyListSerialization::dataFromPropertyList_format_errorDescription(id plist, NSPropertyListFormat format,
                                                                                 NSString** errorString) {
  // Callers may pass null for errorString; on success it is left untouched.
  auto fail = [&](const char* text) -> NSData* {
    if (errorString) *errorString = NSString::stringWithUTF8String(text);
    return nil;
  };
  if (format != NSPropertyListXMLFormat_v1_0) return fail("only the XML property-list format is written");
  CFPropertyListRef cf = NS::CopyPropertyList(plist);
  if (!cf) return fail("not a property list");
  CFDataRef data = CFPropertyListCreateData(nullptr, cf, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
  // The serialized data does not depend on the tree, so the tree is released before the result is
  // checked, which covers both outcomes.
  CFRelease(cf);
  if (!data) return fail("the property list could not be written");
  NSData* result = NSData::fromCFData(data);
  CFRelease(data);
  return result;
}

id NSPropertyListSerialization::propertyListFromData_mutabilityOption_format_errorDescription(
    NSData* data, NSPropertyListMutabilityOptions option, NSPropertyListFormat* format, NSString** errorString) {
  if (!data) {
    if (errorString) *errorString = "no data"_ns;
    return nil;
  }
  CFDataRef bytes = data->copyCFData();
  CFErrorRef error = nullptr;
  CFPropertyListFormat read = 0;
  // Parsed as immutable whatever the option says, because FromCF builds new objects and applies
  // the option itself.
  CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, bytes, kCFPropertyListImmutable, &read, &error);
  CFRelease(bytes);
  if (!plist) {
    if (errorString) {
      // CF may fail without giving an error object, in which case the fixed text below is used.
      // The copied description is owned here and released once the string is made.
      CFStringRef text = error ? CFErrorCopyDescription(error) : nullptr;
      *errorString = text ? NSString::fromCFString(text) : "unreadable property list"_ns;
      if (text) CFRelease(text);
    }
    if (error) CFRelease(error);
    return nil;
  }
  // A plain cast works because the enum uses CF's own numbers, for example 100 for XML. It is
  // written only after a successful parse.
  if (format) *format = NSPropertyListFormat(read);
  id result = NS::ObjectFromPropertyList(plist, option);
  CFRelease(plist);
  return result;
}
