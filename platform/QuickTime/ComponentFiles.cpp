// Component files: bundles whose information dictionary describes their components and whose
// executable makes the instances. They are registered in the one registry beside the built-in
// components, for this process only.
#include "ComponentDispatch.h"

#include <CoreFoundation/CoreFoundation.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// One entry of a bundle's component list, held until the whole list has been checked and every
// function found.
struct FileComponent {
  ComponentDescription description{};
  std::string name, info, entry;
  bool dispatch = false;  // entry names a dispatch entry, not an instance factory
};

// The value as UTF-8, or nothing when it is absent, is not a string, or does not fit in 1023 bytes
// plus the terminator.
std::optional<std::string> Text(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return std::nullopt;
  char buffer[1024];
  if (!CFStringGetCString(CFStringRef(value), buffer, sizeof buffer, kCFStringEncodingUTF8)) return std::nullopt;
  return std::string(buffer);
}

// Four printable ASCII characters, first in the high byte.
std::optional<OSType> FourCharacters(CFTypeRef value) {
  const auto text = Text(value);
  if (!text || text->size() != 4) return std::nullopt;
  OSType code = 0;
  for (const char c : *text) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    // Each character pushes the earlier ones up a byte: "thng" becomes 0x74686E67.
    code = (code << 8) | OSType(UInt8(c));
  }
  return code;
}

// The result is borrowed from the dictionary, so callers must not release it. It is null when the
// key is absent.
CFTypeRef Value(CFDictionaryRef dictionary, const char* key) {
  CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFTypeRef value = CFDictionaryGetValue(dictionary, name);
  CFRelease(name);
  return value;
}

// Every component the dictionary lists, or none when any of them is malformed.
std::vector<FileComponent> ListedComponents(CFBundleRef bundle, const std::string& bundleName) {
  const auto packageType = Text(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundlePackageType")));
  // A missing package type is refused here too, because an empty optional never equals a string.
  if (packageType != "thng") return {};
  CFTypeRef list = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("QuickTimeComponents"));
  if (!list || CFGetTypeID(list) != CFArrayGetTypeID()) return {};
  std::vector<FileComponent> components;
  for (CFIndex i = 0; i < CFArrayGetCount(CFArrayRef(list)); ++i) {
    CFTypeRef item = CFArrayGetValueAtIndex(CFArrayRef(list), i);
    if (!item || CFGetTypeID(item) != CFDictionaryGetTypeID()) return {};
    const auto entry = CFDictionaryRef(item);
    const auto type = FourCharacters(Value(entry, "type"));
    const auto subtype = FourCharacters(Value(entry, "subtype"));
    const auto manufacturer = FourCharacters(Value(entry, "manufacturer"));
    // Exactly one of "entry" (an instance factory) and "dispatch" (a dispatch entry).
    const auto factory = Text(Value(entry, "entry"));
    const auto dispatch = Text(Value(entry, "dispatch"));
    // When both keys are given this picks the factory, but the next check refuses that case, so
    // past it the name is that of the only one present.
    const auto& function = factory ? factory : dispatch;
    if (!type || !subtype || !manufacturer || (factory && dispatch) || !function || function->empty()) return {};
    FileComponent component;
    component.description = {*type, *subtype, *manufacturer, 0, 0};
    // Flags are read as a signed 64-bit number so that values outside 32 bits are noticed instead
    // of cut: 4294967295 is accepted, while -1 or 4294967296 rejects the whole list.
    if (CFTypeRef flags = Value(entry, "flags")) {
      SInt64 value = 0;
      if (CFGetTypeID(flags) != CFNumberGetTypeID() || !CFNumberGetValue(CFNumberRef(flags), kCFNumberSInt64Type, &value) ||
          value < 0 || value > SInt64(UINT32_MAX))
        return {};
      component.description.componentFlags = UInt32(value);
    }
    // A name that is present but is not a string falls back to the bundle's name as well, unlike
    // malformed flags, which reject the list.
    component.name = Text(Value(entry, "name")).value_or(bundleName);
    component.info = Text(Value(entry, "info")).value_or("");
    component.entry = *function;
    component.dispatch = bool(dispatch);
    components.push_back(std::move(component));
  }
  return components;
}

}  // namespace

OSErr RegisterComponentFileRef(const FSRef* ref, SInt16 global) {
  if (!ref || global != 0) return paramErr;
  UInt8 path[PATH_MAX];
  if (FSRefMakePath(ref, path, sizeof path) != noErr) return fnfErr;
  std::error_code error;
  // The canonical path is the key in the set of registered files, so a bundle reached through a
  // symbolic link counts as the same file.
  const std::filesystem::path file = std::filesystem::canonical(reinterpret_cast<const char*>(path), error);
  if (error) return fnfErr;

  static std::mutex mutex;
  static std::set<std::filesystem::path> registered;
  // Held until the end, so that two threads given the same file cannot both find it unregistered
  // and add its components twice.
  std::lock_guard lock(mutex);
  if (registered.count(file)) return noErr;

  const std::string fileText = file.string();
  // The last argument says that the path is a directory, which a bundle is.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(fileText.c_str()),
                                                         CFIndex(fileText.size()), true);
  CFBundleRef bundle = url ? CFBundleCreate(nullptr, url) : nullptr;  // lives as long as the process
  if (url) CFRelease(url);
  if (!bundle) return resFNotFound;
  // The stem is the default component name: a bundle "Sample.component" gives "Sample".
  const std::vector<FileComponent> components = ListedComponents(bundle, file.stem().string());
  if (components.empty()) return resFNotFound;

  if (!CFBundleLoadExecutable(bundle)) return couldntGetRequiredComponent;
  // All functions are looked up before the first component is registered. Registration cannot be
  // undone, so a missing entry found halfway would leave part of the file in the registry. The
  // pointers stay in the order of the components and are matched by index below.
  std::vector<void*> functions;
  for (const FileComponent& component : components) {
    CFStringRef name = CFStringCreateWithCString(nullptr, component.entry.c_str(), kCFStringEncodingUTF8);
    void* function = name ? CFBundleGetFunctionPointerForName(bundle, name) : nullptr;
    if (name) CFRelease(name);
    if (!function) return couldntGetRequiredComponent;
    functions.push_back(function);
  }
  for (size_t i = 0; i < components.size(); ++i) {
    QuickTimeEngine::ComponentOpener opener;
    if (components[i].dispatch) {
      opener = QuickTimeEngine::DispatchComponentOpener(reinterpret_cast<ComponentRoutineUPP>(functions[i]));
    } else {
      const auto factory = reinterpret_cast<QuickTimeEngine::ComponentInstanceFactory>(functions[i]);
      // The factory hands over ownership of a raw pointer, which the unique_ptr takes at once. A
      // null one stays null, and OpenAComponent then answers couldntGetRequiredComponent.
      opener = [factory] { return std::unique_ptr<ComponentInstanceRecord>(factory()); };
    }
    QuickTimeEngine::RegisterComponentOpener(components[i].description, components[i].name, components[i].info,
                                             std::move(opener));
  }
  // Recorded only after full success, so a file that failed is examined again on the next call
  // instead of answering noErr.
  registered.insert(file);
  return noErr;
}
