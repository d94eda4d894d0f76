// libFuzzer target for nib files: any bytes are read and checked as a nib, and a nib that passes is made with an
// owner, its objects connected and woken. The loader may refuse a nib by raising (an outlet its source lacks, a
// class that cannot be made), never by crashing.
//
// A nib is part of the program: its classes may be any of the program's, and through key-value coding its key
// paths may send any message that takes no argument. The fuzzer stays with what the reader decodes: it makes
// nibs whose objects are windows, views, cells, menus, fonts, colours, array controllers or plain objects, and
// passes over key paths that name a message that acts (runs a loop, closes, draws, releases ...) and over
// connections to the application object, which outlive the input.
#include <AppKit/AppKit.h>
#include <AppKit/NSArrayController.h>

#include <set>
#include <string>

namespace {

class NibFuzzOwner : public NSObject {
  NS_DECLARE_CLASS(NibFuzzOwner, NSObject)

public:
  id outlet() const { return mOutlet; }
  void setOutlet(id outlet) { mOutlet = outlet; }  // an outlet: not retained
  void takeAction(id) {}

private:
  id mOutlet = nullptr;
};

}  // namespace

NS_DEFINE_CLASS(NibFuzzOwner, c) {
  c.property("outlet", &NibFuzzOwner::outlet, &NibFuzzOwner::setOutlet);
  c.method("takeAction:", &NibFuzzOwner::takeAction);
}

namespace {

// The messages without arguments that act rather than answer.
const std::set<std::string> kActingMessages = {
    "abortModal", "alloc", "autorelease", "awakeFromNib", "becomeFirstResponder", "cancel", "close", "closePath",
    "concat", "copy", "dealloc", "deactivate", "deselectAllCells", "display", "draw", "fill", "finishEncoding",
    "fire", "flushBuffer", "increment", "init", "invalidate", "invert", "launch", "lockFocus", "main",
    "makeCurrentContext", "mutableCopy", "new", "reloadData", "release", "removeAllIndexes", "removeAllObjects",
    "removeFromSuperview", "resignFirstResponder", "restoreGraphicsState", "retain", "run", "runModal",
    "saveGraphicsState", "set", "setFill", "setStroke", "shout", "stopModal", "stroke", "synchronize",
    "terminationStatus", "unlockFocus", "update", "waitUntilExit"};

bool PlainKeyPath(id value) {
  auto* text = dynamic_cast<NSString*>(value);
  if (!text) return true;  // not a key path; the reader decides
  const std::string path = text->utf8();
  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    if (kActingMessages.count(path.substr(start, dot - start))) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

bool NibClass(id name) {
  auto* text = dynamic_cast<NSString*>(name);
  Class cls = text ? NSClassFromString(text) : nullptr;
  if (!cls) return true;  // made as a view or a plain object
  for (Class kind : {NSView::class_(), NSCell::class_(), NSWindow::class_(), NSMenu::class_(), NSMenuItem::class_(),
                     NSFont::class_(), NSColor::class_(), NSArrayController::class_()})
    if (cls->isSubclassOfClass(kind)) return !text->hasPrefix("NSOpenGL"_ns);  // no GL contexts per input
  return cls == NSObject::class_();
}

// Whether the fuzzer makes this nib (see the top of the file).
bool MakesNib(NSDictionary* nib) {
  auto* objects = dynamic_cast<NSArray*>(nib->objectForKey("objects"_ns));
  for (id object : objects ? *objects : *NSArray::array()) {
    auto* entry = dynamic_cast<NSDictionary*>(object);
    if (!entry) continue;
    if (!NibClass(entry->objectForKey("class"_ns))) return false;
    if (auto* properties = dynamic_cast<NSDictionary*>(entry->objectForKey("properties"_ns)))
      for (id key : *properties)
        if (!PlainKeyPath(key)) return false;
  }
  if (auto* connections = dynamic_cast<NSArray*>(nib->objectForKey("connections"_ns)))
    for (id object : *connections)
      if (auto* connection = dynamic_cast<NSDictionary*>(object))
        for (const char* key : {"source", "destination", "keyPath", "binding"}) {
          id value = connection->objectForKey(NSString::fromUTF8(key));
          if (!PlainKeyPath(value)) return false;
          if (auto* end = dynamic_cast<NSString*>(value); end && end->hasPrefix("Application"_ns)) return false;
        }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NS::AutoreleasePool pool;
  NSData* data = NSData::dataWithBytes_length(bytes, size);
  NS::Ref<NSNib> nib = NS::Ref<NSNib>::Adopt(NSNib::alloc()->initWithNibData_bundle(data, nil));
  if (!nib) return 0;
  id plist = NSPropertyListSerialization::propertyListFromData_mutabilityOption_format_errorDescription(
      data, NSPropertyListImmutable, nullptr, nullptr);
  auto* description = dynamic_cast<NSDictionary*>(plist);
  if (!description) __builtin_trap();  // the reader took something that is no nib
  if (!MakesNib(description)) return 0;
  NS::Ref<NibFuzzOwner> owner = NS::Ref<NibFuzzOwner>::Adopt(NibFuzzOwner::new_());
  try {
    NS::AutoreleasePool loading;
    NSArray* objects = nullptr;
    nib->instantiateWithOwner_topLevelObjects(owner.get(), &objects);
    for (id object : *objects)
      if (!object) __builtin_trap();
  } catch (const NS::Exception&) {
  }
  owner->setOutlet(nil);
  return 0;
}
