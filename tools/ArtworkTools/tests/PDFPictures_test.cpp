/*
 * Runs the PDF writer through a helper that captures what it prints, with a picture function that
 * records its calls in a global list. That list outlives a test, so a test clears it before it
 * draws.
 */
#include <ArtworkTools/PDFPictures.h>

#include <Testing/CapturedOutput.h>
#include <Testing/ReadFile.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using ArtworkTools::Picture;

std::vector<std::string> gDrawn;

// Notes that it was drawn and whether the page's source was opaque black, as the mask figures expect.
void Square(cairo_t* cr) {
  // Values outside the colour range: a source that is not a plain colour leaves them untouched and
  // is noted as "other".
  double r = -1, g = -1, b = -1, a = -1;
  cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a);
  gDrawn.push_back(r == 0 && g == 0 && b == 0 && a == 1 ? "black" : "other");
  cairo_rectangle(cr, 10, 10, 20, 20);
  cairo_fill(cr);
}

// The arguments are taken by value because argv needs writable strings that live until the call
// returns.
int WritePictures(std::vector<std::string> args, std::initializer_list<Picture> pictures, std::string& errors) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  Testing::CapturedOutput err(2);
  const int status = ArtworkTools::WritePDFPictures(int(argv.size()), argv.data(), 640, 480, pictures);
  errors = err.Text();
  return status;
}

TEST(PDFPictures, EachPictureIsAOnePagePDFOfTheGivenSize) {
  Testing::TemporaryFolder tmp;
  gDrawn.clear();
  std::string errors;
  EXPECT_EQ(WritePictures({"Art", tmp.path().string()}, {{"One", Square}, {"Two", Square}}, errors), 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"black", "black"}));
  for (const char* name : {"One.pdf", "Two.pdf"}) {
    const std::string pdf = Testing::ReadFile(tmp.path() / name);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // file begins with the PDF header.
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << name;
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 640 480 ]"), std::string::npos) << name;
    EXPECT_NE(pdf.find("/Count 1"), std::string::npos) << name;
  }
}

TEST(PDFPictures, AFolderThatCannotBeWrittenOrABadCommandLineFails) {
  Testing::TemporaryFolder tmp;
  gDrawn.clear();
  std::string errors;
  const std::string missing = (tmp.path() / "missing").string();
  EXPECT_EQ(WritePictures({"Art", missing}, {{"One", Square}, {"Two", Square}}, errors), 1);
  EXPECT_EQ(errors, "Art: could not write " + missing + "/One.pdf\n");
  EXPECT_TRUE(gDrawn.empty());  // nothing drawn for nothing: it stops at the first failure

  EXPECT_EQ(WritePictures({"Art"}, {{"One", Square}}, errors), 2);
  EXPECT_EQ(errors, "usage: Art <output folder>\n");
  // Three arguments are refused before the loop starts, which is why the next check finds no file
  // even though the folder is writable.
  EXPECT_EQ(WritePictures({"Art", tmp.path().string(), "more"}, {{"One", Square}}, errors), 2);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "One.pdf"));
}

}  // namespace
