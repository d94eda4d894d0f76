/*
 * Drives a title design through a real text view and two sliders, and checks the text, numbers,
 * messages, archive and drawing that come out. A shared fixture connects the outlets by key and
 * wakes the design; the tests then change the controls and read the design's answers. Delegate
 * messages arrive only while the run loop is turning, so that test pumps it and compares arrival
 * times with the times of the edits. Drawing is judged by the bounds of the inked pixels in a
 * bitmap.
 */
#include <LumivexCocoaUI/LumiTitleDesign.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

// Records when it was told of design changes.
class DesignListener : public NSObject {
  NS_DECLARE_CLASS(DesignListener, NSObject)

public:
  // Both vectors grow together, so senders[i] and times[i] describe the same message.
  void titleDesignUpdated(id sender) {
    senders.push_back(sender);
    times.push_back(std::chrono::steady_clock::now());
  }
  std::vector<id> senders;
  std::vector<std::chrono::steady_clock::time_point> times;
};

// Answers nothing.
class SilentListener : public NSObject {
  NS_DECLARE_CLASS(SilentListener, NSObject)
};

}  // namespace

// The method is registered under its selector, which is how a sender finds it by name.
// SilentListener registers nothing, so it has no answer to that selector.
NS_DEFINE_CLASS(DesignListener, c) { c.method("titleDesignUpdated:", &DesignListener::titleDesignUpdated); }
NS_DEFINE_CLASS(SilentListener, c) {}

namespace {

template <class T>
NS::Ref<T> View(NSRect frame) {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// A design with its text view and sliders, as the nib connects them.
struct Design {
  // Declared first and therefore destroyed last: objects autoreleased during a test outlive the
  // references below.
  NS::AutoreleasePool pool;
  NS::Ref<LumiTitleDesign> design = NS::Ref<LumiTitleDesign>::Adopt(LumiTitleDesign::new_());
  NS::Ref<NSTextView> text = View<NSTextView>(NSMakeRect(0, 0, 400, 120));
  NS::Ref<NSSlider> height = View<NSSlider>(NSMakeRect(0, 0, 100, 20));
  NS::Ref<NSSlider> blur = View<NSSlider>(NSMakeRect(0, 0, 100, 20));
  Design() {
    // A slider clamps what it is set to. The range of -5 to 5 lets test values such as -1 and 2.5
    // through, so any limit seen in the results is the design's own.
    height->setMinValue(-5);
    height->setMaxValue(5);
    blur->setMinValue(-5);
    blur->setMaxValue(5);
    // The outlets are set by key, so these strings must match the names the design knows. They are
    // connected before awakeFromNib, as nib loading would do.
    design->setValue_forKey(text, "_titleTextView"_ns);
    design->setValue_forKey(height, "_heightSlider"_ns);
    design->setValue_forKey(blur, "_blurSlider"_ns);
    design->awakeFromNib();
  }
  // Text in runs: each piece in its own colour.
  void SetRuns(std::vector<std::pair<std::string, NSColor*>> runs) {
    NSTextStorage* storage = text->textStorage();
    // Starts from empty text, so the pieces lie end to end from index 0: after "Now: " (five
    // characters) the next run begins at 5.
    storage->setAttributedString(NS::Ref<NSAttributedString>::Adopt(NSAttributedString::alloc()->initWithString(""_ns)));
    for (auto& [piece, color] : runs) {
      NSDictionary* attributes = NSDictionary::dictionaryWithObjectsAndKeys(
          {{NSFont::systemFontOfSize(20), NSFontAttributeName}, {color, NSForegroundColorAttributeName}});
      storage->appendAttributedString(NS::Ref<NSAttributedString>::Adopt(
          NSAttributedString::alloc()->initWithString_attributes(NSString::stringWithUTF8String(piece.c_str()), attributes)));
    }
  }
  std::string Replaced(NSDictionary* tokens) {
    NSMutableAttributedString* result = design->titleTextByReplacingStringTokens(tokens);
    // A missing result gets its own string, because an empty title text is a valid answer that
    // some cases expect.
    return result ? result->string()->utf8() : "(nil)";
  }
};

// The key is in capitals; cases that write the token in other letter cases rely on the design's
// matching.
NSDictionary* TitleToken(const char* title) {
  return NSDictionary::dictionaryWithObject_forKey(NSString::stringWithUTF8String(title), "$(TITLE)"_ns);
}

}  // namespace

TEST(LumiTitleDesign, TokensAreReplacedInOnePassWhateverTheirCase) {
  struct Case {
    const char* text;
    const char* title;
    const char* expected;
  } cases[] = {
      {"Lumivex live", "Camera A", "Lumivex live"},  // no token: the text unchanged
      {"$(TITLE)", "Camera A", "Camera A"},
      {"On air: $(title)!", "Camera A", "On air: Camera A!"},  // any letter case
      {"$(Title) and $(TITLE)", "B", "B and B"},                // every occurrence
      {"[$(TITLE)]", "", "[]"},
      // A title holding the token is inserted as it is, not replaced again (and does not loop).
      {"<$(TITLE)>", "$(TITLE)$(title)", "<$(TITLE)$(title)>"},
      {"", "Camera A", ""},
  };
  for (const Case& c : cases) {
    // A new design for each case, so no text or attributes carry over from the one before.
    Design d;
    d.text->setString(NSString::stringWithUTF8String(c.text));
    EXPECT_EQ(d.Replaced(TitleToken(c.title)), c.expected) << c.text;
  }
}

TEST(LumiTitleDesign, ReplacementKeepsTheTokensAttributesAndLeavesTheDesignAlone) {
  Design d;
  d.SetRuns({{"Now: ", NSColor::whiteColor()}, {"$(TITLE)", NSColor::redColor()}, {" live", NSColor::blueColor()}});
  NSMutableAttributedString* result = d.design->titleTextByReplacingStringTokens(TitleToken("Studio"));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->string()->utf8(), "Now: Studio live");
  NSRange run{};
  // Index 5 is the first character after "Now: ". The eight characters of the token became the six
  // of "Studio", so the red run must shrink with them and not spill into " live".
  auto* color = dynamic_cast<NSColor*>(result->attribute_atIndex_effectiveRange(NSForegroundColorAttributeName, 5, &run));
  EXPECT_TRUE(color && color->isEqual(NSColor::redColor()));
  EXPECT_EQ(run.location, 5u);
  EXPECT_EQ(run.length, 6u);  // "Studio"
  EXPECT_EQ(d.text->string()->utf8(), "Now: $(TITLE) live");

  // Without tokens the copy is the text as it is; without a text view there is no title text.
  EXPECT_EQ(d.Replaced(NSDictionary::dictionary()), "Now: $(TITLE) live");
  NS::Ref<LumiTitleDesign> bare = NS::Ref<LumiTitleDesign>::Adopt(LumiTitleDesign::new_());
  EXPECT_EQ(bare->titleTextByReplacingStringTokens(TitleToken("x")), nullptr);
}

TEST(LumiTitleDesign, HeightIsNeverZeroAndBlurStaysInZeroToOne) {
  struct Case {
    // One slider value feeds both controls. At 0 and -1 the height is held at 0.1 while the blur
    // is 0; at 2.5 the height passes through and the blur stops at 1.
    double slider, height, blur;
  } cases[] = {{0, 0.1, 0}, {-1, 0.1, 0}, {0.5, 0.5, 0.5}, {1, 1, 1}, {2.5, 2.5, 1}};
  Design d;
  for (const Case& c : cases) {
    d.height->setDoubleValue(c.slider);
    d.blur->setDoubleValue(c.slider);
    EXPECT_FLOAT_EQ(d.design->titleHeight(), float(c.height)) << c.slider;
    EXPECT_FLOAT_EQ(d.design->titleBlurAmountNormal(), float(c.blur)) << c.slider;
  }
}

TEST(LumiTitleDesign, EveryChangeTellsTheDelegateAThirdOfASecondLater) {
  Design d;
  NS::Ref<DesignListener> listener = NS::Ref<DesignListener>::Adopt(DesignListener::new_());
  d.design->setDelegate(listener);
  // Text edits reach the design as the text view's delegate.
  d.text->setDelegate(d.design);
  std::vector<std::chrono::steady_clock::time_point> edits;
  // Each time is taken just before its change, so the measured delay can't come out shorter than
  // the real one.
  edits.push_back(std::chrono::steady_clock::now());
  // This edit goes through the text view and its delegate; the two below call the design's actions
  // directly.
  d.text->insertText("a"_ns);
  edits.push_back(std::chrono::steady_clock::now());
  d.design->titleTextChanged(nil);
  edits.push_back(std::chrono::steady_clock::now());
  d.design->titleBackgroundChanged(nil);
  EXPECT_TRUE(listener->senders.empty());  // nothing at once

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Delayed messages need a running run loop. It is turned in slices of at most 20 ms until three
  // have arrived, with ten seconds as the limit for a slow machine.
  while (listener->senders.size() < 3 && std::chrono::steady_clock::now() < end)
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, true);
  // Three changes in quick succession give three messages, not one merged. The loop below indexes
  // up to 2, so a wrong count must stop the test here.
  ASSERT_EQ(listener->senders.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(listener->senders[i], static_cast<id>(d.design.get()));
    EXPECT_GE(listener->times[i] - edits[i], std::chrono::milliseconds(330)) << i;
  }

  // A delegate that does not answer the message is not sent it.
  NS::Ref<SilentListener> silent = NS::Ref<SilentListener>::Adopt(SilentListener::new_());
  d.design->setDelegate(silent);
  d.design->titleTextChanged(nil);
  // Half a second outlasts the delay, so a message wrongly sent would fall within it. Nothing is
  // compared afterwards: getting through is the check.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.5, false);
}

TEST(LumiTitleDesign, TheTextStorageSurvivesItsArchiveWithFontsColoursAndAlignment) {
  Design d;
  d.SetRuns({{"Title ", NSColor::whiteColor()},
             {"$(TITLE)", NSColor::colorWithCalibratedRed_green_blue_alpha(1, 0.5, 0, 0.8)}});
  // Alignment belongs to paragraphs, so selecting three characters centres the whole single line.
  d.text->setSelectedRange(NSMakeRange(0, 3));
  d.text->alignCenter(nil);
  // Covers "Title" but not the space after it, so the archive must carry a font change inside one
  // colour run.
  d.text->setFont_range(NSFont::fontWithName_size("DejaVu Serif Bold"_ns, 31), NSMakeRange(0, 5));
  NSData* archive = d.design->archivedTitleText();
  ASSERT_NE(archive, nullptr);

  Design restored;
  // Existing text shows that restoring replaces the content and doesn't append to it.
  restored.text->setString("old text"_ns);
  ASSERT_TRUE(restored.design->restoreTitleTextFromArchive(archive));
  EXPECT_TRUE(restored.text->textStorage()->isEqualToAttributedString(d.text->textStorage()));
  EXPECT_EQ(restored.text->string()->utf8(), "Title $(TITLE)");
  auto* style = dynamic_cast<NSParagraphStyle*>(
      restored.text->textStorage()->attribute_atIndex_effectiveRange(NSParagraphStyleAttributeName, 0, nullptr));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->alignment(), NSTextAlignmentCenter);

  // Data that is no archived text leaves the view empty.
  for (NSData* bad : {NSData::dataWithBytes_length("junk", 4), NSKeyedArchiver::archivedDataWithRootObject("plain"_ns),
                      static_cast<NSData*>(nullptr)}) {
    // Refilled on each pass, so the empty view is the work of this call. The three inputs are
    // bytes that are no archive, a sound archive of a plain string, and null.
    restored.text->setString("old text"_ns);
    EXPECT_FALSE(restored.design->restoreTitleTextFromArchive(bad));
    EXPECT_EQ(restored.text->string()->length(), 0u);
  }
}

namespace {

// Inked columns and rows of a 300 x 100 bitmap drawn by `draw`, and the graphics context current after it.
struct Drawn {
  // The bounds start inverted so the first inked pixel sets all four. With no ink, right stays at
  // -1, below left, which the caller's check catches.
  int left = 300, right = -1, top = 100, bottom = -1;
  NSGraphicsContext* after = nullptr;
};

template <class Draw>
Drawn DrawInto(Draw draw) {
  std::vector<uint8_t> pixels(300 * 100 * 4, 0);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // A row is 300 pixels of 4 bytes, hence 1200. Alpha comes first in each pixel, so the scan below
  // reads byte 0 of every four.
  CGContextRef context = CGBitmapContextCreate(pixels.data(), 300, 100, 8, 1200, space, kCGImageAlphaPremultipliedFirst);
  draw(context);
  Drawn d;
  d.after = NSGraphicsContext::currentContext();
  for (int row = 0; row < 100; ++row)
    for (int x = 0; x < 300; ++x)
      if (pixels[size_t(row) * 1200 + size_t(x) * 4] > 128) {  // alpha
        d.left = std::min(d.left, x), d.right = std::max(d.right, x);
        d.top = std::min(d.top, row), d.bottom = std::max(d.bottom, row);
      }
  CGContextRelease(context);
  CGColorSpaceRelease(space);
  return d;
}

}  // namespace

TEST(LumiTitleDesign, DrawsIntoAQuartzContextAndPutsTheCurrentContextBack) {
  NS::AutoreleasePool pool;
  std::vector<uint8_t> other(4 * 4 * 4);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef otherContext = CGBitmapContextCreate(other.data(), 4, 4, 8, 16, space, kCGImageAlphaPremultipliedFirst);
  NSGraphicsContext* before = NSGraphicsContext::graphicsContextWithGraphicsPort_flipped(otherContext, NO);
  // A context of its own is made current first; with none set, a drawing call that merely cleared
  // the current context would look correct.
  NSGraphicsContext::setCurrentContext(before);

  // A plain string: bold, centred, from the top of the rectangle.
  Drawn plain = DrawInto([](CGContextRef c) {
    LumiTitleDesign::drawTextInContext_pageRect_text_textSize(c, CGRectMake(0, 0, 300, 100), "Lumivex"_ns, 30);
  });
  EXPECT_EQ(plain.after, before);
  ASSERT_GT(plain.right, plain.left);
  // The middle of the 300 wide page is 150; the tolerance allows for uneven space around the outer
  // letters.
  EXPECT_NEAR((plain.left + plain.right) / 2.0, 150, 4);
  EXPECT_LT(plain.top, 15);
  EXPECT_LT(plain.bottom, 50);

  // An attributed string keeps its own alignment: right-aligned here.
  NS::Ref<NSMutableParagraphStyle> right = NS::Ref<NSMutableParagraphStyle>::Adopt(NSMutableParagraphStyle::new_());
  right->setAlignment(NSTextAlignmentRight);
  NS::Ref<NSAttributedString> text = NS::Ref<NSAttributedString>::Adopt(NSAttributedString::alloc()->initWithString_attributes(
      "Lumivex"_ns, NSDictionary::dictionaryWithObjectsAndKeys({{NSFont::systemFontOfSize(30), NSFontAttributeName},
                                                                {right.get(), NSParagraphStyleAttributeName}})));
  Drawn attributed = DrawInto([&](CGContextRef c) {
    LumiTitleDesign::drawAttributedString_pageRect_text(c, CGRectMake(8, 0, 284, 100), text);
  });
  EXPECT_EQ(attributed.after, before);
  // The rectangle ends at 8 + 284 = 292, so right-aligned ink must stop at or just before it.
  EXPECT_GE(attributed.right, 285);
  EXPECT_LE(attributed.right, 292);
  EXPECT_GT(attributed.left, 150);

  // Cleared before the bitmap context behind it is released.
  NSGraphicsContext::setCurrentContext(nil);
  CGContextRelease(otherContext);
  CGColorSpaceRelease(space);
}
