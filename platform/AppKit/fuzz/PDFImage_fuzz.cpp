// libFuzzer target for PDF files as pictures arrive in the mask editor and the presets (a dropped file, a
// bundle resource): the bytes are written to a file and read as an image of its first page, which must be
// drawn no larger than kMaxPDFImageSide pixels on a side whatever size the page claims.
#include <AppKit/AppKit.h>
#include <AppKit/NSImage_PDF.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/lumivex-pdf-fuzz-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (!file) std::abort();
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) std::abort();

  NS::AutoreleasePool pool;
  NSImage* image = NSImageWithPDFFile(NSString::stringWithUTF8String(InputPath().c_str()));
  if (!image) return 0;
  auto* rep = dynamic_cast<NSBitmapImageRep*>(image->bestRepresentation());
  if (!rep || rep->pixelsWide() <= 0 || rep->pixelsHigh() <= 0 || rep->pixelsWide() > NSInteger(kMaxPDFImageSide) ||
      rep->pixelsHigh() > NSInteger(kMaxPDFImageSide))
    std::abort();
  return 0;
}
