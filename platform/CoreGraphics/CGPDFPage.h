// PDF pages. A page is presented as displayed: its /Rotate is already applied (so the rotation angle
// is 0) and every box is its crop box, placed at the crop box's origin with the displayed size.
#pragma once

#include "CGAffineTransform.h"
#include "CGPDFDocument.h"

enum CGPDFBox : int32_t {
  kCGPDFMediaBox = 0,
  kCGPDFCropBox = 1,
  kCGPDFBleedBox = 2,
  kCGPDFTrimBox = 3,
  kCGPDFArtBox = 4,
};

CFTypeID CGPDFPageGetTypeID();
CGPDFPageRef CGPDFPageRetain(CGPDFPageRef page);
void CGPDFPageRelease(CGPDFPageRef page);
CGPDFDocumentRef CGPDFPageGetDocument(CGPDFPageRef page);
size_t CGPDFPageGetPageNumber(CGPDFPageRef page);
CGRect CGPDFPageGetBoxRect(CGPDFPageRef page, CGPDFBox box);
int CGPDFPageGetRotationAngle(CGPDFPageRef page);
// Maps the box into `rect`: rotated by `rotate` (a multiple of 90 degrees), scaled down (never up)
// to fit, with equal scales when preserveAspectRatio, and centred.
CGAffineTransform CGPDFPageGetDrawingTransform(CGPDFPageRef page, CGPDFBox box, CGRect rect, int rotate,
                                               bool preserveAspectRatio);
