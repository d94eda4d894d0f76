// Inside of the CoreFoundation stand-in: the object base every CF type derives from.
// Users of the framework never include this; other platform frameworks may, to define CF types.
#pragma once

#include "CFBase.h"

#include <atomic>
#include <string>

namespace CF {

// Registers a type name once and answers its id; ids start at 1 and are never reused.
CFTypeID RegisterType(const char* name);
const char* TypeName(CFTypeID type);

class Object {
public:
  explicit Object(CFTypeID type) : mType(type) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  CFTypeID TypeID() const { return mType; }
  void Retain() const;
  void Release() const;
  CFIndex RetainCount() const { return mRefCount.load(std::memory_order_relaxed); }
  // Constants (CFSTR literals, kCFBooleanTrue, ...) are never freed.
  void MakeImmortal() const { mRefCount.store(kImmortal, std::memory_order_relaxed); }

  virtual bool Equals(const Object& other) const { return this == &other; }
  virtual CFHashCode Hash() const { return reinterpret_cast<CFHashCode>(this) >> 4; }
  // UTF-8 text for CFCopyDescription.
  virtual std::string Description() const;

private:
  static constexpr CFIndex kImmortal = CFIndex(1) << 60;
  mutable std::atomic<CFIndex> mRefCount{1};
  const CFTypeID mType;
};

inline const Object* AsObject(CFTypeRef ref) { return static_cast<const Object*>(ref); }

// The object when `ref` is of `type`, else null.
template <class T>
const T* Cast(CFTypeRef ref, CFTypeID type) {
  return ref && AsObject(ref)->TypeID() == type ? static_cast<const T*>(AsObject(ref)) : nullptr;
}

// A CFString made from UTF-8 text, owned by the caller.
CFStringRef MakeString(const std::string& utf8);

}  // namespace CF
