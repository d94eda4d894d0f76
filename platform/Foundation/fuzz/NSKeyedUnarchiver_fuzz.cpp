// libFuzzer target for the keyed-archive reader. The first byte picks the classes allowed for each of the
// keys "root", "a", "b" and "c" (two bits each), which are read in that order from the archive in the rest;
// whatever comes out must be made of value classes and the classes allowed where it was read. A refusal of
// one key does not end the run: the next key is read from the same unarchiver.
#include <Foundation/Foundation.h>

#include <cstdlib>
#include <vector>

namespace {

using ClassList = std::vector<Class>;

bool IsValue(id object) {
  return dynamic_cast<NSString*>(object) || dynamic_cast<NSNumber*>(object) || dynamic_cast<NSData*>(object) ||
         dynamic_cast<NSDate*>(object) || dynamic_cast<NSArray*>(object) || dynamic_cast<NSDictionary*>(object) ||
         dynamic_cast<NSSet*>(object);
}

void Check(id object, const ClassList& allowed, int depth = 0);

// An object that reads a child of its own class, a leaf and a string, each with its own allowed classes, and
// remembers them so that the check can follow.
class FuzzNode : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(FuzzNode, NSObject)

public:
  ~FuzzNode() override {
    for (id field : {mChild, mLeaf, mName})
      if (field) field->release();
  }
  void encodeWithCoder(NSCoder*) const override {}
  id initWithCoder(NSCoder* coder) override;
  id mChild = nullptr;
  id mLeaf = nullptr;
  id mName = nullptr;
};

// An object that reads values only.
class FuzzLeaf : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(FuzzLeaf, NSObject)

public:
  ~FuzzLeaf() override {
    if (mValue) mValue->release();
  }
  void encodeWithCoder(NSCoder*) const override {}
  id initWithCoder(NSCoder* coder) override {
    id value = coder->decodeObjectForKey("value"_ns);
    mValue = value ? value->retain() : nullptr;
    mNumber = coder->decodeDoubleForKey("number"_ns) + double(coder->decodeIntegerForKey("count"_ns));
    mFlag = coder->decodeBoolForKey("flag"_ns);
    mFrame = coder->decodeRectForKey("frame"_ns);
    return this;
  }
  id mValue = nullptr;
  double mNumber = 0;
  BOOL mFlag = NO;
  NSRect mFrame{};
};

// Allowed nowhere: one coming out is a fault.
class FuzzSecret : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(FuzzSecret, NSObject)

public:
  void encodeWithCoder(NSCoder*) const override {}
  id initWithCoder(NSCoder*) override { std::abort(); }
};

// Registered, but not NSCoding.
class FuzzPlain : public NSObject {
  NS_DECLARE_CLASS(FuzzPlain, NSObject)
};

const ClassList& NodeChildClasses() {
  static const ClassList classes = {FuzzNode::class_()};
  return classes;
}
const ClassList& NodeLeafClasses() {
  static const ClassList classes = {FuzzLeaf::class_()};
  return classes;
}
const ClassList& NodeNameClasses() {
  static const ClassList classes = {NSString::class_()};
  return classes;
}

id FuzzNode::initWithCoder(NSCoder* coder) {
  id child = coder->decodeObjectOfClasses_forKey(NodeChildClasses(), "child"_ns);
  mChild = child ? child->retain() : nullptr;
  id leaf = coder->decodeObjectOfClasses_forKey(NodeLeafClasses(), "leaf"_ns);
  mLeaf = leaf ? leaf->retain() : nullptr;
  id name = coder->decodeObjectOfClasses_forKey(NodeNameClasses(), "name"_ns);
  mName = name ? name->retain() : nullptr;
  return this;
}

bool Allows(const ClassList& allowed, id object) {
  for (Class c : allowed)
    if (object->isKindOfClass(c)) return true;
  return false;
}

void Check(id object, const ClassList& allowed, int depth) {
  if (!object) return;
  if (depth > 2000) std::abort();  // deeper than the reader allows
  if (IsValue(object)) {
    if (auto* array = dynamic_cast<NSArray*>(object))
      for (id e : *array) Check(e, allowed, depth + 1);
    if (auto* set = dynamic_cast<NSSet*>(object))
      for (id e : *set) Check(e, allowed, depth + 1);
    if (auto* dictionary = dynamic_cast<NSDictionary*>(object))
      for (id key : *dictionary) {
        Check(key, allowed, depth + 1);
        Check(dictionary->objectForKey(key), allowed, depth + 1);
      }
    return;
  }
  if (!Allows(allowed, object)) std::abort();  // a class that was not allowed here came out
  if (auto* node = dynamic_cast<FuzzNode*>(object)) {
    Check(node->mChild, NodeChildClasses(), depth + 1);
    Check(node->mLeaf, NodeLeafClasses(), depth + 1);
    Check(node->mName, NodeNameClasses(), depth + 1);
  } else if (auto* leaf = dynamic_cast<FuzzLeaf*>(object)) {
    Check(leaf->mValue, {}, depth + 1);
  } else {
    std::abort();
  }
}

}  // namespace

NS_DEFINE_CLASS(FuzzNode, c) {}
NS_DEFINE_CLASS(FuzzLeaf, c) {}
NS_DEFINE_CLASS(FuzzSecret, c) {}
NS_DEFINE_CLASS(FuzzPlain, c) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const ClassList choices[] = {
      {},
      {FuzzNode::class_()},
      {FuzzLeaf::class_(), NSString::class_()},
      {FuzzNode::class_(), FuzzLeaf::class_()},
  };
  NS::AutoreleasePool pool;
  NSData* data = NSData::dataWithBytes_length(bytes + 1, size - 1);
  NSKeyedUnarchiver* unarchiver = nullptr;
  try {
    unarchiver = NSKeyedUnarchiver::alloc()->initForReadingWithData(data);
  } catch (const NS::Exception&) {
    return 0;
  }
  NS::Ref<NSKeyedUnarchiver> keep = NS::Ref<NSKeyedUnarchiver>::Adopt(unarchiver);
  int shift = 0;
  for (NSString* key : {"root"_ns, "a"_ns, "b"_ns, "c"_ns}) {
    const ClassList& allowed = choices[(bytes[0] >> shift) & 3];
    shift += 2;
    try {
      Check(unarchiver->decodeObjectOfClasses_forKey(allowed, key), allowed);
    } catch (const NS::Exception&) {
    }
    (void)unarchiver->decodeIntegerForKey(key);
    (void)unarchiver->decodeBoolForKey(key);
  }
  unarchiver->finishDecoding();
  return 0;
}
