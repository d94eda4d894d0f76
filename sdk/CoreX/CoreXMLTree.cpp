/*
 * Reads a CoreFoundation XML tree through views that hold one unretained tree pointer. Child
 * lookups all go through ForEachChild, which filters by node type and name; the element variants
 * only fix the type. Missing children come back as invalid views, so a lookup must be tested with
 * IsValid before the next one is made on it. Attribute reads pass through GetElementInfo, which
 * admits elements only. Strings returned as CFStringRef belong to the tree, while the flattening
 * functions create new strings for the caller to release.
 */
#include "CoreXMLTree.h"

#include "CoreMachDebugLog.h"

#include <cstdlib>

namespace {

// The name as a CFString (owned) for comparisons; null for a null name.
CFStringRef CreateName(const char* name) {
  return name ? CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8) : nullptr;
}

bool Matches(CFXMLTreeRef child, CFXMLNodeTypeCode type, const char* name, CFStringRef nameString) {
  CFXMLNodeRef node = CFXMLTreeGetNode(child);
  if (!node) return false;
  if (type != 0 && CFXMLNodeGetTypeCode(node) != type) return false;
  if (!name) return true;
  CFStringRef value = CFXMLNodeGetString(node);
  // nameString is null here when the name was not valid UTF-8. Such a name matches nothing,
  // because only a null `name` stands for any name.
  return nameString && value && CFStringCompare(value, nameString, kCFCompareCaseInsensitive) == kCFCompareEqualTo;
}

bool NameIs(CFStringRef value, CFStringRef name) {
  return value && CFStringCompare(value, name, kCFCompareCaseInsensitive) == kCFCompareEqualTo;
}

// The replacement of an entity reference by its name; null for an entity without a rule.
CFStringRef EntityReplacement(CFStringRef name) {
  struct Rule {
    CFStringRef name;
    CFStringRef text;
  };
  // Names compare ignoring case, so "LT" gives "<" just as "lt" does. The texts are constants and
  // are not released by the caller.
  static const Rule kRules[] = {
      {CFSTR("lt"), CFSTR("<")},
      {CFSTR("gt"), CFSTR(">")},
      {CFSTR("quot"), CFSTR("\"")},
      {CFSTR("amp"), CFSTR("&")},
      {CFSTR("rsquo"), CFSTR("\u2019")},
      {CFSTR("lsquo"), CFSTR("\u2018")},
      {CFSTR("apos"), CFSTR("'")},
  };
  for (const Rule& rule : kRules)
    if (NameIs(name, rule.name)) return rule.text;
  return nullptr;
}

}  // namespace

CoreXMLTree& CoreXMLTree::operator=(CFXMLTreeRef tree) {
  // The pointer is simply replaced: nothing is released for the old tree or retained for the new
  // one.
  mTree = tree;
  return *this;
}

CoreXMLTree& CoreXMLTree::operator=(const CoreXMLTree& other) {
  mTree = other.mTree;
  return *this;
}

CFXMLNodeRef CoreXMLTree::GetNode() const { return mTree ? CFXMLTreeGetNode(mTree) : nullptr; }

CFXMLNodeTypeCode CoreXMLTree::GetNodeType() const {
  CFXMLNodeRef node = GetNode();
  return node ? CFXMLNodeGetTypeCode(node) : 0;
}

// Children --------------------------------------------------------------------------------------

template <class Found>
void CoreXMLTree::ForEachChild(CFXMLNodeTypeCode type, const char* name, Found found) const {
  // The name is converted once for the whole walk. The loop ends with break rather than return so
  // that the release below is reached. mTree is used untested, so callers check IsValid first.
  CFStringRef nameString = CreateName(name);
  for (CFTreeRef child = CFTreeGetFirstChild(mTree); child; child = CFTreeGetNextSibling(child))
    if (Matches(child, type, name, nameString) && !found(child)) break;
  if (nameString) CFRelease(nameString);
}

CoreXMLTree CoreXMLTree::GetChild(CFIndex index, CFXMLNodeTypeCode type, const char* name) const {
  if (!VERIFY(IsValid())) return CoreXMLTree();
  CFXMLTreeRef found = nullptr;
  CFIndex matches = 0;
  ForEachChild(type, name, [&](CFXMLTreeRef child) {
    // The count before the increment is compared. For index 1, the first match compares 0 and
    // moves on; the second compares 1, sets found, and the false answer ends the walk. A negative
    // index or one past the last match leaves found null, which gives an invalid view.
    if (matches++ == index) found = child;
    return !found;
  });
  return CoreXMLTree(found);
}

CFIndex CoreXMLTree::GetChildCount(CFXMLNodeTypeCode type, const char* name) const {
  if (!VERIFY(IsValid())) return 0;
  CFIndex matches = 0;
  ForEachChild(type, name, [&](CFXMLTreeRef) {
    ++matches;
    return true;
  });
  return matches;
}

std::vector<CoreXMLTree> CoreXMLTree::GetChildren(CFXMLNodeTypeCode type, const char* name) const {
  std::vector<CoreXMLTree> children;
  if (!VERIFY(IsValid())) return children;
  ForEachChild(type, name, [&](CFXMLTreeRef child) {
    children.emplace_back(child);
    return true;
  });
  return children;
}

std::vector<CoreXMLTree> CoreXMLTree::GetChildElements(const char* name) const {
  return GetChildren(kCFXMLNodeTypeElement, name);
}

CoreXMLTree CoreXMLTree::GetChildElement(const char* name, CFIndex index) const {
  return GetChild(index, kCFXMLNodeTypeElement, name);
}

CFIndex CoreXMLTree::GetChildElementCount(const char* name) const { return GetChildCount(kCFXMLNodeTypeElement, name); }

bool CoreXMLTree::HasChildElement(const char* name, CFIndex index) const {
  // A missing child is a quiet false; only an invalid tree is reported, by GetChild.
  const CoreXMLTree child = GetChildElement(name, index);
  return child.IsValid() && child.IsNodeType(kCFXMLNodeTypeElement);
}

// Node values -----------------------------------------------------------------------------------

CFStringRef CoreXMLTree::GetNodeValue() const {
  CFXMLNodeRef nodeRef = GetNode();
  if (!VERIFY(nodeRef)) return nullptr;
  CFStringRef nodeValue;
  if (!VERIFY(nodeValue = CFXMLNodeGetString(nodeRef))) return nullptr;
  return nodeValue;
}

bool CoreXMLTree::GetNodeValue(std::string& out_value) const {
  CFStringRef value = GetNodeValue();
  if (!value) {
    // Cleared on failure so that the caller can't take an earlier value for this node's.
    out_value.clear();
    return false;
  }
  return std_stringFromCFStringRef(value, out_value);
}

CFStringRef CoreXMLTree::GetElementValue(const char* name, CFIndex index) const {
  const CoreXMLTree element = GetChildElement(name, index);
  if (!VERIFY(element.IsValid())) return nullptr;
  CFStringRef elementText;
  // The node string of an element is its tag name, spelled as in the document: asking for "title"
  // where the tag is TITLE returns "TITLE".
  if (!VERIFY(elementText = element.GetNodeValue())) return nullptr;
  return elementText;
}

CFStringRef CoreXMLTree::GetElementChildTextValue(const char* name, CFIndex index) const {
  const CoreXMLTree element = GetChildElement(name, index);
  // A missing element is a quiet null here, unlike in GetElementValue, which reports it.
  if (!element.IsValid()) return nullptr;
  // Another count is reported but doesn't stop the call. For children text "a", entity reference
  // "amp" and text "b", the count is 2 and the result is "a"; GetElementEntityText gives "a&b".
  // With no text child, the invalid view makes GetNodeValue report and return null.
  VERIFY(element.GetChildCount(kCFXMLNodeTypeText)==1);
  const CoreXMLTree text = element.GetChild(0, kCFXMLNodeTypeText, nullptr);
  CFStringRef elementText;
  if (!VERIFY(elementText = text.GetNodeValue())) return nullptr;
  return elementText;
}

// Joins the children's contributions in document order: text "x", element br and text "y" become
// "x", CR, LF, "y". Null means that the string could not be allocated; an invalid view or a node
// without children gives an empty string.
CFMutableStringRef CoreXMLTree::GetEntityText(bool recurse) const {
  CFMutableStringRef elementText = CFStringCreateMutable(kCFAllocatorDefault, 0);
  if (!VERIFY(elementText)) return nullptr;
  const CFIndex count = mTree ? CFTreeGetChildCount(mTree) : 0;
  for (CFIndex i = 0; i < count; ++i) {
    const CoreXMLTree child(CFTreeGetChildAtIndex(mTree, i));
    CFXMLNodeRef node = child.GetNode();
    if (!node) continue;
    switch (CFXMLNodeGetTypeCode(node)) {
      case kCFXMLNodeTypeElement: {
        CFStringRef name = CFXMLNodeGetString(node);
        // This comes before the test for zero children, because these elements normally have none
        // and would otherwise be logged as unknown.
        if (NameIs(name, CFSTR("br")) || NameIs(name, CFSTR("hr"))) {
          CFStringAppend(elementText, CFSTR("\r\n"));
        } else if (CFTreeGetChildCount(child.GetTree()) == 0) {
          child.TraceNode("CoreXMLTree::GetElementEntityText unknown element with zero children");
        } else if (recurse) {
          // Each nested call returns a new string, released here once its text is appended. With
          // recurse false, nested elements add nothing, though a br or hr directly below this node
          // still adds its line break.
          CFMutableStringRef appendText, releaseText;
          if (VERIFY(releaseText = appendText = child.GetEntityText(true))) {
            CFStringAppend(elementText, appendText);
            CFRelease(releaseText);
          }
        }
        break;
      }
      case kCFXMLNodeTypeText: {
        CFStringRef appendText;
        if (VERIFY(appendText = child.GetNodeValue())) CFStringAppend(elementText, appendText);
        break;
      }
      case kCFXMLNodeTypeEntityReference: {
        CFStringRef childText = CFXMLNodeGetString(node);
        if (!VERIFY(childText)) break;
        CFStringRef replacement = EntityReplacement(childText);
        // The reference "lt" adds "<"; one without a rule, such as "nbsp", adds its bare name
        // "nbsp".
        CFStringAppend(elementText, replacement ? replacement : childText);
        break;
      }
      default:
        // Other node types add their node string, so the text of a CDATA section is kept, and so
        // is that of a comment.
        if (CFStringRef text = CFXMLNodeGetString(node)) CFStringAppend(elementText, text);
        break;
    }
  }
  return elementText;
}

CFMutableStringRef CoreXMLTree::GetElementEntityText(const char* name, CFIndex index) const {
  const CoreXMLTree element = GetChildElement(name, index);
  if (!VERIFY(element.IsValid())) return nullptr;
  CFMutableStringRef elementText;
  VERIFY(elementText = element.GetEntityText(true));
  return elementText;
}

// Attributes ------------------------------------------------------------------------------------

const CFXMLElementInfo* CoreXMLTree::GetElementInfo() const {
  // The type must be checked before the cast below: the structure behind the info pointer depends
  // on the node type, and only an element's is a CFXMLElementInfo.
  if (!VERIFY(IsNodeType(kCFXMLNodeTypeElement))) return nullptr;
  CFXMLNodeRef nodeRef = GetNode();
  if (!VERIFY(nodeRef)) return nullptr;
  const CFXMLElementInfo* result;
  if (!VERIFY(result = (const CFXMLElementInfo*)CFXMLNodeGetInfoPtr(nodeRef))) return nullptr;
  return result;
}

// On success the value is borrowed from the element's dictionary. On failure outAttributeValue is
// left as it was, so callers set it to null beforehand if they mean to test it.
bool CoreXMLTree::GetAttribute(CFStringRef in_attribute_name, CFStringRef& outAttributeValue) const {
  const CFXMLElementInfo* element = GetElementInfo();
  if (!VERIFY(element)) return false;
  // A single-tag element is an expected case and fails without a report of its own; an attribute
  // missing from the dictionary is reported.
  if (element->isEmpty) return false;
  if (!VERIFY(element->attributes)) return false;
  CFStringRef attributeValue;
  if (!VERIFY(attributeValue = (CFStringRef)CFDictionaryGetValue(element->attributes, in_attribute_name))) return false;
  outAttributeValue = attributeValue;
  return true;
}

bool CoreXMLTree::GetAttribute(const char* in_attribute_name, std::string& out_attribute) const {
  out_attribute.clear();
  if (!VERIFY(in_attribute_name)) return false;
  CFStringRef attributeName = CreateName(in_attribute_name);
  if (!VERIFY(attributeName)) return false;
  CFStringRef attributeValue = nullptr;
  // There is no early return from here on, because attributeName is owned and must reach
  // CFRelease.
  bool fOk = VERIFY(GetAttribute(attributeName,attributeValue));
  if (fOk) VERIFY(fOk = std_stringFromCFStringRef(attributeValue, out_attribute));
  CFRelease(attributeName);
  return fOk;
}

// A dictionary has no order, so the index goes into attributeOrder, which keeps the order of the
// document, and the name found there is looked up in the dictionary.
bool CoreXMLTree::GetAttribute(CFIndex in_attribute_n, CFStringRef& outAttributeName,
                               CFStringRef& outAttributeValue) const {
  // Both are cleared first because the lookup by name doesn't write its output on failure. If that
  // lookup fails at the end, the name is set and the value stays null.
  outAttributeName = nullptr;
  outAttributeValue = nullptr;
  const CFXMLElementInfo* element = GetElementInfo();
  if (!VERIFY(element)) return false;
  if (element->isEmpty) return false;
  if (!VERIFY(element->attributeOrder)) return false;
  const CFIndex count = CFArrayGetCount(element->attributeOrder);
  // Valid indexes run from 0 to count - 1. One past the end is reported, a negative one just
  // fails.
  if (!VERIFY(in_attribute_n<count)) return false;
  if (in_attribute_n < 0) return false;
  CFStringRef attributeNameAtIndex;
  if (!VERIFY(attributeNameAtIndex = (CFStringRef)CFArrayGetValueAtIndex(element->attributeOrder, in_attribute_n)))
    return false;
  outAttributeName = attributeNameAtIndex;
  bool fOk;
  VERIFY(fOk = GetAttribute(attributeNameAtIndex,outAttributeValue));
  return fOk;
}

bool CoreXMLTree::GetAttribute(CFIndex in_attribute_n, std::string& out_attributeName,
                               std::string& out_attributeValue) const {
  out_attributeName.clear();
  out_attributeValue.clear();
  // These can start unset because the overload called next sets both to null before it can fail.
  CFStringRef attributeName, attributeValue;
  if (!VERIFY(GetAttribute(in_attribute_n,attributeName,attributeValue))) return false;
  if (!VERIFY(attributeName)) return false;
  if (!VERIFY(std_stringFromCFStringRef(attributeName, out_attributeName))) return false;
  bool fOk;
  VERIFY(fOk=std_stringFromCFStringRef(attributeValue, out_attributeValue));
  return fOk;
}

bool CoreXMLTree::HasAttribute(CFStringRef in_attribute_name) const {
  // The null start decides the answer: GetAttribute writes only on success, so its result can be
  // ignored. A missing attribute is reported as well as answered with false.
  CFStringRef attributeValue = nullptr;
  GetAttribute(in_attribute_name, attributeValue);
  const bool hasAttributeValue = attributeValue != nullptr;
  VERIFY(hasAttributeValue);
  return hasAttributeValue;
}

// The count is the upper bound for the indexed GetAttribute. A node that isn't an element also
// gives 0, with a report.
CFIndex CoreXMLTree::GetAttributeCount() const {
  const CFXMLElementInfo* element = GetElementInfo();
  if (!VERIFY(element)) return 0;
  if (element->isEmpty) return 0;
  if (!VERIFY(element->attributeOrder)) return 0;
  return CFArrayGetCount(element->attributeOrder);
}

// Tracing ---------------------------------------------------------------------------------------

void CoreXMLTree::TraceNode(const char* label) const {
  CFXMLNodeRef node = GetNode();
  CoreMachDebugLog("CoreXMLTree:%s tree_ref:%08lx node_ref:%08lx node_type:%d children:%d\n", label ? label : "",
                   reinterpret_cast<unsigned long>(mTree), reinterpret_cast<unsigned long>(node), int(GetNodeType()),
                   mTree ? int(CFTreeGetChildCount(mTree)) : 0);
  // A node without a string is normal, so it is tested here and the second line left out; passing
  // null on would produce a report.
  CFStringRef value = node ? CFXMLNodeGetString(node) : nullptr;
  std::string text;
  if (value && std_stringFromCFStringRef(value, text)) CoreMachDebugLog("node_value:%s\n", text.c_str());
}

const char* CoreXMLTree::NodeTypeName(CFXMLNodeTypeCode type) {
  static const char* const kNames[] = {
      "document",         "element",       "attribute",        "processing instruction",
      "comment",          "text",          "CDATA section",    "document fragment",
      "entity",           "entity reference", "document type", "whitespace",
      "notation",         "element type declaration", "attribute list declaration",
  };
  // Type codes start at 1 and the table at 0: code 2, an element, reads kNames[1]. The names must
  // stay in the order of the codes, and the limit 15 must match their number.
  return type >= 1 && type <= 15 ? kNames[type - 1] : "unknown node type";
}

bool std_stringFromCFStringRef(CFStringRef inStringRef, std::string& out) {
  out.clear();
  if (!VERIFY(inStringRef)) return false;
  // Twice the largest UTF-8 size, and room for the NUL (an empty string converts too).
  const CFIndex utf8_buffer_size =
      2 * CFStringGetMaximumSizeForEncoding(CFStringGetLength(inStringRef), kCFStringEncodingUTF8) + 1;
  // A UTF-16 unit takes at most 3 bytes in UTF-8, so a string of 3 units gets 2 * 9 + 1 = 19
  // bytes, and an empty one gets 1 byte for the NUL.
  char* utf8_buffer = static_cast<char*>(std::malloc(size_t(utf8_buffer_size)));
  if (!VERIFY(utf8_buffer)) return false;
  const bool fOk = VERIFY(CFStringGetCString(inStringRef, utf8_buffer, utf8_buffer_size, kCFStringEncodingUTF8));
  if (fOk) out = utf8_buffer;
  std::free(utf8_buffer);
  return fOk;
}
