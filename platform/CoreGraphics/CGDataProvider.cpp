/*
 * Wraps a block of bytes in a reference-counted object whose source may be borrowed memory, a
 * CFData or a file read into a vector. The creators set the same pointer and size, so readers need
 * not know the source, and they differ in what they store to keep the bytes alive. The destructor
 * undoes whichever of these was set.
 */
#include "CGObjects.h"

#include <fstream>
#include <iterator>

CFTypeID CGDataProvider::Type() {
  static const CFTypeID type = CF::RegisterType("CGDataProvider");
  return type;
}

CGDataProvider::~CGDataProvider() {
  if (mRelease) mRelease(mInfo, mBytes, mSize);
  if (mData) CFRelease(mData);
  CGDataProviderRelease(mParent);
}

CFTypeID CGDataProviderGetTypeID() { return CGDataProvider::Type(); }

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) {
  // A null pointer passes with size 0, giving an empty provider. On refusal releaseData isn't
  // called, so the caller still has to dispose of info.
  if (!data && size > 0) return nullptr;
  auto* provider = new CGDataProvider;
  provider->mBytes = static_cast<const uint8_t*>(data);
  provider->mSize = size;
  provider->mInfo = info;
  provider->mRelease = releaseData;
  return provider;
}

CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data) {
  if (!data) return nullptr;
  auto* provider = new CGDataProvider;
  provider->mData = static_cast<CFDataRef>(CFRetain(data));
  provider->mBytes = CFDataGetBytePtr(data);
  provider->mSize = size_t(CFDataGetLength(data));
  return provider;
}

CGDataProviderRef CGDataProviderCreateWithFilename(const char* filename) {
  if (!filename) return nullptr;
  std::ifstream file(filename, std::ios::binary);
  if (!file) return nullptr;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return nullptr;
  auto* provider = new CGDataProvider;
  provider->mOwned = std::move(bytes);
  // Taken after the move, because the pointer must refer to the provider's own vector and not to
  // the local one.
  provider->mBytes = provider->mOwned.data();
  provider->mSize = provider->mOwned.size();
  return provider;
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider) { return CG::Retained(provider); }
void CGDataProviderRelease(CGDataProviderRef provider) {
  if (provider) provider->Release();
}

CFDataRef CGDataProviderCopyData(CGDataProviderRef provider) {
  return provider ? CFDataCreate(nullptr, provider->mBytes, CFIndex(provider->mSize)) : nullptr;
}
