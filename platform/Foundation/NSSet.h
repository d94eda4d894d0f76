// NSSet and NSMutableSet: unordered collections of distinct objects (by isEqual: and hash), retained.
// Enumerate with for (id object : *set).
#pragma once

#include "NSDictionary.h"

class NSMutableSet;

// The immutable face: the methods that change the contents are protected, and NSMutableSet exposes
// them.
class NSSet : public NSObject {
  NS_DECLARE_CLASS(NSSet, NSObject)

public:
  ~NSSet() override;
  static NSSet* set();
  static NSSet* setWithObject(id object);
  static NSSet* setWithObjects(std::initializer_list<id> objects);
  static NSSet* setWithArray(NSArray* array);
  static NSSet* setWithSet(NSSet* set);
  NSSet* initWithArray(NSArray* array);

  NSUInteger count() const { return mObjects.size(); }
  BOOL containsObject(id object) const;
  id member(id object) const;
  id anyObject() const;
  NSArray* allObjects() const;
  BOOL isSubsetOfSet(NSSet* other) const;
  BOOL isEqualToSet(NSSet* other) const;
  NSSet* setByAddingObject(id object) const;

  id valueForKey(NSString* key) override;
  BOOL isEqual(id object) const override;
  // Equal sets have equal counts, so this keeps the rule that equal objects hash alike; different
  // sets of the same size collide and are told apart by isEqual.
  NSUInteger hash() const override { return mObjects.size(); }
  NSString* description() const override;
  id copyWithZone(NSZone* zone) const override;
  id mutableCopyWithZone(NSZone* zone) const override;
  NSSet* copy() const { return static_cast<NSSet*>(copyWithZone(nullptr)); }
  NSMutableSet* mutableCopy() const;

  // Holds no reference to the set, which must outlive the loop.
  class Iterator {
  public:
    Iterator(const NSSet* set, size_t index);
    id operator*() const;
    Iterator& operator++();
    // Compares positions only, so both iterators must come from the same set.
    bool operator!=(const Iterator& other) const { return mIndex != other.mIndex; }

  private:
    const NSSet* mSet;
    size_t mIndex;
    unsigned long mMutations;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, mObjects.size()); }

protected:
  friend class Iterator;
  void add(id object);
  void remove(id object);
  void clear();
  std::vector<id> mObjects;  // retained
  // Position of each object in mObjects. Both containers hold the same objects, and for each entry
  // mObjects[position] is its key.
  std::unordered_map<id, size_t, NS::ObjectHash, NS::ObjectEqual> mIndex;
  // Raised by each change to the contents, and by clear even on an empty set, so that running
  // iterators notice.
  unsigned long mMutations = 0;
};

class NSMutableSet : public NSSet {
  NS_DECLARE_CLASS(NSMutableSet, NSSet)

public:
  static NSMutableSet* set();
  static NSMutableSet* setWithCapacity(NSUInteger capacity);
  static NSMutableSet* setWithArray(NSArray* array);
  void addObject(id object);  // nil raises NSInvalidArgumentException
  void removeObject(id object);
  void removeAllObjects();
  void addObjectsFromArray(NSArray* array);
  void unionSet(NSSet* other);
  void minusSet(NSSet* other);
};

// Defined here because the cast needs the complete NSMutableSet. The caller owns the result.
inline NSMutableSet* NSSet::mutableCopy() const { return static_cast<NSMutableSet*>(mutableCopyWithZone(nullptr)); }
