// Small Quartz helpers: main-bundle resources, PDF pictures and the grey
// gradient of the kit's faces.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

namespace CoreGraphics {

// The main bundle's resource name.type (no subfolder); null when there is none.
// The caller releases it.
CFURLRef CopyMainBundleResourceURL(CFStringRef name, CFStringRef type);
// The same with a UTF-8 name; null when the name is not UTF-8.
CFURLRef CopyMainBundleResourceURLWithCString(const char* name, CFStringRef type);

// Page 1 of the PDF file fitted into the rectangle (media box, aspect ratio
// kept, never enlarged), after scaling the CTM by (scaleX, scaleY). Nothing for
// a missing URL, an unreadable document or a document without pages. The
// graphics state is left as it was.
void DrawPDFPageInRect(CGContextRef context, CFURLRef url, CGPoint origin, CGSize size, CGFloat scaleX, CGFloat scaleY);

// A vertical grey ramp over the rectangle, clipped to the mask: grey
// `domainStart` along the top edge to `domainEnd` along the bottom edge,
// opaque. False, and nothing drawn, without a context or a mask.
bool DrawAxialGradientInRect(CGContextRef context, CGPoint origin, CGSize size, CGImageRef mask, CGFloat domainStart,
                             CGFloat domainEnd);

}  // namespace CoreGraphics
