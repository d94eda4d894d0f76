/*
 * Implements a hash dictionary as two linked structures: mEntries, a vector that owns the key and
 * object pairs, and mIndex, which maps each key to its position in that vector. Every change runs
 * through set, remove or clear, which keep the two in step and balance the retains. Lookups go
 * through mIndex, while enumeration, listing and description walk mEntries. That order is
 * insertion order until a removal moves the last pair into the gap. The mutable class adds public
 * entry points over the same protected methods.
 */
#include "NSDictionary.h"
#include "NSObjectInternal.h"

#include "NSArray.h"
#include "NSException.h"
#include "NSString.h"

// Dereferences the key, so set, remove and objectForKey turn nil away before they touch mIndex.
size_t NS::ObjectHash::operator()(id object) const { return object->hash(); }

bool NS::ObjectEqual::operator()(id a, id b) const { return a == b || a->isEqual(b); }

NS_DEFINE_CLASS(NSDictionary, c) {
  c.property("count", &NSDictionary::count);
  c.property("allKeys", &NSDictionary::allKeys);
  c.property("allValues", &NSDictionary::allValues);
  c.method("objectForKey:", &NSDictionary::objectForKey);
}

NSDictionary::~NSDictionary() { clear(); }

void NSDictionary::set(id object, id key) {
  if (!object || !key)
    NS::Raise(NSInvalidArgumentException, "-[NSMutableDictionary setObject:forKey:]: %s cannot be nil",
              object ? "key" : "object");
  // An existing key keeps its stored key object and its position; only the object is replaced.
  auto it = mIndex.find(key);
  if (it != mIndex.end()) {
    id old = mEntries[it->second].second;
    // The new object is retained before the old one is released, so storing the same object again
    // cannot destroy it in between.
    mEntries[it->second].second = object->retain();
    old->release();
    return;
  }
  id copied = key->copy();  // keys are copied, so that a mutable key cannot change under the dictionary
  // The vector takes over the reference that copy() returned; mIndex holds the same pointer
  // without a retain of its own.
  mEntries.emplace_back(copied, object->retain());
  mIndex.emplace(copied, mEntries.size() - 1);
}

void NSDictionary::remove(id key) {
  if (!key) return;
  auto it = mIndex.find(key);
  if (it == mIndex.end()) return;
  // The position is read out first because erasing invalidates the iterator. The erase in turn
  // comes before the releases below, since mIndex must not hold a key that may be gone.
  const size_t at = it->second;
  mIndex.erase(it);
  auto removed = mEntries[at];
  // Fills the gap with the last pair instead of shifting the rest. With A, B, C, D, removing B
  // puts D at position 1, sets D's index to 1 and drops the old tail, leaving A, D, C. Removing
  // the last pair needs no move.
  if (at + 1 != mEntries.size()) {
    mEntries[at] = mEntries.back();
    mIndex[mEntries[at].first] = at;
  }
  mEntries.pop_back();
  // Released last, when both structures are consistent again, because a release can run a
  // destructor that reaches this dictionary.
  removed.first->release();
  removed.second->release();
}

void NSDictionary::clear() {
  // The pairs are moved out and both structures emptied before anything is released, so a
  // destructor run by a release finds an empty dictionary.
  auto entries = std::move(mEntries);
  mEntries.clear();
  mIndex.clear();
  for (auto& [key, object] : entries) {
    key->release();
    object->release();
  }
}

NSDictionary* NSDictionary::dictionary() { return new_()->autorelease(); }

NSDictionary* NSDictionary::dictionaryWithObject_forKey(id object, id key) {
  // The addresses of the two parameters serve as arrays of length one.
  return dictionaryWithObjects_forKeys_count(&object, &key, 1);
}

NSDictionary* NSDictionary::dictionaryWithObjects_forKeys(NSArray* objects, NSArray* keys) {
  // A nil array counts as empty, so two nil arrays give an empty dictionary, and the keys test in
  // the loop below keeps nil from being dereferenced.
  if ((objects ? objects->count() : 0) != (keys ? keys->count() : 0))
    NS::Raise(NSInvalidArgumentException, "+[NSDictionary dictionaryWithObjects:forKeys:]: count of objects differs from count of keys");
  NSDictionary* d = new_();
  for (NSUInteger i = 0; keys && i < keys->count(); ++i) d->set(objects->objectAtIndex(i), keys->objectAtIndex(i));
  return d->autorelease();
}

NSDictionary* NSDictionary::dictionaryWithObjects_forKeys_count(const id* objects, const id* keys, NSUInteger count) {
  NSDictionary* d = new_();
  // set raises on a nil object or key, so owner holds the new dictionary during the loop; leak()
  // then hands that reference on to autorelease.
  NS::Ref<NSDictionary> owner = NS::Ref<NSDictionary>::Adopt(d);
  for (NSUInteger i = 0; i < count; ++i) d->set(objects[i], keys[i]);
  return owner.leak()->autorelease();
}

NSDictionary* NSDictionary::dictionaryWithObjectsAndKeys(std::initializer_list<std::pair<id, id>> objectsAndKeys) {
  NSDictionary* d = new_();
  NS::Ref<NSDictionary> owner = NS::Ref<NSDictionary>::Adopt(d);
  for (const auto& [object, key] : objectsAndKeys) d->set(object, key);
  return owner.leak()->autorelease();
}

NSDictionary* NSDictionary::dictionaryWithDictionary(NSDictionary* dictionary) {
  return alloc()->initWithDictionary(dictionary)->autorelease();
}

NSDictionary* NSDictionary::initWithDictionary(NSDictionary* dictionary) {
  // Going through set copies the keys again and retains the objects, so later changes to the
  // source's entries do not show here. A nil source adds nothing.
  if (dictionary)
    for (const auto& [key, object] : dictionary->mEntries) set(object, key);
  return this;
}

id NSDictionary::objectForKey(id key) const {
  if (!key) return nil;
  auto it = mIndex.find(key);
  return it == mIndex.end() ? nil : mEntries[it->second].second;
}

NSArray* NSDictionary::allKeys() const {
  NSMutableArray* keys = NSMutableArray::arrayWithCapacity(mEntries.size());
  for (const auto& entry : mEntries) keys->addObject(entry.first);
  return keys;
}

NSArray* NSDictionary::allValues() const {
  NSMutableArray* values = NSMutableArray::arrayWithCapacity(mEntries.size());
  for (const auto& entry : mEntries) values->addObject(entry.second);
  return values;
}

// Scans every pair, since mIndex finds keys and not objects. A nil object matches nothing.
NSArray* NSDictionary::allKeysForObject(id object) const {
  NSMutableArray* keys = NSMutableArray::array();
  for (const auto& [key, value] : mEntries)
    if (object && (value == object || value->isEqual(object))) keys->addObject(key);
  return keys;
}

BOOL NSDictionary::isEqualToDictionary(NSDictionary* other) const {
  // With equal counts and unique keys, finding each of our keys in the other is enough; it cannot
  // hold an extra one. Order plays no part.
  if (!other || other->count() != count()) return NO;
  for (const auto& [key, value] : mEntries) {
    id theirs = other->objectForKey(key);
    if (!theirs || (theirs != value && !value->isEqual(theirs))) return NO;
  }
  return YES;
}

void NSDictionary::enumerateKeysAndObjectsUsingBlock(const std::function<void(id, id, BOOL*)>& block) const {
  const auto entries = mEntries;
  BOOL stop = NO;
  for (const auto& [key, object] : entries) {
    // The stop flag is read after each call, so the pair whose block sets it is the last one
    // delivered.
    block(key, object, &stop);
    if (stop) break;
  }
}

id NSDictionary::valueForKey(NSString* key) {
  // The key "@count" is passed to NSObject::valueForKey as "count"; without the prefix it would be
  // looked up as an entry.
  if (key && key->hasPrefix("@"_ns)) return NSObject::valueForKey(key->substringFromIndex(1));
  return objectForKey(key);
}

BOOL NSDictionary::isEqual(id object) const {
  auto* other = dynamic_cast<NSDictionary*>(object);
  return other && isEqualToDictionary(other);
}

NSString* NSDictionary::description() const {
  NSMutableString* s = NSMutableString::stringWithUTF8String("{\n");
  for (const auto& [key, object] : mEntries) s->appendFormat("    %@ = %@;\n"_ns, key, object);
  s->appendString("}"_ns);
  return s;
}

id NSDictionary::copyWithZone(NSZone*) const {
  // The runtime type decides: an immutable dictionary shares itself through a retain, a mutable
  // one is duplicated into an immutable one. Either way the caller owns a reference.
  if (!dynamic_cast<const NSMutableDictionary*>(this)) return retain();
  return NSDictionary::alloc()->initWithDictionary(const_cast<NSDictionary*>(this));
}

id NSDictionary::mutableCopyWithZone(NSZone*) const {
  return NSMutableDictionary::alloc()->initWithDictionary(const_cast<NSDictionary*>(this));
}

NS_DEFINE_CLASS(NSMutableDictionary, c) {
  c.method("setObject:forKey:", &NSMutableDictionary::setObject_forKey);
  c.method("removeObjectForKey:", &NSMutableDictionary::removeObjectForKey);
  c.method("removeAllObjects", &NSMutableDictionary::removeAllObjects);
}

NSMutableDictionary* NSMutableDictionary::dictionary() { return new_()->autorelease(); }

NSMutableDictionary* NSMutableDictionary::dictionaryWithCapacity(NSUInteger capacity) {
  NSMutableDictionary* d = new_();
  // Reserves room in the vector only; the count stays 0.
  d->mEntries.reserve(capacity);
  return d->autorelease();
}

NSMutableDictionary* NSMutableDictionary::dictionaryWithDictionary(NSDictionary* dictionary) {
  return static_cast<NSMutableDictionary*>(alloc()->initWithDictionary(dictionary)->autorelease());
}

void NSMutableDictionary::setObject_forKey(id object, id key) { set(object, key); }

void NSMutableDictionary::removeObjectForKey(id key) { remove(key); }

void NSMutableDictionary::removeAllObjects() { clear(); }

void NSMutableDictionary::addEntriesFromDictionary(NSDictionary* other) {
  if (!other) return;
  // The pairs are gathered before the first set because other may be this very dictionary, which
  // must not change while it is enumerated.
  NS::Ref<NSDictionary> keep(other);
  std::vector<std::pair<id, id>> entries;
  for (id key : *other) entries.emplace_back(key, other->objectForKey(key));
  for (const auto& [key, object] : entries) set(object, key);
}

void NSMutableDictionary::setDictionary(NSDictionary* other) {
  NS::Ref<NSDictionary> keep(other);
  std::vector<std::pair<id, id>> entries;
  if (other)
    for (id key : *other) entries.emplace_back(key, other->objectForKey(key));
  // If other is this dictionary, clear() could drop the last reference to its keys and objects, so
  // each is held until set has taken its own. A nil other simply empties the receiver.
  for (const auto& [key, object] : entries) {
    key->retain();
    object->retain();
  }
  clear();
  for (const auto& [key, object] : entries) {
    set(object, key);
    key->release();
    object->release();
  }
}

void NSMutableDictionary::setValue_forKey(id value, NSString* key) {
  // Observers of a key of the dictionary hear of the change, as with any object's key.
  const bool notify = key && (NSObjectRuntimeFlags::Get(this) & NSObjectRuntimeFlags::kObserved);
  if (notify) willChangeValueForKey(key);
  // A nil value removes the key. A nil key with a value raises in set, but notify is then false,
  // so no will-change call is left without its partner.
  if (value) set(value, key);
  else remove(key);
  if (notify) didChangeValueForKey(key);
}
