#include "CFDictionary.h"

#include "CFRuntime.h"
#include "CFString.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
const void* RetainValue(CFAllocatorRef, const void* value) { return CFRetain(value); }
void ReleaseValue(CFAllocatorRef, const void* value) { CFRelease(value); }
Boolean EqualValues(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode HashValue(const void* v) { return CFHash(v); }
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

// Entries in insertion order; lookups by hash, then equality, as the key callbacks define them.
class Dictionary final : public Object {
public:
  struct Entry {
    CFHashCode hash;
    const void* key;
    const void* value;
  };

  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFDictionary");
    return type;
  }
  Dictionary(const CFDictionaryKeyCallBacks* keys, const CFDictionaryValueCallBacks* values, bool isMutable)
      : Object(Type()),
        mKeyCallBacks(keys ? *keys : CFDictionaryKeyCallBacks{}),
        mValueCallBacks(values ? *values : CFDictionaryValueCallBacks{}),
        mMutable(isMutable) {}
  ~Dictionary() override { RemoveAll(); }

  const CFDictionaryKeyCallBacks& KeyCallBacks() const { return mKeyCallBacks; }
  const CFDictionaryValueCallBacks& ValueCallBacks() const { return mValueCallBacks; }
  bool IsMutable() const { return mMutable; }
  const std::vector<Entry>& Entries() const { return mEntries; }

  const Entry* Find(const void* key) const {
    const CFHashCode h = HashOf(key);
    for (const auto& e : mEntries)
      if (e.hash == h && (mKeyCallBacks.equal ? bool(mKeyCallBacks.equal(e.key, key)) : e.key == key)) return &e;
    return nullptr;
  }

  void Set(const void* key, const void* value, bool mayAdd, bool mayReplace) {
    if (auto* e = const_cast<Entry*>(Find(key))) {
      if (!mayReplace) return;
      const void* kept = KeepValue(value);
      DropValue(e->value);
      e->value = kept;
    } else if (mayAdd) {
      const void* k = mKeyCallBacks.retain ? mKeyCallBacks.retain(nullptr, key) : key;
      mEntries.push_back({HashOf(key), k, KeepValue(value)});
    }
  }

  void Remove(const void* key) {
    const Entry* e = Find(key);
    if (!e) return;
    const Entry removed = *e;
    mEntries.erase(mEntries.begin() + (e - mEntries.data()));
    Drop(removed);
  }

  void RemoveAll() {
    std::vector<Entry> entries;
    entries.swap(mEntries);
    for (const auto& e : entries) Drop(e);
  }

  bool Equals(const Object& other) const override {
    const auto& d = static_cast<const Dictionary&>(other);
    if (mEntries.size() != d.mEntries.size()) return false;
    for (const auto& e : mEntries) {
      const Entry* f = d.Find(e.key);
      if (!f) return false;
      const bool same = mValueCallBacks.equal ? bool(mValueCallBacks.equal(e.value, f->value)) : e.value == f->value;
      if (!same) return false;
    }
    return true;
  }
  CFHashCode Hash() const override { return mEntries.size(); }
  std::string Description() const override {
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
    for (const auto& e : mEntries)
      text += "    " + describe(mKeyCallBacks.copyDescription, e.key) + " = " +
              describe(mValueCallBacks.copyDescription, e.value) + ";\n";
    return text + "}";
  }

private:
  CFHashCode HashOf(const void* key) const {
    return mKeyCallBacks.hash ? mKeyCallBacks.hash(key) : reinterpret_cast<CFHashCode>(key);
  }
  const void* KeepValue(const void* v) const { return mValueCallBacks.retain ? mValueCallBacks.retain(nullptr, v) : v; }
  void DropValue(const void* v) const {
    if (mValueCallBacks.release) mValueCallBacks.release(nullptr, v);
  }
  void Drop(const Entry& e) const {
    if (mKeyCallBacks.release) mKeyCallBacks.release(nullptr, e.key);
    DropValue(e.value);
  }

  CFDictionaryKeyCallBacks mKeyCallBacks;
  CFDictionaryValueCallBacks mValueCallBacks;
  bool mMutable;
  std::vector<Entry> mEntries;
};

namespace {
const Dictionary* AsDictionary(CFDictionaryRef ref) { return Cast<Dictionary>(ref, Dictionary::Type()); }
Dictionary* AsMutableDictionary(CFMutableDictionaryRef ref) {
  auto* d = const_cast<Dictionary*>(AsDictionary(ref));
  return d && d->IsMutable() ? d : nullptr;
}
Dictionary* CopyOf(const Dictionary& source, bool isMutable) {
  auto* d = new Dictionary(&source.KeyCallBacks(), &source.ValueCallBacks(), isMutable);
  for (const auto& e : source.Entries()) d->Set(e.key, e.value, true, true);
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
  return d ? CFIndex(d->Entries().size()) : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
  const auto* d = CF::AsDictionary(dict);
  const auto* e = d ? d->Find(key) : nullptr;
  return e ? e->value : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value) {
  const auto* d = CF::AsDictionary(dict);
  const auto* e = d ? d->Find(key) : nullptr;
  if (e && value) *value = e->value;
  return e != nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) {
  return CFDictionaryGetValueIfPresent(dict, key, nullptr);
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values) {
  const auto* d = CF::AsDictionary(dict);
  if (!d) return;
  size_t i = 0;
  for (const auto& e : d->Entries()) {
    if (keys) keys[i] = e.key;
    if (values) values[i] = e.value;
    ++i;
  }
}

void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier, void* context) {
  const auto* d = CF::AsDictionary(dict);
  if (!d || !applier) return;
  const auto entries = d->Entries();  // the applier may not change the dictionary, but be safe
  for (const auto& e : entries) applier(e.key, e.value, context);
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
