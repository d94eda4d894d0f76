// libFuzzer target for the XML reader, through both of its users: CFXMLTree (with options taken from
// the first byte) and the property-list reader, whose results must survive a write and a re-read.
#include <CoreFoundation/CoreFoundation.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Walks the whole tree so that every node and info record is touched.
size_t Walk(CFXMLTreeRef tree) {
  size_t n = 1;
  CFXMLNodeRef node = CFXMLTreeGetNode(tree);
  if (CFXMLNodeGetTypeCode(node) == kCFXMLNodeTypeElement) {
    const auto* info = static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(node));
    if (CFArrayGetCount(info->attributeOrder) != CFDictionaryGetCount(info->attributes)) std::abort();
  }
  for (CFTreeRef child = CFTreeGetFirstChild(tree); child; child = CFTreeGetNextSibling(child)) n += Walk(child);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const CFOptionFlags options = bytes[0] & (kCFXMLParserSkipMetaData | kCFXMLParserReplacePhysicalEntities |
                                            kCFXMLParserSkipWhitespace);
  CFDataRef data = CFDataCreate(nullptr, bytes + 1, CFIndex(size - 1));
  CFDictionaryRef error = nullptr;
  CFXMLTreeRef tree =
      CFXMLTreeCreateFromDataWithError(nullptr, data, nullptr, options, kCFXMLNodeCurrentVersion, &error);
  if (tree) Walk(tree);
  else if (!error) std::abort();
  CFRelease(tree);
  CFRelease(error);

  CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
  if (plist) {
    CFDataRef written = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!written) std::abort();
    CFPropertyListRef again = CFPropertyListCreateWithData(nullptr, written, 0, nullptr, nullptr);
    const std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(written)), size_t(CFDataGetLength(written)));
    if (!again || (text.find("<real>nan") == std::string::npos && !CFEqual(plist, again))) std::abort();
    CFRelease(again);
    CFRelease(written);
    CFRelease(plist);
  }
  CFRelease(data);
  return 0;
}
