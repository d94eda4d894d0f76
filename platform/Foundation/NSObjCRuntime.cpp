/*
 * Keeps the process-wide tables behind the object model: interned selector names, classes by name,
 * the methods of each class, and the monitors of @synchronized. Classes register by name and add
 * their methods; a message send then looks its selector up from the class towards the root and
 * invokes what it finds. Interning makes equal names equal pointers, so the method maps are keyed
 * by pointer. The selector, class and monitor tables each have a lock of their own, while one
 * shared lock covers the methods of all classes. Logging to standard error comes last.
 */
#include "NSObjCRuntime.h"

#include "NSException.h"
#include "NSObject.h"
#include "NSString.h"

#include <CoreFoundation/CFStringObject.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

extern "C" const char* __progname;  // glibc: the program's short name

namespace NS {
namespace {

// Registries live as long as the program: objects may be released by static destructors and thread exits.
struct Selectors {
  std::mutex lock;
  // A set keeps its strings in nodes that do not move when it grows, so the character pointers
  // handed out as SEL stay valid as long as no name is erased.
  std::unordered_set<std::string> names;
};
Selectors& SelectorTable() {
  static auto* table = new Selectors;
  return *table;
}

struct Classes {
  std::mutex lock;
  std::unordered_map<std::string, Class> byName;
};
Classes& ClassTable() {
  static auto* table = new Classes;
  return *table;
}

// Methods change only while classes and categories load; readers share the lock.
std::shared_mutex& MethodLock() {
  static auto* lock = new std::shared_mutex;
  return *lock;
}

}  // namespace

// Methods are held by shared pointer, so a caller can still invoke one after the lock is dropped
// and another registration has replaced it.
struct ClassInfo::Tables {
  std::unordered_map<SEL, std::shared_ptr<const Method>> instance;
  std::unordered_map<SEL, std::shared_ptr<const ClassMethod>> cls;
};

ClassInfo::ClassInfo(const char* name, Class superclass, NSObject* (*construct)())
    : mName(name), mSuperclass(superclass), mConstruct(construct), mTables(std::make_unique<Tables>()) {}

// A class counts as a subclass of itself, and a null cls answers NO.
BOOL ClassInfo::isSubclassOfClass(Class cls) const {
  for (Class c = this; c; c = c->mSuperclass)
    if (c == cls) return YES;
  return NO;
}

// The nearest class wins, so a subclass's method hides its superclass's. The lock is released on
// return, before the caller invokes the method.
std::shared_ptr<const Method> ClassInfo::instanceMethod(SEL selector) const {
  std::shared_lock lock(MethodLock());
  for (Class c = this; c; c = c->mSuperclass) {
    auto it = c->mTables->instance.find(selector);
    if (it != c->mTables->instance.end()) return it->second;
  }
  return nullptr;
}

std::shared_ptr<const ClassMethod> ClassInfo::classMethod(SEL selector) const {
  std::shared_lock lock(MethodLock());
  for (Class c = this; c; c = c->mSuperclass) {
    auto it = c->mTables->cls.find(selector);
    if (it != c->mTables->cls.end()) return it->second;
  }
  return nullptr;
}

BOOL ClassInfo::instancesRespondToSelector(SEL selector) const { return instanceMethod(selector) != nullptr; }

BOOL ClassInfo::respondsToSelector(SEL selector) const { return classMethod(selector) != nullptr; }

id ClassInfo::perform(SEL selector, id object1, id object2) const {
  auto method = classMethod(selector);
  if (!method) Raise(NSInvalidArgumentException, "+[%s %s]: unrecognized selector sent to class", name(), sel_getName(selector));
  const id arguments[3] = {object1, object2, nullptr};
  return method->invoke(this, arguments);
}

NSObject* ClassInfo::construct() const {
  if (!mConstruct) Raise(NSInvalidArgumentException, "+[%s alloc]: the class cannot make instances", name());
  return mConstruct();
}

void ClassInfo::addMethod(Method method) {
  std::unique_lock lock(MethodLock());
  // Read first, because the next statement moves from method. A selector registered again in the
  // same class replaces the earlier method.
  const SEL selector = method.selector;
  mTables->instance[selector] = std::make_shared<const Method>(std::move(method));
}

void ClassInfo::addClassMethod(ClassMethod method) {
  std::unique_lock lock(MethodLock());
  const SEL selector = method.selector;
  mTables->cls[selector] = std::make_shared<const ClassMethod>(std::move(method));
}

Class RegisterClass(ClassInfo* info) {
  auto& table = ClassTable();
  std::lock_guard lock(table.lock);
  // emplace keeps the existing class when the name is taken, and the duplicate then ends the
  // program.
  auto [it, added] = table.byName.emplace(info->name(), info);
  if (!added) FailRegistration("two classes of one name", info->name());
  return info;
}

id Alloc(Class cls) {
  // Sent as a message, so a class can replace allocation by registering its own allocWithZone:.
  static const SEL allocWithZone = sel_registerName("allocWithZone:");
  return cls->perform(allocWithZone, nullptr);
}

void RaiseArgumentClass(id value, const char* expected) {
  Raise(NSInvalidArgumentException, "an object of class %s where %s was expected", class_getName(value->getClass()),
        expected);
}

void FailRegistration(const char* what, const char* name) {
  std::fprintf(stderr, "object runtime: %s: %s\n", what, name);
  std::abort();
}

unsigned SelectorArity(const char* name) {
  // "doThis:withThat:" takes 2 arguments and "hash" takes 0.
  unsigned colons = 0;
  for (const char* p = name; *p; ++p) colons += *p == ':';
  return colons;
}

namespace {

struct Monitor {
  std::recursive_mutex mutex;
  // Enters not yet matched by an exit, counting both the holder and the threads waiting.
  unsigned users = 0;
};
struct Monitors {
  std::mutex lock;
  std::unordered_map<const void*, Monitor*> byObject;
};
Monitors& MonitorTable() {
  static auto* table = new Monitors;
  return *table;
}

}  // namespace
}  // namespace NS

SEL sel_registerName(const char* name) {
  auto& table = NS::SelectorTable();
  std::lock_guard lock(table.lock);
  return reinterpret_cast<SEL>(table.names.emplace(name ? name : "").first->c_str());
}

const char* sel_getName(SEL selector) { return selector ? reinterpret_cast<const char*>(selector) : "<null selector>"; }

SEL NSSelectorFromString(NSString* name) { return name ? sel_registerName(name->UTF8String()) : nullptr; }

NSString* NSStringFromSelector(SEL selector) { return selector ? NSString::stringWithUTF8String(sel_getName(selector)) : nil; }

Class objc_getClass(const char* name) {
  if (!name) return nullptr;
  auto& table = NS::ClassTable();
  std::lock_guard lock(table.lock);
  auto it = table.byName.find(name);
  return it == table.byName.end() ? nullptr : it->second;
}

Class NSClassFromString(NSString* name) { return name ? objc_getClass(name->UTF8String()) : nullptr; }

const char* class_getName(Class cls) { return cls ? cls->name() : "nil"; }

NSString* NSStringFromClass(Class cls) { return cls ? NSString::stringWithUTF8String(cls->name()) : nil; }

void objc_sync_enter(const void* object) {
  if (!object) return;
  auto& table = NS::MonitorTable();
  NS::Monitor* monitor;
  {
    std::lock_guard lock(table.lock);
    auto& slot = table.byObject[object];
    if (!slot) slot = new NS::Monitor;
    monitor = slot;
    // Counted before waiting. If A holds and B waits, users is 2; A's exit leaves 1, so the
    // monitor survives for B, whose exit deletes it.
    ++monitor->users;
  }
  // Waits with the table lock released; otherwise the holder could not get through objc_sync_exit
  // to unlock.
  monitor->mutex.lock();
}

void objc_sync_exit(const void* object) {
  if (!object) return;
  auto& table = NS::MonitorTable();
  std::lock_guard lock(table.lock);
  auto it = table.byObject.find(object);
  if (it == table.byObject.end()) return;
  NS::Monitor* monitor = it->second;
  // Must run on the thread that entered, as a recursive mutex is unlocked by its owner.
  monitor->mutex.unlock();
  if (--monitor->users == 0) {
    table.byObject.erase(it);
    delete monitor;
  }
}

void NSLogv(NSString* format, va_list arguments) {
  if (!format) return;
  CFStringRef text = CFStringCreateWithFormatAndArguments(nullptr, nullptr, format->CFString(), arguments);
  std::string message = text ? CF::AsString(text)->UTF8() : std::string();
  if (text) CFRelease(text);

  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // Ends the line once, whether or not the format already did.
  if (message.empty() || message.back() != '\n') message += '\n';
  // One call writes the whole line, so lines from several threads do not mix. 7000000 ns prints as
  // .007.
  std::fprintf(stderr, "%s.%03ld %s[%d:%ld] %s", stamp, now.tv_nsec / 1000000, __progname, int(getpid()),
               long(syscall(SYS_gettid)), message.c_str());
}

void NSLog(NSString* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  NSLogv(format, arguments);
  va_end(arguments);
}
