/*
 * Keeps an XML node's type, string and type-specific record together, and hangs such nodes on
 * CFTree. CFXMLNodeCreate builds the node with its string, then has SetInfo take over the record;
 * a type that SetInfo refuses gives null. The getters hand out the node's own pointers without
 * retaining, so a caller who outlives the node must retain or copy what it needs. A tree holds its
 * node as the context's info pointer, and CFXMLTreeGetNode reads it back from there.
 */
#include "CFXMLNode.h"

#include "CFRuntime.h"
#include "CFStringObject.h"

namespace CF {

// A node owns copies of the CF objects its info record points to.
class XMLNode final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFXMLNode");
    return type;
  }
  // The string is copied so that later changes to a mutable one reach neither the node nor its
  // hash.
  XMLNode(CFXMLNodeTypeCode type, CFStringRef string, CFIndex version)
      : Object(Type()), mType(type), mString(string ? CFStringCreateCopy(nullptr, string) : nullptr),
        mVersion(version) {}
  ~XMLNode() override {
    CFRelease(mString);
    CFRelease(mElement.attributes);
    CFRelease(mElement.attributeOrder);
    CFRelease(mInstruction.dataString);
    CFRelease(mDocument.sourceURL);
    CFRelease(mDocumentType.externalID.systemID);
    CFRelease(mDocumentType.externalID.publicID);
  }

  // Copies `info` as the record of this node's type; false when the type keeps no record we know.
  bool SetInfo(const void* info) {
    // `info` carries no tag, so it must point to the record that belongs to mType; null is
    // accepted and gives defaults. Call this once per node, since it overwrites the fields without
    // releasing what they held.
    switch (mType) {
      case kCFXMLNodeTypeElement: {
        const auto* e = static_cast<const CFXMLElementInfo*>(info);
        // Without attributes the element gets an empty dictionary and array, so readers of the
        // record find collections there instead of null.
        mElement.attributes = e && e->attributes ? CFDictionaryCreateCopy(nullptr, e->attributes)
                                                 : CFDictionaryCreate(nullptr, nullptr, nullptr, 0,
                                                                      &kCFTypeDictionaryKeyCallBacks,
                                                                      &kCFTypeDictionaryValueCallBacks);
        mElement.attributeOrder = e && e->attributeOrder ? CFArrayCreateCopy(nullptr, e->attributeOrder)
                                                         : CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
        mElement.isEmpty = e && e->isEmpty;
        mInfo = &mElement;
        return true;
      }
      case kCFXMLNodeTypeProcessingInstruction: {
        const auto* i = static_cast<const CFXMLProcessingInstructionInfo*>(info);
        mInstruction.dataString = i && i->dataString ? CFStringCreateCopy(nullptr, i->dataString) : nullptr;
        mInfo = &mInstruction;
        return true;
      }
      case kCFXMLNodeTypeDocument: {
        const auto* d = static_cast<const CFXMLDocumentInfo*>(info);
        // Typed as a plain CF object, the URL has no copy function to go through, so the node
        // shares it by reference.
        mDocument.sourceURL = d ? CFRetain(d->sourceURL) : nullptr;
        mDocument.encoding = d ? d->encoding : kCFStringEncodingUTF8;
        mInfo = &mDocument;
        return true;
      }
      case kCFXMLNodeTypeDocumentType: {
        const auto* d = static_cast<const CFXMLDocumentTypeInfo*>(info);
        mDocumentType.externalID.systemID = d ? CFRetain(d->externalID.systemID) : nullptr;
        mDocumentType.externalID.publicID =
            d && d->externalID.publicID ? CFStringCreateCopy(nullptr, d->externalID.publicID) : nullptr;
        mInfo = &mDocumentType;
        return true;
      }
      case kCFXMLNodeTypeEntityReference: {
        const auto* r = static_cast<const CFXMLEntityReferenceInfo*>(info);
        mEntityReference.entityType = r ? r->entityType : kCFXMLEntityTypeParsedInternal;
        mInfo = &mEntityReference;
        return true;
      }
      case kCFXMLNodeTypeComment: case kCFXMLNodeTypeText: case kCFXMLNodeTypeCDATASection:
      case kCFXMLNodeTypeWhitespace:
        // For these types the string is the whole content: `info` is ignored and Info() stays
        // null.
        return true;
      default:
        return false;
    }
  }

  CFXMLNodeTypeCode NodeType() const { return mType; }
  CFStringRef String() const { return mString; }
  const void* Info() const { return mInfo; }
  CFIndex Version() const { return mVersion; }

  // Version takes no part, nor do the document and document type records: two document nodes with
  // equal strings are equal even if their encodings differ.
  bool Equals(const Object& other) const override {
    const auto& n = static_cast<const XMLNode&>(other);
    if (mType != n.mType || !CFEqual(mString, n.mString)) return false;
    switch (mType) {
      case kCFXMLNodeTypeElement:
        return mElement.isEmpty == n.mElement.isEmpty && CFEqual(mElement.attributes, n.mElement.attributes) &&
               CFEqual(mElement.attributeOrder, n.mElement.attributeOrder);
      case kCFXMLNodeTypeProcessingInstruction:
        return CFEqual(mInstruction.dataString, n.mInstruction.dataString);
      case kCFXMLNodeTypeEntityReference:
        return mEntityReference.entityType == n.mEntityReference.entityType;
      default:
        return true;
    }
  }
  // Built from the type and string, which Equals also requires to match, so equal nodes hash
  // alike. Elements that differ only in attributes share a hash.
  CFHashCode Hash() const override { return CFHashCode(mType) ^ CFHash(mString); }
  std::string Description() const override {
    return "<CFXMLNode type " + std::to_string(mType) + " \"" + (mString ? AsString(mString)->UTF8() : "") + "\">";
  }

private:
  CFXMLNodeTypeCode mType;
  CFStringRef mString;
  CFIndex mVersion;
  // Points at one of the records below, inside this same object, so it is valid only while the
  // node lives.
  const void* mInfo = nullptr;
  // The records start zeroed. SetInfo fills just the one for mType, while the destructor goes over
  // the object fields of them all.
  CFXMLElementInfo mElement{};
  CFXMLProcessingInstructionInfo mInstruction{};
  CFXMLDocumentInfo mDocument{};
  CFXMLDocumentTypeInfo mDocumentType{};
  CFXMLEntityReferenceInfo mEntityReference{};
};

namespace {
const XMLNode* AsNode(CFXMLNodeRef ref) { return Cast<XMLNode>(ref, XMLNode::Type()); }

const void* RetainInfo(const void* info) { return CFRetain(info); }
void ReleaseInfo(const void* info) { CFRelease(info); }
CFStringRef DescribeInfo(const void* info) { return CFCopyDescription(info); }
}  // namespace
}  // namespace CF

CFTypeID CFXMLNodeGetTypeID() { return CF::XMLNode::Type(); }

CFXMLNodeRef CFXMLNodeCreate(CFAllocatorRef, CFXMLNodeTypeCode xmlType, CFStringRef dataString,
                             const void* additionalInfoPtr, CFIndex version) {
  auto* node = new CF::XMLNode(xmlType, dataString, version);
  // A refused type, such as kCFXMLNodeTypeNotation, ends here and the half-made node is given up.
  if (!node->SetInfo(additionalInfoPtr)) {
    CFRelease(node);
    return nullptr;
  }
  return node;
}

CFXMLNodeRef CFXMLNodeCreateCopy(CFAllocatorRef alloc, CFXMLNodeRef origNode) {
  const auto* n = CF::AsNode(origNode);
  // Info() is already the record that fits NodeType(), so it can go back through the create path,
  // which takes its own copies or references.
  return n ? CFXMLNodeCreate(alloc, n->NodeType(), n->String(), n->Info(), n->Version()) : nullptr;
}

CFXMLNodeTypeCode CFXMLNodeGetTypeCode(CFXMLNodeRef node) {
  const auto* n = CF::AsNode(node);
  // The type codes start at 1, so 0 marks a ref that is not a node.
  return n ? n->NodeType() : 0;
}

CFStringRef CFXMLNodeGetString(CFXMLNodeRef node) {
  const auto* n = CF::AsNode(node);
  return n ? n->String() : nullptr;
}

const void* CFXMLNodeGetInfoPtr(CFXMLNodeRef node) {
  const auto* n = CF::AsNode(node);
  return n ? n->Info() : nullptr;
}

CFIndex CFXMLNodeGetVersion(CFXMLNodeRef node) {
  const auto* n = CF::AsNode(node);
  return n ? n->Version() : 0;
}

CFXMLTreeRef CFXMLTreeCreateWithNode(CFAllocatorRef alloc, CFXMLNodeRef node) {
  if (!CF::AsNode(node)) return nullptr;
  // The tree takes its own reference through RetainInfo, and the caller keeps the one it had. The
  // context's info pointer is not const, hence the cast; CFXMLTreeGetNode restores the const.
  CFTreeContext context{0, const_cast<CF::XMLNode*>(node), CF::RetainInfo, CF::ReleaseInfo, CF::DescribeInfo};
  return CFTreeCreate(alloc, &context);
}

CFXMLNodeRef CFXMLTreeGetNode(CFXMLTreeRef xmlTree) {
  CFTreeContext context{};
  CFTreeGetContext(xmlTree, &context);
  // The node comes back unretained. The tree's info must be a CF object, as AsNode looks at its
  // type.
  return CF::AsNode(static_cast<CFXMLNodeRef>(context.info));
}
