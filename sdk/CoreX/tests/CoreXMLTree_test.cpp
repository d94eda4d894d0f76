/*
 * Checks a view on a CFXMLTree: flattening an element to text, finding children and attributes,
 * and what a failed lookup answers and reports. A Document parses a string and owns the tree. The
 * CoreXMLTree views taken from it do not retain, so the Document must stay in scope while a view,
 * or a string borrowed through one, is in use. Failures appear as report lines, from which
 * Conditions cuts the quoted expression for comparison.
 */
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <CoreX/CoreXMLTree.h>

namespace {

using Testing::ReportCapture;

// For borrowed strings, whose reference is left alone. Null becomes "(null)", so that a missing
// value is readable in a failed comparison.
std::string Text(CFStringRef s) {
  std::string text;
  if (!s) return "(null)";
  std_stringFromCFStringRef(s, text);
  return text;
}

// For strings the caller has to release, such as the result of GetElementEntityText. Passing a
// borrowed string here would release it once too often.
std::string Owned(CFStringRef s) {
  const std::string text = Text(s);
  if (s) CFRelease(s);
  return text;
}

// A parsed document, kept alive for the views on it; parsed as the feed reader does.
class Document {
public:
  // CFDataCreate copies the bytes, so xml need not outlive the constructor. If the parser refuses
  // the text, mTree stays null, which Root() and the destructor allow for.
  explicit Document(const std::string& xml) {
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(xml.data()), CFIndex(xml.size()));
    // Whitespace nodes are skipped, so layout between elements does not change child counts and
    // indexes.
    mTree = CFXMLTreeCreateFromData(nullptr, data, nullptr, kCFXMLParserSkipWhitespace, kCFXMLNodeCurrentVersion);
    CFRelease(data);
  }
  ~Document() {
    if (mTree) CFRelease(mTree);
  }
  // The document's root element.
  CoreXMLTree Root() const { return mTree ? CoreXMLTree(mTree).GetChild(0, kCFXMLNodeTypeElement) : CoreXMLTree(); }
  // Borrowed from the Document, and null if parsing failed.
  CFXMLTreeRef Tree() const { return mTree; }

private:
  CFXMLTreeRef mTree = nullptr;
};

// The conditions of the report lines written while `body` runs.
std::vector<std::string> Conditions(const std::function<void()>& body) {
  ReportCapture observed;
  body();
  std::vector<std::string> conditions;
  for (const auto& m : observed.messages()) {
    const std::string head = "VERIFY FAILED:  code : ";
    // The search runs from the end, so an expression that contains the same words is still kept
    // whole. For example "VERIFY FAILED:  code : nodeRef in sdk/..." gives nodeRef. A line of
    // another form is passed on unchanged and so shows up in the comparison.
    const size_t in = m.text.rfind(" in sdk/");
    conditions.push_back(m.text.rfind(head, 0) == 0 && in != std::string::npos
                             ? m.text.substr(head.size(), in - head.size())
                             : m.text);
  }
  return conditions;
}

TEST(CoreXMLTree, FlattensMixedContent) {
  struct Case {
    const char* xml;
    // Whether text inside nested elements is included: a<b>bold</b>c gives ac without it.
    bool recurse;
    std::string text;
  };
  // An empty br or HR becomes \r\n, whether written as one tag or as a pair. A comment contributes
  // its text, and CDATA is taken literally, so &amp; stays five characters there. Entity names
  // match in capitals too, as &LT; shows.
  const Case cases[] = {
      {"<p>a&amp;b<br/>c</p>", true, "a&b\r\nc"},
      {"<p>x&nbsp;y</p>", true, "xnbspy"},  // an entity without a rule gives its name
      {"<p>&lt;&gt;&quot;&apos;&LT;</p>", true, "<>\"'<"},
      {"<p>&lsquo;q&rsquo;</p>", true, "\u2018q\u2019"},
      {"<p>a<!--note-->b</p>", true, "anoteb"},
      {"<p>one<HR/>two<br></br>three</p>", true, "one\r\ntwo\r\nthree"},
      {"<p>a<b>bold <i>it</i></b>c</p>", true, "abold itc"},
      {"<p>a<b>bold</b>c</p>", false, "ac"},
      {"<p><![CDATA[<x>&amp;]]></p>", true, "<x>&amp;"},
      {"<p></p>", true, ""},
  };
  for (const auto& c : cases) {
    Document document(c.xml);
    ASSERT_NE(document.Tree(), nullptr) << c.xml;
    EXPECT_EQ(Owned(document.Root().GetEntityText(c.recurse)), c.text) << c.xml;
  }
}

// An empty element without a text rule adds nothing to the result but writes two lines, one with
// its node type and child count and one with its name. They are no VERIFY reports, so the raw
// messages are compared.
TEST(CoreXMLTree, UnknownEmptyElementIsTracedNotAppended) {
  Document document("<p>a<img src=\"x\"/>b</p>");
  ReportCapture observed;
  EXPECT_EQ(Owned(document.Root().GetEntityText(true)), "ab");
  const auto messages = observed.messages();
  ASSERT_EQ(messages.size(), 2u);
  // The value after "tree_ref:" is left out of the comparison; the end of the line is checked
  // separately.
  EXPECT_EQ(messages[0].text.rfind("CoreXMLTree:CoreXMLTree::GetElementEntityText unknown element with zero children "
                                   "tree_ref:",
                                   0),
            0u);
  EXPECT_TRUE(messages[0].text.ends_with(" node_type:2 children:0\n")) << messages[0].text;
  EXPECT_EQ(messages[1].text, "node_value:img\n");
}

TEST(CoreXMLTree, ChildrenByTypeNameAndIndex) {
  Document document(
      "<feed><title>T</title><entry><title>one</title></entry><ENTRY><title>two</title></ENTRY>"
      "<Entry/><note>a<!--c-->b</note><empty></empty></feed>");
  const CoreXMLTree feed = document.Root();
  ASSERT_TRUE(feed.IsValid());
  // Names match regardless of case, so entry, ENTRY and Entry make three for either spelling.
  EXPECT_EQ(feed.GetChildElementCount("entry"), 3);
  EXPECT_EQ(feed.GetChildElementCount("ENTRY"), 3);
  // The six are title, entry, ENTRY, Entry, note and empty; what lies inside them is not counted.
  EXPECT_EQ(feed.GetChildCount(), 6);
  EXPECT_EQ(feed.GetChildCount(kCFXMLNodeTypeText), 0);
  // The index counts matching elements from 0, so 2 is the last of three.
  EXPECT_TRUE(feed.HasChildElement("entry", 2));
  EXPECT_FALSE(feed.HasChildElement("entry", 3));
  EXPECT_EQ(Text(feed.GetChildElement("entry", 1).GetElementChildTextValue("title")), "two");
  // The name comes back as written in the document, not as it was asked for.
  EXPECT_EQ(Text(feed.GetElementValue("entry", 1)), "ENTRY");
  EXPECT_EQ(Text(feed.GetElementChildTextValue("title")), "T");
  EXPECT_EQ(Owned(feed.GetElementEntityText("entry", 0)), "one");

  std::string value;
  EXPECT_TRUE(feed.GetChild(0).GetNodeValue(value));
  EXPECT_EQ(value, "title");

  // Failures report and answer nothing.
  struct Case {
    const char* name;
    std::function<bool()> call;
    std::vector<std::string> reports;
  };
  // The note element has the text children a and b, split by the comment: the first is returned,
  // and the check for exactly one reports. The empty element has none, so the failure is reported
  // again at each further step, three conditions for one call.
  const Case cases[] = {
      {"two text children: the first, one report", [&] { return Text(feed.GetElementChildTextValue("note")) == "a"; },
       {"element.GetChildCount(kCFXMLNodeTypeText)==1"}},
      {"no text child",
       [&] { return feed.GetElementChildTextValue("empty") == nullptr; },
       {"element.GetChildCount(kCFXMLNodeTypeText)==1", "nodeRef", "elementText = text.GetNodeValue()"}},
      {"missing element: no report", [&] { return feed.GetElementChildTextValue("missing") == nullptr; }, {}},
      {"missing element value", [&] { return feed.GetElementValue("missing") == nullptr; }, {"element.IsValid()"}},
      {"missing element text", [&] { return feed.GetElementEntityText("missing") == nullptr; }, {"element.IsValid()"}},
      {"child of a null view", [] { return !CoreXMLTree().GetChild(0).IsValid(); }, {"IsValid()"}},
      {"count of a null view", [] { return CoreXMLTree().GetChildCount() == 0; }, {"IsValid()"}},
      {"value of a null view", [] { return CoreXMLTree().GetNodeValue() == nullptr; }, {"nodeRef"}},
  };
  for (const auto& c : cases) {
    // Starts false, so a case passes only through the answer of its call; the reports are checked
    // apart from it.
    bool ok = false;
    EXPECT_EQ(Conditions([&] { ok = c.call(); }), c.reports) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
}

TEST(CoreXMLTree, AttributesOfElements) {
  Document document(
      "<feed><link href=\"http://a/\" rel=\"alternate\" title=\"\"></link><link href=\"http://b/\"/>"
      "<entry/>text</feed>");
  const CoreXMLTree feed = document.Root();
  const CoreXMLTree open = feed.GetChildElement("link", 0);
  const CoreXMLTree single = feed.GetChildElement("link", 1);

  EXPECT_EQ(open.GetAttributeCount(), 3);
  std::string value, name;
  EXPECT_TRUE(open.GetAttribute("rel", value));
  EXPECT_EQ(value, "alternate");
  EXPECT_TRUE(open.GetAttribute("title", value));  // an empty value converts
  EXPECT_EQ(value, "");
  EXPECT_TRUE(open.GetAttribute(CFIndex(0), name, value));
  EXPECT_EQ(name + "=" + value, "href=http://a/");
  // Both are borrowed from the tree and are not released here.
  CFStringRef nameRef, valueRef;
  EXPECT_TRUE(open.GetAttribute(CFIndex(1), nameRef, valueRef));
  EXPECT_EQ(Text(nameRef) + "=" + Text(valueRef), "rel=alternate");
  EXPECT_TRUE(open.HasAttribute(CFSTR("href")));

  struct Case {
    const char* name;
    std::function<bool()> call;
    std::vector<std::string> reports;
  };
  const CFStringRef href = CFSTR("href");
  const Case cases[] = {
      // An element written as a single tag has no attributes for this view, without a report.
      {"single tag count", [&] { return single.GetAttributeCount() == 0; }, {}},
      {"single tag by name", [&] { return !single.GetAttribute(href, valueRef); }, {}},
      {"single tag by index", [&] { return !single.GetAttribute(CFIndex(0), nameRef, valueRef); }, {}},
      {"missing attribute",
       [&] { return !open.GetAttribute("missing", value) && value.empty(); },
       {"attributeValue = (CFStringRef)CFDictionaryGetValue(element->attributes, in_attribute_name)",
        "GetAttribute(attributeName,attributeValue)"}},
      {"has missing attribute",
       [&] { return !open.HasAttribute(CFSTR("missing")); },
       {"attributeValue = (CFStringRef)CFDictionaryGetValue(element->attributes, in_attribute_name)",
        "hasAttributeValue"}},
      {"index past the end", [&] { return !open.GetAttribute(CFIndex(3), nameRef, valueRef); }, {"in_attribute_n<count"}},
      {"null name", [&] { return !open.GetAttribute(static_cast<const char*>(nullptr), value); }, {"in_attribute_name"}},
      {"not an element",
       [&] { return feed.GetChild(3).GetAttributeCount() == 0; },
       {"IsNodeType(kCFXMLNodeTypeElement)", "element"}},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(Conditions([&] { ok = c.call(); }), c.reports) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
}

TEST(CoreXMLTree, DeepNestingIsRefusedWithoutACrash) {
  // Wraps an x in the given number of elements; a depth of 2 gives <d><d>x</d></d>.
  auto nested = [](int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<d>";
    xml += "x";
    for (int i = 0; i < depth; ++i) xml += "</d>";
    return xml;
  };
  // The parser must answer a depth of 100000 with a null tree, while 200 levels further down must
  // parse and flatten. Where the limit lies between them is left open.
  Document deep(nested(100000));
  EXPECT_EQ(deep.Tree(), nullptr);
  EXPECT_FALSE(deep.Root().IsValid());
  // The view of a refused document is invalid, so counting its children gives 0 and one report.
  EXPECT_EQ(Conditions([&] { EXPECT_EQ(deep.Root().GetChildCount(), 0); }), std::vector<std::string>{"IsValid()"});

  Document allowed(nested(200));
  ASSERT_NE(allowed.Tree(), nullptr);
  EXPECT_EQ(Owned(allowed.Root().GetEntityText(true)), "x");
}

TEST(CoreXMLTree, ViewsAndTypeNames) {
  Document document("<a><b/></a>");
  CoreXMLTree view;
  EXPECT_FALSE(view.IsValid());
  view = document.Tree();
  EXPECT_TRUE(view.IsNodeType(kCFXMLNodeTypeDocument));
  // Taken after view was assigned, so the later comparison covers copying, reassigning and
  // destroying a second view.
  const CFIndex retained = CFGetRetainCount(document.Tree());
  {
    CoreXMLTree copy = view;
    copy = view.GetChild(0);
    EXPECT_TRUE(copy.IsNodeType(kCFXMLNodeTypeElement));
  }
  EXPECT_EQ(CFGetRetainCount(document.Tree()), retained);  // views never retain

  // The codes 0 and 16 lie just outside the tested ends 1 and 15 and must give the fallback text.
  const std::pair<CFXMLNodeTypeCode, const char*> names[] = {
      {1, "document"}, {2, "element"}, {6, "text"}, {7, "CDATA section"}, {10, "entity reference"},
      {12, "whitespace"}, {15, "attribute list declaration"}, {0, "unknown node type"}, {16, "unknown node type"},
  };
  for (const auto& [type, name] : names) EXPECT_STREQ(CoreXMLTree::NodeTypeName(type), name);
}

}  // namespace
