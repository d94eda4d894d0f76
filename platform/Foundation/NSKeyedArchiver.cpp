/*
 * Writes object graphs as keyed property lists and reads them back. Each object gets a slot in one
 * flat list, and the places that use it hold the slot's index, so shared objects stay shared. Both
 * directions keep a stack of dictionaries whose top is where keys are written or looked up; an
 * object's own coding method runs with its dictionary on top. Reading also keeps a stack of
 * permitted classes, and a class outside the built-in value kinds must pass it before an instance
 * is made.
 */
#include "NSKeyedArchiver.h"

#include "NSArray.h"
#include "NSData.h"
#include "NSDate.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSIndexSet.h"
#include "NSSet.h"
#include "NSString.h"
#include "NSValue.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>

namespace {

// Encode and Decode call themselves for each level of nesting. The limit turns an extremely deep
// graph into an exception before the call stack runs out.
constexpr int kMaxDepth = 512;
constexpr long long kArchiveVersion = 100000;

// The string is a constant, so callers do not release it. Where a callee takes over a reference,
// as Append does, it has to be retained first.
CFStringRef Key(const char* text) { return __CFStringMakeConstantString(text); }

CFNumberRef Number(long long value) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value); }

CFDictionaryRef MakeUID(CFIndex index) {
  CFNumberRef n = Number(index);
  // A reference is a dictionary with this one key, so slot 3 is written as {CF$UID: 3}. UIDOf
  // accepts just this shape.
  const void* keys[] = {Key("CF$UID")};
  const void* values[] = {n};
  CFDictionaryRef uid = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                           &kCFTypeDictionaryValueCallBacks);
  CFRelease(n);
  return uid;
}

// Releases a dictionary under construction when encoding its contents raises.
struct DictionaryGuard {
  CFMutableDictionaryRef d;
  ~DictionaryGuard() {
    // Set d to null once the dictionary has been handed on, or it would be released twice.
    if (d) CFRelease(d);
  }
};

CFMutableDictionaryRef NewDictionary() {
  return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

void Set(CFMutableDictionaryRef d, CFStringRef key, CFTypeRef value) {
  CFDictionarySetValue(d, key, value);
  // Consumes the caller's reference, so it suits values just created. Borrowed values and
  // constants go through CFDictionarySetValue instead.
  CFRelease(value);
}

// Null is of no type, so results of failed lookups can be tested without a separate check.
bool Is(CFTypeRef value, CFTypeID type) { return value && CFGetTypeID(value) == type; }

std::string Text(CFStringRef s) { return s ? NSString::fromCFString(s)->utf8() : std::string(); }

[[noreturn]] void Refuse(const std::string& why) {
  NS::Raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeObjectForKey:]: %s", why.c_str());
}

}  // namespace

// NSCoder: the operations every coder answers; this base one codes nothing.
NS_DEFINE_CLASS(NSCoder, c) {
  c.method("decodeObjectForKey:", &NSCoder::decodeObjectForKey);
  c.method("encodeObject:forKey:", &NSCoder::encodeObject_forKey);
  c.method("containsValueForKey:", &NSCoder::containsValueForKey);
}

namespace {
[[noreturn]] void Abstract(const char* what) {
  // A coder supports an operation by overriding it; what it leaves out ends here with an exception
  // instead of losing data silently.
  NS::Raise(NSInvalidArgumentException, "-[NSCoder %s]: this coder does not code keyed values", what);
}
}  // namespace

void NSCoder::encodeObject_forKey(id, NSString*) { Abstract("encodeObject:forKey:"); }
void NSCoder::encodeBool_forKey(BOOL, NSString*) { Abstract("encodeBool:forKey:"); }
void NSCoder::encodeInt_forKey(int, NSString*) { Abstract("encodeInt:forKey:"); }
void NSCoder::encodeInteger_forKey(NSInteger, NSString*) { Abstract("encodeInteger:forKey:"); }
void NSCoder::encodeDouble_forKey(double, NSString*) { Abstract("encodeDouble:forKey:"); }
void NSCoder::encodeFloat_forKey(float, NSString*) { Abstract("encodeFloat:forKey:"); }
BOOL NSCoder::containsValueForKey(NSString*) { Abstract("containsValueForKey:"); }
id NSCoder::decodeObjectForKey(NSString*) { Abstract("decodeObjectForKey:"); }
id NSCoder::decodeObjectOfClass_forKey(Class, NSString*) { Abstract("decodeObjectOfClass:forKey:"); }
id NSCoder::decodeObjectOfClasses_forKey(const std::vector<Class>&, NSString*) { Abstract("decodeObjectOfClasses:forKey:"); }
BOOL NSCoder::decodeBoolForKey(NSString*) { Abstract("decodeBoolForKey:"); }
int NSCoder::decodeIntForKey(NSString*) { Abstract("decodeIntForKey:"); }
NSInteger NSCoder::decodeIntegerForKey(NSString*) { Abstract("decodeIntegerForKey:"); }
double NSCoder::decodeDoubleForKey(NSString*) { Abstract("decodeDoubleForKey:"); }
float NSCoder::decodeFloatForKey(NSString*) { Abstract("decodeFloatForKey:"); }

// Geometry travels as text through encodeObject_forKey, so any coder that handles objects handles
// these too. The decode side expects a string and passes null on when the value is of another
// class.
void NSCoder::encodePoint_forKey(NSPoint point, NSString* key) { encodeObject_forKey(NSStringFromPoint(point), key); }
void NSCoder::encodeSize_forKey(NSSize size, NSString* key) { encodeObject_forKey(NSStringFromSize(size), key); }
void NSCoder::encodeRect_forKey(NSRect rect, NSString* key) { encodeObject_forKey(NSStringFromRect(rect), key); }

NSPoint NSCoder::decodePointForKey(NSString* key) {
  return NSPointFromString(dynamic_cast<NSString*>(decodeObjectForKey(key)));
}

NSSize NSCoder::decodeSizeForKey(NSString* key) {
  return NSSizeFromString(dynamic_cast<NSString*>(decodeObjectForKey(key)));
}

NSRect NSCoder::decodeRectForKey(NSString* key) {
  return NSRectFromString(dynamic_cast<NSString*>(decodeObjectForKey(key)));
}

// Writing.
struct NSKeyedArchiver::State {
  CFMutableArrayRef objects = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFMutableDictionaryRef top = NewDictionary();
  // Initialised from top, which must therefore be declared before it. The stack borrows its
  // dictionaries: top belongs to this struct, the others to the Encode call that pushed them.
  std::vector<CFMutableDictionaryRef> current{top};  // where keys go: $top, then the object being encoded
  // Two equal strings that are separate objects take two slots.
  std::unordered_map<const NSObject*, CFIndex> indexOf;  // each object once, by identity
  std::unordered_map<std::string, CFIndex> classIndex;
  // Without these references a temporary, such as the string made by encodePoint_forKey, could be
  // freed and its address reused, and the new object would be taken for the old one.
  std::vector<NS::Ref<NSObject>> kept;  // alive while their addresses name them
  int depth = 0;
  bool finished = false;

  // Fills slot 0, so index 0 can stand for nil in both directions.
  State() { CFArrayAppendValue(objects, Key("$null")); }
  ~State() {
    CFRelease(objects);
    CFRelease(top);
  }

  CFIndex Append(CFTypeRef value) {
    CFArrayAppendValue(objects, value);
    // The array holds its own reference now, so the one passed in is consumed.
    CFRelease(value);
    return CFArrayGetCount(objects) - 1;
  }

  CFIndex ClassIndex(Class cls, const char* nameOverride = nullptr) {
    const std::string name = nameOverride ? nameOverride : class_getName(cls);
    auto it = classIndex.find(name);
    // A class is described once per archive, and later objects of it share the slot.
    if (it != classIndex.end()) return it->second;
    CFMutableDictionaryRef descriptor = NewDictionary();
    Set(descriptor, Key("$classname"), CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8));
    CFMutableArrayRef chain = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // Lists the class and then its superclasses up to the root, so an NSMutableIndexSet starts
    // with its own name followed by NSIndexSet.
    for (Class c = cls; c; c = c->superclass()) CFArrayAppendValue(chain, __CFStringMakeConstantString(c->name()));
    Set(descriptor, Key("$classes"), chain);
    const CFIndex index = Append(descriptor);
    classIndex[name] = index;
    return index;
  }
};

NS_DEFINE_CLASS(NSKeyedArchiver, c) {
  c.method("finishEncoding", &NSKeyedArchiver::finishEncoding);
}

NSKeyedArchiver::~NSKeyedArchiver() {
  if (mData) mData->release();
}

NSData* NSKeyedArchiver::archivedDataWithRootObject(id root) {
  NSMutableData* data = NSMutableData::data();
  // Adopt takes over the reference from alloc, so the archiver is released even when encoding
  // raises.
  NS::Ref<NSKeyedArchiver> archiver = NS::Ref<NSKeyedArchiver>::Adopt(alloc()->initForWritingWithMutableData(data));
  archiver->encodeObject_forKey(root, "root"_ns);
  archiver->finishEncoding();
  return data;
}

NSKeyedArchiver* NSKeyedArchiver::initForWritingWithMutableData(NSMutableData* data) {
  // Without a data object the archiver still encodes, but finishEncoding has nowhere to put the
  // bytes.
  mData = data ? data->retain() : nullptr;
  mState = std::make_unique<State>();
  return this;
}

namespace {

// Encodes one object and answers its index in $objects.
CFIndex Encode(NSKeyedArchiver* coder, NSKeyedArchiver::State& s, id object) {
  if (!object) return 0;
  auto known = s.indexOf.find(object);
  // This also answers for an object whose contents are still being encoded, so a graph with a
  // circle ends here in a plain reference.
  if (known != s.indexOf.end()) return known->second;
  if (s.depth > kMaxDepth)
    NS::Raise(NSInvalidArchiveOperationException, "-[NSKeyedArchiver encodeObject:forKey:]: the graph is too deep");
  // Counts down in the destructor, so the depth is right again after an exception.
  struct Depth {
    int& d;
    Depth(int& depth) : d(depth) { ++d; }
    ~Depth() { --d; }
  } depth(s.depth);

  // The index is taken before the contents, so that objects met again inside refer to it.
  s.kept.emplace_back(object);
  // Reserves the slot with a placeholder that is replaced at the end. For an array holding one
  // string, the array takes slot 1, the string 2 and the array's class 3.
  const CFIndex index = s.Append(CFRetain(Key("$null")));
  s.indexOf[object] = index;
  CFTypeRef encoded = nullptr;

  auto uidList = [&](auto&& each) {
    CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    each([&](id element) {
      CFDictionaryRef uid = MakeUID(Encode(coder, s, element));
      CFArrayAppendValue(list, uid);
      CFRelease(uid);
    });
    return list;
  };

  if (auto* string = dynamic_cast<NSString*>(object)) {
    // Text is stored as a bare string without a class, so a mutable string comes back as an
    // ordinary one.
    encoded = CFStringCreateCopy(nullptr, string->CFString());
  } else if (auto* number = dynamic_cast<NSNumber*>(object)) {
    encoded = number->copyCFNumber();
  } else if (auto* data = dynamic_cast<NSData*>(object)) {
    encoded = data->copyCFData();
  } else if (auto* date = dynamic_cast<NSDate*>(object)) {
    CFMutableDictionaryRef d = NewDictionary();
    const double t = date->timeIntervalSinceReferenceDate();
    Set(d, Key("NS.time"), CFNumberCreate(nullptr, kCFNumberFloat64Type, &t));
    Set(d, Key("$class"), MakeUID(s.ClassIndex(NSDate::class_())));
    encoded = d;
  } else if (auto* array = dynamic_cast<NSArray*>(object)) {
    CFMutableDictionaryRef d = NewDictionary();
    // Encoding an element can raise, for instance on an object that cannot be archived. The guard
    // then frees the half-filled dictionary.
    DictionaryGuard guard{d};
    Set(d, Key("NS.objects"), uidList([&](auto add) {
          for (id element : *array) add(element);
        }));
    // Records the plain public class, mutable or not, whatever subclass the collection really has,
    // so the reader recognises the name.
    Set(d, Key("$class"), MakeUID(s.ClassIndex(dynamic_cast<NSMutableArray*>(array) ? NSMutableArray::class_()
                                                                                     : NSArray::class_())));
    guard.d = nullptr;
    encoded = d;
  } else if (auto* set = dynamic_cast<NSSet*>(object)) {
    CFMutableDictionaryRef d = NewDictionary();
    DictionaryGuard guard{d};
    Set(d, Key("NS.objects"), uidList([&](auto add) {
          for (id element : *set) add(element);
        }));
    Set(d, Key("$class"),
        MakeUID(s.ClassIndex(dynamic_cast<NSMutableSet*>(set) ? NSMutableSet::class_() : NSSet::class_())));
    guard.d = nullptr;
    encoded = d;
  } else if (auto* dictionary = dynamic_cast<NSDictionary*>(object)) {
    CFMutableDictionaryRef d = NewDictionary();
    DictionaryGuard guard{d};
    // The keys are collected once and both lists are built from them, which keeps each object at
    // the same position as its key.
    std::vector<id> keys;
    for (id key : *dictionary) keys.push_back(key);
    Set(d, Key("NS.keys"), uidList([&](auto add) {
          for (id key : keys) add(key);
        }));
    Set(d, Key("NS.objects"), uidList([&](auto add) {
          for (id key : keys) add(dictionary->objectForKey(key));
        }));
    Set(d, Key("$class"), MakeUID(s.ClassIndex(dynamic_cast<NSMutableDictionary*>(dictionary)
                                                   ? NSMutableDictionary::class_()
                                                   : NSDictionary::class_())));
    guard.d = nullptr;
    encoded = d;
  } else if (auto* coding = dynamic_cast<const NSCoding*>(object)) {
    // Tested after the built-in kinds, so strings, numbers and collections keep their compact form
    // even if their class also adopts NSCoding.
    CFMutableDictionaryRef d = NewDictionary();
    DictionaryGuard guard{d};
    Set(d, Key("$class"), MakeUID(s.ClassIndex(object->getClass())));
    // From here until the pop, each encode call the object makes writes into its own dictionary
    // and not its container's.
    s.current.push_back(d);
    // Declared after the guard and so destroyed before it: the stack lets go of the dictionary
    // before the guard may free it.
    struct Pop {
      std::vector<CFMutableDictionaryRef>& current;
      ~Pop() { current.pop_back(); }
    } pop{s.current};
    coding->encodeWithCoder(coder);
    guard.d = nullptr;
    encoded = d;
  } else {
    NS::Raise(NSInvalidArgumentException, "-[NSKeyedArchiver encodeObject:forKey:]: an object of class %s cannot be archived",
              class_getName(object->getClass()));
  }
  // Replaces the placeholder. References handed out earlier remain right, because the index does
  // not change.
  CFArraySetValueAtIndex(s.objects, index, encoded);
  CFRelease(encoded);
  return index;
}

}  // namespace

void NSKeyedArchiver::encodeObject_forKey(id object, NSString* key) {
  if (!key) return;
  // Done before current.back() is read, as Encode pushes and pops on the same stack. A nil object
  // is still recorded, as a reference to slot 0.
  const CFIndex index = Encode(this, *mState, object);
  Set(mState->current.back(), key->CFString(), MakeUID(index));
}

void NSKeyedArchiver::encodeBool_forKey(BOOL value, NSString* key) {
  // The boolean constants are shared and not owned here, so the consuming Set would release them
  // wrongly.
  if (key) CFDictionarySetValue(mState->current.back(), key->CFString(), value ? kCFBooleanTrue : kCFBooleanFalse);
}

void NSKeyedArchiver::encodeInt_forKey(int value, NSString* key) { encodeInteger_forKey(value, key); }

void NSKeyedArchiver::encodeInteger_forKey(NSInteger value, NSString* key) {
  if (key) Set(mState->current.back(), key->CFString(), Number(value));
}

void NSKeyedArchiver::encodeDouble_forKey(double value, NSString* key) {
  if (key) Set(mState->current.back(), key->CFString(), CFNumberCreate(nullptr, kCFNumberFloat64Type, &value));
}

void NSKeyedArchiver::encodeFloat_forKey(float value, NSString* key) { encodeDouble_forKey(value, key); }

void NSKeyedArchiver::finishEncoding() {
  // Further calls do nothing, so the data receives one archive only.
  if (mState->finished) return;
  mState->finished = true;
  CFMutableDictionaryRef archive = NewDictionary();
  CFDictionarySetValue(archive, Key("$archiver"), Key("NSKeyedArchiver"));
  Set(archive, Key("$version"), Number(kArchiveVersion));
  CFDictionarySetValue(archive, Key("$top"), mState->top);
  CFDictionarySetValue(archive, Key("$objects"), mState->objects);
  CFDataRef bytes = CFPropertyListCreateData(nullptr, archive, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
  CFRelease(archive);
  if (!bytes) NS::Raise(NSInvalidArchiveOperationException, "-[NSKeyedArchiver finishEncoding]: the archive could not be written");
  // Appends, so bytes already in the data stay in front of the archive.
  if (mData) mData->appendBytes_length(CFDataGetBytePtr(bytes), NSUInteger(CFDataGetLength(bytes)));
  CFRelease(bytes);
}

// Reading.
struct NSKeyedUnarchiver::State {
  // Owns the whole property list. The objects array and the dictionaries on the stack are borrowed
  // from it, so it lives until the unarchiver goes away.
  CFPropertyListRef archive = nullptr;
  CFArrayRef objects = nullptr;
  std::vector<CFDictionaryRef> current;  // $top, then the object being decoded
  // Allowed consults just the innermost list, so what an outer call permits does not extend to the
  // fields an object decodes itself.
  std::vector<std::vector<Class>> allowed;  // of the decode calls in progress
  // Each object made, with the NSCoding classes it brings along: its own, or for a collection those of its
  // elements. A later reference to it is checked against the classes of that decode call as a new one would be.
  struct Decoded {
    NS::Ref<NSObject> object;
    std::vector<Class> classes;
  };
  std::unordered_map<CFIndex, Decoded> decoded;
  // Slots whose decoding has begun but not ended. They are not in decoded yet, and meeting one
  // again means the graph contains itself.
  std::set<CFIndex> inProgress;
  int depth = 0;
  ~State() {
    if (archive) CFRelease(archive);
  }

  CFTypeRef Value(NSString* key) const {
    return key && !current.empty() ? CFDictionaryGetValue(current.back(), key->CFString()) : nullptr;
  }

  static bool UIDOf(CFTypeRef value, CFIndex* index) {
    if (!Is(value, CFDictionaryGetTypeID())) return false;
    auto d = static_cast<CFDictionaryRef>(value);
    CFTypeRef n = CFDictionaryGetValue(d, Key("CF$UID"));
    // An extra entry or a number of another kind makes it an ordinary dictionary and not a
    // reference.
    if (CFDictionaryGetCount(d) != 1 || !Is(n, CFNumberGetTypeID())) return false;
    if (CFNumberIsFloatType(static_cast<CFNumberRef>(n))) return false;  // <real>1</real> is no reference
    // Starts negative, so the final test also fails when no value could be read. The upper bound
    // is left to the callers, which know the list's length.
    long long i = -1;
    CFNumberGetValue(static_cast<CFNumberRef>(n), kCFNumberLongLongType, &i);
    *index = CFIndex(i);
    return i >= 0;
  }
};

NS_DEFINE_CLASS(NSKeyedUnarchiver, c) {}

NSKeyedUnarchiver::~NSKeyedUnarchiver() = default;

id NSKeyedUnarchiver::unarchiveObjectWithData(NSData* data) {
  if (!data) return nil;
  NS::Ref<NSKeyedUnarchiver> unarchiver = NS::Ref<NSKeyedUnarchiver>::Adopt(alloc()->initForReadingWithData(data));
  // Asks with no classes permitted, so the root may be built of property-list values, the value
  // collections, dates and index sets; other classes are refused.
  id root = unarchiver->decodeObjectForKey("root"_ns);
  unarchiver->finishDecoding();
  return root;
}

NSKeyedUnarchiver* NSKeyedUnarchiver::initForReadingWithData(NSData* data) {
  mState = std::make_unique<State>();
  CFPropertyListRef archive = nullptr;
  if (data) {
    CFDataRef bytes = data->copyCFData();
    archive = CFPropertyListCreateWithData(nullptr, bytes, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(bytes);
  }
  // Stored before the checks, so the state's destructor frees it when they fail.
  mState->archive = archive;
  bool ok = Is(archive, CFDictionaryGetTypeID());
  if (ok) {
    auto d = static_cast<CFDictionaryRef>(archive);
    CFTypeRef archiver = CFDictionaryGetValue(d, Key("$archiver"));
    CFTypeRef objects = CFDictionaryGetValue(d, Key("$objects"));
    CFTypeRef top = CFDictionaryGetValue(d, Key("$top"));
    ok = Is(archiver, CFStringGetTypeID()) && CFEqual(archiver, Key("NSKeyedArchiver")) &&
         Is(objects, CFArrayGetTypeID()) && Is(top, CFDictionaryGetTypeID());
    if (ok) {
      mState->objects = static_cast<CFArrayRef>(objects);
      mState->current.push_back(static_cast<CFDictionaryRef>(top));
    }
  }
  if (!ok) {
    // The caller does not get this object back when the initializer raises, so its reference is
    // given up here.
    release();
    NS::Raise(NSInvalidArgumentException, "*** -[NSKeyedUnarchiver initForReadingWithData:]: incomprehensible archive");
  }
  return this;
}

namespace {

// The value classes every archive may hold, by the names archives give them.
enum class ValueClass { None, Array, MutableArray, Dictionary, MutableDictionary, Set, MutableSet, Date, String, Data };

ValueClass ValueClassNamed(const std::string& name) {
  // Mutable strings and data share a case with the plain ones and come back as such, while the
  // mutable collections keep their kind.
  static const std::unordered_map<std::string, ValueClass> names = {
      {"NSArray", ValueClass::Array},           {"NSMutableArray", ValueClass::MutableArray},
      {"NSDictionary", ValueClass::Dictionary}, {"NSMutableDictionary", ValueClass::MutableDictionary},
      {"NSSet", ValueClass::Set},               {"NSMutableSet", ValueClass::MutableSet},
      {"NSDate", ValueClass::Date},             {"NSString", ValueClass::String},
      {"NSMutableString", ValueClass::String},  {"NSData", ValueClass::Data},
      {"NSMutableData", ValueClass::Data},
  };
  auto it = names.find(name);
  return it == names.end() ? ValueClass::None : it->second;
}

using ClassList = std::vector<Class>;

id Decode(NSKeyedUnarchiver* coder, NSKeyedUnarchiver::State& s, CFIndex index, ClassList& holds);

void Add(ClassList& list, const ClassList& more) {
  // Skips classes already listed, so a long array of one class brings it along once.
  for (Class c : more)
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

// Whether the decode call in progress allows objects of class `cls`.
bool Allowed(const NSKeyedUnarchiver::State& s, Class cls) {
  // A null class comes from a name the runtime does not know and is refused like a forbidden one.
  if (!cls || s.allowed.empty()) return false;
  // Index sets are plain values (row selections travel as archived index sets).
  if (cls->isSubclassOfClass(NSIndexSet::class_())) return true;
  // A permitted class covers its subclasses too.
  for (Class a : s.allowed.back())
    if (a && cls->isSubclassOfClass(a)) return true;
  return false;
}

std::vector<id> DecodeList(NSKeyedUnarchiver* coder, NSKeyedUnarchiver::State& s, CFDictionaryRef d, const char* key,
                           ClassList& holds) {
  CFTypeRef list = CFDictionaryGetValue(d, Key(key));
  if (!Is(list, CFArrayGetTypeID())) Refuse(std::string("a collection without ") + key);
  auto array = static_cast<CFArrayRef>(list);
  std::vector<id> out;
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    CFIndex index;
    if (!NSKeyedUnarchiver::State::UIDOf(CFArrayGetValueAtIndex(array, i), &index)) Refuse("a collection element that is not a reference");
    id element = Decode(coder, s, index, holds);
    // Collections cannot hold nil, so a reference to slot 0 is refused here although it is fine as
    // the value of a key.
    if (!element) Refuse("a collection holding nil");
    out.push_back(element);
  }
  return out;
}

// Decodes the object at `index`, adding the NSCoding classes it brings along to `holds`.
id Decode(NSKeyedUnarchiver* coder, NSKeyedUnarchiver::State& s, CFIndex index, ClassList& holds) {
  if (index == 0) return nil;
  if (index >= CFArrayGetCount(s.objects)) Refuse("a reference past the end of the archive");
  auto known = s.decoded.find(index);
  if (known != s.decoded.end()) {
    // Guards against getting an object by a side door: one decoded under a call that permitted its
    // class is refused when a later call, permitting nothing, refers to the same slot.
    for (Class c : known->second.classes)
      if (!Allowed(s, c))
        Refuse(std::string("the archive refers again to an object of class ") + class_getName(c) +
               ", which was not allowed here");
    // The container being decoded now holds these classes too, so they are passed up even though
    // nothing new was made.
    Add(holds, known->second.classes);
    return known->second.object;
  }
  if (s.inProgress.count(index)) Refuse("an object that contains itself");
  if (s.depth >= kMaxDepth) Refuse("an archive nested too deeply");
  s.inProgress.insert(index);
  ++s.depth;
  // Restores both records on each way out, including an exception, which lets the caller go on
  // using the unarchiver.
  struct Leave {
    NSKeyedUnarchiver::State& s;
    CFIndex index;
    ~Leave() {
      s.inProgress.erase(index);
      --s.depth;
    }
  } leave{s, index};

  CFTypeRef value = CFArrayGetValueAtIndex(s.objects, index);
  id result = nil;
  ClassList brings;
  if (Is(value, CFStringGetTypeID())) {
    result = NSString::fromCFString(static_cast<CFStringRef>(value));
  } else if (Is(value, CFNumberGetTypeID()) || Is(value, CFBooleanGetTypeID())) {
    result = NSNumber::fromCFNumber(value);
  } else if (Is(value, CFDataGetTypeID())) {
    result = NSData::fromCFData(static_cast<CFDataRef>(value));
  } else if (Is(value, CFDictionaryGetTypeID())) {
    auto d = static_cast<CFDictionaryRef>(value);
    CFIndex classRef;
    // Both the reference and its range are checked, since the index goes straight into the array
    // below.
    if (!NSKeyedUnarchiver::State::UIDOf(CFDictionaryGetValue(d, Key("$class")), &classRef) ||
        classRef >= CFArrayGetCount(s.objects))
      Refuse("an object without a class");
    CFTypeRef descriptor = CFArrayGetValueAtIndex(s.objects, classRef);
    CFTypeRef className = Is(descriptor, CFDictionaryGetTypeID())
                              ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(descriptor), Key("$classname"))
                              : nullptr;
    if (!Is(className, CFStringGetTypeID())) Refuse("a class without a name");
    // The choice rests on this name alone; the list of superclasses in the descriptor is not read.
    const std::string name = Text(static_cast<CFStringRef>(className));
    switch (ValueClassNamed(name)) {
      case ValueClass::Array:
      case ValueClass::MutableArray: {
        auto elements = DecodeList(coder, s, d, "NS.objects", brings);
        NSMutableArray* array = NSMutableArray::arrayWithCapacity(elements.size());
        for (id e : elements) array->addObject(e);
        // Elements are gathered in a mutable array, and the immutable kind gets a copy of it. Sets
        // and dictionaries follow the same pattern.
        result = ValueClassNamed(name) == ValueClass::Array ? static_cast<id>(array->copy()->autorelease()) : array;
        break;
      }
      case ValueClass::Set:
      case ValueClass::MutableSet: {
        auto elements = DecodeList(coder, s, d, "NS.objects", brings);
        NSMutableSet* set = NSMutableSet::set();
        for (id e : elements) set->addObject(e);
        result = ValueClassNamed(name) == ValueClass::Set ? static_cast<id>(set->copy()->autorelease()) : set;
        break;
      }
      case ValueClass::Dictionary:
      case ValueClass::MutableDictionary: {
        auto keys = DecodeList(coder, s, d, "NS.keys", brings);
        auto objects = DecodeList(coder, s, d, "NS.objects", brings);
        // Keys and objects are paired by position, so lists of unequal length have no meaning and
        // would overrun the shorter one.
        if (keys.size() != objects.size()) Refuse("a dictionary with more keys than objects, or fewer");
        NSMutableDictionary* dictionary = NSMutableDictionary::dictionaryWithCapacity(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) dictionary->setObject_forKey(objects[i], keys[i]);
        result = ValueClassNamed(name) == ValueClass::Dictionary ? static_cast<id>(dictionary->copy()->autorelease())
                                                                 : dictionary;
        break;
      }
      case ValueClass::Date: {
        CFTypeRef t = CFDictionaryGetValue(d, Key("NS.time"));
        if (!Is(t, CFNumberGetTypeID())) Refuse("a date without a time");
        double seconds = 0;
        CFNumberGetValue(static_cast<CFNumberRef>(t), kCFNumberDoubleType, &seconds);
        result = NSDate::dateWithTimeIntervalSinceReferenceDate(seconds);
        break;
      }
      case ValueClass::String: {
        // Encode writes text and data as bare values; this wrapped form and the one for data below
        // are accepted as well.
        CFTypeRef text = CFDictionaryGetValue(d, Key("NS.string"));
        if (!Is(text, CFStringGetTypeID())) Refuse("a string without its text");
        result = NSString::fromCFString(static_cast<CFStringRef>(text));
        break;
      }
      case ValueClass::Data: {
        CFTypeRef bytes = CFDictionaryGetValue(d, Key("NS.data"));
        if (!Is(bytes, CFDataGetTypeID())) Refuse("data without its bytes");
        result = NSData::fromCFData(static_cast<CFDataRef>(bytes));
        break;
      }
      case ValueClass::None: {
        // Only a class the caller asked for, and only one that decodes itself by keys.
        Class cls = objc_getClass(name.c_str());
        // Decided before alloc, so no instance of a refused class is created.
        if (!Allowed(s, cls)) Refuse("the archive holds an object of class " + name + ", which was not allowed");
        NSObject* made = cls->alloc();
        auto* coding = dynamic_cast<NSCoding*>(made);
        if (!coding) {
          made->release();
          Refuse("class " + name + " does not decode from an archive");
        }
        // The object's decode calls now look up keys in its own dictionary.
        s.current.push_back(d);
        struct Pop {
          std::vector<CFDictionaryRef>& current;
          ~Pop() { current.pop_back(); }
        } pop{s.current};
        try {
          result = coding->initWithCoder(coder);
        } catch (...) {
          // Once initWithCoder returns normally the reference belongs to its result, so made is
          // released only on this path.
          made->release();  // a refusal inside (a field of a class not allowed) leaves it half made
          throw;
        }
        // Hands the owned reference to the pool. The entry in decoded keeps another, so the object
        // stays valid while the unarchiver may refer to it again.
        if (result) result->autorelease();
        // Only the object's own class is recorded. Its fields were checked by the decode calls
        // that read them.
        brings.push_back(cls);
        break;
      }
    }
  } else {
    Refuse("an object that is not a property-list value");
  }
  // Recorded only now that the object is complete; a nil result is not remembered, so a later
  // reference decodes the slot again.
  if (result) s.decoded[index] = {NS::Ref<NSObject>(result), brings};
  // Passes the classes to the enclosing collection, so an array of arrays ends up with those of
  // its innermost elements.
  Add(holds, brings);
  return result;
}

}  // namespace

// Answers YES for a key encoded with nil too, because a reference to slot 0 is still a value.
// Decoding that key gives nil, just as for a missing one.
BOOL NSKeyedUnarchiver::containsValueForKey(NSString* key) { return mState->Value(key) != nullptr; }

id NSKeyedUnarchiver::decodeObjectForKey(NSString* key) { return decodeObjectOfClasses_forKey({}, key); }

id NSKeyedUnarchiver::decodeObjectOfClass_forKey(Class cls, NSString* key) {
  return decodeObjectOfClasses_forKey({cls}, key);
}

id NSKeyedUnarchiver::decodeObjectOfClasses_forKey(const std::vector<Class>& classes, NSString* key) {
  CFTypeRef value = mState->Value(key);
  if (!value) return nil;
  CFIndex index;
  // A missing key gives nil, but a plain number or boolean under the key raises; those are read
  // with the scalar methods.
  if (!State::UIDOf(value, &index)) Refuse("the value of a key is not an object reference");
  // One list is pushed per call and popped even on an exception, so it stays matched with the
  // nesting of decode calls.
  mState->allowed.push_back(classes);
  struct Pop {
    std::vector<std::vector<Class>>& allowed;
    ~Pop() { allowed.pop_back(); }
  } pop{mState->allowed};
  ClassList holds;
  // No collection is waiting at this level, so the classes gathered in holds are dropped.
  return Decode(this, *mState, index, holds);
}

BOOL NSKeyedUnarchiver::decodeBoolForKey(NSString* key) {
  CFTypeRef value = mState->Value(key);
  if (Is(value, CFBooleanGetTypeID())) return CFBooleanGetValue(static_cast<CFBooleanRef>(value));
  // A number counts as true when its integer value is not zero; a missing key gives NO.
  return decodeIntegerForKey(key) != 0;
}

int NSKeyedUnarchiver::decodeIntForKey(NSString* key) { return int(decodeIntegerForKey(key)); }

NSInteger NSKeyedUnarchiver::decodeIntegerForKey(NSString* key) {
  CFTypeRef value = mState->Value(key);
  // A boolean reads as 1 or 0. Anything else that is not a number, a missing key included, leaves
  // 0.
  if (Is(value, CFBooleanGetTypeID())) return CFBooleanGetValue(static_cast<CFBooleanRef>(value));
  long long n = 0;
  if (Is(value, CFNumberGetTypeID())) CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberLongLongType, &n);
  return NSInteger(n);
}

double NSKeyedUnarchiver::decodeDoubleForKey(NSString* key) {
  CFTypeRef value = mState->Value(key);
  double d = 0;
  // An integer is converted, so a stored 3 reads as 3.0. A boolean is not a number here and gives
  // 0, unlike in decodeIntegerForKey.
  if (Is(value, CFNumberGetTypeID())) CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberDoubleType, &d);
  return d;
}

// encodeFloat_forKey stores a double, which holds each finite float exactly, so converting back
// loses nothing.
float NSKeyedUnarchiver::decodeFloatForKey(NSString* key) { return float(decodeDoubleForKey(key)); }
