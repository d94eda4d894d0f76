/*
 * Checks PDF reading and drawing against a two-page PDF that is written to disk anew for each
 * fixture test. The fixture opens it through a file provider and afterwards closes the document
 * and deletes the file. Its tests cover page lookup, boxes, the transform that fits a page into a
 * rectangle, drawn pixels and opening by URL. The last test stands outside the fixture and checks
 * that bad input gives null.
 */
#include <CoreGraphics/CoreGraphics.h>

#include <Testing/TestPDF.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// The two-page test PDF in a folder of this process.
std::filesystem::path MakePDF() {
  // The process id keeps test processes that run at the same time out of each other's folder,
  // which matters because TearDown deletes the whole folder.
  const auto dir = std::filesystem::temp_directory_path() / ("cgpdf-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "test.pdf";
  Testing::WriteTestPDF(path, true);
  return path;
}

class CGPDF : public testing::Test {
 protected:
  void SetUp() override {
    path = MakePDF();
    CGDataProviderRef provider = CGDataProviderCreateWithFilename(path.c_str());
    ASSERT_NE(provider, nullptr);
    document = CGPDFDocumentCreateWithProvider(provider);
    // The provider is let go before the document is checked, so it is released whether or not the
    // document opened.
    CGDataProviderRelease(provider);
    ASSERT_NE(document, nullptr);
  }
  void TearDown() override {
    CGPDFDocumentRelease(document);
    std::filesystem::remove_all(path.parent_path());
  }
  std::filesystem::path path;
  // Starts null because TearDown also runs when SetUp stops at its first ASSERT, before the
  // document is assigned.
  CGPDFDocumentRef document = nullptr;
};

TEST_F(CGPDF, PagesAndBoxes) {
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(document), 2u);
  // Pages count from 1, so for two pages 0 and 3 are the nearest numbers out of range.
  EXPECT_EQ(CGPDFDocumentGetPage(document, 0), nullptr);
  EXPECT_EQ(CGPDFDocumentGetPage(document, 3), nullptr);
  CGPDFPageRef first = CGPDFDocumentGetPage(document, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CGPDFDocumentGetPage(document, 1), first);
  EXPECT_EQ(CGPDFPageGetPageNumber(first), 1u);
  EXPECT_EQ(CGPDFPageGetDocument(first), document);
  EXPECT_TRUE(CGRectEqualToRect(CGPDFPageGetBoxRect(first, kCGPDFMediaBox), CGRectMake(0, 0, 200, 100)));
  EXPECT_TRUE(CGRectEqualToRect(CGPDFPageGetBoxRect(CGPDFDocumentGetPage(document, 2), kCGPDFMediaBox),
                                CGRectMake(0, 0, 50, 50)));

  struct Case {
    CGRect rect;
    bool preserve;
    CGAffineTransform expected;
  };
  const Case cases[] = {
      {CGRectMake(0, 0, 100, 50), true, {0.5, 0, 0, 0.5, 0, 0}},       // scaled down to fit
      {CGRectMake(0, 0, 400, 300), true, {1, 0, 0, 1, 100, 100}},      // never up: centred
      {CGRectMake(0, 0, 100, 100), true, {0.5, 0, 0, 0.5, 0, 25}},     // the narrower scale, centred
      {CGRectMake(0, 0, 100, 25), false, {0.5, 0, 0, 0.25, 0, 0}},     // each side on its own
      {CGRectMake(10, 20, 200, 100), true, {1, 0, 0, 1, 10, 20}},
  };
  for (const Case& k : cases) {
    // The page is 200 x 100. A 100 x 100 rectangle allows scales 0.5 and 1; the smaller wins, the
    // page becomes 50 high and (100 - 50) / 2 = 25 centres it. The expected values are exact in
    // binary, so plain equality works.
    const CGAffineTransform t = CGPDFPageGetDrawingTransform(first, kCGPDFMediaBox, k.rect, 0, k.preserve);
    EXPECT_TRUE(CGAffineTransformEqualToTransform(t, k.expected))
        << t.a << " " << t.d << " " << t.tx << " " << t.ty;
  }
  // A quarter turn makes the page 100 x 200, which fills the rectangle at scale 1. Rotation can
  // round, hence the tolerance below.
  const CGAffineTransform turned = CGPDFPageGetDrawingTransform(first, kCGPDFMediaBox, CGRectMake(0, 0, 100, 200), 90, true);
  const CGRect placed = CGRectApplyAffineTransform(CGRectMake(0, 0, 200, 100), turned);
  EXPECT_NEAR(placed.size.width, 100, 1e-9);
  EXPECT_NEAR(placed.size.height, 200, 1e-9);
}

TEST_F(CGPDF, PageOneDrawnIntoABitmap) {
  std::vector<uint8_t> memory(100 * 50 * 4, 0);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef c = CGBitmapContextCreate(memory.data(), 100, 50, 8, 400, space, kCGImageAlphaPremultipliedFirst);
  CGColorSpaceRelease(space);
  CGPDFPageRef page = CGPDFDocumentGetPage(document, 1);
  CGContextSaveGState(c);
  CGContextConcatCTM(c, CGPDFPageGetDrawingTransform(page, kCGPDFMediaBox, CGRectMake(0, 0, 100, 50), 0, true));
  CGContextDrawPDFPage(c, page);
  CGContextRestoreGState(c);
  CGContextRelease(c);
  // Bytes run alpha, red, green, blue, with 100 pixels to a row: pixel(90, 25) starts at (25 * 100
  // + 90) * 4 = 10360.
  auto pixel = [&](size_t x, size_t row) { return &memory[(row * 100 + x) * 4]; };
  for (size_t row : {0, 25, 49}) {
    EXPECT_EQ(pixel(10, row)[0], 255);
    EXPECT_EQ(pixel(10, row)[1], 255) << row;  // red
    EXPECT_EQ(pixel(10, row)[3], 0);
    EXPECT_EQ(pixel(90, row)[3], 255) << row;  // blue
    EXPECT_EQ(pixel(90, row)[1], 0);
  }
  // Half scale puts the middle of the page at x = 50, so these two pixels bracket the edge between
  // the colours.
  EXPECT_EQ(pixel(48, 10)[1], 255);
  EXPECT_EQ(pixel(51, 10)[3], 255);
}

TEST_F(CGPDF, OpensFileURLs) {
  const CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.string().size()), false);
  CGPDFDocumentRef fromURL = CGPDFDocumentCreateWithURL(url);
  ASSERT_NE(fromURL, nullptr);
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(fromURL), 2u);
  CGPDFDocumentRelease(fromURL);
  CFRelease(url);
  EXPECT_EQ(CGPDFDocumentCreateWithURL(nullptr), nullptr);
}

TEST(CGPDFDocument, RefusesBytesThatAreNoPDF) {
  const char junk[] = "%PDF-1.4 but nothing else";
  // With no release callback, junk stays owned by this function and must outlive the provider.
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, junk, sizeof junk, nullptr);
  EXPECT_EQ(CGPDFDocumentCreateWithProvider(provider), nullptr);
  CGDataProviderRelease(provider);
  EXPECT_EQ(CGDataProviderCreateWithFilename("/nonexistent/file.pdf"), nullptr);
}

}  // namespace
