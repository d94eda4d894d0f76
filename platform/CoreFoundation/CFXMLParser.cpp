/*
 * Turns the bytes of an XML document into a CFXMLTree. The reader first parses the input into a
 * tree of XMLItems; MakeTree then walks that tree from the document item down, and MakeNode gives
 * each item a CFXMLNode with the info structure its type calls for. No node is made before parsing
 * has succeeded: on failure the result is null, and the reader's error becomes a dictionary if the
 * caller asked for one.
 */
#include "CFXMLParser.h"

#include "CFNumber.h"
#include "CFRuntime.h"
#include "XMLReader.h"

const CFStringRef kCFXMLTreeErrorDescription = CFSTR("kCFXMLTreeErrorDescription");
const CFStringRef kCFXMLTreeErrorLineNumber = CFSTR("kCFXMLTreeErrorLineNumber");
const CFStringRef kCFXMLTreeErrorLocation = CFSTR("kCFXMLTreeErrorLocation");
const CFStringRef kCFXMLTreeErrorStatusCode = CFSTR("kCFXMLTreeErrorStatusCode");

namespace {

// The info structures are locals and `info` points at the one that fits the type, so that pointer
// is valid only until this function returns.
CFXMLNodeRef MakeNode(const CF::XMLItem& item, CFTypeRef dataSource, CFIndex version) {
  CFStringRef string = nullptr;
  const void* info = nullptr;
  CFXMLElementInfo element{};
  CFXMLProcessingInstructionInfo instruction{};
  CFXMLDocumentInfo document{};
  CFXMLDocumentTypeInfo documentType{};
  CFXMLEntityReferenceInfo reference{kCFXMLEntityTypeParsedInternal};
  switch (item.type) {
    case kCFXMLNodeTypeDocument:
      document = {dataSource, item.encoding};
      info = &document;
      break;
    case kCFXMLNodeTypeElement: {
      string = CF::MakeString(item.name);
      CFMutableDictionaryRef attributes =
          CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
      CFMutableArrayRef order = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
      for (const auto& [name, value] : item.attributes) {
        CFStringRef n = CF::MakeString(name);
        CFStringRef v = CF::MakeString(value);
        CFDictionarySetValue(attributes, n, v);
        // A dictionary does not keep the order of its keys, so the names are also listed as they
        // were written: for x="1" y="2" the array holds x, then y.
        CFArrayAppendValue(order, n);
        // Both collections were created with the CFType callbacks and hold their own references,
        // so the local ones are given up here.
        CFRelease(n);
        CFRelease(v);
      }
      element = {attributes, order, item.isEmpty, {}};
      info = &element;
      break;
    }
    case kCFXMLNodeTypeProcessingInstruction:
      string = CF::MakeString(item.name);
      instruction.dataString = CF::MakeString(item.text);
      info = &instruction;
      break;
    case kCFXMLNodeTypeDocumentType:
      string = CF::MakeString(item.name);
      documentType.externalID.publicID = item.publicID.empty() ? nullptr : CF::MakeString(item.publicID);
      info = &documentType;
      break;
    case kCFXMLNodeTypeEntityReference:
      string = CF::MakeString(item.name);
      info = &reference;
      break;
    // Text, white space, comments and CDATA sections carry their content as the node's string and
    // have no info, which stays null.
    default:
      string = CF::MakeString(item.text);
      break;
  }
  CFXMLNodeRef node = CFXMLNodeCreate(nullptr, item.type, string, info, version);
  CFRelease(string);
  CFRelease(element.attributes);
  CFRelease(element.attributeOrder);
  CFRelease(instruction.dataString);
  CFRelease(documentType.externalID.publicID);
  return node;
}

// Depth is bounded by the reader, so recursion here is bounded too.
CFXMLTreeRef MakeTree(const CF::XMLItem& item, CFTypeRef dataSource, CFIndex version) {
  CFXMLNodeRef node = MakeNode(item, dataSource, version);
  CFXMLTreeRef tree = CFXMLTreeCreateWithNode(nullptr, node);
  CFRelease(node);
  for (const auto& child : item.children) {
    CFXMLTreeRef subtree = MakeTree(*child, dataSource, version);
    // The subtree is complete when it is appended, and appending in the order of item.children
    // keeps document order. The parent retains it, so the local reference is released next.
    CFTreeAppendChild(tree, subtree);
    CFRelease(subtree);
  }
  return tree;
}

// The caller owns the returned dictionary.
CFDictionaryRef MakeErrorDictionary(const CF::XMLReadError& error) {
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef description = CF::MakeString(error.description);
  CFDictionarySetValue(dict, kCFXMLTreeErrorDescription, description);
  CFRelease(description);
  const std::pair<CFStringRef, CFIndex> numbers[] = {
      {kCFXMLTreeErrorLineNumber, error.line},
      {kCFXMLTreeErrorLocation, error.location},
      {kCFXMLTreeErrorStatusCode, error.status},
  };
  for (const auto& [key, value] : numbers) {
    // CFNumberCreate reads through the pointer as the type named here, so the pairs must hold
    // CFIndex; a narrower type would be read past its end.
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberCFIndexType, &value);
    CFDictionarySetValue(dict, key, number);
    CFRelease(number);
  }
  return dict;
}

}  // namespace

CFXMLTreeRef CFXMLTreeCreateFromDataWithError(CFAllocatorRef, CFDataRef xmlData, CFTypeRef dataSource,
                                              CFOptionFlags parseOptions, CFIndex versionOfNodes,
                                              CFDictionaryRef* errorDict) {
  // Cleared before anything can fail, so that after a success the caller finds null and not an old
  // pointer.
  if (errorDict) *errorDict = nullptr;
  CF::XMLReadOptions options;
  // Only these three flags are passed on. maxDepth is not set here and keeps its default.
  options.replaceEntities = parseOptions & kCFXMLParserReplacePhysicalEntities;
  options.skipWhitespace = parseOptions & kCFXMLParserSkipWhitespace;
  options.skipMetaData = parseOptions & kCFXMLParserSkipMetaData;
  CF::XMLReadError error;
  const auto document =
      CF::XMLReader::Read(CFDataGetBytePtr(xmlData), size_t(CFDataGetLength(xmlData)), options, error);
  if (!document) {
    if (errorDict) *errorDict = MakeErrorDictionary(error);
    return nullptr;
  }
  return MakeTree(*document, dataSource, versionOfNodes);
}

CFXMLTreeRef CFXMLTreeCreateFromData(CFAllocatorRef alloc, CFDataRef xmlData, CFTypeRef dataSource,
                                     CFOptionFlags parseOptions, CFIndex versionOfNodes) {
  return CFXMLTreeCreateFromDataWithError(alloc, xmlData, dataSource, parseOptions, versionOfNodes, nullptr);
}
