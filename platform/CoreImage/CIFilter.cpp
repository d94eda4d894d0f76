/*
 * Finds filters by name, trying the built-in ones first and then a registry shared by the whole
 * process, and keeps the input values of each filter. filterWithName makes the object and sees
 * that it has a name; classAttributes later uses that name to find the description behind
 * attributes, inputKeys and setDefaults. Values set by key go to an accessor where the class has
 * one and otherwise into mInputs, which input and inputNumber read. sRegistryLock guards the
 * registry alone, not the name or inputs of a filter.
 */
#include "CIFilter.h"

#include "CIBuiltinFilters.h"

#include <mutex>

NSString* const kCIAttributeFilterName = "CIAttributeFilterName"_ns;
NSString* const kCIAttributeFilterDisplayName = "CIAttributeFilterDisplayName"_ns;
NSString* const kCIAttributeFilterCategories = "CIAttributeFilterCategories"_ns;
NSString* const kCIAttributeClass = "CIAttributeClass"_ns;
NSString* const kCIAttributeType = "CIAttributeType"_ns;
NSString* const kCIAttributeDefault = "CIAttributeDefault"_ns;
NSString* const kCIAttributeMin = "CIAttributeMin"_ns;
NSString* const kCIAttributeMax = "CIAttributeMax"_ns;
NSString* const kCIAttributeSliderMin = "CIAttributeSliderMin"_ns;
NSString* const kCIAttributeSliderMax = "CIAttributeSliderMax"_ns;
NSString* const kCIAttributeIdentity = "CIAttributeIdentity"_ns;
NSString* const kCIAttributeTypeScalar = "CIAttributeTypeScalar"_ns;
NSString* const kCIAttributeTypeDistance = "CIAttributeTypeDistance"_ns;
NSString* const kCIAttributeTypePosition = "CIAttributeTypePosition"_ns;
NSString* const kCIAttributeTypeRectangle = "CIAttributeTypeRectangle"_ns;
NSString* const kCIAttributeTypeTime = "CIAttributeTypeTime"_ns;
NSString* const kCIInputImageKey = "inputImage"_ns;
NSString* const kCIInputRadiusKey = "inputRadius"_ns;
NSString* const kCIInputIntensityKey = "inputIntensity"_ns;
NSString* const kCIInputCenterKey = "inputCenter"_ns;
NSString* const kCIInputScaleKey = "inputScale"_ns;
NSString* const kCIOutputImageKey = "outputImage"_ns;

NS_DEFINE_CLASS(CIFilter, c) {
  c.property("name", &CIFilter::name, &CIFilter::setName);
  c.property("attributes", &CIFilter::attributes);
  c.property("inputKeys", &CIFilter::inputKeys);
  c.property("outputKeys", &CIFilter::outputKeys);
  c.method("setDefaults", &CIFilter::setDefaults);
}

namespace {

// The constructor is borrowed: replacing an entry drops the pointer without deleting it.
struct Registered {
  CIFilterConstructor* constructor;
  NSDictionary* attributes;  // retained
};

std::mutex sRegistryLock;
// Allocated on first use and never destroyed, so it stays usable during static initialisation and
// program exit. Callers hold sRegistryLock.
std::map<std::string, Registered>& Registry() {
  static auto* registry = new std::map<std::string, Registered>;
  return *registry;
}

}  // namespace

CIFilter::~CIFilter() {
  for (auto& [key, value] : mInputs)
    if (value) value->release();
  if (mName) mName->release();
}

void CIFilter::setName(NSString* name) {
  // The copy is made before the old name is released, so passing the filter's current name does
  // not read a freed string.
  NSString* copy = name ? static_cast<NSString*>(name->copy()) : nil;
  if (mName) mName->release();
  mName = copy;
}

CIFilter* CIFilter::filterWithName(NSString* name) {
  if (!name) return nil;
  // Built-in names win: a constructor registered under one of them is not reached.
  CIFilter* filter = CI::MakeBuiltinFilter(name);
  if (!filter) {
    CIFilterConstructor* constructor = nullptr;
    {
      // The lock covers only the lookup. A constructor that itself registers or looks up a filter
      // would deadlock if it ran under this non-recursive mutex.
      std::lock_guard<std::mutex> lock(sRegistryLock);
      auto found = Registry().find(name->UTF8String());
      if (found != Registry().end()) constructor = found->second.constructor;
    }
    filter = constructor ? constructor->filterWithName(name) : nil;
  }
  // A name the constructor has set is kept; with no name at all, classAttributes would find
  // nothing.
  if (filter && !filter->mName) filter->setName(name);
  return filter;
}

NSArray* CIFilter::filterNames() {
  NSMutableArray* names = NSMutableArray::array();
  for (NSString* builtin : CI::BuiltinFilterNames()) names->addObject(builtin);
  std::lock_guard<std::mutex> lock(sRegistryLock);
  for (auto& [name, entry] : Registry()) names->addObject(NSString::stringWithUTF8String(name.c_str()));
  return names;
}

void CIFilter::registerFilterName_constructor_classAttributes(NSString* name, CIFilterConstructor* constructor,
                                                              NSDictionary* attributes) {
  if (!name || !constructor) return;
  std::lock_guard<std::mutex> lock(sRegistryLock);
  // A new name starts with null members, so the release below is skipped for it. For a known name
  // the last registration wins, and retaining first keeps a dictionary alive when it is registered
  // again.
  Registered& entry = Registry()[name->UTF8String()];
  if (attributes) attributes->retain();
  if (entry.attributes) entry.attributes->release();
  entry = {constructor, attributes};
}

NSDictionary* CIFilter::classAttributes() const {
  if (!mName) return nil;
  if (NSDictionary* builtin = CI::BuiltinFilterAttributes(mName)) return builtin;
  std::lock_guard<std::mutex> lock(sRegistryLock);
  auto found = Registry().find(mName->UTF8String());
  return found == Registry().end() ? nil : found->second.attributes;
}

NSDictionary* CIFilter::attributes() const {
  NSMutableDictionary* all = NSMutableDictionary::dictionary();
  if (NSDictionary* attrs = classAttributes()) all->addEntriesFromDictionary(attrs);
  // Set after the merge, so the filter's own name replaces any name the class attributes carry.
  if (mName) all->setObject_forKey(mName, kCIAttributeFilterName);
  return all;
}

NSArray* CIFilter::inputKeys() const {
  NSMutableArray* keys = NSMutableArray::array();
  NSDictionary* attrs = classAttributes();
  if (!attrs) return keys;
  for (id key : *attrs->allKeys()) {
    auto* text = static_cast<NSString*>(key);
    // Only keys that start with "input" and hold a dictionary describe an input; "inputRadius"
    // with a plain string as its value would be left out.
    if (text->hasPrefix("input"_ns) && dynamic_cast<NSDictionary*>(attrs->objectForKey(key))) keys->addObject(text);
  }
  return keys->sortedArrayUsingSelector("compare:"_sel);
}

NSArray* CIFilter::outputKeys() const { return NSArray::arrayWithObject(kCIOutputImageKey); }

void CIFilter::setDefaults() {
  NSDictionary* attrs = classAttributes();
  // Without attributes inputKeys is empty, so attrs is not used while nil. An input that has no
  // default keeps its present value.
  for (id key : *inputKeys()) {
    auto* parameter = dynamic_cast<NSDictionary*>(attrs->objectForKey(key));
    if (id value = parameter ? parameter->objectForKey(kCIAttributeDefault) : nil)
      setValue_forKey(value, static_cast<NSString*>(key));
  }
}

id CIFilter::valueForKey(NSString* key) {
  if (key && key->isEqualToString(kCIOutputImageKey)) return outputImage();
  // The base class is asked only for keys it has an accessor for; any other key falls to the
  // stored inputs and answers nil when unset, instead of raising for an undefined key.
  if (key && respondsToSelector(NSSelectorFromString(key))) return super::valueForKey(key);
  return input(key);
}

void CIFilter::setValue_forKey(id value, NSString* key) {
  if (!key) return;
  std::string name = key->UTF8String();
  // "inputRadius" gives "setinputRadius:", and raising the character at index 3 makes it
  // "setInputRadius:". An empty key gives "set:", whose colon toupper leaves alone.
  std::string setter = "set" + name + ":";
  setter[3] = char(std::toupper(static_cast<unsigned char>(setter[3])));
  if (respondsToSelector(sel_registerName(setter.c_str()))) {
    super::setValue_forKey(value, key);
    return;
  }
  // Retained before the old value is released, so storing the same object again does not free it.
  // A nil value leaves a null entry, which input reports just like a missing one.
  if (value) value->retain();
  id& slot = mInputs[name];
  if (slot) slot->release();
  slot = value;
}

id CIFilter::input(NSString* key) const {
  if (!key) return nil;
  auto found = mInputs.find(key->UTF8String());
  return found == mInputs.end() ? nil : found->second;
}

double CIFilter::inputNumber(NSString* key, double fallback) const {
  auto* number = dynamic_cast<NSNumber*>(input(key));
  return number ? number->doubleValue() : fallback;
}

CIImage* CIFilter::outputImage() { return nil; }
