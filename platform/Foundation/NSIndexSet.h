// NSIndexSet and NSMutableIndexSet: a sorted set of unsigned integers, kept as runs. It archives itself, and
// keyed archives always allow it (like the value classes).
#pragma once

#include "NSKeyedArchiver.h"
#include "NSObject.h"
#include "NSRange.h"

#include <functional>
#include <map>

class NSIndexSet : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(NSIndexSet, NSObject)

public:
  static NSIndexSet* indexSet();
  static NSIndexSet* indexSetWithIndex(NSUInteger index);
  static NSIndexSet* indexSetWithIndexesInRange(NSRange range);
  id init() override { return this; }
  NSIndexSet* initWithIndex(NSUInteger index);
  NSIndexSet* initWithIndexesInRange(NSRange range);
  NSIndexSet* initWithIndexSet(const NSIndexSet* other);
  id copyWithZone(NSZone*) const override;
  id mutableCopyWithZone(NSZone*) const override;
  BOOL isEqual(id object) const override;
  NSUInteger hash() const override { return count(); }

  NSUInteger count() const;
  NSUInteger firstIndex() const;  // NSNotFound when empty
  NSUInteger lastIndex() const;
  BOOL containsIndex(NSUInteger index) const;
  BOOL containsIndexesInRange(NSRange range) const;
  NSUInteger countOfIndexesInRange(NSRange range) const;
  // The next index above / below, NSNotFound when there is none.
  NSUInteger indexGreaterThanIndex(NSUInteger index) const;
  NSUInteger indexLessThanIndex(NSUInteger index) const;
  // Ascending.
  void enumerateIndexesUsingBlock(const std::function<void(NSUInteger index, BOOL* stop)>& block) const;

  void encodeWithCoder(NSCoder* coder) const override;
  id initWithCoder(NSCoder* coder) override;

protected:
  void addRange(NSRange range);
  void removeRange(NSRange range);
  std::map<NSUInteger, NSUInteger> mRuns;  // first index -> one past the last, disjoint and not touching
};

class NSMutableIndexSet : public NSIndexSet {
  NS_DECLARE_CLASS(NSMutableIndexSet, NSIndexSet)

public:
  static NSMutableIndexSet* indexSet();
  void addIndex(NSUInteger index) { addRange(NSMakeRange(index, 1)); }
  void addIndexesInRange(NSRange range) { addRange(range); }
  void addIndexes(const NSIndexSet* other);
  void removeIndex(NSUInteger index) { removeRange(NSMakeRange(index, 1)); }
  void removeIndexesInRange(NSRange range) { removeRange(range); }
  void removeAllIndexes() { mRuns.clear(); }
};
