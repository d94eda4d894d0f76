/*
 * Turns a property list into a graph of live objects. NSNib parses the data and has Validate check
 * its shape once, then keeps the dictionary; each instantiation runs a fresh Loader over it. The
 * Loader makes the objects, and an initialiser that decodes gets an NSNibCoder, which calls back
 * into the same Loader for "#name" references, so making one object can make others first.
 * Properties, connections, awakeFromNib and showing windows follow in that order, once the whole
 * graph exists. The Loader casts without checks where Validate has tested the type, so the two
 * must change together.
 */
#include "NSNib.h"

#include "NSApplication.h"
#include "NSButton.h"
#include "NSControl.h"
#include "NSKeyValueBinding.h"
#include "NSMenu.h"
#include "NSPanel.h"
#include "NSSlider.h"
#include "NSText.h"
#include "NSTextField.h"
#include "NSWindow.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reserved names, compared exactly, case included. Validate refuses them as ids, so a lookup by
// one of them cannot be ambiguous.
const std::string kOwner = "File's Owner";
const std::string kApplication = "Application";
const std::string kFirstResponder = "First Responder";

// Classes a nib may name without the program naming them: keeps their registrations linked in.
[[maybe_unused]] const Class kNibClasses[] = {
    NSView::class_(),   NSControl::class_(),   NSSlider::class_(),   NSButton::class_(), NSTextField::class_(),
    NSText::class_(),   NSTextView::class_(),  NSWindow::class_(),   NSPanel::class_(),  NSSliderCell::class_(),
    NSButtonCell::class_(), NSTextFieldCell::class_(), NSActionCell::class_(),
};

// Does nothing. Registered on NSObject below, it is what objects without an awakeFromNib of their
// own answer when load() sends the message.
void AwakeFromNib(NSObject*) {}

// Nil and values that are not strings give "", so callers test for missing and for wrongly typed
// with one empty() check.
std::string Text(id value) {
  auto* s = dynamic_cast<NSString*>(value);
  return s ? s->utf8() : std::string();
}

// "#view1" is a reference and sets name to "view1". "#" alone is too short and "##1" is an escaped
// text; for both the answer is false and name stays untouched.
bool IsReference(id value, std::string* name) {
  auto* s = dynamic_cast<NSString*>(value);
  if (!s) return false;
  const std::string t = s->utf8();
  if (t.size() < 2 || t[0] != '#' || t[1] == '#') return false;
  *name = t.substr(1);
  return true;
}

// Every "#name" inside a value.
void CollectReferences(id value, std::set<std::string>& names) {
  std::string name;
  if (IsReference(value, &name)) {
    names.insert(name);
  } else if (auto* array = dynamic_cast<NSArray*>(value)) {
    for (id element : *array) CollectReferences(element, names);
  } else if (auto* dict = dynamic_cast<NSDictionary*>(value)) {
    // Only the values are searched; a dictionary key that starts with "#" counts as plain text.
    for (id key : *dict) CollectReferences(dict->objectForKey(key), names);
  }
}

bool IsSpecial(const std::string& name) { return name == kOwner || name == kApplication || name == kFirstResponder; }

// A connection's end "name.key.path" is the object that key path reaches from the object "name" (an id or
// "File's Owner"): how a nib connects to objects the owner got from another nib. The name, and the key path
// or empty.
std::pair<std::string, std::string> SplitEnd(const std::string& end, const std::set<std::string>& ids) {
  // The whole text is tried as an id first, so an id such as "a.b" stays usable as an end.
  if (ids.count(end) || IsSpecial(end)) return {end, {}};
  // Cuts at the first dot: "File's Owner.window.title" gives "File's Owner" and "window.title". A
  // text without a dot, or with its first dot at the very end, stays whole and so counts as one
  // name.
  const size_t dot = end.find('.');
  if (dot == std::string::npos || dot + 1 == end.size()) return {end, {}};
  return {end.substr(0, dot), end.substr(dot + 1)};
}

// Checks the shape of a nib; the reason for the first fault, or empty.
std::string Validate(NSDictionary* nib) {
  // From here on each check secures something the Loader relies on, such as its static_casts of
  // entries and connections.
  auto* objects = dynamic_cast<NSArray*>(nib->objectForKey("objects"_ns));
  if (!objects) return "no objects array";
  std::set<std::string> ids;
  // References are gathered first and checked after the loop, because an entry may refer to an id
  // that comes later in the file.
  std::set<std::string> referenced;
  for (id object : *objects) {
    auto* entry = dynamic_cast<NSDictionary*>(object);
    if (!entry) return "an object entry that is not a dictionary";
    const std::string ident = Text(entry->objectForKey("id"_ns));
    if (ident.empty() || Text(entry->objectForKey("class"_ns)).empty()) return "an object without id or class";
    if (IsSpecial(ident)) return "the reserved id " + ident;
    if (!ids.insert(ident).second) return "the id " + ident + " twice";
    // Property values are skipped since load() hands them to key-value coding as they stand: a "#"
    // there is text, not a reference. topLevelObjects() leaves them out in the same way.
    for (id key : *entry)
      if (Text(key) != "properties") CollectReferences(entry->objectForKey(key), referenced);
    if (auto* properties = entry->objectForKey("properties"_ns); properties && !dynamic_cast<NSDictionary*>(properties))
      return "properties of " + ident + " that are not a dictionary";
  }
  // Only ids count here, so "#Application" inside an entry is refused; the reserved names are for
  // the ends of connections.
  for (const auto& name : referenced)
    if (!ids.count(name)) return "a reference to the unknown id " + name;
  auto known = [&](id value) {
    // Checks just the name before the key path. Whether the path leads anywhere shows only at
    // loading, when there are objects to ask.
    const std::string name = SplitEnd(Text(value), ids).first;
    return ids.count(name) || IsSpecial(name);
  };
  if (id top = nib->objectForKey("topLevelObjects"_ns)) {
    auto* array = dynamic_cast<NSArray*>(top);
    if (!array) return "topLevelObjects that are not an array";
    // These are bare ids, without the "#" of a reference.
    for (id name : *array)
      if (!ids.count(Text(name))) return "an unknown top-level object " + Text(name);
  }
  if (id connections = nib->objectForKey("connections"_ns)) {
    auto* array = dynamic_cast<NSArray*>(connections);
    if (!array) return "connections that are not an array";
    for (id object : *array) {
      auto* c = dynamic_cast<NSDictionary*>(object);
      if (!c) return "a connection that is not a dictionary";
      // Counts the keys present: an entry with both "outlet" and "action" gives 2 and is refused,
      // one with neither gives 0. That lets connect() tell the kinds apart by testing one after
      // the other.
      const int kinds = int(c->objectForKey("outlet"_ns) != nil) + int(c->objectForKey("action"_ns) != nil) +
                        int(c->objectForKey("binding"_ns) != nil);
      if (kinds != 1) return "a connection that is not one outlet, action or binding";
      // Connecting casts the name to a string.
      if (Text(c->objectForKey("outlet"_ns)).empty() && Text(c->objectForKey("action"_ns)).empty() &&
          Text(c->objectForKey("binding"_ns)).empty())
        return "a connection whose name is not a text";
      if (!known(c->objectForKey("source"_ns)) || !known(c->objectForKey("destination"_ns)))
        return "a connection between unknown objects";
      // connect() casts the key path to a string without a check, so it must be a text here.
      if (c->objectForKey("binding"_ns) && Text(c->objectForKey("keyPath"_ns)).empty())
        return "a binding without a key path";
    }
  }
  return {};
}

// Declared ahead because the coder points to the Loader while the Loader makes coders. The coder
// methods that call the Loader are therefore defined after it.
class Loader;

}  // namespace

// Decodes one entry of the nib for initWithCoder:, resolving "#name" references through the loader.
class NSNibCoder : public NSCoder {
  NS_DECLARE_CLASS(NSNibCoder, NSCoder)

public:
  // Must come before any decoding, as the decoders use the entry without a null check. Neither
  // pointer is retained: the entry and the loader have to outlive the use of the coder.
  void setUp(NSDictionary* entry, Loader* loader) {
    mEntry = entry;
    mLoader = loader;
  }
  // Looks at the raw entry, so asking for a key does not make the object it refers to.
  BOOL containsValueForKey(NSString* key) override { return key && mEntry->objectForKey(key) != nil; }
  id decodeObjectForKey(NSString* key) override;
  id decodeObjectOfClass_forKey(Class cls, NSString* key) override {
    // The reference is resolved before the class is tested: an object of the wrong class is made
    // all the same, only the answer is nil.
    id value = decodeObjectForKey(key);
    return value && value->isKindOfClass(cls) ? value : nil;
  }
  id decodeObjectOfClasses_forKey(const std::vector<Class>& classes, NSString* key) override {
    id value = decodeObjectForKey(key);
    // One matching class is enough; with an empty list the answer is nil.
    for (Class cls : classes)
      if (value && value->isKindOfClass(cls)) return value;
    return nil;
  }
  // The scalar decoders all go through decodeDoubleForKey, so a missing key reads as NO or 0. Any
  // value other than 0 is YES, even 0.5.
  BOOL decodeBoolForKey(NSString* key) override { return decodeDoubleForKey(key) != 0; }
  int decodeIntForKey(NSString* key) override { return int(decodeIntegerForKey(key)); }
  // The fraction is cut off toward zero: 2.9 gives 2 and -2.9 gives -2. Passing through a double
  // keeps integers exact up to 2^53.
  NSInteger decodeIntegerForKey(NSString* key) override { return NSInteger(decodeDoubleForKey(key)); }
  float decodeFloatForKey(NSString* key) override { return float(decodeDoubleForKey(key)); }
  double decodeDoubleForKey(NSString* key) override {
    id value = key ? mEntry->objectForKey(key) : nil;
    // A number may also be written as a string, so "12.5" reads as 12.5. References are not
    // followed here.
    if (auto* number = dynamic_cast<NSNumber*>(value)) return number->doubleValue();
    if (auto* string = dynamic_cast<NSString*>(value)) return string->doubleValue();
    return 0;
  }

private:
  id resolve(id value);
  NSDictionary* mEntry = nullptr;
  Loader* mLoader = nullptr;
};

NS_DEFINE_CLASS(NSNibCoder, c) {}
NS_DEFINE_CLASS(NSNib, c) {}
NS_DEFINE_CATEGORY(NSObject, NSNibAwaking, c) { c.method("awakeFromNib", &AwakeFromNib); }

namespace {

class Loader {
public:
  // Only indexes the entries and makes nothing yet. mOrder is kept beside the map because the map
  // sorts by name, while making and awakening go in file order.
  Loader(NSDictionary* nib, id owner) : mNib(nib), mOwner(owner) {
    for (id object : *static_cast<NSArray*>(nib->objectForKey("objects"_ns))) {
      auto* entry = static_cast<NSDictionary*>(object);
      const std::string ident = Text(entry->objectForKey("id"_ns));
      mEntries[ident] = entry;
      mOrder.push_back(ident);
      mIds.insert(ident);
    }
  }

  // Answers the one object for a name, making it on first use; later calls find it in mMade. The
  // pointer is borrowed, since mMade holds the reference.
  id resolve(const std::string& name) {
    if (name == kOwner) return mOwner;
    if (name == kApplication) return NSApplication::sharedApplication();
    // Nil serves as an action's target. As the source of a connection it makes connect() do
    // nothing.
    if (name == kFirstResponder) return nil;
    auto made = mMade.find(name);
    if (made != mMade.end()) return made->second.get();
    // Stops endless recursion. If A lists "#B" and B lists "#A", making A makes B, which asks for
    // A while A is in mMaking but not yet in mMade, and this raises.
    if (mMaking.count(name)) NS::Raise(NSInternalInconsistencyException, "nib object %s refers to itself", name.c_str());
    return make(name);
  }

  NSArray* load() {
    // Objects already made through a reference are found in mMade and not made twice. After this
    // loop every id has an entry there, which the lookups below depend on.
    for (const auto& name : mOrder) resolve(name);
    for (const auto& name : mOrder) {
      auto* properties = dynamic_cast<NSDictionary*>(mEntries[name]->objectForKey("properties"_ns));
      if (!properties) continue;
      id object = mMade[name].get();
      // Runs after all objects exist and before the connections, so a key path used as a
      // connection's end sees the values set here.
      for (id key : *properties)
        object->setValue_forKeyPath(properties->objectForKey(key), static_cast<NSString*>(key));
    }
    if (auto* connections = dynamic_cast<NSArray*>(mNib->objectForKey("connections"_ns))) {
      // The owner keeps what the nib makes: bindings to it must not keep it in turn.
      AppKit::NibOwnerBindings ownerBindings(mOwner);
      for (id c : *connections) connect(static_cast<NSDictionary*>(c));
    }
    // Waits until all connections are made, so that an awakeFromNib can use its outlets and those
    // of other objects. The owner comes last, when the nib's objects are awake.
    for (const auto& name : mOrder) {
      id object = mMade[name].get();
      if (object && object->respondsToSelector("awakeFromNib"_sel)) object->performSelector("awakeFromNib"_sel);
    }
    if (mOwner && mOwner->respondsToSelector("awakeFromNib"_sel)) mOwner->performSelector("awakeFromNib"_sel);
    // Windows appear only after awakeFromNib has run everywhere, so what it changes is in place
    // before they show.
    for (const auto& name : mOrder) {
      auto* window = dynamic_cast<NSWindow*>(mMade[name].get());
      id visible = mEntries[name]->objectForKey("visibleAtLaunch"_ns);
      if (window && visible && NS::UnboxBool(visible)) window->makeKeyAndOrderFront(nil);
    }
    return topLevelObjects();
  }

private:
  id make(const std::string& name) {
    NSDictionary* entry = mEntries[name];
    NSString* className = static_cast<NSString*>(entry->objectForKey("class"_ns));
    Class cls = NSClassFromString(className);
    if (!cls) {
      // An unknown class does not end the load: an entry with a "frame" becomes a plain NSView, so
      // it can still take its place among subviews, and other entries become an NSObject.
      NSLog("Unknown class %@ in a nib file, using %@ instead."_ns, className,
            entry->objectForKey("frame"_ns) ? "NSView"_ns : "NSObject"_ns);
      cls = entry->objectForKey("frame"_ns) ? NSView::class_() : NSObject::class_();
    }
    // Marked before the initialiser runs, because initWithCoder: can come back into resolve()
    // through the coder.
    mMaking.insert(name);
    id allocated = cls->alloc();
    // An initialiser that raises (a malformed entry: a menu item listed twice) leaves the allocation to us.
    struct Unmade {
      id allocated;
      bool made = false;
      ~Unmade() {
        if (!made) allocated->release();
      }
    } unmade{allocated};
    id object = nil;
    id custom = entry->objectForKey("customView"_ns);
    // "customView" counts only for views; on an object of another class the flag is ignored and
    // the usual choice below applies.
    if (auto* view = dynamic_cast<NSView*>(allocated); view && custom && NS::UnboxBool(custom)) {
      object = view->initWithFrame(NSRectFromString(dynamic_cast<NSString*>(entry->objectForKey("frame"_ns))));
      if (auto* made = dynamic_cast<NSView*>(object)) decodeCustomView(made, entry);
    } else if (dynamic_cast<NSView*>(allocated) || dynamic_cast<NSWindow*>(allocated) ||
               dynamic_cast<NSCell*>(allocated) || dynamic_cast<NSMenu*>(allocated) ||
               dynamic_cast<NSMenuItem*>(allocated) || dynamic_cast<NSCoding*>(allocated)) {
      // The coder is released at the end of this block, and it points to an entry and a loader it
      // does not own. Objects must decode all they need inside initWithCoder:.
      NS::Ref<NSNibCoder> coder = NS::Ref<NSNibCoder>::Adopt(NSNibCoder::new_());
      coder->setUp(entry, this);
      // Each family declares its own initWithCoder, NSMenu and NSMenuItem directly on NSObject, so
      // the call needs the concrete type. A new family has to be added both to the condition above
      // and to this chain.
      if (auto* responder = dynamic_cast<NSResponder*>(allocated)) object = responder->initWithCoder(coder);
      else if (auto* menu = dynamic_cast<NSMenu*>(allocated)) object = menu->initWithCoder(coder);
      else if (auto* item = dynamic_cast<NSMenuItem*>(allocated)) object = item->initWithCoder(coder);
      else if (auto* cell = dynamic_cast<NSCell*>(allocated)) object = cell->initWithCoder(coder);
      else object = dynamic_cast<NSCoding*>(allocated)->initWithCoder(coder);  // fonts, colours
    } else {
      object = allocated->init();
    }
    unmade.made = true;  // the initialiser took the allocation over: it answered it, another object or nil
    mMaking.erase(name);
    if (!object) NS::Raise(NSInternalInconsistencyException, "nib object %s could not be made", name.c_str());
    // Takes over the reference that alloc gave, without a further retain. Once the Loader is gone,
    // the object lives on only if something else retained it.
    mMade[name] = NS::Ref<NSObject>::Adopt(object);
    return object;
  }

  void decodeCustomView(NSView* view, NSDictionary* entry) {
    if (auto* mask = dynamic_cast<NSNumber*>(entry->objectForKey("autoresizingMask"_ns)))
      view->setAutoresizingMask(NSAutoresizingMaskOptions(mask->unsignedIntegerValue()));
    if (auto* hidden = dynamic_cast<NSNumber*>(entry->objectForKey("hidden"_ns))) view->setHidden(hidden->boolValue());
    if (auto* subviews = dynamic_cast<NSArray*>(entry->objectForKey("subviews"_ns)))
      for (id value : *subviews) {
        // Subviews are added in the order of the array, each made now if it was not yet. Elements
        // that are no reference, or refer to something other than a view, are passed over.
        std::string ref;
        if (IsReference(value, &ref))
          if (auto* subview = dynamic_cast<NSView*>(resolve(ref))) view->addSubview(subview);
      }
  }

  id resolveEnd(id value) {
    // The key path is followed at the moment of connecting, so an end such as "File's Owner.panel"
    // can use an outlet that an earlier connection has set. The order of connections in the nib
    // matters for that.
    const auto [name, keyPath] = SplitEnd(Text(value), mIds);
    id object = resolve(name);
    return keyPath.empty() || !object ? object : object->valueForKeyPath(NSString::fromUTF8(keyPath));
  }

  void connect(NSDictionary* c) {
    id source = resolveEnd(c->objectForKey("source"_ns));
    id destination = resolveEnd(c->objectForKey("destination"_ns));
    if (!source) return;  // a nil owner has nothing to connect
    if (auto* outlet = dynamic_cast<NSString*>(c->objectForKey("outlet"_ns))) {
      // A nil destination is passed on, which sets the outlet to nil.
      source->setValue_forKey(destination, outlet);
    } else if (auto* action = dynamic_cast<NSString*>(c->objectForKey("action"_ns))) {
      const SEL selector = NSSelectorFromString(action);
      if (auto* control = dynamic_cast<NSControl*>(source)) {
        control->setTarget(destination);
        control->setAction(selector);
      } else if (auto* cell = dynamic_cast<NSCell*>(source)) {
        cell->setTarget(destination);
        cell->setAction(selector);
      } else if (auto* item = dynamic_cast<NSMenuItem*>(source)) {
        item->setTarget(destination);
        item->setAction(selector);
      } else {
        // Sources of other classes get the setters as messages. Message arguments are objects, so
        // the selector is boxed.
        source->performSelector_withObject("setTarget:"_sel, destination);
        source->performSelector_withObject("setAction:"_sel, NS::Boxing<SEL>::Box(selector));
      }
    } else {
      // The order is that of the keywords in bind:toObject:withKeyPath:options:, since invoke
      // takes the arguments by position. Options that are not a dictionary become nil.
      id arguments[] = {c->objectForKey("binding"_ns), destination, c->objectForKey("keyPath"_ns),
                        dynamic_cast<NSDictionary*>(c->objectForKey("options"_ns))};
      // A class that takes its bindings itself (to remember them) gets the message.
      if (auto method = source->getClass()->instanceMethod("bind:toObject:withKeyPath:options:"_sel)) {
        method->invoke(source, arguments);
      } else {
        NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(
            source, static_cast<NSString*>(arguments[0]), destination, static_cast<NSString*>(arguments[2]),
            static_cast<NSDictionary*>(arguments[3]));
      }
    }
  }

  NSArray* topLevelObjects() {
    NSMutableArray* result = NSMutableArray::array();
    // A list in the nib is used as it is, in its order and even when empty; only without one are
    // the top-level objects worked out.
    if (auto* names = dynamic_cast<NSArray*>(mNib->objectForKey("topLevelObjects"_ns))) {
      for (id name : *names) result->addObject(mMade[Text(name)].get());
      return result;
    }
    // With a window whose "contentView" is "#content", the window is top-level and "content" is
    // not. Connections do not count as references, so an object that is merely some outlet's
    // destination stays top-level.
    std::set<std::string> referenced;
    for (const auto& name : mOrder)
      for (id key : *mEntries[name])
        if (Text(key) != "properties") CollectReferences(mEntries[name]->objectForKey(key), referenced);
    for (const auto& name : mOrder)
      if (!referenced.count(name)) result->addObject(mMade[name].get());
    return result;
  }

  // The dictionary and the owner are not retained; the caller keeps both alive during the load.
  NSDictionary* mNib;
  id mOwner;
  std::map<std::string, NSDictionary*> mEntries;
  std::vector<std::string> mOrder;
  std::set<std::string> mIds;
  std::map<std::string, NS::Ref<NSObject>> mMade;  // keeps everything alive while loading
  // Names whose initialiser is running, used by resolve() to detect cycles.
  std::set<std::string> mMaking;
};

}  // namespace

id NSNibCoder::resolve(id value) {
  std::string name;
  if (IsReference(value, &name)) return mLoader->resolve(name);
  // Drops the first "#" of an escaped text: "##1" decodes as "#1".
  if (auto* s = dynamic_cast<NSString*>(value); s && s->hasPrefix("##"_ns)) return s->substringFromIndex(1);
  if (auto* array = dynamic_cast<NSArray*>(value)) {
    NSMutableArray* resolved = NSMutableArray::array();
    // An element that resolves to nil is left out, so the array can come out shorter than in the
    // file.
    for (id element : *array)
      if (id r = resolve(element)) resolved->addObject(r);
    return resolved;
  }
  return value;
}

id NSNibCoder::decodeObjectForKey(NSString* key) { return key ? resolve(mEntry->objectForKey(key)) : nil; }

NSNib::~NSNib() {
  // Null when an initialiser failed before it kept a description, since its release() ends here
  // too.
  if (mDescription) mDescription->release();
}

NSNib* NSNib::initWithNibNamed_bundle(NSString* name, NSBundle* bundle) {
  if (!bundle) bundle = NSBundle::mainBundle();
  if (!name || !bundle) {
    release();
    return nil;
  }
  // "Main" and "Main.nib" name the same file, as the extension is added again in the lookup.
  if (name->hasSuffix(".nib"_ns)) name = name->stringByDeletingPathExtension();
  NSString* path = bundle->pathForResource_ofType(name, "nib"_ns);
  NSData* data = path ? NSData::dataWithContentsOfFile(path) : nil;
  if (!data) {
    release();
    return nil;
  }
  return initWithNibData_bundle(data, bundle);
}

NSNib* NSNib::initWithNibData_bundle(NSData* data, NSBundle* bundle) {
  if (!init()) return nil;
  mBundle = bundle;
  NSString* error = nil;
  id plist = data ? NSPropertyListSerialization::propertyListFromData_mutabilityOption_format_errorDescription(
                        data, NSPropertyListImmutable, nullptr, &error)
                  : nil;
  auto* description = dynamic_cast<NSDictionary*>(plist);
  // A failed parse leaves description null and gets its own message. An empty fault means the nib
  // is well formed.
  const std::string fault = description ? Validate(description) : "not a property list dictionary";
  if (!fault.empty()) {
    NSLog("NSNib: not a nib: %s"_ns, fault.c_str());
    release();
    return nil;
  }
  // Balanced in the destructor. The dictionary is only read while loading, so one NSNib can be
  // instantiated many times.
  mDescription = description->retain();
  return this;
}

BOOL NSNib::instantiateWithOwner_topLevelObjects(id owner, NSArray** topLevelObjects) {
  // Cleared first, so the caller finds nil there if loading raises.
  if (topLevelObjects) *topLevelObjects = nil;
  // Code run by the load, such as an awakeFromNib, may release this nib, while the loader still
  // reads mDescription.
  NS::Ref<NSNib> keep(this);
  Loader loader(mDescription, owner);
  NSArray* objects = loader.load();
  // The array must be built before the loader goes out of scope, because the loader's references
  // are what keeps unowned objects alive until then.
  if (topLevelObjects) *topLevelObjects = objects;
  return YES;
}

BOOL NSBundle_NSNibLoading::loadNibNamed_owner_topLevelObjects(NSBundle* bundle, NSString* name, id owner,
                                                               NSArray** topLevelObjects) {
  NSNib* nib = NSNib::alloc()->initWithNibNamed_bundle(name, bundle);
  if (!nib) return NO;
  const BOOL ok = nib->instantiateWithOwner_topLevelObjects(owner, topLevelObjects);
  // The nib is needed only for making the objects; they do not depend on it afterwards.
  nib->release();
  return ok;
}
