// libFuzzer target for PDF files as pictures arrive in the mask editor and the presets (a dropped file, a
// bundle resource): the bytes are written to a file and read as an image of its first page, which must be
// drawn no larger than kMaxPDFImageSide pixels on a side whatever size the page claims.
#include <AppKit/AppKit.h>
#include <AppKit/NSImage_PDF.h>
#include <Testing/FuzzInputFile.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string& path = Testing::WriteFuzzInput(bytes, size);
  NS::AutoreleasePool pool;
  NSImage* image = NSImageWithPDFFile(NSString::stringWithUTF8String(path.c_str()));
  if (!image) return 0;
  auto* rep = dynamic_cast<NSBitmapImageRep*>(image->bestRepresentation());
  if (!rep || rep->pixelsWide() <= 0 || rep->pixelsHigh() <= 0 || rep->pixelsWide() > NSInteger(kMaxPDFImageSide) ||
      rep->pixelsHigh() > NSInteger(kMaxPDFImageSide))
    std::abort();
  return 0;
}
