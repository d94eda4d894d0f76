/*
 * Parses an XML document into a tree of XMLItems by recursive descent. DecodeDocument first turns
 * the bytes into checked UTF-8 text, so the Parser can work on single bytes and meets no NUL or
 * broken sequence. Parser::Document handles the top level, and Element and Content call each other
 * for nested elements, all moving the one position p forward. Errors are thrown as a Failure,
 * which leaves the whole recursion at once and is caught in XMLReader::Read, where it becomes the
 * XMLReadError.
 */
#include "XMLReader.h"

#include "CFStringObject.h"
#include "CFXMLNode.h"
#include "CFXMLParser.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace CF {
namespace {

// Thrown, not returned. `at` is a byte offset into the decoded text, from which Read works out the
// line.
struct Failure {
  CFIndex status;
  std::string text;
  size_t at;
};

// Being noreturn, it can end a chain of cases that must otherwise set a value, as for the digit in
// CharacterReference.
[[noreturn]] void Fail(CFIndex status, std::string text, size_t at) { throw Failure{status, std::move(text), at}; }

// Exactly the four white space characters of XML. std::isspace would depend on the locale and take
// others, such as the form feed.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Each byte of a multi-byte UTF-8 sequence is 0x80 or above, so a name with accented letters is
// taken whole without decoding it.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool AllSpace(std::string_view s) { return std::all_of(s.begin(), s.end(), IsSpace); }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

// The callers must have ruled out surrogates and values above 0x10FFFF, as nothing is checked
// here. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
void AppendUTF8(std::string& out, UInt32 cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Offset of the first byte that is not well-formed UTF-8 (or a NUL, which XML never allows), else npos.
size_t FirstBadUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) return i;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The number of continuation bytes that must follow the lead byte.
    size_t n;
    UInt32 cp;
    // C0 and C1 could only begin overlong forms, and F5 and above only values past 0x10FFFF, so
    // these ranges leave them out.
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else return i;
    // i + n is the index of the sequence's last byte. A lead byte C3 at the end of a text of 2
    // bytes gives 1 + 1 >= 2 and is refused before anything is read past the end.
    if (i + n >= s.size()) return i;
    for (size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses what the lead byte alone does not show: overlong forms (E0 80 AF would be 0x2F),
    // surrogates (ED A0 80 would be 0xD800) and values past the last code point.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return i;
    i += n + 1;
  }
  return std::string_view::npos;
}

// Appends to `out` as it goes, so after a false result `out` may hold the part before the error.
bool DecodeUTF16(const UInt8* b, size_t length, bool bigEndian, std::string& out) {
  auto unit = [&](size_t i) -> UInt32 { return bigEndian ? (b[i] << 8) | b[i + 1] : (b[i + 1] << 8) | b[i]; };
  if (length % 2) return false;
  for (size_t i = 0; i < length; i += 2) {
    UInt32 u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // i + 3 is the last byte of the second unit of the pair, which must exist before it is read.
      if (i + 3 >= length) return false;
      const UInt32 low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each half gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
    AppendUTF8(out, u);
  }
  return true;
}

// The encoding named by a leading XML declaration, lower case; empty when none is named.
std::string DeclaredEncoding(std::string_view s) {
  if (s.substr(0, 5) != "<?xml") return {};
  // Limits the search to the declaration, so that the word "encoding" further down in the document
  // is not taken for it.
  const std::string_view decl = s.substr(0, s.find("?>"));
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t p = at + 8;
  while (p < decl.size() && IsSpace(decl[p])) ++p;
  if (p >= decl.size() || decl[p] != '=') return {};
  ++p;
  while (p < decl.size() && IsSpace(decl[p])) ++p;
  if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\'')) return {};
  // The value ends at the same kind of quote that opened it. For encoding="UTF-8" the result is
  // utf-8.
  const size_t end = decl.find(decl[p], p + 1);
  return end == std::string_view::npos ? std::string() : Lower(decl.substr(p + 1, end - p - 1));
}

// The document as UTF-8 text, from a byte-order mark, the declaration's encoding or UTF-8 by default.
std::string DecodeDocument(const UInt8* bytes, size_t length, UInt32& encoding) {
  std::string text;
  const auto has = [&](std::initializer_list<UInt8> prefix) {
    // The length is compared first, so that an input shorter than the prefix is not read past its
    // end.
    return length >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes);
  };
  int utf16 = 0;  // 1 big endian, 2 little endian
  size_t skip = 0;
  // A byte-order mark decides first and is skipped, so that an XML declaration after it still
  // stands at offset 0, where the parser requires it. Without a mark, the zero bytes around "<?"
  // give the byte order away.
  if (has({0xFE, 0xFF})) utf16 = 1, skip = 2;
  else if (has({0xFF, 0xFE})) utf16 = 2, skip = 2;
  else if (has({0x00, '<', 0x00, '?'})) utf16 = 1;
  else if (has({'<', 0x00, '?', 0x00})) utf16 = 2;
  if (utf16) {
    encoding = utf16 == 1 ? kCFStringEncodingUTF16BE : kCFStringEncodingUTF16LE;
    if (!DecodeUTF16(bytes + skip, length - skip, utf16 == 1, text))
      Fail(kCFXMLErrorEncodingConversionFailure, "the UTF-16 text is malformed", 0);
  } else {
    if (has({0xEF, 0xBB, 0xBF})) skip = 3;
    std::string_view raw(reinterpret_cast<const char*>(bytes) + skip, length - skip);
    // The name can be read before the encoding is known, because the encodings accepted below all
    // write the declaration's characters as ASCII does.
    const std::string name = DeclaredEncoding(raw);
    CFStringEncoding byteEncoding = kCFStringEncodingUTF8;
    if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
      byteEncoding = kCFStringEncodingUTF8;
    else if (name == "iso-8859-1" || name == "iso_8859-1" || name == "latin1" || name == "iso-latin-1")
      byteEncoding = kCFStringEncodingISOLatin1;
    else if (name == "windows-1252" || name == "cp1252")
      byteEncoding = kCFStringEncodingWindowsLatin1;
    else if (name == "macintosh" || name == "x-mac-roman" || name == "macroman")
      byteEncoding = kCFStringEncodingMacRoman;
    else
      Fail(kCFXMLErrorUnknownEncoding, "unsupported encoding \"" + name + "\"", 0);
    encoding = byteEncoding;
    if (byteEncoding == kCFStringEncodingUTF8) {
      // Copied unchecked; the test below covers it. ASCII comes this way too, as it is a subset of
      // UTF-8.
      text.assign(raw);
    } else {
      CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(raw.data()),
                                              CFIndex(raw.size()), byteEncoding, false);
      if (!s) Fail(kCFXMLErrorEncodingConversionFailure, "the text cannot be read as " + name, 0);
      text = AsString(s)->UTF8();
      CFRelease(s);
    }
  }
  // Needed for converted text as well: U+0000 in UTF-16 decodes without an error and is first
  // noticed here.
  const size_t bad = FirstBadUTF8(text);
  if (bad != std::string_view::npos)
    Fail(kCFXMLErrorEncodingConversionFailure, "malformed UTF-8 or a NUL character", bad);
  return text;
}

// 0 stands for an unknown name, which is unambiguous as no predefined entity yields a NUL.
char PredefinedEntity(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return 0;
}

// Keeps a view of the text and a reference to the options, so both must outlive it. The position
// is not reset, so one Parser reads one document.
class Parser {
public:
  Parser(std::string_view text, const XMLReadOptions& options) : s(text), mOptions(options) {}

  std::unique_ptr<XMLItem> Document() {
    auto doc = std::make_unique<XMLItem>();
    doc->type = kCFXMLNodeTypeDocument;
    if (s.empty()) Fail(kCFXMLErrorNoData, "the document is empty", 0);
    bool seenRoot = false, seenDocType = false;
    // The order of the tests matters: "<!--" and "<!DOCTYPE" also match "<!", and each of these
    // matches '<', so the longer openings come first.
    while (!AtEnd()) {
      if (IsSpace(s[p])) {
        const size_t start = p;
        while (!AtEnd() && IsSpace(s[p])) ++p;
        if (!mOptions.skipWhitespace) Add(*doc, kCFXMLNodeTypeWhitespace, std::string(s.substr(start, p - start)));
      } else if (StartsWith("<?")) {
        // Even white space before an XML declaration moves p off 0, and the declaration is then
        // refused.
        Keep(*doc, ProcessingInstruction(p == 0));
      } else if (StartsWith("<!--")) {
        Keep(*doc, Comment());
      } else if (StartsWith("<!DOCTYPE")) {
        if (seenDocType || seenRoot) Fail(kCFXMLErrorMalformedDTD, "a document type out of place", p);
        seenDocType = true;
        Keep(*doc, DocumentType());
      } else if (StartsWith("<!")) {
        Fail(kCFXMLErrorMalformedDocument, "unexpected declaration", p);
      } else if (s[p] == '<') {
        if (seenRoot) Fail(kCFXMLErrorMalformedDocument, "a second root element", p);
        seenRoot = true;
        // Element returns after the root's end tag, so a '<' that opens an element later on can
        // only be a second root.
        doc->children.push_back(Element());
      } else {
        Fail(kCFXMLErrorMalformedDocument, "text outside the root element", p);
      }
    }
    if (!seenRoot) Fail(kCFXMLErrorElementlessDocument, "the document has no element", p);
    return doc;
  }

private:
  bool AtEnd() const { return p >= s.size(); }
  // p may equal the text's size, which compares an empty rest, but must never pass it, or substr
  // throws. So p is advanced only over characters known to be there.
  bool StartsWith(std::string_view t) const { return s.substr(p, t.size()) == t; }
  // Tells whether there was any white space, for the places where the grammar demands some.
  bool SkipSpace() {
    const size_t start = p;
    while (!AtEnd() && IsSpace(s[p])) ++p;
    return p > start;
  }
  // A document that stops short gets its own status; `status` is only for a wrong character.
  void Expect(char c, CFIndex status, const char* what) {
    if (AtEnd()) Fail(kCFXMLErrorUnexpectedEOF, std::string("the document ends before ") + what, p);
    if (s[p] != c) Fail(status, std::string("expected ") + what, p);
    ++p;
  }
  std::string Name(CFIndex status) {
    if (AtEnd()) Fail(kCFXMLErrorUnexpectedEOF, "the document ends before a name", p);
    if (!IsNameStart(static_cast<unsigned char>(s[p]))) Fail(status, "expected a name", p);
    const size_t start = p;
    while (!AtEnd() && IsNameChar(static_cast<unsigned char>(s[p]))) ++p;
    return std::string(s.substr(start, p - start));
  }
  // Searches from p but leaves p alone; the caller takes the text up to the result and then steps
  // over the end mark itself.
  size_t Find(std::string_view end, const char* what) {
    const size_t at = s.find(end, p);
    if (at == std::string_view::npos) Fail(kCFXMLErrorUnexpectedEOF, std::string(what) + " is not closed", p);
    return at;
  }
  // The other kind of quote may stand inside. References are not resolved here, unlike in
  // AttributeValue.
  std::string Quoted(CFIndex status) {
    if (AtEnd()) Fail(kCFXMLErrorUnexpectedEOF, "the document ends before a quoted text", p);
    const char quote = s[p];
    if (quote != '"' && quote != '\'') Fail(status, "expected a quoted text", p);
    ++p;
    const size_t end = Find(std::string_view(&quote, 1), "a quoted text");
    std::string value(s.substr(p, end - p));
    p = end + 1;
    return value;
  }

  // The returned reference stays good when more children are added, because the vector holds
  // pointers and the item itself does not move.
  static XMLItem& Add(XMLItem& parent, CFIndex type, std::string text) {
    auto item = std::make_unique<XMLItem>();
    item->type = type;
    item->text = std::move(text);
    parent.children.push_back(std::move(item));
    return *parent.children.back();
  }
  // The item has been parsed in full by now, so malformed metadata fails the document even when
  // metadata is skipped.
  void Keep(XMLItem& parent, std::unique_ptr<XMLItem> meta) {
    if (!mOptions.skipMetaData) parent.children.push_back(std::move(meta));
  }

  std::unique_ptr<XMLItem> Comment() {
    // Passing all four characters of "<!--" first keeps its dashes from counting as part of the
    // end mark: <!--> does not close itself.
    p += 4;
    const size_t end = Find("-->", "a comment");
    auto item = std::make_unique<XMLItem>();
    item->type = kCFXMLNodeTypeComment;
    item->text = s.substr(p, end - p);
    p = end + 3;
    return item;
  }

  std::unique_ptr<XMLItem> CData() {
    p += 9;
    const size_t end = Find("]]>", "a CDATA section");
    auto item = std::make_unique<XMLItem>();
    item->type = kCFXMLNodeTypeCDATASection;
    // Taken as it stands: '&' and '<' have no meaning here, and only the first "]]>" ends the
    // section.
    item->text = s.substr(p, end - p);
    p = end + 3;
    return item;
  }

  // The XML declaration is a processing instruction named xml, allowed only at the very start.
  std::unique_ptr<XMLItem> ProcessingInstruction(bool atStart) {
    const size_t start = p;
    p += 2;
    auto item = std::make_unique<XMLItem>();
    item->type = kCFXMLNodeTypeProcessingInstruction;
    item->name = Name(kCFXMLErrorMalformedProcessingInstruction);
    // Compared in lower case, so that XML or Xml as a target is refused after the start too.
    if (Lower(item->name) == "xml" && !atStart)
      Fail(kCFXMLErrorMalformedProcessingInstruction, "an XML declaration after the start", start);
    // A target without data, as in <?name?>, needs no white space; otherwise some must separate
    // the two.
    if (StartsWith("?>")) {
      p += 2;
      return item;
    }
    if (!SkipSpace()) Fail(kCFXMLErrorMalformedProcessingInstruction, "expected white space after the target", p);
    const size_t end = Find("?>", "a processing instruction");
    item->text = s.substr(p, end - p);
    p = end + 2;
    return item;
  }

  // Kept as a node with its names; the internal subset is passed over and never expanded.
  std::unique_ptr<XMLItem> DocumentType() {
    p += 9;
    if (!SkipSpace()) Fail(kCFXMLErrorMalformedDTD, "expected white space after DOCTYPE", p);
    auto item = std::make_unique<XMLItem>();
    item->type = kCFXMLNodeTypeDocumentType;
    item->name = Name(kCFXMLErrorMalformedDTD);
    SkipSpace();
    if (StartsWith("SYSTEM")) {
      p += 6;
      SkipSpace();
      item->systemID = Quoted(kCFXMLErrorMalformedDTD);
    } else if (StartsWith("PUBLIC")) {
      p += 6;
      SkipSpace();
      item->publicID = Quoted(kCFXMLErrorMalformedDTD);
      SkipSpace();
      item->systemID = Quoted(kCFXMLErrorMalformedDTD);
    }
    SkipSpace();
    if (!AtEnd() && s[p] == '[') {
      ++p;
      // Quoted texts, comments and processing instructions are jumped over whole, so that a ']'
      // inside them does not end the subset: in [<!ENTITY a "]">] the second bracket closes it.
      // Passing comments whole also keeps an apostrophe in one from opening a quoted text.
      for (;;) {
        if (AtEnd()) Fail(kCFXMLErrorUnexpectedEOF, "the internal subset is not closed", p);
        if (s[p] == ']') {
          ++p;
          break;
        }
        if (s[p] == '"' || s[p] == '\'') Quoted(kCFXMLErrorMalformedDTD);
        else if (StartsWith("<!--")) p = Find("-->", "a comment") + 3;
        else if (StartsWith("<?")) p = Find("?>", "a processing instruction") + 2;
        else ++p;
      }
      SkipSpace();
    }
    Expect('>', kCFXMLErrorMalformedDTD, "> closing the document type");
    return item;
  }

  // After '&#': the character's code point.
  UInt32 CharacterReference() {
    // Steps back to the '&', so that errors point at the start of the reference.
    const size_t start = p - 2;
    const bool hex = !AtEnd() && s[p] == 'x';
    if (hex) ++p;
    UInt32 cp = 0;
    size_t digits = 0;
    while (!AtEnd() && s[p] != ';') {
      const char c = s[p];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else Fail(kCFXMLErrorMalformedCharacterReference, "a malformed character reference", start);
      cp = cp * (hex ? 16 : 10) + UInt32(d);
      // Tested after every digit, not at the end: cp is then at most 0x10FFFF before the next
      // multiplication, which gives at most 0x10FFFFF and cannot overflow, however many digits
      // follow.
      if (cp > 0x10FFFF) Fail(kCFXMLErrorMalformedCharacterReference, "a character reference out of range", start);
      ++digits;
      ++p;
    }
    if (AtEnd()) Fail(kCFXMLErrorUnexpectedEOF, "a character reference is not closed", start);
    ++p;
    // Refuses a reference without digits, such as &#; or &#x;, as well as NUL and surrogates.
    // &#x41; passes with 4 * 16 + 1 = 65, the letter A.
    if (!digits || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
      Fail(kCFXMLErrorMalformedCharacterReference, "a character reference to no character", start);
    return cp;
  }

  // After '&': the entity's name, its ';' passed.
  std::string EntityName() {
    // A bare '&' fails here, since the space in "a & b" cannot start a name.
    std::string name = Name(kCFXMLErrorMalformedParsedCharacterData);
    Expect(';', kCFXMLErrorMalformedParsedCharacterData, "; closing an entity reference");
    return name;
  }

  // Attribute values always resolve the predefined entities; unknown ones stay as written.
  std::string AttributeValue() {
    if (AtEnd()) Fail(kCFXMLErrorUnexpectedEOF, "the document ends before an attribute value", p);
    const char quote = s[p];
    if (quote != '"' && quote != '\'') Fail(kCFXMLErrorMalformedStartTag, "an attribute value without quotes", p);
    ++p;
    std::string value;
    for (;;) {
      if (AtEnd()) Fail(kCFXMLErrorUnexpectedEOF, "an attribute value is not closed", p);
      const char c = s[p];
      if (c == quote) {
        ++p;
        return value;
      }
      if (c == '<') Fail(kCFXMLErrorMalformedStartTag, "< inside an attribute value", p);
      if (c != '&') {
        value += c;
        ++p;
        continue;
      }
      ++p;
      if (!AtEnd() && s[p] == '#') {
        ++p;
        // The character goes straight into the value and is not scanned again, so &#38;lt; gives
        // the text &lt; and not '<'.
        AppendUTF8(value, CharacterReference());
        continue;
      }
      const std::string name = EntityName();
      // The value a&amp;b&foo; becomes a&b&foo; whatever replaceEntities says.
      if (const char replaced = PredefinedEntity(name)) value += replaced;
      else value += "&" + name + ";";
    }
  }

  std::unique_ptr<XMLItem> Element() {
    const size_t start = p;
    // mDepth counts the elements open around this one. With a maxDepth of 2 the root (0) and its
    // child (1) pass, and a grandchild (2) fails. This is what bounds the recursion through
    // Content.
    if (mDepth >= mOptions.maxDepth) Fail(kCFXMLErrorMalformedDocument, "elements nest too deeply", start);
    ++mDepth;
    ++p;
    auto item = std::make_unique<XMLItem>();
    item->type = kCFXMLNodeTypeElement;
    item->name = Name(kCFXMLErrorMalformedName);
    std::set<std::string, std::less<>> names;
    for (;;) {
      // White space is required before an attribute but optional before > and />, so it is noted
      // here and judged once it is clear what follows.
      const bool spaced = SkipSpace();
      if (AtEnd()) Fail(kCFXMLErrorUnexpectedEOF, "a start tag is not closed", start);
      if (StartsWith("/>")) {
        p += 2;
        item->isEmpty = true;
        break;
      }
      if (s[p] == '>') {
        ++p;
        // Content reads through the matching end tag, so the element is complete when it returns.
        Content(*item);
        break;
      }
      if (!spaced) Fail(kCFXMLErrorMalformedStartTag, "expected white space before an attribute", p);
      const size_t at = p;
      std::string name = Name(kCFXMLErrorMalformedStartTag);
      SkipSpace();
      Expect('=', kCFXMLErrorMalformedStartTag, "= after an attribute name");
      SkipSpace();
      std::string value = AttributeValue();
      // insert takes a copy, as the name is still needed for the message and for the attribute
      // list. The error points at the second of the two names.
      if (!names.insert(name).second) Fail(kCFXMLErrorMalformedStartTag, "attribute " + name + " given twice", at);
      item->attributes.emplace_back(std::move(name), std::move(value));
    }
    // Not reached when a Failure passes through, which does no harm because the Parser is then
    // given up.
    --mDepth;
    return item;
  }

  void Content(XMLItem& element) {
    // Collects characters across several turns of the loop, so that a&#65;b becomes the single
    // text aAb. It must be flushed before a child is added, or the text would land after that
    // child.
    std::string text;
    auto flush = [&] {
      if (text.empty()) return;
      const bool blank = AllSpace(text);
      if (!(blank && mOptions.skipWhitespace))
        Add(element, blank ? kCFXMLNodeTypeWhitespace : kCFXMLNodeTypeText, std::move(text));
      // A moved-from string has no certain content, and skipped white space was not moved at all;
      // clearing makes both cases start afresh.
      text.clear();
    };
    for (;;) {
      if (AtEnd()) Fail(kCFXMLErrorUnexpectedEOF, "element " + element.name + " is not closed", p);
      const char c = s[p];
      if (c == '&') {
        ++p;
        if (!AtEnd() && s[p] == '#') {
          ++p;
          AppendUTF8(text, CharacterReference());
          continue;
        }
        std::string name = EntityName();
        // With replaceEntities a&lt;b is one text, a<b. Without it there are three nodes: the text
        // a, a reference named lt and the text b.
        if (const char replaced = PredefinedEntity(name); replaced && mOptions.replaceEntities) {
          text += replaced;
          continue;
        }
        flush();
        Add(element, kCFXMLNodeTypeEntityReference, {}).name = std::move(name);
      } else if (c != '<') {
        // Without a further '<' or '&' the search gives npos, which is cut to the text's end; the
        // next turn then reports the element as not closed.
        const size_t end = std::min(s.find_first_of("<&", p), s.size());
        text.append(s.substr(p, end - p));
        p = end;
      } else if (StartsWith("</")) {
        flush();
        const size_t at = p;
        p += 2;
        const std::string name = Name(kCFXMLErrorMalformedCloseTag);
        if (name != element.name)
          Fail(kCFXMLErrorMalformedCloseTag, "</" + name + "> closes <" + element.name + ">", at);
        SkipSpace();
        Expect('>', kCFXMLErrorMalformedCloseTag, "> closing an end tag");
        return;
      } else if (StartsWith("<!--")) {
        // Flushed even if the comment is then dropped, so the text on its two sides stays two
        // nodes.
        flush();
        Keep(element, Comment());
      } else if (StartsWith("<![CDATA[")) {
        flush();
        // Not passed through Keep: a CDATA section is content and stays when metadata is skipped.
        element.children.push_back(CData());
      } else if (StartsWith("<?")) {
        flush();
        Keep(element, ProcessingInstruction(false));
      } else if (StartsWith("<!")) {
        Fail(kCFXMLErrorMalformedDocument, "unexpected declaration inside an element", p);
      } else {
        flush();
        element.children.push_back(Element());
      }
    }
  }

  // A view of the text held by Read, not a copy; the items take copies of their parts and can
  // outlive it.
  std::string_view s;
  size_t p = 0;
  const XMLReadOptions& mOptions;
  size_t mDepth = 0;
};

}  // namespace

std::unique_ptr<XMLItem> XMLReader::Read(const UInt8* bytes, size_t length, const XMLReadOptions& options,
                                         XMLReadError& error) {
  // Declared outside the try block because the handler needs it to count lines.
  std::string text;
  try {
    if (!bytes || length == 0) Fail(kCFXMLErrorNoData, "the document is empty", 0);
    UInt32 encoding = kCFStringEncodingUTF8;
    text = DecodeDocument(bytes, length, encoding);
    auto doc = Parser(text, options).Document();
    doc->encoding = encoding;
    return doc;
  } catch (const Failure& failure) {
    // Decoding may fail while text is still empty, so the offset is cut to its size to keep the
    // count below in range.
    const size_t at = std::min(failure.at, text.size());
    error.status = failure.status;
    error.description = failure.text;
    error.location = CFIndex(at);
    error.line = 1 + CFIndex(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
    return nullptr;
  }
}

}  // namespace CF
