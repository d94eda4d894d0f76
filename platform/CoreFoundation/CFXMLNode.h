// CFXMLNode: one node of an XML document (its type, its string and a type-specific info record),
// and CFXMLTree, a CFTree whose nodes carry CFXMLNodes.
#pragma once

#include "CFArray.h"
#include "CFBase.h"
#include "CFDictionary.h"
#include "CFString.h"
#include "CFTree.h"

namespace CF {
class XMLNode;
}

typedef const CF::XMLNode* CFXMLNodeRef;
typedef CFTreeRef CFXMLTreeRef;

enum { kCFXMLNodeCurrentVersion = 1 };

typedef CFIndex CFXMLNodeTypeCode;
enum : CFXMLNodeTypeCode {
  kCFXMLNodeTypeDocument = 1,
  kCFXMLNodeTypeElement = 2,
  kCFXMLNodeTypeAttribute = 3,
  kCFXMLNodeTypeProcessingInstruction = 4,
  kCFXMLNodeTypeComment = 5,
  kCFXMLNodeTypeText = 6,
  kCFXMLNodeTypeCDATASection = 7,
  kCFXMLNodeTypeDocumentFragment = 8,
  kCFXMLNodeTypeEntity = 9,
  kCFXMLNodeTypeEntityReference = 10,
  kCFXMLNodeTypeDocumentType = 11,
  kCFXMLNodeTypeWhitespace = 12,
  kCFXMLNodeTypeNotation = 13,
  kCFXMLNodeTypeElementTypeDeclaration = 14,
  kCFXMLNodeTypeAttributeListDeclaration = 15,
};

// Element: its attributes by name, the names in document order, and whether it was written as <a/>.
struct CFXMLElementInfo {
  CFDictionaryRef attributes;
  CFArrayRef attributeOrder;
  Boolean isEmpty;
  char _reserved[3];
};

struct CFXMLProcessingInstructionInfo {
  CFStringRef dataString;
};

// URLs are carried as plain CF objects (null when there is none).
struct CFXMLDocumentInfo {
  CFTypeRef sourceURL;
  CFStringEncoding encoding;
};

struct CFXMLExternalID {
  CFTypeRef systemID;  // a URL object when one was made; the parser leaves it null
  CFStringRef publicID;
};

struct CFXMLDocumentTypeInfo {
  CFXMLExternalID externalID;
};

typedef CFIndex CFXMLEntityTypeCode;
enum : CFXMLEntityTypeCode {
  kCFXMLEntityTypeParameter = 0,
  kCFXMLEntityTypeParsedInternal = 1,
  kCFXMLEntityTypeParsedExternal = 2,
  kCFXMLEntityTypeUnparsed = 3,
  kCFXMLEntityTypeCharacter = 4,
};

struct CFXMLEntityReferenceInfo {
  CFXMLEntityTypeCode entityType;
};

CFTypeID CFXMLNodeGetTypeID();
// The info record is copied (its CF objects retained or copied). Types 1-12 but 3, 8 and 9 are made;
// the declaration types the parser never produces answer null.
CFXMLNodeRef CFXMLNodeCreate(CFAllocatorRef alloc, CFXMLNodeTypeCode xmlType, CFStringRef dataString,
                             const void* additionalInfoPtr, CFIndex version);
CFXMLNodeRef CFXMLNodeCreateCopy(CFAllocatorRef alloc, CFXMLNodeRef origNode);
CFXMLNodeTypeCode CFXMLNodeGetTypeCode(CFXMLNodeRef node);
CFStringRef CFXMLNodeGetString(CFXMLNodeRef node);
const void* CFXMLNodeGetInfoPtr(CFXMLNodeRef node);
CFIndex CFXMLNodeGetVersion(CFXMLNodeRef node);

CFXMLTreeRef CFXMLTreeCreateWithNode(CFAllocatorRef alloc, CFXMLNodeRef node);
CFXMLNodeRef CFXMLTreeGetNode(CFXMLTreeRef xmlTree);
