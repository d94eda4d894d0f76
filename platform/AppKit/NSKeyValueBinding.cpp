/*
 * Ties a property of one object to a key path of another through an NSBinder that observes the
 * path. Binding stores the binder in a global table and starts it, which applies the current value
 * at once; later changes arrive as notifications and are set on the receiver. PushBindingValue
 * carries a value the other way, with the echo suppressed. Receivers are table keys by address and
 * are not retained, so UnbindAll must run before one goes away, or its entries would outlive it.
 */
#include "NSKeyValueBinding.h"

#include "NSControl.h"

#include <map>
#include <string>

NSString* const NSValueBinding = NSString::constant("value");
NSString* const NSEnabledBinding = NSString::constant("enabled");
NSString* const NSHiddenBinding = NSString::constant("hidden");
NSString* const NSObservedObjectKey = NSString::constant("NSObservedObject");
NSString* const NSObservedKeyPathKey = NSString::constant("NSObservedKeyPath");
NSString* const NSOptionsKey = NSString::constant("NSOptions");

namespace {

// One binding: observes the key path of the observed object and sets the receiver's property.
class NSBinder : public NSObject {
  NS_DECLARE_CLASS(NSBinder, NSObject)

public:
  ~NSBinder() override {
    stop();
    if (mBinding) mBinding->release();
    if (mKeyPath) mKeyPath->release();
    if (mOptions) mOptions->release();
  }
  void start(NSObject* receiver, NSString* binding, id observable, NSString* keyPath, NSDictionary* options,
             bool retainObservable) {
    mReceiver = receiver;
    mBinding = binding->copy();
    // An element bound to itself would keep itself alive.
    mRetained = retainObservable && observable != static_cast<id>(receiver);
    // The fields are set before the observer is added, because the Initial option delivers the
    // first notification inside that call and a null mObservable would make it be ignored.
    mObservable = mRetained ? observable->retain() : observable;
    mKeyPath = keyPath->copy();
    mOptions = options ? options->copy() : nullptr;
    observable->addObserver_forKeyPath_options_context(this, mKeyPath,
                                                       NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial,
                                                       nullptr);
  }
  void stop() {
    id observable = mObservable;
    // Cleared first, so notifications arriving during the removal are ignored and a second stop,
    // such as the destructor's, does nothing.
    mObservable = nullptr;
    if (!observable) return;
    observable->removeObserver_forKeyPath(this, mKeyPath);
    if (mRetained) observable->release();
    mRetained = false;
  }
  void observeValueForKeyPath_ofObject_change_context(NSString*, id, NSDictionary*, void*) override {
    // While push is writing, the change it causes comes back here; applying it would set the
    // receiver again with the value it has just sent.
    if (mPushing || !mObservable) return;
    apply(mObservable->valueForKeyPath(mKeyPath));
  }
  void push(id value) {
    if (!mObservable) return;
    mPushing = true;
    try {
      mObservable->setValue_forKeyPath(value, mKeyPath);
    } catch (...) {
      // The flag is reset on an exception too, otherwise the binding would ignore later changes
      // for good.
      mPushing = false;
      throw;
    }
    mPushing = false;
  }
  NSObject* object() const { return mReceiver; }
  NSDictionary* info() const {
    return NSDictionary::dictionaryWithObjectsAndKeys(
        {{mObservable, NSObservedObjectKey},
         {mKeyPath, NSObservedKeyPathKey},
         {mOptions ? static_cast<id>(mOptions) : NSDictionary::dictionary(), NSOptionsKey}});
  }

private:
  void apply(id value) {
    // Collections carry NSNull in place of nil; the receiver gets plain nil.
    if (value == NSNull::null()) value = nil;
    auto* control = dynamic_cast<NSControl*>(mReceiver);
    if (control && mBinding->isEqualToString(NSValueBinding)) {
      control->setObjectValue(value);
      return;
    }
    // These two properties are BOOLs, for which key-value coding has no nil, so a missing value
    // counts as NO.
    if (!value && (mBinding->isEqualToString(NSEnabledBinding) || mBinding->isEqualToString(NSHiddenBinding)))
      value = NSNumber::numberWithBool(NO);
    mReceiver->setValue_forKey(value, mBinding);
  }
  NSObject* mReceiver = nullptr;  // not retained: it owns the binder
  NSString* mBinding = nullptr;
  id mObservable = nullptr;  // retained while bound, unless mRetained is false (NibOwnerBindings)
  bool mRetained = false;
  NSString* mKeyPath = nullptr;
  NSDictionary* mOptions = nullptr;
  bool mPushing = false;
};

// Receiver to binding name to binder (retained).
std::map<const NSObject*, std::map<std::string, NSBinder*>>& Bindings() {
  static auto* bindings = new std::map<const NSObject*, std::map<std::string, NSBinder*>>;
  return *bindings;
}

NSBinder* Find(NSObject* receiver, NSString* binding) {
  auto& all = Bindings();
  auto it = all.find(receiver);
  if (it == all.end() || !binding) return nullptr;
  auto b = it->second.find(binding->utf8());
  return b == it->second.end() ? nullptr : b->second;
}

}  // namespace

// The bound element, for an observed object that wants to know who is bound to it.
NS_DEFINE_CLASS(NSBinder, c) { c.property("object", &NSBinder::object); }

namespace {
// The owner of the nib whose connections are being made on this thread (see NibOwnerBindings).
thread_local id sNibOwner = nullptr;
}  // namespace

// Scopes nest: a nib loaded while another is being connected puts its own owner in place, and the
// destructor brings back the outer one.
AppKit::NibOwnerBindings::NibOwnerBindings(id owner) : mOuter(sNibOwner) { sNibOwner = owner; }
AppKit::NibOwnerBindings::~NibOwnerBindings() { sNibOwner = mOuter; }

void NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(NSObject* receiver, NSString* binding,
                                                                           id observable, NSString* keyPath,
                                                                           NSDictionary* options) {
  if (!receiver || !binding || !observable || !keyPath) return;
  // Rebinding a name replaces its old binding, so there is at most one binder for a receiver and
  // name.
  unbind(receiver, binding);
  NSBinder* binder = NSBinder::new_();
  Bindings()[receiver][binding->utf8()] = binder;
  // The nib's owner is observed without a reference, since an owner that holds the nib's objects
  // would otherwise be kept alive by them. It must therefore stay alive until the binding is
  // removed, as stop still calls it.
  binder->start(receiver, binding, observable, keyPath, options, observable != sNibOwner);
}

void NSObject_NSKeyValueBindingCreation::unbind(NSObject* receiver, NSString* binding) {
  auto& all = Bindings();
  auto it = all.find(receiver);
  if (it == all.end() || !binding) return;
  auto b = it->second.find(binding->utf8());
  if (b == it->second.end()) return;
  NSBinder* binder = b->second;
  // The entry leaves the table before stop, which can release the observed object and so run code
  // that changes the table; the iterators are not used after that.
  it->second.erase(b);
  if (it->second.empty()) all.erase(it);
  binder->stop();
  binder->release();
}

NSDictionary* NSObject_NSKeyValueBindingCreation::infoForBinding(NSObject* receiver, NSString* binding) {
  NSBinder* binder = Find(receiver, binding);
  return binder ? binder->info() : nil;
}

void AppKit::UnbindAll(NSObject* receiver) {
  auto& all = Bindings();
  auto it = all.find(receiver);
  if (it == all.end()) return;
  // The binders are moved out for the same reason: stopping one may lead back into the table while
  // this loop is running.
  auto binders = std::move(it->second);
  all.erase(it);
  for (auto& [name, binder] : binders) {
    binder->stop();
    binder->release();
  }
}

void AppKit::PushBindingValue(NSObject* receiver, NSString* binding, id value) {
  // A receiver with no binding of that name is passed over silently, so controls can call this
  // without checking first.
  if (NSBinder* binder = Find(receiver, binding)) binder->push(value);
}
