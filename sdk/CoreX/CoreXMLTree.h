// A reading view on a CoreFoundation XML tree: children by node type, name and index, element
// attributes and texts, and mixed content (text, entity references, line breaks) flattened into one
// string. The view never retains its tree: whoever parsed the tree keeps it alive while views exist.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

class CoreXMLTree {
public:
  CoreXMLTree() = default;
  CoreXMLTree(CFXMLTreeRef tree) : mTree(tree) {}  // NOLINT: a view converts from its tree
  CoreXMLTree(const CoreXMLTree&) = default;
  CoreXMLTree& operator=(CFXMLTreeRef tree);
  CoreXMLTree& operator=(const CoreXMLTree& other);
  ~CoreXMLTree() { mTree = nullptr; }

  bool IsValid() const { return mTree != nullptr; }
  CFXMLTreeRef GetTree() const { return mTree; }
  CFXMLNodeRef GetNode() const;
  CFXMLNodeTypeCode GetNodeType() const;  // 0 without a node
  bool IsNodeType(CFXMLNodeTypeCode type) const { return GetNode() && GetNodeType() == type; }

  // Children: type 0 is any type, a null name any name; names (UTF-8) compare ignoring case.
  // The index counts from 0 among the matching children.
  CoreXMLTree GetChild(CFIndex index, CFXMLNodeTypeCode type = 0, const char* name = nullptr) const;
  CFIndex GetChildCount(CFXMLNodeTypeCode type = 0, const char* name = nullptr) const;
  CoreXMLTree GetChildElement(const char* name, CFIndex index = 0) const;
  CFIndex GetChildElementCount(const char* name) const;
  // Every matching child in order, for walks over all of them: taking them one by one by index walks the
  // children before each again.
  std::vector<CoreXMLTree> GetChildren(CFXMLNodeTypeCode type = 0, const char* name = nullptr) const;
  std::vector<CoreXMLTree> GetChildElements(const char* name) const;
  bool HasChildElement(const char* name, CFIndex index = 0) const;

  // The node's string (an element's name, a text's text, an entity reference's name); not retained.
  CFStringRef GetNodeValue() const;
  bool GetNodeValue(std::string& out_value) const;
  // The name of the child element (not retained).
  CFStringRef GetElementValue(const char* name, CFIndex index = 0) const;
  // The text of the child element: its (first) text child's value, not retained.
  CFStringRef GetElementChildTextValue(const char* name, CFIndex index = 0) const;
  // The flattened content of the children; a new string the caller releases.
  CFMutableStringRef GetEntityText(bool recurse) const;
  CFMutableStringRef GetElementEntityText(const char* name, CFIndex index = 0) const;

  // Attributes, of elements only. An element written as a single tag has none for this view.
  const CFXMLElementInfo* GetElementInfo() const;
  bool GetAttribute(CFStringRef in_attribute_name, CFStringRef& outAttributeValue) const;
  bool GetAttribute(const char* in_attribute_name, std::string& out_attribute) const;
  bool GetAttribute(CFIndex in_attribute_n, CFStringRef& outAttributeName, CFStringRef& outAttributeValue) const;
  bool GetAttribute(CFIndex in_attribute_n, std::string& out_attributeName, std::string& out_attributeValue) const;
  bool HasAttribute(CFStringRef in_attribute_name) const;
  CFIndex GetAttributeCount() const;

  // Two log lines: the references, node type and child count, then the node's value.
  void TraceNode(const char* label) const;
  // "document", "element", ... for a node type code; "unknown node type" for any other.
  static const char* NodeTypeName(CFXMLNodeTypeCode type);

private:
  // Calls `found` with each matching child in order until it answers false.
  template <class Found>
  void ForEachChild(CFXMLNodeTypeCode type, const char* name, Found found) const;

  CFXMLTreeRef mTree = nullptr;
};

// The string's UTF-8 text into `out` (cleared first); false with a report for null or a failed conversion.
bool std_stringFromCFStringRef(CFStringRef inStringRef, std::string& out);
