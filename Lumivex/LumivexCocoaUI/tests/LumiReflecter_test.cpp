#include <LumivexCocoaUI/LumiReflecterView.h>
#include <LumivexQCamOutput/QCamOutputBase.h>

#include <CocoaX/UIParamMapping/NSUIParamMapping.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

template <class T>
NS::Ref<T> View(NSRect frame) {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// A '2vuy' frame of its own memory, black (Y 0, Cb and Cr 128).
struct Frame {
  Q_2vuy_data data;
  Frame(int width, int height) {
    Q_2vuy_format format;
    format._Width = SInt16(width);
    format._Height = SInt16(height);
    format._RowBytes = size_t(width) * 2;
    EXPECT_TRUE(data.AllocateBuffer(format));
  }
  ~Frame() { data.FreeBuffer(); }
  int Y(int x, int row) const { return data.Row(row)[(x / 2) * 4 + 1 + (x & 1) * 2]; }
  int Cb(int x, int row) const { return data.Row(row)[(x / 2) * 4]; }
  bool Untouched(int x, int row) const { return Y(x, row) == 0 && Cb(x, row) == 128; }
  std::vector<UInt8> Bytes() const { return {data.PixelData(), data.PixelData() + data._PixelDataSize}; }
};

// A camera view wired as the nib wires it, with a title design whose text is "$(TITLE)" in large white
// bold letters, centred, over a half-transparent blue background.
struct Camera {
  NS::AutoreleasePool pool;
  NS::Ref<LumiReflecterView> view = View<LumiReflecterView>(NSMakeRect(0, 0, 320, 240));
  NS::Ref<NSTextField> title = View<NSTextField>(NSMakeRect(0, 0, 100, 20));
  NS::Ref<NSButton> enable = View<NSButton>(NSMakeRect(0, 0, 100, 20));
  NS::Ref<NUColorWellWithTransparency> background = View<NUColorWellWithTransparency>(NSMakeRect(0, 0, 40, 20));
  NS::Ref<LumiTitleDesign> design = NS::Ref<LumiTitleDesign>::Adopt(LumiTitleDesign::new_());
  NS::Ref<NSTextView> text = View<NSTextView>(NSMakeRect(0, 0, 400, 100));
  NS::Ref<NSSlider> height = View<NSSlider>(NSMakeRect(0, 0, 100, 20));
  NS::Ref<NSSlider> blur = View<NSSlider>(NSMakeRect(0, 0, 100, 20));
  LumiReflecter& source = *view->lumiReflecter();

  explicit Camera(double blurAmount = 0) {
    enable->setButtonType(NSButtonTypeSwitch);
    enable->setState(NSControlStateValueOn);
    NSColorWell_NSParamMapping::setColor4DParam(background, "rgba(0.0,0.0,1.0,0.5)"_ns);
    height->setMaxValue(10);
    height->setDoubleValue(1);
    blur->setDoubleValue(blurAmount);
    design->setValue_forKey(text, "_titleTextView"_ns);
    design->setValue_forKey(height, "_heightSlider"_ns);
    design->setValue_forKey(blur, "_blurSlider"_ns);
    NS::Ref<NSMutableParagraphStyle> centred = NS::Ref<NSMutableParagraphStyle>::Adopt(NSMutableParagraphStyle::new_());
    centred->setAlignment(NSTextAlignmentCenter);
    text->setTypingAttributes(NSDictionary::dictionaryWithObjectsAndKeys(
        {{NSFont::boldSystemFontOfSize(72), NSFontAttributeName},
         {NSColor::whiteColor(), NSForegroundColorAttributeName},
         {centred.get(), NSParagraphStyleAttributeName}}));
    text->setString("$(TITLE)"_ns);
    view->setValue_forKey(title, "_titleText"_ns);
    view->setValue_forKey(design, "_titleDesign"_ns);
    view->setValue_forKey(enable, "_titleEnable"_ns);
    view->setValue_forKey(background, "titleBackgroundColorWell"_ns);
    view->setTitle("HI"_ns);
    // The canvas of the source, as the grabber makes it when its frame buffer is created.
    EXPECT_TRUE(source.ConstructSourceOverImage(640, 480));
    view->updateTitle(nil);
  }
};

}  // namespace

TEST(LumiReflecter, TheTitleIsBlendedOverTheBottomThirdWithItsTextCentred) {
  Camera camera;
  ASSERT_EQ(camera.source.GetTitleImageHeight(), 160u);
  Frame frame(640, 480);
  camera.source.PostProcessFrame(frame.data);

  for (int row : {0, 200, 319})
    for (int x : {0, 320, 639}) EXPECT_TRUE(frame.Untouched(x, row)) << x << "," << row;
  // The half-transparent blue background over black, below the text.
  for (int x : {0, 2, 637}) {
    EXPECT_GT(frame.Cb(x, 470), 170) << x;
    EXPECT_LT(frame.Y(x, 470), 60) << x;
  }
  // White letters at the top of the band, centred in it.
  int left = 640, right = -1, brightest = 0;
  for (int row = 320; row < 480; ++row)
    for (int x = 0; x < 640; ++x)
      if (frame.Y(x, row) > 160) {
        left = std::min(left, x);
        right = std::max(right, x);
        brightest = std::max(brightest, frame.Y(x, row));
      }
  ASSERT_GT(right, left);
  EXPECT_GT(brightest, 200);
  EXPECT_NEAR((left + right) / 2.0, 320, 12);
  EXPECT_GT(right - left, 60);

  // A new canvas (the source prepares its output again) brings a new band that carries the title too.
  ASSERT_TRUE(camera.source.ConstructSourceOverImage(640, 480));
  Frame again(640, 480);
  camera.source.PostProcessFrame(again.data);
  EXPECT_EQ(again.Bytes(), frame.Bytes());
}

TEST(LumiReflecter, TheBlurSoftensTheWholeBand) {
  Camera sharp(0), blurred(1);
  Frame a(640, 480), b(640, 480);
  sharp.source.PostProcessFrame(a.data);
  blurred.source.PostProcessFrame(b.data);
  // Away from the letters the background keeps its colour.
  EXPECT_NEAR(b.Cb(0, 470), a.Cb(0, 470), 2);
  EXPECT_NEAR(b.Cb(320, 470), a.Cb(320, 470), 2);
  // The letters' edges spread: fewer pure-white pixels, more partly lit ones.
  auto count = [](const Frame& f, int lo, int hi) {
    int n = 0;
    for (int row = 320; row < 480; ++row)
      for (int x = 0; x < 640; ++x) n += f.Y(x, row) >= lo && f.Y(x, row) <= hi;
    return n;
  };
  EXPECT_LT(count(b, 200, 255), count(a, 200, 255));
  EXPECT_GT(count(b, 60, 150), count(a, 60, 150));
}

TEST(LumiReflecter, ADisabledTitleLeavesFramesAlone) {
  Camera camera;
  camera.view->setTitleEnabled(NO);
  camera.view->updateTitle(nil);
  Frame frame(640, 480);
  const std::vector<UInt8> before = frame.Bytes();
  camera.source.PostProcessFrame(frame.data);
  EXPECT_EQ(frame.Bytes(), before);

  // Rebuilding the band (a new height) does not switch the title back on.
  camera.source.SetTitleHeightPercent(0.5f);
  ASSERT_TRUE(camera.source.HasTitleImage());
  camera.source.PostProcessFrame(frame.data);
  EXPECT_EQ(frame.Bytes(), before);
}

TEST(LumiReflecter, TheBandFollowsTheHeightFactorAndIsClippedToTheFrame) {
  struct Case {
    float percent;
    int frameWidth, frameHeight;
    unsigned long band;  // rows of the title image (canvas 640 x 480)
    int firstRow;        // first frame row the title covers
    int lastColumn;      // last frame column it covers
  } cases[] = {
      {1.0f, 640, 480, 160, 320, 639},
      {0.5f, 640, 480, 80, 400, 639},
      {6.0f, 640, 480, 480, 0, 639},   // taller than the frame would be: the whole frame, no further
      {1.0f, 640, 100, 160, 0, 639},   // a short frame shows the band's bottom rows
      {1.0f, 640, 240, 160, 80, 639},
      {1.0f, 320, 480, 160, 320, 319}, // a narrow frame: the band's left part
      {1.0f, 800, 480, 160, 320, 639}, // a wide frame: the band covers its own width
  };
  for (const Case& c : cases) {
    Camera camera;
    camera.source.SetTitleHeightPercent(c.percent);
    ASSERT_EQ(camera.source.GetTitleImageHeight(), c.band) << c.percent;
    camera.view->updateTitle(nil);
    Frame frame(c.frameWidth, c.frameHeight);
    camera.source.PostProcessFrame(frame.data);
    for (int row = 0; row < c.frameHeight; ++row)
      for (int x : {0, c.lastColumn, c.frameWidth - 1}) {
        const bool covered = row >= c.firstRow && x <= c.lastColumn;
        EXPECT_EQ(!frame.Untouched(x, row), covered)
            << c.percent << " " << c.frameWidth << "x" << c.frameHeight << " at " << x << "," << row;
        if (HasFailure()) return;
      }
  }
}

TEST(LumiReflecter, NoBandWithoutRowsAndTheSingleBlankTitle) {
  Camera camera;
  camera.source.SetTitleHeightPercent(0);
  EXPECT_FALSE(camera.source.HasTitleImage());
  camera.source.SetTitleHeightPercent(1);
  camera.source.SetTitleHeightDivisor(0);
  EXPECT_FALSE(camera.source.HasTitleImage());
  Frame frame(640, 480);
  const std::vector<UInt8> before = frame.Bytes();
  camera.source.PostProcessFrame(frame.data);
  EXPECT_EQ(frame.Bytes(), before);

  camera.view->setTitle(" "_ns);
  EXPECT_EQ(camera.view->title()->length(), 0u);
  camera.view->setTitle("  "_ns);
  EXPECT_EQ(camera.view->title()->utf8(), "  ");
  EXPECT_EQ(camera.view->titleAttributedString()->string()->utf8(), "  ");
}

// The camera view hands its histogram view what the source's equalisation state holds after each frame,
// and leaves the view alone while frames leave the state as it was.
TEST(LumiReflecter, EachFrameWrittenFeedsTheHistogramViewTheEqualisationState) {
  Camera camera;
  NS::Ref<NSUIHistogramView> histogram = View<NSUIHistogramView>(NSMakeRect(0, 0, 484, 60));
  camera.view->setValue_forKey(histogram, "histogramView"_ns);
  QCamOutputBuffer output;
  Q_2vuy_format format;
  ASSERT_TRUE(output.GetOutputFormat(format));
  camera.source.SetCamOutput(&output);
  camera.source.SetCameraOutput(true);
  camera.view->setTitleEnabled(NO);
  // A luma ramp from left to right: every level about as often.
  Frame ramp(format._Width, format._Height);
  for (int row = 0; row < ramp.data._Height; ++row)
    for (int x = 0; x < ramp.data._Width; ++x) ramp.data.Row(row)[2 * x + 1] = UInt8(x * 255 / (ramp.data._Width - 1));

  ASSERT_TRUE(camera.source.WriteAdjustedFrame(ramp.data));
  EXPECT_EQ(histogram->histogram().mSampleCount, 0u) << "no low light: nothing equalised";

  camera.source.SetLowLight(true);
  ASSERT_TRUE(camera.source.WriteAdjustedFrame(ramp.data));
  const NSUIHistogramView::Histogram& state = camera.source.mCameraHistogram;
  ASSERT_GT(state.mSampleCount, 0u);
  EXPECT_EQ(std::memcmp(&histogram->histogram(), &state, sizeof state), 0);
  EXPECT_TRUE(histogram->needsDisplay());
  // The ramp equalises to itself: the top bin's bar reaches the top of the view, the middle one a little
  // over half way (bin 0 holds the 16 darkest levels).
  EXPECT_NEAR(histogram->barRect(NSUIHistogramView::Histogram::kBinCount - 1).size.height, 60, 0.5);
  EXPECT_NEAR(histogram->barRect(120).size.height, 32, 2);

  camera.source.SetLowLight(false);
  histogram->setNeedsDisplay(NO);
  ASSERT_TRUE(camera.source.WriteAdjustedFrame(ramp.data));
  EXPECT_FALSE(histogram->needsDisplay());
  EXPECT_EQ(std::memcmp(&histogram->histogram(), &state, sizeof state), 0);
}
