// PDF documents, rendered with poppler.
#pragma once

#include "CGDataProvider.h"

#include <CoreFoundation/CFURL.h>

struct CGPDFDocument;
typedef CGPDFDocument* CGPDFDocumentRef;
struct CGPDFPage;
typedef CGPDFPage* CGPDFPageRef;

CFTypeID CGPDFDocumentGetTypeID();
// Null when the bytes are not a PDF that opens without a password.
CGPDFDocumentRef CGPDFDocumentCreateWithProvider(CGDataProviderRef provider);
// PDF files larger than this are not read (the file is read whole).
constexpr size_t kCGPDFDocumentMaxFileBytes = size_t(256) << 20;
// A document read from a file URL; null for other URLs, unreadable files, anything but a regular file (a
// FIFO or device is refused without waiting for it) and files larger than kCGPDFDocumentMaxFileBytes.
CGPDFDocumentRef CGPDFDocumentCreateWithURL(CFURLRef url);
CGPDFDocumentRef CGPDFDocumentRetain(CGPDFDocumentRef document);
void CGPDFDocumentRelease(CGPDFDocumentRef document);
size_t CGPDFDocumentGetNumberOfPages(CGPDFDocumentRef document);
// Page numbers start at 1; the page belongs to the document (not retained for the caller).
CGPDFPageRef CGPDFDocumentGetPage(CGPDFDocumentRef document, size_t pageNumber);
