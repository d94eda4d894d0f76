// The class registry behind NSObject: classes by name, their methods by selector, and the conversions that
// let a C++ member function be called with objects (numbers travel as NSNumber, other values as NSValue).
#pragma once

#include "NSObject.h"

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace NS {

// A method reachable by selector. Its arguments and result are objects; `scalarArgument` tells key-value
// coding that the first argument is a number (which nil cannot stand for).
struct Method {
  SEL selector;
  unsigned arity;
  bool scalarArgument;
  std::function<id(id self, const id* arguments)> invoke;
};

struct ClassMethod {
  SEL selector;
  unsigned arity;
  std::function<id(Class self, const id* arguments)> invoke;
};

class ClassInfo {
public:
  ClassInfo(const char* name, Class superclass, NSObject* (*construct)());
  ClassInfo(const ClassInfo&) = delete;
  ClassInfo& operator=(const ClassInfo&) = delete;

  const char* name() const { return mName.c_str(); }
  Class superclass() const { return mSuperclass; }
  BOOL isSubclassOfClass(Class cls) const;  // the class itself counts
  BOOL instancesRespondToSelector(SEL selector) const;
  BOOL respondsToSelector(SEL selector) const;  // class methods
  // The method as this class or its nearest superclass defines it, or null.
  std::shared_ptr<const Method> instanceMethod(SEL selector) const;
  std::shared_ptr<const ClassMethod> classMethod(SEL selector) const;
  // Sends a class method (the receiver is this class); unknown selectors raise NSInvalidArgumentException.
  id perform(SEL selector, id object1 = nullptr, id object2 = nullptr) const;
  // +alloc: the class method "allocWithZone:", by default a new object of this class (one reference).
  id alloc() const { return Alloc(this); }
  // A new object of exactly this class by its C++ default constructor; raises for classes that have none.
  NSObject* construct() const;
  // Code of the image (program or bundle executable) that defines the class; null for a class without a
  // constructor.
  const void* definingCode() const { return reinterpret_cast<const void*>(mConstruct); }

  void addMethod(Method method);
  void addClassMethod(ClassMethod method);

private:
  struct Tables;
  const std::string mName;
  const Class mSuperclass;
  NSObject* (*const mConstruct)();
  std::unique_ptr<Tables> mTables;
};

// Registers a class made by DefineClass under its name; a second class of the same name stops the program.
Class RegisterClass(ClassInfo* info);
[[noreturn]] void RaiseArgumentClass(id value, const char* expected);
[[noreturn]] void FailRegistration(const char* what, const char* name);
unsigned SelectorArity(const char* name);

// Number and value boxes; defined with NSNumber and NSValue.
id BoxBool(bool value);
id BoxInteger(long long value);
id BoxUnsigned(unsigned long long value);
id BoxFloat(float value);
id BoxDouble(double value);
bool UnboxBool(id value);
long long UnboxInteger(id value);
unsigned long long UnboxUnsigned(id value);
double UnboxDouble(id value);

// How a C++ type travels as an object. Specialise it for further value types (a geometry header does so
// for its structs with NSValue).
template <class T, class Enable = void>
struct Boxing {
  static_assert(sizeof(T) == 0, "no boxing for this argument or result type");
};

template <class T>
struct Boxing<T*, std::enable_if_t<std::is_class_v<T>>> {
  static constexpr bool kScalar = false;
  using Plain = std::remove_const_t<T>;
  static T* Unbox(id value) {
    if (!value) return nullptr;
    if constexpr (std::is_same_v<Plain, NSObject>) {
      return value;
    } else {
      auto* object = dynamic_cast<Plain*>(value);
      if (!object) RaiseArgumentClass(value, typeid(Plain).name());
      return object;
    }
  }
  static id Box(T* value) {
    if constexpr (std::is_base_of_v<NSObject, Plain>) return const_cast<Plain*>(value);
    else return dynamic_cast<NSObject*>(const_cast<Plain*>(value));  // a protocol: the object behind it
  }
};

template <class T>
struct Boxing<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
  static constexpr bool kScalar = true;
  static T Unbox(id value) {
    if constexpr (std::is_same_v<T, bool>) return UnboxBool(value);
    else if constexpr (std::is_floating_point_v<T>) return T(UnboxDouble(value));
    else if constexpr (std::is_unsigned_v<T>) return T(UnboxUnsigned(value));
    else return T(UnboxInteger(value));
  }
  static id Box(T value) {
    if constexpr (std::is_same_v<T, bool>) return BoxBool(value);
    else if constexpr (std::is_same_v<T, float>) return BoxFloat(value);
    else if constexpr (std::is_floating_point_v<T>) return BoxDouble(double(value));
    else if constexpr (std::is_unsigned_v<T>) return BoxUnsigned(value);
    else return BoxInteger(value);
  }
};

template <class T>
struct Boxing<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr bool kScalar = true;
  using Underlying = std::underlying_type_t<T>;
  static T Unbox(id value) { return T(Boxing<Underlying>::Unbox(value)); }
  static id Box(T value) { return Boxing<Underlying>::Box(Underlying(value)); }
};

template <class T>
using Boxed = Boxing<std::remove_cv_t<std::remove_reference_t<T>>>;

template <class R, class Call>
id BoxResult(Call call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return nullptr;
  } else {
    return Boxed<R>::Box(call());
  }
}

template <class... A>
constexpr bool FirstIsScalar() {
  if constexpr (sizeof...(A) == 0) return false;
  else return Boxed<std::tuple_element_t<0, std::tuple<A...>>>::kScalar;
}

template <class C>
C* Receiver(id self) {
  if constexpr (std::is_same_v<C, NSObject>) return self;
  else return dynamic_cast<C*>(self);
}

// Member functions and free functions taking the receiver first become methods.
template <class C, class R, class... A>
Method MakeMethod(SEL selector, R (C::*fn)(A...)) {
  return {selector, unsigned(sizeof...(A)), FirstIsScalar<A...>(), [fn](id self, const id* args) -> id {
            return [&]<size_t... I>(std::index_sequence<I...>) {
              C* receiver = Receiver<C>(self);
              return BoxResult<R>([&] { return (receiver->*fn)(Boxed<A>::Unbox(args[I])...); });
            }(std::index_sequence_for<A...>{});
          }};
}
template <class C, class R, class... A>
Method MakeMethod(SEL selector, R (C::*fn)(A...) const) {
  return {selector, unsigned(sizeof...(A)), FirstIsScalar<A...>(), [fn](id self, const id* args) -> id {
            return [&]<size_t... I>(std::index_sequence<I...>) {
              const C* receiver = Receiver<C>(self);
              return BoxResult<R>([&] { return (receiver->*fn)(Boxed<A>::Unbox(args[I])...); });
            }(std::index_sequence_for<A...>{});
          }};
}
template <class C, class R, class... A>
Method MakeMethod(SEL selector, R (*fn)(C*, A...)) {
  static_assert(std::is_base_of_v<NSObject, std::remove_const_t<C>>, "the first argument is the receiver");
  return {selector, unsigned(sizeof...(A)), FirstIsScalar<A...>(), [fn](id self, const id* args) -> id {
            return [&]<size_t... I>(std::index_sequence<I...>) {
              auto* receiver = Receiver<std::remove_const_t<C>>(self);
              return BoxResult<R>([&] { return fn(receiver, Boxed<A>::Unbox(args[I])...); });
            }(std::index_sequence_for<A...>{});
          }};
}

// Class methods: static member functions, optionally taking the receiving class first (so that a class
// method can answer for the subclass it was sent to).
template <class R, class... A>
ClassMethod MakeClassMethodWithReceiver(SEL selector, R (*fn)(Class, A...)) {
  return {selector, unsigned(sizeof...(A)), [fn](Class self, const id* args) -> id {
            return [&]<size_t... I>(std::index_sequence<I...>) {
              return BoxResult<R>([&] { return fn(self, Boxed<A>::Unbox(args[I])...); });
            }(std::index_sequence_for<A...>{});
          }};
}
template <class R, class... A>
ClassMethod MakeClassMethod(SEL selector, R (*fn)(A...)) {
  if constexpr (sizeof...(A) > 0 && std::is_same_v<std::tuple_element_t<0, std::tuple<A..., void>>, Class>) {
    return MakeClassMethodWithReceiver(selector, fn);
  } else {
    return {selector, unsigned(sizeof...(A)), [fn](Class, const id* args) -> id {
              return [&]<size_t... I>(std::index_sequence<I...>) {
                return BoxResult<R>([&] { return fn(Boxed<A>::Unbox(args[I])...); });
              }(std::index_sequence_for<A...>{});
            }};
  }
}

template <class Self>
class ClassBuilder {
public:
  explicit ClassBuilder(ClassInfo* info) : mInfo(info) {}

  // An instance method: a member function of Self (or a base), or a free function taking Self* first.
  template <class F>
  ClassBuilder& method(const char* selector, F fn) {
    Method m = MakeMethod(sel_registerName(selector), fn);
    Check(selector, m.arity);
    mInfo->addMethod(std::move(m));
    return *this;
  }
  // A property: the getter "key" and, when given, the setter "setKey:".
  template <class G>
  ClassBuilder& property(const char* key, G getter) {
    return method(key, getter);
  }
  template <class G, class S>
  ClassBuilder& property(const char* key, G getter, S setter) {
    method(key, getter);
    std::string name = std::string("set") + key + ":";
    name[3] = char(std::toupper(static_cast<unsigned char>(name[3])));
    return method(name.c_str(), setter);
  }
  template <class F>
  ClassBuilder& classMethod(const char* selector, F fn) {
    ClassMethod m = MakeClassMethod(sel_registerName(selector), fn);
    Check(selector, m.arity);
    mInfo->addClassMethod(std::move(m));
    return *this;
  }

private:
  void Check(const char* selector, unsigned arity) {
    if (SelectorArity(selector) != arity) FailRegistration("selector and function disagree on arguments", selector);
  }
  ClassInfo* mInfo;
};

template <class Self>
Class DefineClass(const char* name, void (*describe)(ClassBuilder<Self>&)) {
  Class superclass = nullptr;
  if constexpr (!std::is_same_v<Self, NSObject>) superclass = Self::super::class_();
  NSObject* (*construct)() = nullptr;
  if constexpr (std::is_default_constructible_v<Self> && !std::is_abstract_v<Self>)
    construct = []() -> NSObject* { return new Self(); };
  auto* info = new ClassInfo(name, superclass, construct);  // classes live as long as the program
  ClassBuilder<Self> builder(info);
  describe(builder);
  return RegisterClass(info);
}

template <class Base>
bool AddCategory(void (*describe)(ClassBuilder<Base>&)) {
  ClassBuilder<Base> builder(const_cast<ClassInfo*>(Base::class_()));
  describe(builder);
  return true;
}

}  // namespace NS
