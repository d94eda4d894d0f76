// Data providers: the bytes behind an image or a PDF document.
#pragma once

#include "CGBase.h"

struct CGDataProvider;
typedef CGDataProvider* CGDataProviderRef;

// Called once, when the provider is freed.
typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, size_t size);

CFTypeID CGDataProviderGetTypeID();
// Borrows `data`: it must stay valid until the release callback (when given) is called.
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData);
// Retains the CFData.
CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data);
// Reads the whole file now; null when it cannot be read.
CGDataProviderRef CGDataProviderCreateWithFilename(const char* filename);
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider);
void CGDataProviderRelease(CGDataProviderRef provider);
// A copy of the bytes, owned by the caller.
CFDataRef CGDataProviderCopyData(CGDataProviderRef provider);
