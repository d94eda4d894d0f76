/*
 * Keeps the objects of a set in a dense vector for enumeration and a hash map from object to
 * vector position for lookup. Every change goes through add, remove or clear, which update both
 * containers together and count the change. Iterators remember that count and raise when it has
 * moved on. The mutable class adds public methods over these three primitives, while the immutable
 * factories use add to fill a new set before handing it out.
 */
#include "NSSet.h"

#include "NSArray.h"
#include "NSException.h"
#include "NSNull.h"
#include "NSString.h"

NS_DEFINE_CLASS(NSSet, c) {
  c.property("count", &NSSet::count);
  c.property("allObjects", &NSSet::allObjects);
  c.property("anyObject", &NSSet::anyObject);
  c.method("containsObject:", &NSSet::containsObject);
}

NSSet::~NSSet() { clear(); }

void NSSet::add(id object) {
  if (!object) NS::Raise(NSInvalidArgumentException, "-[NSMutableSet addObject:]: object cannot be nil");
  // An equal object already present stays, and the new one is neither retained nor swapped in.
  if (mIndex.count(object)) return;
  mObjects.push_back(object->retain());
  // The map key is the pointer retained by the vector, so it needs no reference of its own.
  mIndex.emplace(object, mObjects.size() - 1);
  ++mMutations;
}

void NSSet::remove(id object) {
  if (!object) return;
  auto it = mIndex.find(object);
  if (it == mIndex.end()) return;
  const size_t at = it->second;
  mIndex.erase(it);
  id removed = mObjects[at];
  // Fills the gap with the last object instead of shifting the rest, so removal takes constant
  // time but changes the order. Removing a from [a, b, c] moves c to position 0 and leaves [c, b].
  if (at + 1 != mObjects.size()) {
    mObjects[at] = mObjects.back();
    mIndex[mObjects[at]] = at;
  }
  mObjects.pop_back();
  ++mMutations;
  // Released last, because this may destroy the object and run code that looks at the set again.
  removed->release();
}

void NSSet::clear() {
  // The objects are moved out and both containers emptied before any release, so a destructor that
  // reaches this set finds it empty.
  auto objects = std::move(mObjects);
  mObjects.clear();
  mIndex.clear();
  ++mMutations;
  for (id o : objects) o->release();
}

NSSet* NSSet::set() { return new_()->autorelease(); }

NSSet* NSSet::setWithObject(id object) { return setWithObjects({object}); }

NSSet* NSSet::setWithObjects(std::initializer_list<id> objects) {
  NSSet* s = new_();
  // Owns the set while it is filled: a nil in the list makes add raise, and the half-built set is
  // then released.
  NS::Ref<NSSet> owner = NS::Ref<NSSet>::Adopt(s);
  for (id o : objects) s->add(o);
  return owner.leak()->autorelease();
}

NSSet* NSSet::setWithArray(NSArray* array) { return alloc()->initWithArray(array)->autorelease(); }

NSSet* NSSet::setWithSet(NSSet* set) {
  NSSet* s = new_();
  if (set)
    for (id o : set->mObjects) s->add(o);
  return s->autorelease();
}

NSSet* NSSet::initWithArray(NSArray* array) {
  // A nil array leaves the set empty, and duplicates collapse to their first occurrence.
  if (array)
    for (id o : *array) add(o);
  return this;
}

BOOL NSSet::containsObject(id object) const { return object && mIndex.count(object); }

// Returns the stored object, which may be a different instance from the equal one passed in.
id NSSet::member(id object) const {
  if (!object) return nil;
  auto it = mIndex.find(object);
  return it == mIndex.end() ? nil : mObjects[it->second];
}

id NSSet::anyObject() const { return mObjects.empty() ? nil : mObjects.front(); }

NSArray* NSSet::allObjects() const { return NSArray::arrayWithObjects_count(mObjects.data(), mObjects.size()); }

BOOL NSSet::isSubsetOfSet(NSSet* other) const {
  // A nil set is treated as empty, so only an empty receiver is its subset.
  if (!other) return mObjects.empty();
  for (id o : mObjects)
    if (!other->containsObject(o)) return NO;
  return YES;
}

// With equal counts and distinct members, a subset in one direction is enough to prove equality.
BOOL NSSet::isEqualToSet(NSSet* other) const { return other && other->count() == count() && isSubsetOfSet(other); }

NSSet* NSSet::setByAddingObject(id object) const {
  NSMutableSet* s = NSMutableSet::set();
  s->unionSet(const_cast<NSSet*>(this));
  s->addObject(object);
  // The copy of the mutable working set is immutable, so the caller gets a plain NSSet.
  return s->copy()->autorelease();
}

id NSSet::valueForKey(NSString* key) {
  NSMutableSet* values = NSMutableSet::set();
  for (id o : mObjects) {
    id v = o->valueForKey(key);
    // A set cannot hold nil, so a missing value is stored as NSNull. Equal values merge, and the
    // result may be smaller than the receiver.
    values->addObject(v ? v : NSNull::null());
  }
  return values;
}

BOOL NSSet::isEqual(id object) const {
  auto* other = dynamic_cast<NSSet*>(object);
  return other && isEqualToSet(other);
}

NSString* NSSet::description() const {
  NSMutableString* s = NSMutableString::stringWithUTF8String("{(\n");
  for (size_t i = 0; i < mObjects.size(); ++i)
    s->appendFormat("    %@%s\n"_ns, mObjects[i], i + 1 < mObjects.size() ? "," : "");
  s->appendString(")}"_ns);
  return s;
}

id NSSet::copyWithZone(NSZone*) const {
  // An immutable set cannot change, so its copy is itself with one more reference; a mutable one
  // needs a real copy.
  if (!dynamic_cast<const NSMutableSet*>(this)) return retain();
  NSSet* s = NSSet::new_();
  for (id o : mObjects) s->add(o);
  return s;
}

id NSSet::mutableCopyWithZone(NSZone*) const {
  NSMutableSet* s = NSMutableSet::new_();
  for (id o : mObjects) s->add(o);
  return s;
}

NSSet::Iterator::Iterator(const NSSet* set, size_t index) : mSet(set), mIndex(index), mMutations(set->mMutations) {}

id NSSet::Iterator::operator*() const {
  // Checked at each access, before the index is used, since a removal may have shortened or
  // reordered the vector.
  if (mSet->mMutations != mMutations)
    NS::Raise(NSGenericException, "*** Collection <%s: %p> was mutated while being enumerated.",
              class_getName(mSet->getClass()), static_cast<const void*>(mSet));
  return mSet->mObjects[mIndex];
}

NSSet::Iterator& NSSet::Iterator::operator++() {
  ++mIndex;
  return *this;
}

NS_DEFINE_CLASS(NSMutableSet, c) {
  c.method("addObject:", &NSMutableSet::addObject);
  c.method("removeObject:", &NSMutableSet::removeObject);
}

NSMutableSet* NSMutableSet::set() { return new_()->autorelease(); }

NSMutableSet* NSMutableSet::setWithCapacity(NSUInteger capacity) {
  NSMutableSet* s = new_();
  s->mObjects.reserve(capacity);
  s->mIndex.reserve(capacity);
  return s->autorelease();
}

NSMutableSet* NSMutableSet::setWithArray(NSArray* array) {
  return static_cast<NSMutableSet*>(alloc()->initWithArray(array)->autorelease());
}

void NSMutableSet::addObject(id object) { add(object); }

void NSMutableSet::removeObject(id object) { remove(object); }

void NSMutableSet::removeAllObjects() { clear(); }

void NSMutableSet::addObjectsFromArray(NSArray* array) {
  if (array)
    for (id o : *array) add(o);
}

void NSMutableSet::unionSet(NSSet* other) {
  // The union with itself changes nothing.
  if (!other || other == this) return;
  for (id o : *other) add(o);
}

void NSMutableSet::minusSet(NSSet* other) {
  if (!other) return;
  // Removing from the set while enumerating it would trip the mutation check on the second object,
  // so this case empties the set directly.
  if (other == this) {
    clear();
    return;
  }
  for (id o : *other) remove(o);
}
