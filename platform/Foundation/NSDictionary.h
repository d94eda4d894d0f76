// NSDictionary and NSMutableDictionary: keys (copied when set) to objects (retained), found by isEqual:
// and hash. Enumerate keys with for (id key : *dictionary).
#pragma once

#include "NSObject.h"

#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

class NSArray;
class NSString;
class NSMutableDictionary;

namespace NS {
struct ObjectHash {
  size_t operator()(id object) const;
};
struct ObjectEqual {
  bool operator()(id a, id b) const;
};
}  // namespace NS

class NSDictionary : public NSObject {
  NS_DECLARE_CLASS(NSDictionary, NSObject)

public:
  ~NSDictionary() override;
  static NSDictionary* dictionary();
  static NSDictionary* dictionaryWithObject_forKey(id object, id key);
  static NSDictionary* dictionaryWithObjects_forKeys(NSArray* objects, NSArray* keys);
  static NSDictionary* dictionaryWithObjects_forKeys_count(const id* objects, const id* keys, NSUInteger count);
  // Pairs of object and key, in the order of +dictionaryWithObjectsAndKeys:.
  static NSDictionary* dictionaryWithObjectsAndKeys(std::initializer_list<std::pair<id, id>> objectsAndKeys);
  static NSDictionary* dictionaryWithDictionary(NSDictionary* dictionary);
  NSDictionary* initWithDictionary(NSDictionary* dictionary);

  NSUInteger count() const { return mEntries.size(); }
  id objectForKey(id key) const;
  id operator[](id key) const { return objectForKey(key); }
  NSArray* allKeys() const;
  NSArray* allValues() const;
  NSArray* allKeysForObject(id object) const;
  BOOL isEqualToDictionary(NSDictionary* other) const;
  void enumerateKeysAndObjectsUsingBlock(const std::function<void(id key, id object, BOOL* stop)>& block) const;

  // Key-value coding: the object for the key (keys starting with "@" go to the dictionary itself).
  id valueForKey(NSString* key) override;

  BOOL isEqual(id object) const override;
  NSUInteger hash() const override { return mEntries.size(); }
  NSString* description() const override;
  id copyWithZone(NSZone* zone) const override;
  id mutableCopyWithZone(NSZone* zone) const override;
  NSDictionary* copy() const { return static_cast<NSDictionary*>(copyWithZone(nullptr)); }
  NSMutableDictionary* mutableCopy() const;

  class Iterator {
  public:
    Iterator(const NSDictionary* dictionary, size_t index) : mDictionary(dictionary), mIndex(index) {}
    id operator*() const { return mDictionary->mEntries[mIndex].first; }
    Iterator& operator++() {
      ++mIndex;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return mIndex != other.mIndex; }

  private:
    const NSDictionary* mDictionary;
    size_t mIndex;
  };
  // Keys; the dictionary must not change while it is enumerated.
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, mEntries.size()); }

protected:
  void set(id object, id key);
  void remove(id key);
  void clear();
  std::vector<std::pair<id, id>> mEntries;  // key and object, both retained
  std::unordered_map<id, size_t, NS::ObjectHash, NS::ObjectEqual> mIndex;
};

class NSMutableDictionary : public NSDictionary {
  NS_DECLARE_CLASS(NSMutableDictionary, NSDictionary)

public:
  static NSMutableDictionary* dictionary();
  static NSMutableDictionary* dictionaryWithCapacity(NSUInteger capacity);
  static NSMutableDictionary* dictionaryWithDictionary(NSDictionary* dictionary);

  void setObject_forKey(id object, id key);  // nil object or key raises NSInvalidArgumentException
  void removeObjectForKey(id key);
  void removeAllObjects();
  void addEntriesFromDictionary(NSDictionary* other);
  void setDictionary(NSDictionary* other);
  // Key-value coding: nil removes the key.
  void setValue_forKey(id value, NSString* key) override;
};

inline NSMutableDictionary* NSDictionary::mutableCopy() const { return static_cast<NSMutableDictionary*>(mutableCopyWithZone(nullptr)); }
