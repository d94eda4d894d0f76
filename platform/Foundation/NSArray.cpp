/*
 * Stores object pointers in one vector that both array classes work on, with one reference held
 * per entry. Changes of the contents raise a counter, which iterators compare with the value they
 * started from. Removal takes pointers out of the vector before releasing them, because a release
 * may destroy an object whose destructor reaches back into the array. Sorting and adding to an
 * immutable array build a new autoreleased array and leave the receiver as it was.
 */
#include "NSArray.h"

#include "NSException.h"
#include "NSNull.h"
#include "NSString.h"
#include "NSValue.h"

#include <algorithm>

NS_DEFINE_CLASS(NSArray, c) {
  c.property("count", &NSArray::count);
  c.property("firstObject", &NSArray::firstObject);
  c.property("lastObject", &NSArray::lastObject);
  c.method("objectAtIndex:", &NSArray::objectAtIndex);
  c.method("containsObject:", &NSArray::containsObject);
}

NSArray::~NSArray() {
  for (id object : mObjects) object->release();
}

NSArray* NSArray::array() { return new_()->autorelease(); }

NSArray* NSArray::arrayWithObject(id object) { return arrayWithObjects_count(&object, 1); }

NSArray* NSArray::arrayWithObjects(std::initializer_list<id> objects) {
  return arrayWithObjects_count(objects.begin(), objects.size());
}

NSArray* NSArray::arrayWithObjects_count(const id* objects, NSUInteger count) {
  return alloc()->initWithObjects_count(objects, count)->autorelease();
}

NSArray* NSArray::arrayWithArray(NSArray* array) { return alloc()->initWithArray(array)->autorelease(); }

NSArray* NSArray::initWithArray(NSArray* array) {
  if (array) initWithObjects_count(array->mObjects.data(), array->mObjects.size());
  return this;
}

NSArray* NSArray::initWithObjects_count(const id* objects, NSUInteger count) {
  // The whole input is checked before anything is retained, so a failure has no references to
  // undo: {a, nil} raises for index 1 with a's count untouched, after giving up the new array
  // itself.
  for (NSUInteger i = 0; i < count; ++i) {
    if (!objects[i]) {
      release();
      NS::Raise(NSInvalidArgumentException, "-[NSArray initWithObjects:count:]: attempt to insert nil object from objects[%lu]", i);
    }
  }
  mObjects.reserve(count);
  for (NSUInteger i = 0; i < count; ++i) mObjects.push_back(objects[i]->retain());
  return this;
}

void NSArray::insert(size_t index, id object) {
  if (!object) NS::Raise(NSInvalidArgumentException, "-[NSMutableArray insertObject:atIndex:]: object cannot be nil");
  // An index equal to the size is valid and appends.
  if (index > mObjects.size())
    NS::Raise(NSRangeException, "-[NSMutableArray insertObject:atIndex:]: index %zu beyond bounds [0 .. %zu]", index,
              mObjects.size());
  mObjects.insert(mObjects.begin() + long(index), object->retain());
  ++mMutations;
}

id NSArray::objectAtIndex(NSUInteger index) const {
  if (index >= mObjects.size()) {
    // The empty array has its own message because size() - 1 would wrap to a huge number.
    if (mObjects.empty()) NS::Raise(NSRangeException, "-[NSArray objectAtIndex:]: index %lu beyond bounds for empty array", index);
    NS::Raise(NSRangeException, "-[NSArray objectAtIndex:]: index %lu beyond bounds [0 .. %zu]", index, mObjects.size() - 1);
  }
  return mObjects[index];
}

id NSArray::firstObject() const { return mObjects.empty() ? nil : mObjects.front(); }

id NSArray::lastObject() const { return mObjects.empty() ? nil : mObjects.back(); }

BOOL NSArray::containsObject(id object) const { return indexOfObject(object) != NSUInteger(NSNotFound); }

NSUInteger NSArray::indexOfObject(id object) const {
  if (!object) return NSUInteger(NSNotFound);
  // The lowest matching index wins. The pointer test comes first, so isEqual is not called for the
  // identical object.
  for (size_t i = 0; i < mObjects.size(); ++i)
    if (mObjects[i] == object || mObjects[i]->isEqual(object)) return i;
  return NSUInteger(NSNotFound);
}

NSUInteger NSArray::indexOfObjectIdenticalTo(id object) const {
  // A nil object is simply not found, as the array holds no nil entries.
  auto it = std::find(mObjects.begin(), mObjects.end(), object);
  return it == mObjects.end() ? NSUInteger(NSNotFound) : NSUInteger(it - mObjects.begin());
}

NSArray* NSArray::arrayByAddingObject(id object) const {
  // The work is done on a mutable copy; copy() of that then yields a plain NSArray. A nil object
  // raises in addObject.
  NSMutableArray* a = NSMutableArray::arrayWithArray(const_cast<NSArray*>(this));
  a->addObject(object);
  return a->copy()->autorelease();
}

NSArray* NSArray::arrayByAddingObjectsFromArray(NSArray* other) const {
  NSMutableArray* a = NSMutableArray::arrayWithArray(const_cast<NSArray*>(this));
  a->addObjectsFromArray(other);
  return a->copy()->autorelease();
}

NSArray* NSArray::subarrayWithRange(NSRange range) const {
  // Compared by subtraction because location + length could wrap. With 5 objects, {3, 2} passes,
  // {3, 3} raises as 3 > 2, and {5, 0} gives an empty array.
  if (range.location > mObjects.size() || range.length > mObjects.size() - range.location)
    NS::Raise(NSRangeException, "-[NSArray subarrayWithRange:]: range {%lu, %lu} beyond bounds [0 .. %zu]",
              range.location, range.length, mObjects.size());
  return arrayWithObjects_count(mObjects.data() + range.location, range.length);
}

NSString* NSArray::componentsJoinedByString(NSString* separator) const {
  NSMutableString* s = NSMutableString::string();
  for (size_t i = 0; i < mObjects.size(); ++i) {
    // The separator goes before every element but the first, so three elements get two; a nil
    // separator joins them directly.
    if (i && separator) s->appendString(separator);
    s->appendString(mObjects[i]->description());
  }
  return s->copy()->autorelease();
}

NSArray* NSArray::sortedArrayUsingSelector(SEL comparator) const {
  return sortedArrayUsingComparator([comparator](id a, id b) {
    // The comparison method must answer with an NSNumber holding the order; any other result
    // counts as equal.
    id order = a->performSelector_withObject(comparator, b);
    auto* n = dynamic_cast<NSNumber*>(order);
    return n ? NSComparisonResult(n->integerValue()) : NSOrderedSame;
  });
}

NSArray* NSArray::sortedArrayUsingComparator(const NSComparator& comparator) const {
  // These are bare pointers kept alive by the receiver's references, so the comparator must not
  // remove elements from the receiver.
  std::vector<id> sorted = mObjects;
  // Only an ascending answer means "less"; same and descending both give false, and stable_sort
  // then keeps equal elements in their old order. The comparator must order consistently, as
  // std::stable_sort requires.
  std::stable_sort(sorted.begin(), sorted.end(), [&](id a, id b) { return comparator(a, b) == NSOrderedAscending; });
  return arrayWithObjects_count(sorted.data(), sorted.size());
}

BOOL NSArray::isEqualToArray(NSArray* other) const {
  if (!other || other->mObjects.size() != mObjects.size()) return NO;
  for (size_t i = 0; i < mObjects.size(); ++i)
    if (mObjects[i] != other->mObjects[i] && !mObjects[i]->isEqual(other->mObjects[i])) return NO;
  return YES;
}

void NSArray::makeObjectsPerformSelector(SEL selector) { makeObjectsPerformSelector_withObject(selector, nil); }

void NSArray::makeObjectsPerformSelector_withObject(SEL selector, id object) {
  const std::vector<id> objects = mObjects;  // the message may change the array
  for (id o : objects) o->performSelector_withObject(selector, object);
}

void NSArray::enumerateObjectsUsingBlock(const std::function<void(id, NSUInteger, BOOL*)>& block) const {
  BOOL stop = NO;
  // The size is read again on each step and the mutation counter is not consulted, unlike in a
  // range-for loop. Setting stop ends the loop after the current element.
  for (NSUInteger i = 0; i < mObjects.size() && !stop; ++i) block(mObjects[i], i, &stop);
}

id NSArray::valueForKey(NSString* key) {
  NSMutableArray* values = NSMutableArray::arrayWithCapacity(mObjects.size());
  for (id o : mObjects) {
    id v = o->valueForKey(key);
    // The placeholder keeps result i in line with element i, and addObject would raise on nil.
    values->addObject(v ? v : NSNull::null());
  }
  return values;
}

void NSArray::setValue_forKey(id value, NSString* key) {
  for (id o : mObjects) o->setValue_forKey(value, key);
}

BOOL NSArray::isEqual(id object) const {
  // The cast also accepts the mutable class, so a mutable and an immutable array with equal
  // elements are equal; nil fails the cast and gives NO.
  auto* other = dynamic_cast<NSArray*>(object);
  return other && isEqualToArray(other);
}

NSString* NSArray::description() const {
  NSMutableString* s = NSMutableString::stringWithUTF8String("(\n");
  // One element per line, with a comma after each but the last.
  for (size_t i = 0; i < mObjects.size(); ++i)
    s->appendFormat("    %@%s\n"_ns, mObjects[i]->description(), i + 1 < mObjects.size() ? "," : "");
  s->appendString(")"_ns);
  return s;
}

id NSArray::copyWithZone(NSZone*) const {
  // An immutable array can share itself by one more reference. A mutable one needs a separate
  // array, or later changes would show in the copy.
  if (!dynamic_cast<const NSMutableArray*>(this)) return retain();
  return NSArray::alloc()->initWithArray(const_cast<NSArray*>(this));
}

id NSArray::mutableCopyWithZone(NSZone*) const {
  return NSMutableArray::alloc()->initWithArray(const_cast<NSArray*>(this));
}

NSArray::Iterator::Iterator(const NSArray* array, size_t index)
    : mArray(array), mIndex(index), mMutations(array->mMutations) {}

void NSArray::Iterator::Check() const {
  // A range-for loop reads end() once, at its start. Without this check, removing elements during
  // the loop would let mIndex run past the vector.
  if (mArray->mMutations != mMutations)
    NS::Raise(NSGenericException, "*** Collection <%s: %p> was mutated while being enumerated.",
              class_getName(mArray->getClass()), static_cast<const void*>(mArray));
}

id NSArray::Iterator::operator*() const {
  Check();
  return mArray->mObjects[mIndex];
}

NSArray::Iterator& NSArray::Iterator::operator++() {
  // Checked here too, so a change made while the last element is handled raises as well, before
  // the loop compares with end().
  Check();
  ++mIndex;
  return *this;
}

NS_DEFINE_CLASS(NSMutableArray, c) {
  c.method("addObject:", &NSMutableArray::addObject);
  c.method("removeObject:", &NSMutableArray::removeObject);
  c.method("removeAllObjects", &NSMutableArray::removeAllObjects);
}

NSMutableArray* NSMutableArray::array() { return new_()->autorelease(); }

NSMutableArray* NSMutableArray::arrayWithCapacity(NSUInteger capacity) {
  NSMutableArray* a = new_();
  a->mObjects.reserve(capacity);
  return a->autorelease();
}

NSMutableArray* NSMutableArray::arrayWithArray(NSArray* array) {
  // The cast holds because alloc() here is the mutable class's own, and initWithArray returns the
  // receiver under its base type.
  return static_cast<NSMutableArray*>(alloc()->initWithArray(array)->autorelease());
}

NSMutableArray* NSMutableArray::arrayWithObjects(std::initializer_list<id> objects) {
  return static_cast<NSMutableArray*>(alloc()->initWithObjects_count(objects.begin(), objects.size())->autorelease());
}

void NSMutableArray::addObject(id object) {
  if (!object) NS::Raise(NSInvalidArgumentException, "-[NSMutableArray addObject:]: object cannot be nil");
  insert(mObjects.size(), object);
}

void NSMutableArray::insertObject_atIndex(id object, NSUInteger index) { insert(index, object); }

void NSMutableArray::removeObject(id object) {
  if (!object) return;
  NS::Ref<NSObject> keep(object);  // it may be held by this array alone
  // Releases wait until erase_if has finished, so that no destructor runs while the vector is half
  // compacted.
  std::vector<id> removed;
  std::erase_if(mObjects, [&](id o) {
    if (o != object && !o->isEqual(object)) return false;
    removed.push_back(o);
    return true;
  });
  // Nothing matched, so the counter stays and a running enumeration may go on.
  if (removed.empty()) return;
  ++mMutations;
  for (id o : removed) o->release();
}

void NSMutableArray::removeObjectIdenticalTo(id object) {
  const size_t before = mObjects.size();
  std::erase(mObjects, object);
  // One reference goes back per erased entry: removing x from [x, y, x] shrinks the size from 3 to
  // 1 and releases x twice.
  for (size_t i = mObjects.size(); i < before; ++i) object->release();
  if (before != mObjects.size()) ++mMutations;
}

void NSMutableArray::removeObjectAtIndex(NSUInteger index) {
  // Does the bounds check and saves the pointer, which is still needed for the release after the
  // erase.
  id object = objectAtIndex(index);
  mObjects.erase(mObjects.begin() + long(index));
  ++mMutations;
  object->release();
}

void NSMutableArray::removeLastObject() {
  if (!mObjects.empty()) removeObjectAtIndex(mObjects.size() - 1);
}

void NSMutableArray::removeAllObjects() {
  std::vector<id> objects;
  // The swap empties the array first, so a destructor that looks at it during the releases finds
  // no dying objects.
  objects.swap(mObjects);
  ++mMutations;
  for (id o : objects) o->release();
}

void NSMutableArray::replaceObjectAtIndex_withObject(NSUInteger index, id object) {
  if (!object) NS::Raise(NSInvalidArgumentException, "-[NSMutableArray replaceObjectAtIndex:withObject:]: object cannot be nil");
  id old = objectAtIndex(index);
  // The new object is retained before the old one is released; in the other order, replacing an
  // object with itself could destroy it.
  mObjects[index] = object->retain();
  ++mMutations;
  old->release();
}

void NSMutableArray::addObjectsFromArray(NSArray* array) {
  if (!array) return;
  std::vector<id> objects;  // the array may be the receiver
  // Inserting inside this loop would trip the mutation check when the array is the receiver; with
  // the list taken first, [a, b] added to itself gives [a, b, a, b].
  for (id o : *array) objects.push_back(o);
  for (id o : objects) insert(mObjects.size(), o);
}

void NSMutableArray::setArray(NSArray* array) {
  // The argument may be held only through an object the receiver is about to release.
  NS::Ref<NSArray> keep(array);
  std::vector<id> objects;
  // Elements are retained before the receiver is emptied, so those shared with it survive. These
  // references pass to mObjects below without a second retain. A nil array leaves the receiver
  // empty.
  if (array)
    for (id o : *array) objects.push_back(o->retain());
  removeAllObjects();
  mObjects = objects;
  ++mMutations;
}

void NSMutableArray::exchangeObjectAtIndex_withObjectAtIndex(NSUInteger a, NSUInteger b) {
  // Both calls are here for their bounds checks; their results are not used.
  objectAtIndex(a);
  objectAtIndex(b);
  std::swap(mObjects[a], mObjects[b]);
  ++mMutations;
}

// Sorts into a new array and then takes over its contents, so the mutation counter rises even if
// the order was already right.
void NSMutableArray::sortUsingSelector(SEL comparator) { setArray(sortedArrayUsingSelector(comparator)); }

void NSMutableArray::sortUsingComparator(const NSComparator& comparator) {
  setArray(sortedArrayUsingComparator(comparator));
}
