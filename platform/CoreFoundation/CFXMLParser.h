// Reading XML documents into CFXMLTrees.
#pragma once

#include "CFBase.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFXMLNode.h"

enum : CFOptionFlags {
  kCFXMLParserValidateDocument = 1UL << 0,  // accepted; documents are not validated
  kCFXMLParserSkipMetaData = 1UL << 1,      // drop the XML declaration, processing instructions, comments, DTD
  kCFXMLParserReplacePhysicalEntities = 1UL << 2,  // &amp; &lt; &gt; &quot; &apos; become text
  kCFXMLParserSkipWhitespace = 1UL << 3,    // drop text made only of white space
  kCFXMLParserResolveExternalEntities = 1UL << 4,  // accepted; external entities are never fetched
  kCFXMLParserAddImpliedAttributes = 1UL << 5,     // accepted; no DTD defaults are applied
  kCFXMLParserAllOptions = 0x00FFFFFF,
  kCFXMLParserNoOptions = 0,
};

typedef CFIndex CFXMLParserStatusCode;
enum : CFXMLParserStatusCode {
  kCFXMLStatusParseNotBegun = -2,
  kCFXMLStatusParseInProgress = -1,
  kCFXMLStatusParseSuccessful = 0,
  kCFXMLErrorUnexpectedEOF = 1,
  kCFXMLErrorUnknownEncoding,
  kCFXMLErrorEncodingConversionFailure,
  kCFXMLErrorMalformedProcessingInstruction,
  kCFXMLErrorMalformedDTD,
  kCFXMLErrorMalformedName,
  kCFXMLErrorMalformedCDSect,
  kCFXMLErrorMalformedCloseTag,
  kCFXMLErrorMalformedStartTag,
  kCFXMLErrorMalformedDocument,
  kCFXMLErrorElementlessDocument,
  kCFXMLErrorMalformedComment,
  kCFXMLErrorMalformedCharacterReference,
  kCFXMLErrorMalformedParsedCharacterData,
  kCFXMLErrorNoData,
};

// Keys of the error dictionary: a CFString, and CFNumbers for the line (1-based), the byte offset
// into the decoded document and the CFXMLParserStatusCode.
extern const CFStringRef kCFXMLTreeErrorDescription;
extern const CFStringRef kCFXMLTreeErrorLineNumber;
extern const CFStringRef kCFXMLTreeErrorLocation;
extern const CFStringRef kCFXMLTreeErrorStatusCode;

// The tree of the document (its root node is of type document), or null when the data is not a
// well-formed document or nests elements more than 256 deep. `dataSource` is a URL object or null;
// it is kept in the document node's info. Unknown entity references are always kept as nodes.
CFXMLTreeRef CFXMLTreeCreateFromData(CFAllocatorRef alloc, CFDataRef xmlData, CFTypeRef dataSource,
                                     CFOptionFlags parseOptions, CFIndex versionOfNodes);
// The same; on failure `*errorDict` (when given) receives a new dictionary the caller releases.
CFXMLTreeRef CFXMLTreeCreateFromDataWithError(CFAllocatorRef alloc, CFDataRef xmlData, CFTypeRef dataSource,
                                              CFOptionFlags parseOptions, CFIndex versionOfNodes,
                                              CFDictionaryRef* errorDict);
