// Inside of the CoreFoundation stand-in: the XML reader under CFXMLTree and the property lists.
// Hand-written because the tree must keep entity references as nodes and know which elements were
// written as a single tag. It reads untrusted documents: nesting is bounded, entities declared in a
// document type are never expanded, and every malformed input ends in an error, not a crash.
#pragma once

#include "CFBase.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CF {

// One node of a parsed document; `type` is a CFXMLNodeTypeCode. Texts are UTF-8.
struct XMLItem {
  CFIndex type = 0;
  std::string name;   // element, processing-instruction target, document-type root name, entity name
  std::string text;   // text, whitespace, CDATA, comment, processing-instruction data
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order
  bool isEmpty = false;                                         // an element written as <a/>
  std::string publicID, systemID;                               // document type
  UInt32 encoding = 0;                                          // document: the CFStringEncoding read
  std::vector<std::unique_ptr<XMLItem>> children;
};

struct XMLReadOptions {
  bool replaceEntities = false;  // the five predefined entities become text instead of reference nodes
  bool skipWhitespace = false;   // drop text runs made only of white space
  bool skipMetaData = false;     // drop the XML declaration, processing instructions, comments, document type
  size_t maxDepth = 256;         // element nesting refused beyond this
};

struct XMLReadError {
  CFIndex status = 0;  // a CFXMLParserStatusCode
  std::string description;
  CFIndex line = 0;    // 1-based
  CFIndex location = 0;  // byte offset into the decoded text
};

class XMLReader {
public:
  // The document node, or null with `error` filled in.
  static std::unique_ptr<XMLItem> Read(const UInt8* bytes, size_t length, const XMLReadOptions& options,
                                       XMLReadError& error);
};

}  // namespace CF
