// Images of PDF pages: page 1 drawn into a bitmap of the page's size (one pixel a point). The bundle
// lookup finds a name without extension as the main bundle's resource name.pdf.
#pragma once

#include "NSImage.h"

// Nil when the file holds no PDF page. Autoreleased.
NSImage* NSImageWithPDFFile(NSString* path);
// The main bundle's name.pdf (a trailing ".pdf" in the name is accepted too); nil when there is none.
NSImage* NSImagePDFResourceNamed(NSString* name);
