#include "CFURL.h"

#include "CFRuntime.h"
#include "CFStringObject.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include <unistd.h>

namespace CF {

// A URL as its text, split once into scheme, authority and path.
class URL final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFURL");
    return type;
  }
  URL(std::string text, std::string scheme, std::string host, std::string path, bool hasAuthority)
      : Object(Type()),
        mText(std::move(text)),
        mScheme(std::move(scheme)),
        mHost(std::move(host)),
        mPath(std::move(path)),
        mHasAuthority(hasAuthority),
        mString(MakeString(mText)) {}
  ~URL() override { CFRelease(mString); }

  const std::string& Text() const { return mText; }
  const std::string& Scheme() const { return mScheme; }
  const std::string& Host() const { return mHost; }
  const std::string& Path() const { return mPath; }  // still percent-encoded
  bool HasAuthority() const { return mHasAuthority; }
  CFStringRef String() const { return mString; }

  bool Equals(const Object& other) const override { return mText == static_cast<const URL&>(other).mText; }
  CFHashCode Hash() const override { return std::hash<std::string>()(mText); }
  std::string Description() const override { return mText; }

private:
  std::string mText, mScheme, mHost, mPath;
  bool mHasAuthority;
  CFStringRef mString;
};

namespace {

const URL* AsURL(CFURLRef ref) { return Cast<URL>(ref, URL::Type()); }

bool IsSchemeCharacter(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters that may appear in URL text as they are (RFC 3986 reserved and unreserved, and '%').
bool IsURLCharacter(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return !std::strchr("\"<>\\^`{|}", c);
}

// Path bytes kept as they are in a file URL; all others are percent-encoded.
bool IsPlainPathByte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("-._~/!$&'()*+,=:@", c) != nullptr && c != 0;
}

bool PercentDecode(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    *out += char(high * 16 + low);
    i += 2;
  }
  return true;
}

CFURLRef Parse(const std::string& text) {
  for (unsigned char c : text)
    if (!IsURLCharacter(c)) return nullptr;
  std::string scheme;
  size_t at = 0;
  const size_t colon = text.find(':');
  if (colon != std::string::npos && colon > 0) {
    bool valid = true;
    for (size_t i = 0; i < colon && valid; ++i) valid = IsSchemeCharacter(text[i], i == 0);
    if (valid) {
      scheme = text.substr(0, colon);
      at = colon + 1;
    }
  }
  std::string host;
  bool hasAuthority = false;
  if (text.compare(at, 2, "//") == 0) {
    hasAuthority = true;
    const size_t end = text.find_first_of("/?#", at + 2);
    host = text.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
    at = end == std::string::npos ? text.size() : end;
  }
  const size_t pathEnd = text.find_first_of("?#", at);
  std::string path = text.substr(at, pathEnd == std::string::npos ? std::string::npos : pathEnd - at);
  std::string decoded;
  if (!PercentDecode(text, &decoded)) return nullptr;  // every escape must be well formed
  return new URL(text, scheme, host, path, hasAuthority);
}

std::string UTF8Of(CFStringRef string) {
  const String* s = AsString(string);
  return s ? s->UTF8() : std::string();
}

CFURLRef FileURL(std::string path, bool isDirectory) {
  if (path.empty()) return nullptr;
  if (path[0] != '/') {
    char folder[4096];
    if (!getcwd(folder, sizeof folder)) return nullptr;
    std::string base = folder;
    if (base.back() != '/') base += '/';
    path = base + path;
  }
  if (isDirectory && path.back() != '/') path += '/';
  std::string text = "file://";
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : path) {
    if (IsPlainPathByte(c)) {
      text += char(c);
    } else {
      text += '%';
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return Parse(text);
}

}  // namespace
}  // namespace CF

using CF::AsURL;

CFTypeID CFURLGetTypeID() { return CF::URL::Type(); }

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
  if (!CF::AsString(URLString)) return nullptr;
  CFURLRef url = CF::Parse(CF::UTF8Of(URLString));
  if (url && baseURL && AsURL(url)->Scheme().empty()) {
    CFRelease(url);  // relative URLs are not resolved here
    return nullptr;
  }
  return url;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
  if (pathStyle != kCFURLPOSIXPathStyle || !CF::AsString(filePath)) return nullptr;
  return CF::FileURL(CF::UTF8Of(filePath), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (!buffer || bufLen <= 0) return nullptr;
  std::string path(reinterpret_cast<const char*>(buffer), size_t(bufLen));
  path.resize(std::strlen(path.c_str()));
  return CF::FileURL(path, isDirectory);
}

CFStringRef CFURLGetString(CFURLRef url) {
  const CF::URL* u = AsURL(url);
  return u ? u->String() : nullptr;
}

CFURLRef CFURLGetBaseURL(CFURLRef) { return nullptr; }

CFStringRef CFURLCopyScheme(CFURLRef url) {
  const CF::URL* u = AsURL(url);
  return u && !u->Scheme().empty() ? CF::MakeString(u->Scheme()) : nullptr;
}

Boolean CFURLHasDirectoryPath(CFURLRef url) {
  const CF::URL* u = AsURL(url);
  return u && !u->Path().empty() && u->Path().back() == '/';
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle) {
  const CF::URL* u = AsURL(url);
  std::string path;
  if (!u || pathStyle != kCFURLPOSIXPathStyle || !CF::PercentDecode(u->Path(), &path)) return nullptr;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return CF::MakeString(path);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  const CF::URL* u = AsURL(url);
  if (!u || !buffer || maxBufLen <= 0) return false;
  std::string scheme = u->Scheme();
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "file" || (u->HasAuthority() && !u->Host().empty() && u->Host() != "localhost")) return false;
  std::string path;
  if (!CF::PercentDecode(u->Path(), &path) || path.empty() || path.find('\0') != std::string::npos) return false;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (CFIndex(path.size()) + 1 > maxBufLen) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}
