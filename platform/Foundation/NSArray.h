// NSArray and NSMutableArray: ordered collections that retain their objects. Enumerate with
// for (id object : *array); changing a mutable array while it is enumerated raises NSGenericException.
#pragma once

#include "NSObject.h"
#include "NSRange.h"

#include <functional>
#include <initializer_list>
#include <vector>

class NSString;
class NSMutableArray;

// Answers the order of its first argument relative to the second; sorting calls it with elements
// in either position, so swapped arguments must give the opposite answer.
typedef std::function<NSComparisonResult(id, id)> NSComparator;

// Offers no public call that changes the elements held; the mutable subclass does so through the
// protected members, and code that takes an NSArray may therefore hold an array that still
// changes.
class NSArray : public NSObject {
  NS_DECLARE_CLASS(NSArray, NSObject)

public:
  ~NSArray() override;
  static NSArray* array();
  static NSArray* arrayWithObject(id object);
  static NSArray* arrayWithObjects(std::initializer_list<id> objects);  // nil objects raise
  static NSArray* arrayWithObjects_count(const id* objects, NSUInteger count);
  static NSArray* arrayWithArray(NSArray* array);
  // Fills the receiver and returns it; a nil array leaves it as it is.
  NSArray* initWithArray(NSArray* array);
  // A nil entry raises. With a count of 0 the pointer is not read and may be null.
  NSArray* initWithObjects_count(const id* objects, NSUInteger count);

  NSUInteger count() const { return mObjects.size(); }
  id objectAtIndex(NSUInteger index) const;  // raises NSRangeException past the end
  id operator[](NSUInteger index) const { return objectAtIndex(index); }
  id firstObject() const;
  id lastObject() const;
  BOOL containsObject(id object) const;  // by isEqual:
  NSUInteger indexOfObject(id object) const;  // NSNotFound when absent
  // Compares pointers alone, without isEqual:.
  NSUInteger indexOfObjectIdenticalTo(id object) const;
  NSArray* arrayByAddingObject(id object) const;
  NSArray* arrayByAddingObjectsFromArray(NSArray* other) const;
  // Raises NSRangeException if the range reaches past the end; an empty range at the end is valid.
  NSArray* subarrayWithRange(NSRange range) const;
  NSString* componentsJoinedByString(NSString* separator) const;
  // Sorts by a registered comparison method of the elements ("compare:", "caseInsensitiveCompare:"); stable.
  NSArray* sortedArrayUsingSelector(SEL comparator) const;
  NSArray* sortedArrayUsingComparator(const NSComparator& comparator) const;
  BOOL isEqualToArray(NSArray* other) const;
  void makeObjectsPerformSelector(SEL selector);
  void makeObjectsPerformSelector_withObject(SEL selector, id object);
  void enumerateObjectsUsingBlock(const std::function<void(id object, NSUInteger index, BOOL* stop)>& block) const;

  // Key-value coding: the values of the key for every element (NSNull for nil).
  id valueForKey(NSString* key) override;
  void setValue_forKey(id value, NSString* key) override;

  BOOL isEqual(id object) const override;
  // Equal arrays have equal counts, so equal arrays hash alike; arrays of the same length share a
  // hash whatever they hold.
  NSUInteger hash() const override { return mObjects.size(); }
  NSString* description() const override;
  // The caller owns the returned reference, which for an immutable array is the receiver itself.
  id copyWithZone(NSZone* zone) const override;
  id mutableCopyWithZone(NSZone* zone) const override;
  NSArray* copy() const { return static_cast<NSArray*>(copyWithZone(nullptr)); }
  NSMutableArray* mutableCopy() const;

  // Does not retain the array, which must outlive the iterator.
  class Iterator {
  public:
    Iterator(const NSArray* array, size_t index);
    id operator*() const;
    Iterator& operator++();
    // Compares positions only, so both iterators must come from the same array.
    bool operator!=(const Iterator& other) const { return mIndex != other.mIndex; }

  private:
    void Check() const;
    const NSArray* mArray;
    size_t mIndex;
    // The array's counter when the iterator was made; a different value later means the contents
    // changed.
    unsigned long mMutations;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, mObjects.size()); }

protected:
  friend class Iterator;
  // Retains the object and raises the counter. An index up to and including the size is valid; nil
  // raises.
  void insert(size_t index, id object);
  std::vector<id> mObjects;  // each retained
  unsigned long mMutations = 0;
};

class NSMutableArray : public NSArray {
  NS_DECLARE_CLASS(NSMutableArray, NSArray)

public:
  static NSMutableArray* array();
  static NSMutableArray* arrayWithCapacity(NSUInteger capacity);
  static NSMutableArray* arrayWithArray(NSArray* array);
  static NSMutableArray* arrayWithObjects(std::initializer_list<id> objects);

  void addObject(id object);  // nil raises NSInvalidArgumentException
  // An index equal to the count appends; a larger one raises NSRangeException.
  void insertObject_atIndex(id object, NSUInteger index);
  void removeObject(id object);  // every equal object
  void removeObjectIdenticalTo(id object);
  void removeObjectAtIndex(NSUInteger index);
  // Does nothing on an empty array.
  void removeLastObject();
  void removeAllObjects();
  void replaceObjectAtIndex_withObject(NSUInteger index, id object);
  void addObjectsFromArray(NSArray* array);
  // The array may be the receiver; nil empties it.
  void setArray(NSArray* array);
  void exchangeObjectAtIndex_withObjectAtIndex(NSUInteger a, NSUInteger b);
  void sortUsingSelector(SEL comparator);
  void sortUsingComparator(const NSComparator& comparator);
};

// Defined down here because the downcast needs the complete NSMutableArray type.
inline NSMutableArray* NSArray::mutableCopy() const { return static_cast<NSMutableArray*>(mutableCopyWithZone(nullptr)); }
