/*
 * Checks the XML tree parser and the CFTree links beneath it. Parse turns a string of bytes into
 * either a tree or the status and line of an error, Dump flattens a tree into one line of text,
 * and the table-driven tests compare those results with the expected ones. NodesCarryTheirInfo
 * leaves Dump aside and reads the info structures and the parent, child and sibling links
 * directly. The last test builds a tree by hand to check order, refused insertions and retain
 * counts. References from Create calls are released by hand, so the order of releases is part of
 * what is tested.
 */
#include <CoreFoundation/CoreFoundation.h>

#include <Testing/CFText.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Testing::Text;

// The length comes from the string and not from a terminator, so inputs with zero bytes inside,
// such as the UTF-16 rows, arrive whole. The caller releases the result.
CFDataRef Data(const std::string& bytes) {
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
}

// A compact picture of a tree: <name k="v">children</> for elements (<name/> when written as a single
// tag), "text", ws"..." for white space, &name; for entity references, [CDATA], !comment, ?target data,
// DOCTYPE name "public id"; siblings are separated by |.
std::string Dump(CFXMLTreeRef tree) {
  CFXMLNodeRef node = CFXMLTreeGetNode(tree);
  // Children are dumped before the node itself is looked at, because both the document and the
  // element cases need the finished text. The recursion goes as deep as the tree, which the
  // parser's nesting bound keeps small.
  std::string children;
  for (CFTreeRef child = CFTreeGetFirstChild(tree); child; child = CFTreeGetNextSibling(child))
    children += (children.empty() ? "" : "|") + Dump(child);
  // This also runs for a document node, whose string is null, so Text has to accept null.
  const std::string s = Text(CFXMLNodeGetString(node));
  switch (CFXMLNodeGetTypeCode(node)) {
    case kCFXMLNodeTypeDocument: return children;
    case kCFXMLNodeTypeElement: {
      const auto* info = static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(node));
      std::string tag = "<" + s;
      // The dictionary has no order of its own; attributeOrder is what lets a dump show the
      // attributes as they were written.
      for (CFIndex i = 0; i < CFArrayGetCount(info->attributeOrder); ++i) {
        auto name = static_cast<CFStringRef>(CFArrayGetValueAtIndex(info->attributeOrder, i));
        tag += " " + Text(name) + "=\"" + Text(static_cast<CFStringRef>(CFDictionaryGetValue(info->attributes, name))) +
               "\"";
      }
      // This is the only place where a single tag and an empty pair part ways: <a/> dumps as <a/>,
      // while <b></b> dumps as <b></>.
      if (info->isEmpty) return tag + "/>";
      return tag + ">" + children + "</>";
    }
    case kCFXMLNodeTypeText: return "\"" + s + "\"";
    case kCFXMLNodeTypeWhitespace: return "ws\"" + s + "\"";
    case kCFXMLNodeTypeEntityReference: return "&" + s + ";";
    case kCFXMLNodeTypeCDATASection: return "[" + s + "]";
    case kCFXMLNodeTypeComment: return "!" + s;
    case kCFXMLNodeTypeProcessingInstruction: {
      const auto* info = static_cast<const CFXMLProcessingInstructionInfo*>(CFXMLNodeGetInfoPtr(node));
      return "?" + s + " " + Text(info->dataString);
    }
    case kCFXMLNodeTypeDocumentType: {
      const auto* info = static_cast<const CFXMLDocumentTypeInfo*>(CFXMLNodeGetInfoPtr(node));
      // A document type with only a system identifier has a null publicID and shows an empty pair
      // of quotes. The system identifier and the internal subset are not shown at all.
      return "DOCTYPE " + s + " \"" + (info->externalID.publicID ? Text(info->externalID.publicID) : "") + "\"";
    }
    // A node type without a case of its own still leaves a mark in the dump, so it makes a
    // comparison fail instead of vanishing.
    default: return "?type" + std::to_string(CFXMLNodeGetTypeCode(node));
  }
}

// After a success only dump is filled and status and line stay 0; after a refusal dump stays empty
// and the other two come from the error dictionary.
struct Parsed {
  std::string dump;
  CFIndex status = 0;
  CFIndex line = 0;
};

Parsed Parse(const std::string& xml, CFOptionFlags options) {
  CFDataRef data = Data(xml);
  // Starts as null so that the check after a success has a defined value to read even if the
  // parser does not write to it.
  CFDictionaryRef error = nullptr;
  CFXMLTreeRef tree =
      CFXMLTreeCreateFromDataWithError(nullptr, data, nullptr, options, kCFXMLNodeCurrentVersion, &error);
  // Released before the tree is read, so the tree must hold on its own whatever it needs of the
  // bytes.
  CFRelease(data);
  Parsed result;
  if (tree) {
    EXPECT_EQ(error, nullptr);
    result.dump = Dump(tree);
    CFRelease(tree);
    return result;
  }
  EXPECT_NE(error, nullptr);
  // A missing error has already been reported by the expectation above; returning here keeps the
  // lookups below from using a null dictionary.
  if (!error) return result;
  // The number type must match the CFIndex fields, since CFNumberGetValue writes as many bytes as
  // the type says.
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(error, kCFXMLTreeErrorStatusCode)),
                   kCFNumberCFIndexType, &result.status);
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(error, kCFXMLTreeErrorLineNumber)),
                   kCFNumberCFIndexType, &result.line);
  // Each refusal that passes through here must also explain itself in words, though the wording is
  // left open.
  EXPECT_FALSE(Text(static_cast<CFStringRef>(CFDictionaryGetValue(error, kCFXMLTreeErrorDescription))).empty());
  CFRelease(error);
  return result;
}

// The flags are single options that a row joins with |. With 0, white space, comments,
// declarations and instructions all stay in the tree as nodes.
constexpr CFOptionFlags kSkipWS = kCFXMLParserSkipWhitespace;
constexpr CFOptionFlags kReplace = kCFXMLParserReplacePhysicalEntities;
constexpr CFOptionFlags kSkipMeta = kCFXMLParserSkipMetaData;

// Each row compares the whole dump, so a lost, added or reordered node fails. The replace flag
// decides how text is split: "a &amp; b" is one text node "a & b" with it, and three siblings, "a
// ", the reference and " b", without it.
TEST(CFXMLTree, DocumentsReadAsTrees) {
  struct Case {
    const char* what;
    CFOptionFlags options;
    std::string xml;
    std::string dump;
  };
  // Character references are resolved whatever the options, and so are predefined entities inside
  // attribute values; an unknown one stays there as written, so &#x41;&nbsp; reads as A&nbsp;. The
  // UTF-16 row states its length of 10 bytes because a plain literal would end at its first zero
  // byte.
  const Case cases[] = {
      {"predefined entities kept as references", kSkipWS, "<c>a &amp; b<br/>c&lt;</c>",
       "<c>\"a \"|&amp;|\" b\"|<br/>|\"c\"|&lt;</>"},
      {"predefined entities replaced", kSkipWS | kReplace, "<c>a &amp; b<br/>c&lt;&gt;&quot;&apos;</c>",
       "<c>\"a & b\"|<br/>|\"c<>\"'\"</>"},
      {"unknown entities are always references", kReplace, "<c>x&nbsp;y&rsquo;</c>",
       "<c>\"x\"|&nbsp;|\"y\"|&rsquo;</>"},
      {"character references always resolved", 0, "<c>&#65;&#x42;&#x20AC;&#128512;</c>",
       "<c>\"AB\u20AC\U0001F600\"</>"},
      {"attributes in order, entities resolved, unknown kept", 0,
       "<a z=\"1\" b='2 &amp; &lt;' m=\"&#x41;&nbsp;\" e=\"\"/>", "<a z=\"1\" b=\"2 & <\" m=\"A&nbsp;\" e=\"\"/>"},
      {"single tag differs from an empty pair", 0, "<r><a/><b></b><c x='1' /></r>",
       "<r><a/>|<b></>|<c x=\"1\"/></>"},
      {"CDATA and comments kept", kSkipWS, "<r><![CDATA[<x>&amp;]]><!-- note --> t </r>",
       "<r>[<x>&amp;]|! note |\" t \"</>"},
      {"white space kept", 0, "<r>\n <a/>\t</r>", "<r>ws\"\n \"|<a/>|ws\"\t\"</>"},
      {"white space skipped, spaces around text kept", kSkipWS, "<r>\n <a/> x </r>", "<r><a/>|\" x \"</>"},
      {"declaration, document type and instructions kept", 0,
       "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//X//DTD P//EN\" \"http://x/p.dtd\" "
       "[<!ENTITY e \"]>\">]><?pi data?><plist/>",
       "?xml version=\"1.0\"|ws\"\n\"|DOCTYPE plist \"-//X//DTD P//EN\"|?pi data|<plist/>"},
      {"meta data skipped", kSkipMeta | kSkipWS,
       "<?xml version='1.0'?><!DOCTYPE a SYSTEM 'a.dtd'><!--c--><a><?p?><!--d-->x</a>", "<a>\"x\"</>"},
      {"byte-order mark and UTF-8 text", 0, "\xEF\xBB\xBF<a>\xC3\xA9</a>", "<a>\"\u00E9\"</>"},
      {"declared Latin-1", 0, "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>",
       "?xml version='1.0' encoding='ISO-8859-1'|<a>\"\u00E9\"</>"},
      {"UTF-16 with byte-order mark", 0, std::string("\xFF\xFE<\0a\0/\0>\0", 10), "<a/>"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.xml, c.options);
    EXPECT_EQ(p.status, 0) << c.what;
    EXPECT_EQ(p.dump, c.dump) << c.what;
  }
}

// Each row must give its exact status and no tree. The input is a std::string so that rows can
// hold zero bytes.
TEST(CFXMLTree, MalformedDocumentsRefused) {
  struct Case {
    std::string xml;
    CFXMLParserStatusCode status;
  };
  // An unclosed construct swallows what follows, so the </a> after an open comment or CDATA
  // section does not count and the end of input is reported. Among the character references, 0 and
  // the surrogate D800 are not XML characters, and 1114112 is 0x110000, one past the last code
  // point.
  const Case cases[] = {
      {"", kCFXMLErrorNoData},
      {"  \n", kCFXMLErrorElementlessDocument},
      {"<?xml version='1.0'?>", kCFXMLErrorElementlessDocument},
      {"<a>", kCFXMLErrorUnexpectedEOF},
      {"<a><b>text", kCFXMLErrorUnexpectedEOF},
      {"<a x='1", kCFXMLErrorUnexpectedEOF},
      {"<a><!-- x</a>", kCFXMLErrorUnexpectedEOF},
      {"<a><![CDATA[x</a>", kCFXMLErrorUnexpectedEOF},
      {"<a>&amp</a>", kCFXMLErrorMalformedParsedCharacterData},
      {"<a>& b</a>", kCFXMLErrorMalformedParsedCharacterData},
      {"<a></b>", kCFXMLErrorMalformedCloseTag},
      {"<a x=1/>", kCFXMLErrorMalformedStartTag},
      {"<a x='1'y='2'/>", kCFXMLErrorMalformedStartTag},
      {"<a x='1' x='2'/>", kCFXMLErrorMalformedStartTag},
      {"<a x='<'/>", kCFXMLErrorMalformedStartTag},
      {"<1a/>", kCFXMLErrorMalformedName},
      {"<a>&#0;</a>", kCFXMLErrorMalformedCharacterReference},
      {"<a>&#xD800;</a>", kCFXMLErrorMalformedCharacterReference},
      {"<a>&#1114112;</a>", kCFXMLErrorMalformedCharacterReference},
      {"<a>&#12a;</a>", kCFXMLErrorMalformedCharacterReference},
      {"<a x='&#;'/>", kCFXMLErrorMalformedCharacterReference},
      {"<a/><b/>", kCFXMLErrorMalformedDocument},
      {"text<a/>", kCFXMLErrorMalformedDocument},
      {"<a/>text", kCFXMLErrorMalformedDocument},
      {"<a><!ELEMENT a></a>", kCFXMLErrorMalformedDocument},
      {" <?xml version='1.0'?><a/>", kCFXMLErrorMalformedProcessingInstruction},
      {"<a/><!DOCTYPE a>", kCFXMLErrorMalformedDTD},
      {"<!DOCTYPE a [<!ENTITY x 'y'>", kCFXMLErrorUnexpectedEOF},
      {"<a>\xFF</a>", kCFXMLErrorEncodingConversionFailure},
      {"<a>\xC0\xAF</a>", kCFXMLErrorEncodingConversionFailure},  // overlong '/'
      {std::string("<a>\0</a>", 8), kCFXMLErrorEncodingConversionFailure},
      {std::string("\xFF\xFE<\0a\0/\0>", 9), kCFXMLErrorEncodingConversionFailure},  // odd UTF-16 length
      {"<?xml version='1.0' encoding='klingon'?><a/>", kCFXMLErrorUnknownEncoding},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.xml, 0);
    EXPECT_EQ(p.status, c.status) << c.xml;
    EXPECT_EQ(p.dump, "") << c.xml;
  }
  EXPECT_EQ(Parse("<a>\n\n</b>", 0).line, 3);
  // Null data is refused with a null tree, here through the call that has no error argument.
  CFXMLTreeRef tree = CFXMLTreeCreateFromData(nullptr, nullptr, nullptr, 0, kCFXMLNodeCurrentVersion);
  EXPECT_EQ(tree, nullptr);
}

TEST(CFXMLTree, NestingIsBounded) {
  // Builds a well-formed document of the given depth: nested(2) is <e><e>x</e></e>.
  const auto nested = [](size_t depth) {
    std::string xml;
    for (size_t i = 0; i < depth; ++i) xml += "<e>";
    xml += "x";
    for (size_t i = 0; i < depth; ++i) xml += "</e>";
    return xml;
  };
  // The deepest nesting accepted and the first one refused. Both documents are well formed, so
  // only the depth can make the difference.
  EXPECT_EQ(Parse(nested(256), 0).status, 0);
  EXPECT_EQ(Parse(nested(257), 0).status, kCFXMLErrorMalformedDocument);
  // Far beyond the bound, and unclosed: refused at the bound, before the stack is in danger.
  std::string deep;
  for (int i = 0; i < 200'000; ++i) deep += "<e>";
  // The status tells where parsing stopped: a parser that read on to the end would report an
  // unexpected end of file.
  EXPECT_EQ(Parse(deep, 0).status, kCFXMLErrorMalformedDocument);
}

TEST(CFXMLTree, NodesCarryTheirInfo) {
  // The tree to expect has the declaration and feed under the document, entry and x under feed,
  // and the text "t" and the reference amp under entry.
  CFDataRef data = Data("<?xml version='1.0' encoding='utf-8'?><feed><entry a='1'>t&amp;</entry><x/></feed>");
  CFStringRef source = CFSTR("file:///feed.xml");  // any CF object serves as the source
  CFXMLTreeRef doc = CFXMLTreeCreateFromData(nullptr, data, source, kSkipWS, kCFXMLNodeCurrentVersion);
  CFRelease(data);
  ASSERT_NE(doc, nullptr);
  CFXMLNodeRef docNode = CFXMLTreeGetNode(doc);
  EXPECT_EQ(CFXMLNodeGetTypeCode(docNode), kCFXMLNodeTypeDocument);
  EXPECT_EQ(CFXMLNodeGetString(docNode), nullptr);
  const auto* docInfo = static_cast<const CFXMLDocumentInfo*>(CFXMLNodeGetInfoPtr(docNode));
  // Compares pointers, so the very object passed in must come back, not an equal copy.
  EXPECT_EQ(docInfo->sourceURL, source);
  EXPECT_EQ(docInfo->encoding, kCFStringEncodingUTF8);
  EXPECT_EQ(CFXMLNodeGetVersion(docNode), kCFXMLNodeCurrentVersion);

  // The declaration counts as a child, which puts feed at index 1. This is an assertion because
  // the lines below use feed without a check.
  ASSERT_EQ(CFTreeGetChildCount(doc), 2);
  CFXMLTreeRef feed = CFTreeGetChildAtIndex(doc, 1);
  EXPECT_EQ(CFTreeGetParent(feed), doc);
  EXPECT_EQ(CFTreeGetNextSibling(feed), nullptr);
  EXPECT_EQ(CFTreeGetNextSibling(CFTreeGetFirstChild(doc)), feed);
  EXPECT_EQ(CFTreeFindRoot(CFTreeGetChildAtIndex(feed, 0)), doc);
  // feed has two children, so index 2 is the first one out of range and must answer null.
  EXPECT_EQ(CFTreeGetChildAtIndex(feed, 2), nullptr);

  CFXMLTreeRef entry = CFTreeGetChildAtIndex(feed, 0);
  const auto* info = static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(CFXMLTreeGetNode(entry)));
  EXPECT_FALSE(info->isEmpty);
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(info->attributes, CFSTR("a")))), "1");
  CFXMLNodeRef amp = CFXMLTreeGetNode(CFTreeGetChildAtIndex(entry, 1));
  EXPECT_EQ(CFXMLNodeGetTypeCode(amp), kCFXMLNodeTypeEntityReference);
  EXPECT_EQ(Text(CFXMLNodeGetString(amp)), "amp");
  EXPECT_EQ(static_cast<const CFXMLEntityReferenceInfo*>(CFXMLNodeGetInfoPtr(amp))->entityType,
            kCFXMLEntityTypeParsedInternal);
  EXPECT_EQ(CFXMLNodeGetInfoPtr(CFXMLTreeGetNode(CFTreeGetChildAtIndex(entry, 0))), nullptr);  // text
  const auto* empty = static_cast<const CFXMLElementInfo*>(
      CFXMLNodeGetInfoPtr(CFXMLTreeGetNode(CFTreeGetChildAtIndex(feed, 1))));
  EXPECT_TRUE(empty->isEmpty);
  // An element without attributes still has an order array, so Dump can ask for its count without
  // a null check.
  EXPECT_EQ(CFArrayGetCount(empty->attributeOrder), 0);

  // A subtree kept by its user outlives the document, and is detached from it.
  CFRetain(entry);
  // entry was only borrowed from the tree, so the retain has to come before this release.
  CFRelease(doc);
  // The parent link must be cleared when the document goes, or it would point at freed memory.
  EXPECT_EQ(CFTreeGetParent(entry), nullptr);
  EXPECT_EQ(CFTreeGetChildCount(entry), 2);
  CFRelease(entry);
}

TEST(CFTree, ChildrenKeepOrderAndIndex) {
  auto make = [] { return CFTreeCreate(nullptr, nullptr); };
  CFTreeRef root = make();
  CFTreeRef a = make(), b = make(), c = make();
  // The three ways to insert are mixed on purpose: b is appended, a goes in front of it and c
  // directly after it, which gives a, b, c.
  CFTreeAppendChild(root, b);
  CFTreePrependChild(root, a);
  CFTreeInsertSibling(b, c);
  CFTreeAppendChild(a, root);  // an ancestor cannot become a child
  CFTreeAppendChild(root, a);  // nor can a child that already has a parent
  // A count of 3 shows that the two refused calls changed nothing.
  ASSERT_EQ(CFTreeGetChildCount(root), 3);
  EXPECT_EQ(CFTreeGetChildAtIndex(root, 0), a);
  EXPECT_EQ(CFTreeGetNextSibling(a), b);
  EXPECT_EQ(CFTreeGetNextSibling(b), c);
  // The root gives up its reference to b, but the one from creation keeps b alive for the check of
  // its parent.
  CFTreeRemove(b);
  EXPECT_EQ(CFTreeGetNextSibling(a), c);
  EXPECT_EQ(CFTreeGetParent(b), nullptr);
  // One reference is from creation and one is held by the root; releasing the root takes the
  // second away and leaves c without a parent.
  EXPECT_EQ(CFGetRetainCount(c), 2);
  CFRelease(root);
  EXPECT_EQ(CFGetRetainCount(c), 1);
  EXPECT_EQ(CFTreeGetParent(c), nullptr);
  for (CFTreeRef t : {a, b, c}) CFRelease(t);
}

}  // namespace
