/*
 * Decides whether an install or delete request may go ahead, by holding it against the payload
 * list that the application bundle itself carries. BundleOfTool derives the bundle from the tool's
 * own path, PayloadsOfBundle reads the list from it, and Refusal tests the request against both,
 * answering an empty string when it has no objection. LogText makes text from outside fit for a
 * single log line. The functions keep no state between calls.
 */
#include "VaziRuredToolRequest.h"

#include "VaziRuredTool.h"

#include <CoreFoundation/CoreFoundation.h>

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace VaziRuredToolRequest {

namespace {

// The complete set of accepted location keys, compared exactly and with regard to case.
const char* const kLocations[] = {"Library.QuickTime", "Library.CoreMediaIO",    "Library.CoreImage",
                                  "Library.QuartzComposer", "Library.Compositions", "System.Library.KEXT"};

// Anything that is not a string, null included, gives an empty text, so callers can pass values
// from a property list without checking them first.
std::string Text(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return {};
  auto string = static_cast<CFStringRef>(value);
  // This is the worst case for the encoding plus the terminator, usually more than needed; the
  // resize below cuts the buffer to the real length.
  CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<size_t>(size), '\0');
  if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) return {};
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// The value still belongs to the dictionary and must not be released. It is valid only while the
// dictionary lives, and null when the key is missing.
CFTypeRef Value(CFDictionaryRef dictionary, const char* key) {
  CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFTypeRef value = CFDictionaryGetValue(dictionary, name);
  CFRelease(name);
  return value;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Compares text only, so both paths must be resolved beforehand. The folder itself is not inside,
// and neither is "/A/X.app2/f" for "/A/X.app", since the character after the common part is no
// slash.
bool Inside(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

std::string PathText(NSString* path) { return path ? std::string(path->UTF8String()) : std::string(); }

}  // namespace

bool IsKnownCommand(const std::string& command) { return command == "install" || command == "delete"; }

bool IsKnownLocation(const std::string& locationKey) {
  for (const char* location : kLocations)
    if (locationKey == location) return true;
  return false;
}

// Control characters and line separators become escapes, so a text cannot begin a log line of its
// own. Backslashes are doubled to keep a typed escape apart from one made here. Well-formed UTF-8
// stays readable, and other bytes are written in hex.
std::string LogText(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  auto byte = [](std::string& out, unsigned char c) { out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15]; };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
          if (c < 0x20 || c == 0x7f) byte(out, c);
          else out += char(c);
      }
      ++i;
      continue;
    }
    // A well-formed sequence: its length and the range its second byte must lie in.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    // A first byte outside these three ranges, such as a stray continuation byte, leaves the
    // length at 0 and is treated as invalid.
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      if (c == 0xe0) low = 0xa0;   // no overlong forms
      if (c == 0xed) high = 0x9f;  // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    }
    bool valid = length && i + length <= text.size();
    // The mask keeps the payload bits of the first byte: 0x1f, 0x0f or 0x07 for lengths 2, 3 and
    // 4. For e2 80 a8 the value goes from 0x2 to 0x80 to 0x2028, a line separator, which is
    // escaped below.
    uint32_t codePoint = valid ? c & (0xff >> (length + 1)) : 0;
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = k == 1 ? next >= low && next <= high : (next & 0xc0) == 0x80;
      codePoint = (codePoint << 6) | (next & 0x3f);
    }
    // Only the first byte is consumed, so that a good character after a broken start survives: c3
    // 41 gives the escape for c3, then a plain "A".
    if (!valid) {
      byte(out, c);
      ++i;
      continue;
    }
    if ((codePoint >= 0x80 && codePoint <= 0x9f) || codePoint == 0x2028 || codePoint == 0x2029) {
      // The code points that get here need four digits at most, so the escape takes 6 characters
      // and a terminator.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(codePoint));
      out += escape;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

// Data that is no property list, or has another shape than expected, gives an empty list instead
// of an error. An object counts only if it has the right class and both of its texts.
std::vector<Payload> PayloadsFromNibData(const std::string& bytes) {
  std::vector<Payload> payloads;
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()));
  if (!data) return payloads;
  CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
  CFRelease(data);
  if (!list) return payloads;
  if (CFGetTypeID(list) == CFDictionaryGetTypeID()) {
    CFTypeRef objects = Value(static_cast<CFDictionaryRef>(list), "objects");
    if (objects && CFGetTypeID(objects) == CFArrayGetTypeID()) {
      auto array = static_cast<CFArrayRef>(objects);
      for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
        CFTypeRef object = CFArrayGetValueAtIndex(array, i);
        if (!object || CFGetTypeID(object) != CFDictionaryGetTypeID()) continue;
        auto dictionary = static_cast<CFDictionaryRef>(object);
        if (Text(Value(dictionary, "class")) != "VaziRuredBundlePayloadController") continue;
        CFTypeRef properties = Value(dictionary, "properties");
        if (!properties || CFGetTypeID(properties) != CFDictionaryGetTypeID()) continue;
        auto settings = static_cast<CFDictionaryRef>(properties);
        Payload payload{Text(Value(settings, "FileName")), Text(Value(settings, "SystemLocation"))};
        if (!payload.fileName.empty() && !payload.systemLocation.empty()) payloads.push_back(std::move(payload));
      }
    }
  }
  // Only now, because the objects read above belong to the list; the payloads hold copies of their
  // texts.
  CFRelease(list);
  return payloads;
}

std::vector<Payload> PayloadsOfBundle(const std::string& bundlePath) {
  std::ifstream file(bundlePath + "/Contents/Resources/" + kPayloadListNibName, std::ios::binary);
  // An unreadable list counts as empty, and with an empty list Refusal turns down every payload
  // name.
  if (!file) return {};
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return PayloadsFromNibData(bytes.str());
}

// Works on the text alone, from the end: in "/A/X.app/Contents/Helpers/t" the last three slashes
// are at 25, 17 and 8, and the first 8 characters are the bundle. An empty result means that the
// path has another layout. The tests for 0 keep the "- 1" of the next search from wrapping around.
std::string BundleOfTool(const std::string& toolPath) {
  // <bundle>/Contents/<folder>/<tool>
  size_t tool = toolPath.rfind('/');
  if (tool == std::string::npos || tool == 0) return {};
  size_t folder = toolPath.rfind('/', tool - 1);
  if (folder == std::string::npos || folder == 0) return {};
  size_t contents = toolPath.rfind('/', folder - 1);
  if (contents == std::string::npos || contents == 0) return {};
  if (toolPath.compare(contents + 1, folder - contents - 1, "Contents") != 0) return {};
  std::string folderName = toolPath.substr(folder + 1, tool - folder - 1);
  if (folderName != "Helpers" && folderName != "Resources" && folderName != "PlugIns" && folderName != "MacOS")
    return {};
  return toolPath.substr(0, contents);
}

// The tests of the text come first and the file system is asked only after they pass. The order
// also matters for the messages, since the first objection is the one returned.
std::string Refusal(const std::string& bundlePath, const std::vector<Payload>& payloads, const std::string& command,
                    const std::string& locationKey, const std::string& sourcePath) {
  if (!IsKnownCommand(command)) return "unknown command \"" + command + "\"";
  if (!IsKnownLocation(locationKey)) return "unknown location \"" + locationKey + "\"";
  if (sourcePath.empty() || sourcePath[0] != '/') return "the payload path is not absolute";
  // The C functions below would stop at the null character, while the comparison of names sees the
  // whole string, so the two could mean different files.
  if (sourcePath.find('\0') != std::string::npos) return "the payload path holds a null character";
  std::string name;
  {
    std::istringstream components(sourcePath.substr(1));
    std::string component;
    while (std::getline(components, component, '/')) {
      if (component == ".." || component == ".") return "the payload path holds a \"" + component + "\" component";
      name = component;
    }
    // getline yields no empty part after a final slash, so "/A/f/" would otherwise pass as the
    // file f.
    if (sourcePath.back() == '/' || name.empty()) return "the payload path names no file";
  }
  const Payload* known = nullptr;
  // There is no early exit, so if a name is listed twice, the later entry decides.
  for (const Payload& payload : payloads)
    if (payload.fileName == name) known = &payload;
  if (!known) return "\"" + name + "\" is not a payload of the application";
  if (known->systemLocation != locationKey)
    return "\"" + name + "\" is installed in " + known->systemLocation + ", not " + locationKey;

  std::string bundle = RealPath(bundlePath);
  if (bundle.empty()) return "the application bundle is missing";
  NSString* expected = VaziRuredTool::payloadPathInBundle_forPayloadName(
      NSString::stringWithUTF8String(bundlePath.c_str()), NSString::stringWithUTF8String(name.c_str()));
  if (!expected) return "the payload \"" + name + "\" is missing from the application";
  std::string source = RealPath(sourcePath);
  if (source.empty()) return "the payload path does not exist";
  // Both sides are resolved, so a different spelling or a link on the way does not matter as long
  // as both lead to the same file. An expected path that cannot be resolved is empty and cannot
  // equal the source, which is not empty here.
  if (source != RealPath(PathText(expected))) return "the payload path is not the application's \"" + name + "\"";
  // Still needed after the match above: a payload in the bundle may be a link leading out of it,
  // and then both resolved paths agree on a place outside.
  if (!Inside(source, bundle)) return "the payload lies outside the application bundle";

  std::string destination = PathText(VaziRuredTool::destinationWithLocationName_sourcePath(
      NSString::stringWithUTF8String(locationKey.c_str()), NSString::stringWithUTF8String(sourcePath.c_str())));
  struct stat status;
  // lstat looks at the link itself. A destination that does not exist yet is no objection.
  if (lstat(destination.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    return "the destination " + destination + " is a symbolic link";
  return {};
}

}  // namespace VaziRuredToolRequest
