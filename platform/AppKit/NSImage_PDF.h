// Images of PDF pages: page 1 drawn into a bitmap of the page's size (one pixel a point), or, for a page
// larger than kMaxPDFImageSide points on a side, scaled down to that many pixels on its longer side. The
// bundle lookup finds a name without extension as the main bundle's resource name.pdf.
#pragma once

#include "NSImage.h"

constexpr CGFloat kMaxPDFImageSide = 2048;

// Nil when the file holds no PDF page (or is no regular file, or larger than the PDF reader reads).
// Autoreleased.
NSImage* NSImageWithPDFFile(NSString* path);
// The main bundle's name.pdf (a trailing ".pdf" in the name is accepted too); nil when there is none.
NSImage* NSImagePDFResourceNamed(NSString* name);
