/*
 * These are independent functions that keep no state between calls. The drawing ones wrap their
 * changes to the context in a save and restore and release what they create before returning.
 * Missing input or a failed creation ends a call early with null, false or nothing drawn.
 */
#include "namespace_CoreGraphics_DrawingHelpers.h"

namespace CoreGraphics {

CFURLRef CopyMainBundleResourceURL(CFStringRef name, CFStringRef type) {
  // The bundle is borrowed under the Get rule and must not be released, unlike the URL returned.
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (!bundle || !name) return nullptr;
  return CFBundleCopyResourceURL(bundle, name, type, nullptr);
}

CFURLRef CopyMainBundleResourceURLWithCString(const char* name, CFStringRef type) {
  if (!name) return nullptr;
  CFStringRef string = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
  if (!string) return nullptr;
  CFURLRef url = CopyMainBundleResourceURL(string, type);
  CFRelease(string);
  return url;
}

void DrawPDFPageInRect(CGContextRef context, CFURLRef url, CGPoint origin, CGSize size, CGFloat scaleX,
                       CGFloat scaleY) {
  if (!context || !url) return;
  CGPDFDocumentRef document = CGPDFDocumentCreateWithURL(url);
  if (!document) return;
  // The page belongs to the document, so it is not released and must be used before the document
  // goes.
  if (CGPDFPageRef page = CGPDFDocumentGetPage(document, 1)) {
    const CGRect rect = {origin, size};
    CGContextSaveGState(context);
    // The scale comes first and so applies to the rectangle as well: with a scale of 2, origin
    // (10, 10) and size 100 land at (20, 20) and 200 wide. This is also how a page can exceed its
    // natural size, since the drawing transform only shrinks.
    CGContextScaleCTM(context, scaleX, scaleY);
    CGContextConcatCTM(context, CGPDFPageGetDrawingTransform(page, kCGPDFMediaBox, rect, 0, true));
    CGContextDrawPDFPage(context, page);
    CGContextRestoreGState(context);
  }
  CGPDFDocumentRelease(document);
}

namespace {

// Grey t, opaque.
void EvaluateGrey(void*, const CGFloat* in, CGFloat* out) {
  out[0] = out[1] = out[2] = in[0];
  out[3] = 1;
}

}  // namespace

bool DrawAxialGradientInRect(CGContextRef context, CGPoint origin, CGSize size, CGImageRef mask, CGFloat domainStart,
                             CGFloat domainEnd) {
  if (!context || !mask) return false;
  const CGFloat domain[2] = {domainStart, domainEnd};
  // One pair for each output, red, green, blue and alpha; results outside 0..1 are clipped to it.
  const CGFloat range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  const CGFunctionCallbacks callbacks = {0, EvaluateGrey, nullptr};
  CGFunctionRef function = CGFunctionCreate(nullptr, 1, domain, 4, range, &callbacks);
  CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  const CGRect rect = {origin, size};
  // From the top edge down, so that the domain's start lies along the top.
  CGShadingRef shading =
      function && space
          ? CGShadingCreateAxial(space, CGPointMake(CGRectGetMinX(rect), CGRectGetMaxY(rect)),
                                 CGPointMake(CGRectGetMinX(rect), CGRectGetMinY(rect)), function, false, false)
          : nullptr;
  if (shading) {
    CGContextSaveGState(context);
    CGContextClipToMask(context, rect, mask);
    CGContextDrawShading(context, shading);
    CGContextRestoreGState(context);
    CGShadingRelease(shading);
  }
  // Both releases accept null, which covers a failed creation above. The shading holds its own
  // references.
  CGColorSpaceRelease(space);
  CGFunctionRelease(function);
  return shading != nullptr;
}

}  // namespace CoreGraphics
