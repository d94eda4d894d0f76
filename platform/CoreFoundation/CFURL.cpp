/*
 * Keeps a URL as text plus an optional retained base, and works on it by splitting the text into
 * pieces, changing some and joining them again. Own gives the pieces as written; Absolute resolves
 * them against the base, through a chain of bases if need be. A URL does not change once made, so
 * the calls that append or delete return new objects through WithPath. The stored text stays
 * percent-encoded: file paths are encoded on the way in, and file paths, hosts and names are
 * decoded on the way out.
 */
#include "CFURL.h"

#include "CFRuntime.h"
#include "CFStringObject.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace CF {

namespace {

// The pieces of a URL text (RFC 3986); the flags tell an empty piece from a missing one.
struct Pieces {
  std::string scheme;
  bool hasAuthority = false;
  std::string authority;
  std::string path;
  bool hasQuery = false;
  std::string query;
  bool hasFragment = false;
  std::string fragment;
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsUnreserved(unsigned char c) { return IsAlpha(char(c)) || IsDigit(char(c)) || std::strchr("-._~", c); }

// Characters a URL text may hold as they are; anything else must be percent-encoded.
bool IsURLCharacter(unsigned char c) {
  // c is tested first because strchr also finds the terminating zero of the list, so a zero byte
  // would pass.
  return c && (IsUnreserved(c) || std::strchr(":/?#[]@!$&'()*+,;=%", c));
}

// Characters kept as they are in the path of a file URL.
bool IsPathCharacter(unsigned char c) { return c && (IsUnreserved(c) || std::strchr("!$&'()*+,=:@/", c)); }

// A % must be followed by two hex digits: %2F passes, %2 and %zz fail. Empty text passes.
bool ValidURLText(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!IsURLCharacter(c)) return false;
    if (c == '%' && (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0)) return false;
  }
  return true;
}

Pieces Split(const std::string& text) {
  Pieces p;
  size_t at = 0;
  // A scheme: a letter, then letters, digits, '+', '-', '.', up to a ':' that comes before any '/', '?', '#'.
  if (!text.empty() && IsAlpha(text[0])) {
    // If no ':' follows the run, `at` stays 0 and the same letters are read again as part of the
    // path.
    size_t i = 1;
    while (i < text.size() && (IsAlpha(text[i]) || IsDigit(text[i]) || std::strchr("+-.", text[i]))) ++i;
    if (i < text.size() && text[i] == ':') {
      p.scheme = text.substr(0, i);
      at = i + 1;
    }
  }
  if (text.compare(at, 2, "//") == 0) {
    p.hasAuthority = true;
    const size_t end = text.find_first_of("/?#", at + 2);
    p.authority = text.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
    at = end == std::string::npos ? text.size() : end;
  }
  const size_t pathEnd = std::min(text.find_first_of("?#", at), text.size());
  p.path = text.substr(at, pathEnd - at);
  at = pathEnd;
  if (at < text.size() && text[at] == '?') {
    p.hasQuery = true;
    // Only a '#' ends the query; a further '?' belongs to it.
    const size_t end = std::min(text.find('#', at), text.size());
    p.query = text.substr(at + 1, end - at - 1);
    at = end;
  }
  if (at < text.size() && text[at] == '#') {
    p.hasFragment = true;
    p.fragment = text.substr(at + 1);
  }
  return p;
}

// Undoes Split. The flags keep the mark of an empty piece, so a? does not turn into a.
std::string Join(const Pieces& p) {
  std::string text;
  if (!p.scheme.empty()) text += p.scheme + ":";
  if (p.hasAuthority) text += "//" + p.authority;
  text += p.path;
  if (p.hasQuery) text += "?" + p.query;
  if (p.hasFragment) text += "#" + p.fragment;
  return text;
}

// RFC 3986 5.2.4.
std::string RemoveDotSegments(std::string in) {
  // Segments move one at a time from `in` to `out`, and a /../ takes the last one back: /a/b/../c
  // fills `out` with /a/b, cuts it to /a and ends as /a/c.
  std::string out;
  while (!in.empty()) {
    if (in.compare(0, 3, "../") == 0) {
      in.erase(0, 3);
    } else if (in.compare(0, 2, "./") == 0) {
      in.erase(0, 2);
    } else if (in.compare(0, 3, "/./") == 0) {
      // Two of the three characters go, so the slash that starts the next segment stays.
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
      in = in == "/.." ? "/" : in.substr(3);
      const size_t slash = out.rfind('/');
      // With no segment left to take back, `out` stays empty: /../x gives /x and does not climb
      // above the root.
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // The search starts at 1 so that a leading slash moves with its segment. From 0 it would
      // find that slash, move nothing and never end.
      const size_t next = in.find('/', 1);
      out += in.substr(0, next);
      in.erase(0, next == std::string::npos ? in.size() : next);
    }
  }
  return out;
}

// RFC 3986 5.2.2, strict.
Pieces Resolve(const Pieces& base, const Pieces& ref) {
  // A scheme makes the reference absolute even if it equals the base's, and nothing of the base is
  // used.
  if (!ref.scheme.empty()) {
    Pieces t = ref;
    t.path = RemoveDotSegments(ref.path);
    return t;
  }
  Pieces t;
  t.scheme = base.scheme;
  // The fragment comes from the reference and never from the base.
  t.hasFragment = ref.hasFragment;
  t.fragment = ref.fragment;
  if (ref.hasAuthority) {
    t.hasAuthority = true;
    t.authority = ref.authority;
    t.path = RemoveDotSegments(ref.path);
    t.hasQuery = ref.hasQuery;
    t.query = ref.query;
    return t;
  }
  t.hasAuthority = base.hasAuthority;
  t.authority = base.authority;
  if (ref.path.empty()) {
    t.path = base.path;
    t.hasQuery = ref.hasQuery || base.hasQuery;
    t.query = ref.hasQuery ? ref.query : base.query;
    return t;
  }
  if (ref.path[0] == '/') {
    t.path = RemoveDotSegments(ref.path);
  } else {
    std::string merged;
    if (base.hasAuthority && base.path.empty()) {
      merged = "/" + ref.path;
    } else {
      // The base's last segment is dropped: /a/b with c gives /a/c, but /a/b/ with c gives /a/b/c.
      const size_t slash = base.path.rfind('/');
      merged = (slash == std::string::npos ? "" : base.path.substr(0, slash + 1)) + ref.path;
    }
    t.path = RemoveDotSegments(merged);
  }
  t.hasQuery = ref.hasQuery;
  t.query = ref.query;
  return t;
}

// `keep` decides which bytes stay; the others become % and two hex digits, so a space gives %20.
// It works byte by byte, so U+00E9 in UTF-8 gives %C3%A9.
std::string Encode(const std::string& bytes, bool (*keep)(unsigned char)) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      text += ch;
    } else {
      text += '%';
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text;
}

// A % without two hex digits after it is copied as it is. The result is not decoded again, so
// %2541 gives %41 and not A.
std::string Decode(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      bytes += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

// Only `a` is lowered, so `b` must be given in lower case.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

}  // namespace

class URL final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFURL");
    return type;
  }
  URL(std::string text, CFURLRef base)
      : Object(Type()), mText(std::move(text)), mBase(base), mString(MakeString(mText)) {
    // Keeps the base alive for as long as this URL, so the pointer from Base stays valid.
    if (mBase) CFRetain(mBase);
  }
  ~URL() override {
    if (mBase) CFRelease(mBase);
    CFRelease(mString);
  }

  const std::string& Text() const { return mText; }
  CFURLRef Base() const { return mBase; }
  CFStringRef String() const { return mString; }
  Pieces Own() const { return Split(mText); }
  Pieces Absolute() const {
    if (!mBase) return Own();
    return Resolve(mBase->Absolute(), Own());
  }

  bool Equals(const Object& other) const override {
    // The cast is unchecked, so `other` must be a URL. Texts are compared as written: a difference
    // in case or escaping makes two URLs unequal, and so does a different base, even if both
    // resolve to the same address.
    const auto& u = static_cast<const URL&>(other);
    if (mText != u.mText) return false;
    if (!mBase || !u.mBase) return mBase == u.mBase;
    return mBase->Equals(*u.mBase);
  }
  // The base is left out. Equal URLs still hash alike, because Equals requires the same text.
  CFHashCode Hash() const override { return std::hash<std::string>()(mText); }
  std::string Description() const override {
    return mBase ? mText + " -- " + mBase->Description() : mText;
  }

private:
  // Must stay declared before mString, whose initialiser reads it; members are initialised in the
  // order of declaration.
  const std::string mText;
  const CFURLRef mBase;
  const CFStringRef mString;
};

namespace {

const URL* AsURL(CFURLRef ref) { return Cast<URL>(ref, URL::Type()); }

// Gives an empty result for a reference that is not a string, so callers who must tell that from
// empty text test AsString first.
std::string UTF8(CFStringRef string) {
  const auto* s = AsString(string);
  return s ? s->UTF8() : std::string();
}

bool IsFileURL(const Pieces& p) {
  if (!EqualsIgnoringCase(p.scheme, "file")) return false;
  return !p.hasAuthority || p.authority.empty() || EqualsIgnoringCase(p.authority, "localhost");
}

// The decoded POSIX path of the URL's own pieces (resolved or not); false when it is no file path.
bool FilePath(const Pieces& p, std::string* path) {
  if (p.scheme.empty()) {
    if (p.hasAuthority) return false;
  } else if (!IsFileURL(p)) {
    return false;
  }
  std::string decoded = Decode(p.path);
  // %00 decodes to a zero byte, at which a C path would be cut short.
  if (decoded.empty() || decoded.find('\0') != std::string::npos) return false;
  // /tmp/ becomes /tmp, while the root / stays as it is.
  if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
  *path = std::move(decoded);
  return true;
}

CFURLRef FileURL(std::string path, bool isDirectory) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  // The trailing slash is what marks a directory in the text; CFURLHasDirectoryPath looks at
  // nothing else.
  if (isDirectory && path.back() != '/') path += '/';
  if (!isDirectory)
    while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path[0] == '/') return new URL("file://" + Encode(path, IsPathCharacter), nullptr);

  // Relative: against the working folder. A ':' in the first segment would read as a scheme.
  const size_t firstSlash = path.find('/');
  // a:b/c gives a%3Ab/c, which Split reads as a path.
  std::string text = Encode(path.substr(0, firstSlash), IsUnreserved);
  if (firstSlash != std::string::npos) text += Encode(path.substr(firstSlash), IsPathCharacter);
  char cwd[4096];
  CFURLRef base = nullptr;
  // The working folder is an absolute path, so this inner call returns above and does not recurse
  // further. If getcwd fails, the URL is made without a base.
  if (::getcwd(cwd, sizeof cwd)) base = FileURL(cwd, true);
  CFURLRef url = new URL(text, base);
  // The new URL holds its own reference by now.
  if (base) CFRelease(base);
  return url;
}

// A copy of `url` with its own path replaced (scheme, authority, query, fragment and base kept).
CFURLRef WithPath(const URL* url, std::string path) {
  Pieces p = url->Own();
  // The path must already be percent-encoded, since Join writes it unchanged.
  p.path = std::move(path);
  return new URL(Join(p), url->Base());
}

}  // namespace
}  // namespace CF

using CF::AsURL;

CFTypeID CFURLGetTypeID() { return CF::URL::Type(); }

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
  if (!CF::AsString(URLString)) return nullptr;
  const std::string text = CF::UTF8(URLString);
  if (!CF::ValidURLText(text)) return nullptr;
  // Text with its own scheme needs no base, so one that was passed is not kept.
  const bool relative = CF::Split(text).scheme.empty();
  return new CF::URL(text, relative ? AsURL(baseURL) : nullptr);
}

CFURLRef CFURLCreateWithBytes(CFAllocatorRef alloc, const UInt8* URLBytes, CFIndex length, CFStringEncoding encoding,
                              CFURLRef baseURL) {
  CFStringRef text = CFStringCreateWithBytes(alloc, URLBytes, length, encoding, false);
  if (!text) return nullptr;
  CFURLRef url = CFURLCreateWithString(alloc, text, baseURL);
  CFRelease(text);
  return url;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
  if (pathStyle != kCFURLPOSIXPathStyle || !CF::AsString(filePath)) return nullptr;
  return CF::FileURL(CF::UTF8(filePath), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (!buffer || bufLen <= 0) return nullptr;
  // The bytes are not checked against an encoding; those outside ASCII are percent-encoded one by
  // one.
  return CF::FileURL(std::string(reinterpret_cast<const char*>(buffer), size_t(bufLen)), isDirectory);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen) {
  const auto* u = AsURL(url);
  if (!u || !buffer || maxBufLen <= 0) return false;
  std::string path;
  if (!CF::FilePath(resolveAgainstBase ? u->Absolute() : u->Own(), &path)) return false;
  // One more byte is needed for the terminating zero: /tmp takes 5. The buffer is not touched on
  // failure.
  if (CFIndex(path.size()) + 1 > maxBufLen) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
  const auto* u = AsURL(anURL);
  std::string path;
  if (!u || pathStyle != kCFURLPOSIXPathStyle || !CF::FilePath(u->Own(), &path)) return nullptr;
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(path.data()), CFIndex(path.size()),
                                 kCFStringEncodingUTF8, false);
}

CFStringRef CFURLGetString(CFURLRef anURL) {
  const auto* u = AsURL(anURL);
  return u ? u->String() : nullptr;
}

CFURLRef CFURLGetBaseURL(CFURLRef anURL) {
  const auto* u = AsURL(anURL);
  return u ? u->Base() : nullptr;
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
  const auto* u = AsURL(relativeURL);
  if (!u) return nullptr;
  // Retained, so the caller has a reference to release in either case.
  if (!u->Base()) return static_cast<CFURLRef>(CFRetain(u));
  return new CF::URL(CF::Join(u->Absolute()), nullptr);
}

CFStringRef CFURLCopyScheme(CFURLRef anURL) {
  const auto* u = AsURL(anURL);
  if (!u) return nullptr;
  // A relative URL has no scheme of its own, so it has to come from the base.
  const CF::Pieces p = u->Base() ? u->Absolute() : u->Own();
  return p.scheme.empty() ? nullptr : CF::MakeString(p.scheme);
}

CFStringRef CFURLCopyHostName(CFURLRef anURL) {
  const auto* u = AsURL(anURL);
  if (!u) return nullptr;
  const CF::Pieces p = u->Own();
  if (!p.hasAuthority || p.authority.empty()) return nullptr;
  // User info goes first, as it may hold a colon itself: u:p@h:80 becomes h:80 and then h.
  std::string host = p.authority.substr(p.authority.find('@') == std::string::npos ? 0 : p.authority.find('@') + 1);
  if (!host.empty() && host[0] == '[') {
    // Brackets are handled before the port because the address inside them has colons: [::1]:80
    // gives ::1.
    host = host.substr(1, host.find(']') == std::string::npos ? std::string::npos : host.find(']') - 1);
  } else if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
    host.erase(colon);
  }
  return CF::MakeString(CF::Decode(host));
}

CFStringRef CFURLCopyPath(CFURLRef anURL) {
  const auto* u = AsURL(anURL);
  // The path is returned still percent-encoded.
  return u ? CF::MakeString(u->Own().path) : nullptr;
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL) {
  const auto* u = AsURL(anURL);
  if (!u) return false;
  const std::string path = u->Own().path;
  return !path.empty() && path.back() == '/';
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  const auto* u = AsURL(url);
  if (!u) return nullptr;
  std::string path = u->Own().path;
  if (path == "/") return CF::MakeString("/");
  if (!path.empty() && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  // Cutting comes before decoding, so an escaped slash stays inside the name: /x/a%2Fb gives a/b.
  const std::string last = CF::Decode(slash == std::string::npos ? path : path.substr(slash + 1));
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(last.data()), CFIndex(last.size()),
                                 kCFStringEncodingUTF8, false);
}

CFStringRef CFURLCopyPathExtension(CFURLRef url) {
  CFStringRef last = CFURLCopyLastPathComponent(url);
  if (!last) return nullptr;
  const std::string name = CF::UTF8(last);
  CFRelease(last);
  const size_t dot = name.rfind('.');
  // A dot at the very start or end makes no extension: .rc and a. give null, while a.tar.gz gives
  // gz.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return nullptr;
  return CF::MakeString(name.substr(dot + 1));
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory) {
  const auto* u = AsURL(url);
  if (!u || !CF::AsString(pathComponent)) return nullptr;
  std::string path = u->Own().path;
  // The component is plain text, so a % in it is encoded too. Slashes are kept, so a/b adds two
  // levels.
  std::string component = CF::Encode(CF::UTF8(pathComponent), CF::IsPathCharacter);
  if (path.empty() && u->Own().hasAuthority) path = "/";
  if (!path.empty() && path.back() != '/') path += '/';
  while (!component.empty() && component[0] == '/') component.erase(0, 1);
  path += component;
  if (isDirectory && (path.empty() || path.back() != '/')) path += '/';
  return CF::WithPath(u, path);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  const auto* u = AsURL(url);
  if (!u) return nullptr;
  std::string path = u->Own().path;
  if (path == "/") return CF::WithPath(u, path);  // the root stays the root
  if (!path.empty() && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  // An empty path would not do here, because Resolve takes it to mean the base's whole path, last
  // component included; ./ gives the base's folder.
  return CF::WithPath(u, slash == std::string::npos ? "./" : path.substr(0, slash + 1));
}

CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef, CFURLRef url, CFStringRef extension) {
  const auto* u = AsURL(url);
  if (!u || !CF::AsString(extension)) return nullptr;
  std::string path = u->Own().path;
  const bool directory = !path.empty() && path.back() == '/';
  if (directory) path.pop_back();
  // The root, or a path that still ends in a slash, has no name to extend.
  if (path.empty() || path.back() == '/') return nullptr;
  // IsUnreserved does not keep slashes, so an extension cannot add a path level.
  path += "." + CF::Encode(CF::UTF8(extension), CF::IsUnreserved);
  if (directory) path += '/';
  return CF::WithPath(u, path);
}

CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef, CFURLRef url) {
  const auto* u = AsURL(url);
  if (!u) return nullptr;
  std::string path = u->Own().path;
  const bool directory = !path.empty() && path.back() == '/';
  if (directory) path.pop_back();
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // The dot must lie past the first character of the name: a.b/c and .rc stay unchanged, while
  // /x/a.txt becomes /x/a.
  if (dot != std::string::npos && dot > nameStart) path.erase(dot);
  if (directory) path += '/';
  return CF::WithPath(u, path);
}
