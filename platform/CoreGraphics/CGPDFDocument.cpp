/*
 * Opens PDF documents through poppler, hands out their pages and draws them into a cairo-backed
 * context. A document owns its page objects, makes each one when it is first asked for and
 * releases them when it is destroyed. Page geometry is the crop box as displayed, and both the
 * fitting transform and the drawing code start from it. Drawing turns poppler's downward y axis
 * into the upward one used here.
 */
#include "CGContextObject.h"
#include "CGPDFDocument.h"
#include "CGPDFPage.h"

#include <CoreFoundation/RegularFile.h>

#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <vector>

struct CGPDFPage final : CF::Object {
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CGPDFPage");
    return type;
  }
  CGPDFPage(PopplerPage* page, CGPDFDocument* document, size_t number)
      : CF::Object(Type()), mPage(page), mDocument(document), mNumber(number) {}
  ~CGPDFPage() override { g_object_unref(mPage); }

  // The displayed crop box.
  CGRect Box() const {
    // The corners may come in either order, so the smaller ones give the origin. The size comes
    // from poppler's page size, which already has the page's own rotation applied.
    PopplerRectangle crop;
    poppler_page_get_crop_box(mPage, &crop);
    double width = 0, height = 0;
    poppler_page_get_size(mPage, &width, &height);
    return CGRectMake(std::min(crop.x1, crop.x2), std::min(crop.y1, crop.y2), width, height);
  }

  PopplerPage* mPage;  // holds its own reference to the poppler document
  // Not retained, since the document owns the page and a retain here would form a cycle. It is
  // valid only while the document lives.
  CGPDFDocument* mDocument;
  size_t mNumber;
};

struct CGPDFDocument final : CF::Object {
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CGPDFDocument");
    return type;
  }
  explicit CGPDFDocument(PopplerDocument* document)
      : CF::Object(Type()), mDocument(document), mPages(size_t(std::max(0, poppler_document_get_n_pages(document)))) {}
  ~CGPDFDocument() override {
    // Slots of pages never asked for are still null.
    for (CGPDFPage* page : mPages)
      if (page) page->Release();
    g_object_unref(mDocument);
  }

  PopplerDocument* mDocument;
  std::vector<CGPDFPage*> mPages;  // made on first use
};

CFTypeID CGPDFDocumentGetTypeID() { return CGPDFDocument::Type(); }
CFTypeID CGPDFPageGetTypeID() { return CGPDFPage::Type(); }

CGPDFDocumentRef CGPDFDocumentCreateWithProvider(CGDataProviderRef provider) {
  if (!provider || provider->mSize == 0) return nullptr;
  // g_bytes_new copies the data, so the document does not depend on the provider afterwards.
  // CGPDFDocumentCreateWithURL needs this, as its buffer is a local vector.
  GBytes* bytes = g_bytes_new(provider->mBytes, provider->mSize);
  GError* error = nullptr;
  PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, &error);
  // Poppler keeps its own reference for as long as it needs the bytes.
  g_bytes_unref(bytes);
  if (!document) {
    if (error) g_error_free(error);
    return nullptr;
  }
  return new CGPDFDocument(document);
}

CGPDFDocumentRef CGPDFDocumentCreateWithURL(CFURLRef url) {
  char path[4096];
  if (!url || !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path))
    return nullptr;
  std::vector<uint8_t> bytes;
  if (CF::ReadRegularFile(path, kCGPDFDocumentMaxFileBytes, bytes) != CF::FileProblem::None) return nullptr;
  // Borrows the vector without a release callback; the vector must outlive the creation call
  // below, and does.
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
  CGPDFDocumentRef document = CGPDFDocumentCreateWithProvider(provider);
  CGDataProviderRelease(provider);
  return document;
}

CGPDFDocumentRef CGPDFDocumentRetain(CGPDFDocumentRef document) { return CG::Retained(document); }
void CGPDFDocumentRelease(CGPDFDocumentRef document) {
  if (document) document->Release();
}

size_t CGPDFDocumentGetNumberOfPages(CGPDFDocumentRef document) { return document ? document->mPages.size() : 0; }

// Pages count from 1 here and from 0 in poppler, so page 1 is slot 0. The page returned is
// borrowed from the document, and asking again gives the same object.
CGPDFPageRef CGPDFDocumentGetPage(CGPDFDocumentRef document, size_t pageNumber) {
  if (!document || pageNumber < 1 || pageNumber > document->mPages.size()) return nullptr;
  // A reference into the vector, so the assignment below fills the slot. A page that fails to load
  // leaves it null and is tried again next time.
  CGPDFPage*& page = document->mPages[pageNumber - 1];
  if (!page) {
    PopplerPage* p = poppler_document_get_page(document->mDocument, int(pageNumber - 1));
    if (!p) return nullptr;
    page = new CGPDFPage(p, document, pageNumber);
  }
  return page;
}

CGPDFPageRef CGPDFPageRetain(CGPDFPageRef page) { return CG::Retained(page); }
void CGPDFPageRelease(CGPDFPageRef page) {
  if (page) page->Release();
}
CGPDFDocumentRef CGPDFPageGetDocument(CGPDFPageRef page) { return page ? page->mDocument : nullptr; }
size_t CGPDFPageGetPageNumber(CGPDFPageRef page) { return page ? page->mNumber : 0; }
// The kind of box is ignored: each one gives the displayed crop box.
CGRect CGPDFPageGetBoxRect(CGPDFPageRef page, CGPDFBox) { return page ? page->Box() : CGRectNull; }
// The rotation is already part of the box's size and of poppler's rendering; reporting it would
// make callers turn the page twice.
int CGPDFPageGetRotationAngle(CGPDFPageRef) { return 0; }

CGAffineTransform CGPDFPageGetDrawingTransform(CGPDFPageRef page, CGPDFBox box, CGRect rect, int rotate,
                                               bool preserveAspectRatio) {
  if (!page) return CGAffineTransformIdentity;
  const CGRect b = CGPDFPageGetBoxRect(page, box);
  rect = CGRectStandardize(rect);
  // Also keeps the divisions below from dividing by 0.
  if (b.size.width <= 0 || b.size.height <= 0) return CGAffineTransformIdentity;
  // Reduces any angle to 0..3 quarter turns, negative ones included: -90 gives (-1 + 4) % 4 = 3,
  // and 450 gives 1. Angles that are not multiples of 90 are cut towards 0.
  const int turns = ((rotate / 90) % 4 + 4) % 4;
  const bool sideways = turns % 2 == 1;
  // The page's extent after turning, which is what must fit the rectangle.
  const double w = sideways ? b.size.height : b.size.width, h = sideways ? b.size.width : b.size.height;
  // Shrinks but never enlarges. A 600 x 800 page in a 300 x 800 rectangle gets 0.5 and 1, or 0.5
  // for both when the ratio is kept; it is then centred.
  double sx = std::min(1.0, rect.size.width / w), sy = std::min(1.0, rect.size.height / h);
  if (preserveAspectRatio) sx = sy = std::min(sx, sy);
  // Box centre to origin, turn (clockwise, as a page turns), scale, origin to the rectangle's centre.
  CGAffineTransform t = CGAffineTransformMakeTranslation(-CGRectGetMidX(b), -CGRectGetMidY(b));
  // Concatenation applies the new step after those already in t, so the order of these calls
  // matters: turning and scaling must happen while the box's centre is at the origin.
  t = CGAffineTransformConcat(t, CGAffineTransformMakeRotation(-turns * M_PI / 2));
  t = CGAffineTransformConcat(t, CGAffineTransformMakeScale(sx, sy));
  t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(CGRectGetMidX(rect), CGRectGetMidY(rect)));
  // Quarter turns should land exactly on whole numbers.
  for (CGFloat* v : {&t.a, &t.b, &t.c, &t.d})
    if (std::fabs(*v) < 1e-12) *v = 0;
  return t;
}

void CGContextDrawPDFPage(CGContextRef c, CGPDFPageRef page) {
  if (!c || !page) return;
  const CGRect box = page->Box();
  // Drops any path left in the context, so it cannot join the clip rectangle built below.
  cairo_new_path(c->mCairo);
  c->Render(c->UserRectBox(box), false, [&](double) {
    cairo_t* cr = c->mCairo;
    cairo_save(cr);
    // Together with the flip, this puts poppler's (0, 0) at the box's top left and its (0, height)
    // at the box's origin.
    cairo_translate(cr, box.origin.x, box.origin.y + box.size.height);
    cairo_scale(cr, 1, -1);  // poppler draws y down from the box's top left
    cairo_rectangle(cr, 0, 0, box.size.width, box.size.height);
    // Keeps content outside the crop box from being painted; the restore below lifts this clip and
    // the flip again.
    cairo_clip(cr);
    poppler_page_render(page->mPage, cr);
    cairo_restore(cr);
  });
}
