/*
 * Implements the CFDictionary calls over a vector of entries and a hash index of their positions,
 * which must be changed together. What a key or value means is left to the callbacks copied in at
 * creation: they retain, release, compare, hash and describe. The C functions check the reference
 * and then call the class; adding, setting and replacing are one method, Set, with different
 * flags. Changes reach only dictionaries created mutable, while CFDictionaryCreate and CopyOf fill
 * a new object through Set directly.
 */
#include "CFDictionary.h"

#include "CFRuntime.h"
#include "CFString.h"

#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
const void* RetainValue(CFAllocatorRef, const void* value) { return CFRetain(value); }
void ReleaseValue(CFAllocatorRef, const void* value) { CFRelease(value); }
Boolean EqualValues(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode HashValue(const void* v) { return CFHash(v); }
// A mutable string changed after serving as a key would no longer match the hash it was filed
// under, so strings are copied. Both branches return a reference the dictionary owns, which
// ReleaseValue later gives back.
const void* CopyStringKey(CFAllocatorRef, const void* key) {
  return CFGetTypeID(key) == CFStringGetTypeID() ? CFStringCreateCopy(nullptr, static_cast<CFStringRef>(key))
                                                 : CFRetain(key);
}
}  // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, RetainValue, ReleaseValue, CFCopyDescription,
                                                                 EqualValues, HashValue};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {0, CopyStringKey, ReleaseValue,
                                                                       CFCopyDescription, EqualValues, HashValue};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, RetainValue, ReleaseValue, CFCopyDescription,
                                                                     EqualValues};

namespace CF {

// Entries in insertion order, found through a hash table of their positions keyed by the key callbacks' hash
// (equality is asked only of keys with the same hash), so that building a dictionary of n keys takes time in
// proportion to n. A removed entry leaves a hole in the order until holes outnumber the entries.
class Dictionary final : public Object {
public:
  struct Entry {
    CFHashCode hash;
    const void* key;
    const void* value;
    bool live;
  };

  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFDictionary");
    return type;
  }
  // Null callbacks become a table of null functions: pointers are then stored as they are,
  // compared by address and never retained or released.
  Dictionary(const CFDictionaryKeyCallBacks* keys, const CFDictionaryValueCallBacks* values, bool isMutable)
      : Object(Type()),
        mKeyCallBacks(keys ? *keys : CFDictionaryKeyCallBacks{}),
        mValueCallBacks(values ? *values : CFDictionaryValueCallBacks{}),
        mMutable(isMutable) {}
  ~Dictionary() override { RemoveAll(); }

  const CFDictionaryKeyCallBacks& KeyCallBacks() const { return mKeyCallBacks; }
  const CFDictionaryValueCallBacks& ValueCallBacks() const { return mValueCallBacks; }
  bool IsMutable() const { return mMutable; }
  // Counts the index, not mEntries, because the vector may still contain holes.
  size_t Count() const { return mIndex.size(); }
  void Reserve(size_t count) {
    mEntries.reserve(count);
    mIndex.reserve(count);
  }

  // f(key, value) for each entry, in insertion order.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& e : mEntries)
      if (e.live) f(e.key, e.value);
  }

  // The entry pointer is good only until the next change, which may move or clear the vector.
  const Entry* Find(const void* key) const {
    const auto at = Lookup(key, HashOf(key));
    return at == mIndex.end() ? nullptr : &mEntries[at->second];
  }

  // Adds or replaces as the flags allow. A replaced entry keeps its first key and its place in the
  // order; only the value changes.
  void Set(const void* key, const void* value, bool mayAdd, bool mayReplace) {
    const CFHashCode hash = HashOf(key);
    const auto at = Lookup(key, hash);
    if (at != mIndex.end()) {
      if (!mayReplace) return;
      Entry& e = mEntries[at->second];
      // The new value is retained before the old one is released, so setting the value already
      // stored cannot destroy it in between.
      const void* kept = KeepValue(value);
      DropValue(e.value);
      e.value = kept;
    } else if (mayAdd) {
      const void* k = mKeyCallBacks.retain ? mKeyCallBacks.retain(nullptr, key) : key;
      mEntries.push_back({hash, k, KeepValue(value), true});
      mIndex.emplace(hash, mEntries.size() - 1);
    }
  }

  void Remove(const void* key) {
    const auto at = Lookup(key, HashOf(key));
    if (at == mIndex.end()) return;
    Entry& e = mEntries[at->second];
    // Compact may overwrite or move this slot, so key and value are copied out for Drop.
    const Entry removed = e;
    e.live = false;
    // The index entry must go before Compact, which gives a new position to everything still in
    // the index and has none for a hole.
    mIndex.erase(at);
    // The extra 8 spares small dictionaries repeated compaction. With 100 entries and no
    // additions, the 55th removal triggers it: 45 remain, and 100 > 2 * 45 + 8.
    if (mEntries.size() > 2 * mIndex.size() + 8) Compact();
    // Released last, since a release callback may run code that uses this dictionary and must find
    // it consistent; `key` may also be the stored key itself.
    Drop(removed);
  }

  void RemoveAll() {
    std::vector<Entry> entries;
    // Emptying the dictionary before releasing anything means that release callbacks which come
    // back to it find no half-released entries.
    entries.swap(mEntries);
    mIndex.clear();
    for (const auto& e : entries)
      if (e.live) Drop(e);
  }

  // Order does not matter. With equal counts, finding every key of this dictionary in the other is
  // enough. Keys are looked up with the other's callbacks, values compared with this one's.
  bool Equals(const Object& other) const override {
    const auto& d = static_cast<const Dictionary&>(other);
    if (Count() != d.Count()) return false;
    for (const auto& e : mEntries) {
      if (!e.live) continue;
      const Entry* f = d.Find(e.key);
      if (!f) return false;
      const bool same = mValueCallBacks.equal ? bool(mValueCallBacks.equal(e.value, f->value)) : e.value == f->value;
      if (!same) return false;
    }
    return true;
  }
  // Coarse but valid: equal dictionaries have equal counts. Replacing a value leaves the hash as
  // it was.
  CFHashCode Hash() const override { return Count(); }
  std::string Description() const override {
    // Without a description callback the address is printed; otherwise the callback hands over a
    // string that is released once its text is taken.
    auto describe = [](CFDictionaryCopyDescriptionCallBack f, const void* v) {
      if (!f) {
        char p[32];
        std::snprintf(p, sizeof p, "%p", v);
        return std::string(p);
      }
      CFStringRef d = f(v);
      std::string text = d ? AsObject(d)->Description() : "(null)";
      CFRelease(d);
      return text;
    };
    std::string text = "{\n";
    ForEach([&](const void* key, const void* value) {
      text += "    " + describe(mKeyCallBacks.copyDescription, key) + " = " +
              describe(mValueCallBacks.copyDescription, value) + ";\n";
    });
    return text + "}";
  }

private:
  using Index = std::unordered_multimap<CFHashCode, size_t>;  // a key's hash to its entry's position

  CFHashCode HashOf(const void* key) const {
    // Without a hash callback the address is the hash, which suits comparison by address. A caller
    // giving its own `equal` needs a `hash` that agrees with it.
    return mKeyCallBacks.hash ? mKeyCallBacks.hash(key) : reinterpret_cast<CFHashCode>(key);
  }
  Index::const_iterator Lookup(const void* key, CFHashCode hash) const {
    // Different keys may share a hash, so each candidate's stored key is compared before it counts
    // as found.
    auto [at, end] = mIndex.equal_range(hash);
    for (; at != end; ++at) {
      const void* stored = mEntries[at->second].key;
      if (mKeyCallBacks.equal ? bool(mKeyCallBacks.equal(stored, key)) : stored == key) return at;
    }
    return mIndex.end();
  }
  // Closes the holes, keeping the order.
  void Compact() {
    // Maps old positions to new ones. If slot 1 of 0, 1, 2 is a hole, then moved[0] = 0 and
    // moved[2] = 1; moved[1] is never read, as the index no longer refers to it.
    std::vector<size_t> moved(mEntries.size());
    size_t kept = 0;
    for (size_t i = 0; i < mEntries.size(); ++i)
      if (mEntries[i].live) {
        moved[i] = kept;
        // `kept` never passes i, so no entry is overwritten before it has been moved.
        mEntries[kept++] = mEntries[i];
      }
    mEntries.resize(kept);
    for (auto& [hash, position] : mIndex) position = moved[position];
  }

  const void* KeepValue(const void* v) const { return mValueCallBacks.retain ? mValueCallBacks.retain(nullptr, v) : v; }
  void DropValue(const void* v) const {
    if (mValueCallBacks.release) mValueCallBacks.release(nullptr, v);
  }
  // Gives back what Set took when it stored the entry, so it must run exactly once for each stored
  // entry.
  void Drop(const Entry& e) const {
    if (mKeyCallBacks.release) mKeyCallBacks.release(nullptr, e.key);
    DropValue(e.value);
  }

  CFDictionaryKeyCallBacks mKeyCallBacks;
  CFDictionaryValueCallBacks mValueCallBacks;
  bool mMutable;
  std::vector<Entry> mEntries;
  Index mIndex;
};

namespace {
const Dictionary* AsDictionary(CFDictionaryRef ref) { return Cast<Dictionary>(ref, Dictionary::Type()); }
// Answers null for an immutable dictionary, which turns the changing calls into no-ops.
Dictionary* AsMutableDictionary(CFMutableDictionaryRef ref) {
  auto* d = const_cast<Dictionary*>(AsDictionary(ref));
  return d && d->IsMutable() ? d : nullptr;
}
// Going through Set makes the copy retain keys and values for itself with the source's callbacks,
// and leaves the source's holes behind. The objects themselves are shared unless a retain callback
// copies them.
Dictionary* CopyOf(const Dictionary& source, bool isMutable) {
  auto* d = new Dictionary(&source.KeyCallBacks(), &source.ValueCallBacks(), isMutable);
  d->Reserve(source.Count());
  source.ForEach([d](const void* key, const void* value) { d->Set(key, value, true, true); });
  return d;
}
}  // namespace
}  // namespace CF

CFTypeID CFDictionaryGetTypeID() { return CF::Dictionary::Type(); }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  if (numValues < 0 || ((!keys || !values) && numValues > 0)) return nullptr;
  auto* d = new CF::Dictionary(keyCallBacks, valueCallBacks, false);
  d->Reserve(size_t(numValues));
  // For a repeated key the last value wins at the first one's place: keys a, b, a with values 1,
  // 2, 3 give a = 3, b = 2 and a count of 2.
  for (CFIndex i = 0; i < numValues; ++i) d->Set(keys[i], values[i], true, true);
  return d;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef dict) {
  const auto* d = CF::AsDictionary(dict);
  return d ? CF::CopyOf(*d, false) : nullptr;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  return new CF::Dictionary(keyCallBacks, valueCallBacks, true);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef dict) {
  const auto* d = CF::AsDictionary(dict);
  return d ? CF::CopyOf(*d, true) : nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
  const auto* d = CF::AsDictionary(dict);
  return d ? CFIndex(d->Count()) : 0;
}

// Null may mean an absent key or a stored null; CFDictionaryGetValueIfPresent tells them apart.
// The value is not retained for the caller.
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
  const auto* d = CF::AsDictionary(dict);
  const auto* e = d ? d->Find(key) : nullptr;
  return e ? e->value : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value) {
  const auto* d = CF::AsDictionary(dict);
  const auto* e = d ? d->Find(key) : nullptr;
  // When the key is absent, `*value` is left untouched.
  if (e && value) *value = e->value;
  return e != nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) {
  return CFDictionaryGetValueIfPresent(dict, key, nullptr);
}

// Each array given needs room for CFDictionaryGetCount entries. A key and its value share an
// index, and either array may be null.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values) {
  const auto* d = CF::AsDictionary(dict);
  if (!d) return;
  size_t i = 0;
  d->ForEach([&](const void* key, const void* value) {
    if (keys) keys[i] = key;
    if (values) values[i] = value;
    ++i;
  });
}

void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier, void* context) {
  const auto* d = CF::AsDictionary(dict);
  if (!d || !applier) return;
  // The applier may not change the dictionary, but be safe: it sees the entries as they were.
  std::vector<std::pair<const void*, const void*>> entries;
  entries.reserve(d->Count());
  d->ForEach([&](const void* key, const void* value) { entries.emplace_back(key, value); });
  for (const auto& [key, value] : entries) applier(key, value, context);
}

void CFDictionaryAddValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  if (auto* d = CF::AsMutableDictionary(dict)) d->Set(key, value, true, false);
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  if (auto* d = CF::AsMutableDictionary(dict)) d->Set(key, value, true, true);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  if (auto* d = CF::AsMutableDictionary(dict)) d->Set(key, value, false, true);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key) {
  if (auto* d = CF::AsMutableDictionary(dict)) d->Remove(key);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict) {
  if (auto* d = CF::AsMutableDictionary(dict)) d->RemoveAll();
}
