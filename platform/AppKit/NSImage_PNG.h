// Images of PNG files, read with libpng into a bitmap of the file's pixel size (R,G,B,A premultiplied, one
// pixel a point).
#pragma once

#include "NSImage.h"

// Nil when the file is no PNG libpng reads or is larger than 16384 pixels a side. Autoreleased.
NSImage* NSImageWithPNGFile(NSString* path);
