/*
 * Keeps settings in memory in two dictionaries: stored values that mirror the file, and registered
 * defaults that answer when no stored value exists. The file is read at the first lookup; a change
 * marks the stored values dirty, queues one delayed write and posts a notification. SharedLock
 * guards the shared object and the write flag, while the lock in State guards the dictionaries and
 * the path. Where both are held, SharedLock is taken first, and setters hold neither while
 * observers are notified.
 */
#include "NSUserDefaults.h"

#include "NSArray.h"
#include "NSAutoreleasePool.h"
#include "NSData.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNotification.h"
#include "NSPropertyList.h"
#include "NSString.h"
#include "NSValue.h"

#include <CarbonCore/Folders.h>
#include <CoreFoundation/CFRunLoop.h>

#include <cstdlib>
#include <mutex>

extern "C" const char* __progname;

NSString* const NSUserDefaultsDidChangeNotification = NSString::constant("NSUserDefaultsDidChangeNotification");

// The lock covers the other fields. It is not recursive, so code that holds it must not call
// objectForKey or persistentDomainPath, which take it themselves.
struct NSUserDefaults::State {
  std::mutex lock;
  // Set after the first load even if there was no file, so that a missing file is not looked for
  // at each lookup.
  bool loaded = false;
  // True while `values` holds changes the file lacks; a failed write leaves it set, so a later one
  // tries again.
  bool dirty = false;
  NS::Ref<NSString> path;
  NS::Ref<NSMutableDictionary> values = NSMutableDictionary::dictionary();
  NS::Ref<NSMutableDictionary> registered = NSMutableDictionary::dictionary();
};

namespace {

std::mutex& SharedLock() {
  // Allocated and never freed, so that WriteAtExit can still lock it while static objects are
  // being destroyed.
  static auto* lock = new std::mutex;
  return *lock;
}
NSUserDefaults* sShared = nullptr;
// Belongs to the timer, not to an object: a timer queued before a reset serves whichever shared
// object exists when it fires.
bool sWriteQueued = false;  // under SharedLock

// Changes wait this long for the ones that follow them, so that a burst of changes is one write.
constexpr CFTimeInterval kChangesCoalesced_s = 1.0;

// Changes not yet written are written when the process exits.
void WriteAtExit() {
  std::lock_guard lock(SharedLock());
  if (sShared) sShared->synchronize();
}

// Answers nil when the folder cannot be found or its path does not fit in the buffer.
NSString* PreferencesPath(bool create) {
  FSRef folder;
  if (FSFindFolder(kUserDomain, kPreferencesFolderType, create ? kCreateFolder : kDontCreateFolder, &folder) != noErr)
    return nil;
  UInt8 path[4096];
  if (FSRefMakePath(&folder, path, sizeof path) != noErr) return nil;
  return NSString::stringWithUTF8String(reinterpret_cast<const char*>(path));
}

}  // namespace

// A change is written soon after it was made, on the main run loop (whenever it runs), so that a process that
// ends without quitting loses nothing older than that.
void NSUserDefaults::queueWrite() {
  {
    std::lock_guard lock(SharedLock());
    // One pending timer serves all changes made before it fires: changes at 0.0, 0.3 and 0.9 s
    // share the write at about 1.0 s, and one at 1.2 s queues another for about 2.2 s.
    if (this != sShared || sWriteQueued) return;
    sWriteQueued = true;
  }
  CFRunLoopTimerRef timer = CFRunLoopTimerCreateWithHandler(
      nullptr, CFAbsoluteTimeGetCurrent() + kChangesCoalesced_s, 0, 0, 0, [](CFRunLoopTimerRef) {
        std::lock_guard lock(SharedLock());
        // Cleared before the write and under the same lock, so a change that comes too late for
        // this write finds no timer pending and queues its own.
        sWriteQueued = false;
        // Unlike synchronize, this does not read the file again when an earlier call has already
        // written the changes.
        if (sShared) sShared->writeChanges();
      });
  CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
  // The run loop keeps its own reference until the timer has fired.
  CFRelease(timer);
}

NS_DEFINE_CLASS(NSUserDefaults, c) {
  c.method("objectForKey:", &NSUserDefaults::objectForKey);
  c.method("setObject:forKey:", &NSUserDefaults::setObject_forKey);
  c.method("removeObjectForKey:", &NSUserDefaults::removeObjectForKey);
  c.method("synchronize", &NSUserDefaults::synchronize);
}

// Defined here because destroying the unique_ptr needs the complete State.
NSUserDefaults::~NSUserDefaults() = default;

NSString* NSUserDefaults::applicationDomainName() {
  CFBundleRef main = CFBundleGetMainBundle();
  CFStringRef identifier = main ? CFBundleGetIdentifier(main) : nullptr;
  if (identifier && CFStringGetLength(identifier) > 0) return NSString::fromCFString(identifier);
  return NSString::stringWithUTF8String(__progname);
}

NSUserDefaults* NSUserDefaults::standardUserDefaults() {
  std::lock_guard lock(SharedLock());
  if (!sShared) {
    // A static local, so the exit handler is registered once even though a reset lets a new object
    // be made.
    static const bool registered = (std::atexit(&WriteAtExit), true);
    (void)registered;
    sShared = new_();
    sShared->mState = std::make_unique<State>();
  }
  return sShared;
}

void NSUserDefaults::resetStandardUserDefaults() {
  NSUserDefaults* shared;
  {
    // Taking the pointer out under the lock means that two concurrent resets cannot both release
    // the same object.
    std::lock_guard lock(SharedLock());
    shared = sShared;
    sShared = nullptr;
  }
  if (!shared) return;
  // Must come before the release, which may destroy the state along with its unwritten changes.
  shared->synchronize();
  shared->release();
}

NSString* NSUserDefaults::persistentDomainPath() {
  std::lock_guard lock(mState->lock);
  if (!mState->path) {
    NSString* folder = PreferencesPath(true);
    // The path stays unset, so the next call tries again.
    if (!folder) return nil;
    mState->path = folder->stringByAppendingPathComponent(applicationDomainName()->stringByAppendingPathExtension("plist"_ns));
  }
  return mState->path.get()->retain()->autorelease();
}

namespace {

// Reads the file into `values`; a missing or unreadable file leaves them empty.
void Load(NSString* path, NSMutableDictionary* values) {
  NSData* data = path ? NSData::dataWithContentsOfFile(path) : nil;
  if (!data) return;
  NSString* error = nil;
  id plist = NSPropertyListSerialization::propertyListFromData_mutabilityOption_format_errorDescription(
      data, NSPropertyListImmutable, nullptr, &error);
  auto* dictionary = dynamic_cast<NSDictionary*>(plist);
  if (!dictionary) {
    NSLog("NSUserDefaults: the settings in %@ cannot be read (%@); starting without them"_ns, path, error);
    return;
  }
  // Replaces the whole contents; the early returns above leave `values` as it was passed in.
  values->setDictionary(dictionary);
}

}  // namespace

id NSUserDefaults::objectForKey(NSString* key) {
  if (!key) return nil;
  // Fetched before locking, because persistentDomainPath takes the same lock.
  NSString* path = persistentDomainPath();
  std::lock_guard lock(mState->lock);
  if (!mState->loaded) {
    Load(path, mState->values);
    mState->loaded = true;
  }
  // Stored values win: with 10 registered and 12 stored the answer is 12, and after
  // removeObjectForKey it is 10 again.
  id value = mState->values->objectForKey(key);
  if (!value) value = mState->registered->objectForKey(key);
  return value ? value->retain()->autorelease() : nil;  // another thread may replace it
}

void NSUserDefaults::setObject_forKey(id value, NSString* key) {
  if (!key) NS::Raise(NSInvalidArgumentException, "-[NSUserDefaults setObject:forKey:]: nil key");
  if (!value) {
    removeObjectForKey(key);
    return;
  }
  CFPropertyListRef plist = NS::CopyPropertyList(value);
  if (!plist)
    NS::Raise(NSInvalidArgumentException,
              "-[NSUserDefaults setObject:forKey:]: attempt to insert non-property list object %s for key %s",
              value->description()->UTF8String(), key->UTF8String());
  id stored = NS::ObjectFromPropertyList(plist);  // a copy the caller cannot change afterwards
  // Without this, a load at a later lookup would replace the dictionary and lose the new value.
  objectForKey(key);  // loads the file first
  bool same;
  {
    std::lock_guard lock(mState->lock);
    // The value it holds already changes nothing, and is not written again.
    CFPropertyListRef held = NS::CopyPropertyList(mState->values->objectForKey(key));
    // Compared with the stored value only, so setting a key to its registered default still stores
    // it when nothing was stored before.
    same = held && CFEqual(held, plist);
    if (held) CFRelease(held);
    if (!same) {
      mState->values->setObject_forKey(stored, key);
      mState->dirty = true;
    }
  }
  CFRelease(plist);
  if (same) return;
  // Runs after the state lock is released: queueWrite takes SharedLock, which comes first in the
  // lock order, and observers may read or change settings from their callback.
  queueWrite();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSUserDefaultsDidChangeNotification, this);
}

void NSUserDefaults::removeObjectForKey(NSString* key) {
  if (!key) return;
  objectForKey(key);
  {
    std::lock_guard lock(mState->lock);
    // A key that only the registered defaults answer is left alone, with no write and no
    // notification.
    if (!mState->values->objectForKey(key)) return;
    mState->values->removeObjectForKey(key);
    mState->dirty = true;
  }
  queueWrite();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSUserDefaultsDidChangeNotification, this);
}

NSString* NSUserDefaults::stringForKey(NSString* key) {
  id value = objectForKey(key);
  if (auto* s = dynamic_cast<NSString*>(value)) return s;
  if (auto* n = dynamic_cast<NSNumber*>(value)) return n->stringValue();
  return nil;
}

NSArray* NSUserDefaults::arrayForKey(NSString* key) { return dynamic_cast<NSArray*>(objectForKey(key)); }

NSDictionary* NSUserDefaults::dictionaryForKey(NSString* key) { return dynamic_cast<NSDictionary*>(objectForKey(key)); }

NSData* NSUserDefaults::dataForKey(NSString* key) { return dynamic_cast<NSData*>(objectForKey(key)); }

// Numbers are truncated (3.7 gives 3) and strings are parsed. A missing key or another class gives
// 0, which cannot be told from a stored 0.
NSInteger NSUserDefaults::integerForKey(NSString* key) {
  id value = objectForKey(key);
  if (auto* n = dynamic_cast<NSNumber*>(value)) return n->integerValue();
  if (auto* s = dynamic_cast<NSString*>(value)) return s->integerValue();
  return 0;
}

float NSUserDefaults::floatForKey(NSString* key) { return float(doubleForKey(key)); }

double NSUserDefaults::doubleForKey(NSString* key) {
  id value = objectForKey(key);
  if (auto* n = dynamic_cast<NSNumber*>(value)) return n->doubleValue();
  if (auto* s = dynamic_cast<NSString*>(value)) return s->doubleValue();
  return 0;
}

// A number is true when it is not zero, so a stored 0.5 gives YES here but 0 from integerForKey.
BOOL NSUserDefaults::boolForKey(NSString* key) {
  id value = objectForKey(key);
  if (auto* n = dynamic_cast<NSNumber*>(value)) return n->boolValue();
  if (auto* s = dynamic_cast<NSString*>(value)) return s->boolValue();
  return NO;
}

void NSUserDefaults::setInteger_forKey(NSInteger value, NSString* key) {
  setObject_forKey(NSNumber::numberWithInteger(value), key);
}

void NSUserDefaults::setFloat_forKey(float value, NSString* key) { setObject_forKey(NSNumber::numberWithFloat(value), key); }

void NSUserDefaults::setDouble_forKey(double value, NSString* key) {
  setObject_forKey(NSNumber::numberWithDouble(value), key);
}

void NSUserDefaults::setBool_forKey(BOOL value, NSString* key) { setObject_forKey(NSNumber::numberWithBool(value), key); }

void NSUserDefaults::registerDefaults(NSDictionary* registrationDictionary) {
  if (!registrationDictionary) return;
  std::lock_guard lock(mState->lock);
  // A later registration replaces an earlier one for the same key; nothing becomes dirty, since
  // these are not written.
  mState->registered->addEntriesFromDictionary(registrationDictionary);
}

NSDictionary* NSUserDefaults::dictionaryRepresentation() {
  // Called only because it loads the file if needed; the result is dropped.
  objectForKey(""_ns);
  std::lock_guard lock(mState->lock);
  NSMutableDictionary* all = NSMutableDictionary::dictionaryWithDictionary(mState->registered);
  // Added second, so that stored values replace registered ones under the same key.
  all->addEntriesFromDictionary(mState->values);
  return all->copy()->autorelease();
}

BOOL NSUserDefaults::synchronize() {
  NS::AutoreleasePool pool;
  NSString* path = persistentDomainPath();
  std::lock_guard lock(mState->lock);
  if (mState->dirty) return writeChangesLocked(path);
  // Nothing to write: take up what another process may have written meanwhile.
  NSMutableDictionary* fresh = NSMutableDictionary::dictionary();
  // Read into an empty dictionary, so that keys gone from the file also go from memory; a missing
  // file empties the stored values.
  Load(path, fresh);
  mState->values->setDictionary(fresh);
  mState->loaded = true;
  return YES;
}

BOOL NSUserDefaults::writeChanges() {
  NS::AutoreleasePool pool;
  NSString* path = persistentDomainPath();
  std::lock_guard lock(mState->lock);
  return !mState->dirty || writeChangesLocked(path);
}

// The caller holds the state lock and passes the path in, as looking it up here would lock again.
BOOL NSUserDefaults::writeChangesLocked(NSString* path) {
  NSString* error = nil;
  NSData* data = NSPropertyListSerialization::dataFromPropertyList_format_errorDescription(
      mState->values, NSPropertyListXMLFormat_v1_0, &error);
  if (!data || !path || !data->writeToFile_atomically(path, YES)) return NO;
  mState->dirty = false;
  return YES;
}
