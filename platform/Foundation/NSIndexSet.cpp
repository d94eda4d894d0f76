/*
 * Stores a sorted set of indexes as a map from the first index of each run to one past its last,
 * so storage grows with the number of runs and not of indexes. Ranges enter through addRange and
 * leave through removeRange, which keep the runs disjoint with a gap between neighbours. Lookup,
 * stepping and equality rely on that form. Archiving writes each run as a first index and a
 * length, and reading passes the pairs through addRange again.
 */
#include "NSIndexSet.h"

#include "NSArray.h"
#include "NSString.h"
#include "NSValue.h"

#include <algorithm>

NS_DEFINE_CLASS(NSIndexSet, c) {
  c.classMethod("indexSet", &NSIndexSet::indexSet);
  c.property("count", &NSIndexSet::count);
  c.property("firstIndex", &NSIndexSet::firstIndex);
  c.property("lastIndex", &NSIndexSet::lastIndex);
  c.method("containsIndex:", &NSIndexSet::containsIndex);
}

NS_DEFINE_CLASS(NSMutableIndexSet, c) {
  c.method("addIndex:", &NSMutableIndexSet::addIndex);
  c.method("removeIndex:", &NSMutableIndexSet::removeIndex);
  c.method("removeAllIndexes", &NSMutableIndexSet::removeAllIndexes);
}

namespace {
// Serves both as the answer for "no index" and as the cap in End. Adding the single index
// kNotFound therefore gives lo == hi in addRange and stores nothing.
constexpr NSUInteger kNotFound = NSUInteger(NSNotFound);
// One past the range's last index, kept from wrapping.
NSUInteger End(NSRange r) { return r.location > kNotFound - r.length ? kNotFound : r.location + r.length; }
}  // namespace

NSIndexSet* NSIndexSet::indexSet() { return new_()->autorelease(); }
NSIndexSet* NSIndexSet::indexSetWithIndex(NSUInteger index) { return alloc()->initWithIndex(index)->autorelease(); }
NSIndexSet* NSIndexSet::indexSetWithIndexesInRange(NSRange range) {
  return alloc()->initWithIndexesInRange(range)->autorelease();
}

NSIndexSet* NSIndexSet::initWithIndex(NSUInteger index) {
  addRange(NSMakeRange(index, 1));
  return this;
}

NSIndexSet* NSIndexSet::initWithIndexesInRange(NSRange range) {
  addRange(range);
  return this;
}

NSIndexSet* NSIndexSet::initWithIndexSet(const NSIndexSet* other) {
  if (other) mRuns = other->mRuns;
  return this;
}

// The copy is an immutable NSIndexSet even when the receiver is mutable.
id NSIndexSet::copyWithZone(NSZone*) const { return NSIndexSet::alloc()->initWithIndexSet(this); }
id NSIndexSet::mutableCopyWithZone(NSZone*) const { return NSMutableIndexSet::alloc()->initWithIndexSet(this); }

BOOL NSIndexSet::isEqual(id object) const {
  auto* other = dynamic_cast<NSIndexSet*>(object);
  // Touching runs are merged, so a set has just one possible map and comparing the maps compares
  // the members.
  return other && other->mRuns == mRuns;
}

NSUInteger NSIndexSet::count() const {
  NSUInteger n = 0;
  for (const auto& [first, end] : mRuns) n += end - first;
  return n;
}

NSUInteger NSIndexSet::firstIndex() const { return mRuns.empty() ? kNotFound : mRuns.begin()->first; }
NSUInteger NSIndexSet::lastIndex() const { return mRuns.empty() ? kNotFound : mRuns.rbegin()->second - 1; }

BOOL NSIndexSet::containsIndex(NSUInteger index) const {
  // Finds the first run that starts after index; only the run before it can hold index. With runs
  // [2,5) and [8,9), 4 leads back to [2,5) and is found, while 5 leads there too and fails the end
  // test.
  auto it = mRuns.upper_bound(index);
  if (it == mRuns.begin()) return NO;
  --it;
  return index < it->second;
}

BOOL NSIndexSet::containsIndexesInRange(NSRange range) const {
  // An empty range answers NO.
  return range.length > 0 && countOfIndexesInRange(range) == range.length;
}

NSUInteger NSIndexSet::countOfIndexesInRange(NSRange range) const {
  const NSUInteger lo = range.location, hi = End(range);
  NSUInteger n = 0;
  for (const auto& [first, end] : mRuns) {
    const NSUInteger a = std::max(first, lo), b = std::min(end, hi);
    if (a < b) n += b - a;
  }
  return n;
}

NSUInteger NSIndexSet::indexGreaterThanIndex(NSUInteger index) const {
  if (index == kNotFound) return kNotFound;
  // The neighbour inside the same run is tried first. With the single run [2,5), 2 gives 3, while
  // 4 finds no 5 and no later run and gives kNotFound.
  if (containsIndex(index + 1)) return index + 1;
  auto it = mRuns.upper_bound(index);
  return it == mRuns.end() ? kNotFound : it->first;
}

NSUInteger NSIndexSet::indexLessThanIndex(NSUInteger index) const {
  if (index == 0) return kNotFound;
  auto it = mRuns.lower_bound(index);
  if (it == mRuns.begin()) return kNotFound;
  --it;
  // The run found starts below index but may reach past it, hence the smaller of the two. With
  // [2,5), 9 gives 4 and 4 gives 3.
  return std::min(it->second - 1, index - 1);
}

void NSIndexSet::enumerateIndexesUsingBlock(const std::function<void(NSUInteger, BOOL*)>& block) const {
  BOOL stop = NO;
  const auto runs = mRuns;  // the block may change a mutable set
  for (const auto& [first, end] : runs)
    for (NSUInteger i = first; i < end; ++i) {
      block(i, &stop);
      if (stop) return;
    }
}

void NSIndexSet::addRange(NSRange range) {
  NSUInteger lo = range.location, hi = End(range);
  if (lo >= hi) return;
  // Merge every run that overlaps or touches [lo, hi).
  auto it = mRuns.upper_bound(lo);
  // The >= here and the <= below also catch runs that only touch. Adding [5,8) to [2,5) and [8,9)
  // absorbs both and leaves [2,9).
  if (it != mRuns.begin() && std::prev(it)->second >= lo) --it;
  while (it != mRuns.end() && it->first <= hi) {
    lo = std::min(lo, it->first);
    hi = std::max(hi, it->second);
    it = mRuns.erase(it);
  }
  mRuns[lo] = hi;
}

void NSIndexSet::removeRange(NSRange range) {
  const NSUInteger lo = range.location, hi = End(range);
  if (lo >= hi) return;
  auto it = mRuns.upper_bound(lo);
  if (it != mRuns.begin()) --it;
  while (it != mRuns.end() && it->first < hi) {
    // Copied before the erase, which invalidates the entry. Removing [4,6) from [2,9) puts back
    // [2,4) and [6,9).
    const NSUInteger first = it->first, end = it->second;
    // The run stepped back to may end before the range starts; it stays as it is.
    if (end <= lo) {
      ++it;
      continue;
    }
    it = mRuns.erase(it);
    if (first < lo) mRuns[first] = lo;
    if (end > hi) mRuns[hi] = end;
  }
}

void NSIndexSet::encodeWithCoder(NSCoder* coder) const {
  NSMutableArray* runs = NSMutableArray::array();
  for (const auto& [first, end] : mRuns) {
    runs->addObject(NSNumber::numberWithUnsignedInteger(first));
    runs->addObject(NSNumber::numberWithUnsignedInteger(end - first));
  }
  coder->encodeObject_forKey(runs, "NS.ranges"_ns);
}

id NSIndexSet::initWithCoder(NSCoder* coder) {
  auto* runs = dynamic_cast<NSArray*>(coder->decodeObjectForKey("NS.ranges"_ns));
  if (!runs) return this;
  // An unpaired last element is ignored.
  for (NSUInteger i = 0; i + 1 < runs->count(); i += 2) {
    auto* first = dynamic_cast<NSNumber*>(runs->objectAtIndex(i));
    auto* length = dynamic_cast<NSNumber*>(runs->objectAtIndex(i + 1));
    // A pair with a negative or non-number part is skipped. Overlapping or unordered pairs are put
    // right by addRange.
    if (first && length && first->longLongValue() >= 0 && length->longLongValue() >= 0)
      addRange(NSMakeRange(NSUInteger(first->longLongValue()), NSUInteger(length->longLongValue())));
  }
  return this;
}

NSMutableIndexSet* NSMutableIndexSet::indexSet() { return new_()->autorelease(); }

void NSMutableIndexSet::addIndexes(const NSIndexSet* other) {
  if (!other) return;
  // Passing the set itself works, since the enumeration walks a copy of the runs.
  other->enumerateIndexesUsingBlock([&](NSUInteger i, BOOL*) { addIndex(i); });
}
