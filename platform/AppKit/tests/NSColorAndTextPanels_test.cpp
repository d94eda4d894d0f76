// Colour wells with the colour panel, rich text views with their ruler and the font panel, and the text
// system's archived attributes.
#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace AppKitTest;

namespace {

// Serves the colour well both ways: as the target of its action, which records each sender, and as
// the model object behind its value binding.
class PanelTarget : public NSObject {
  NS_DECLARE_CLASS(PanelTarget, NSObject)

public:
  void colorChanged(id sender) { senders.push_back(sender); }
  NSColor* shade() const { return mShade; }
  void setShade(NSColor* color) { mShade = color; }
  std::vector<id> senders;
  // Starts as black, so the key "shade" already has a colour when the well is bound to it.
  NS::Ref<NSColor> mShade = NSColor::blackColor();
};

}  // namespace

// Actions and bindings find these members by name, so the strings here must match the
// "colorChanged:" selector and the "shade" key path used in the test.
NS_DEFINE_CLASS(PanelTarget, c) {
  c.method("colorChanged:", &PanelTarget::colorChanged);
  c.property("shade", &PanelTarget::shade, &PanelTarget::setShade);
}

namespace {

// Adopt takes over the reference that alloc returned, so the view is freed when the Ref goes. The
// cast brings the result of initWithFrame back to the class that was asked for.
template <class T>
NS::Ref<T> Make(NSRect frame) {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// The user moves a slider of the colour panel.
void MoveSlider(NSInteger tag, double value) {
  NSSlider* slider = NSColorPanel::sharedColorPanel()->sliderWithTag(tag);
  // A failed ASSERT returns from this helper only, and needs it to return void; the calling test
  // runs on.
  ASSERT_NE(slider, nullptr);
  slider->setDoubleValue(value);
  // Setting a value and sending the action are separate steps. The first test expects exactly
  // three actions for three moves, so this call must be what sends them.
  slider->sendAction_to(slider->action(), slider->target());
}

NSTextStorage* Storage(NSTextView* view) { return view->textStorage(); }

// Gives null when the character has no font attribute, so pass an index whose text is known to
// carry one. The effective range is not needed, hence the nullptr.
NSFont* FontAt(NSTextView* view, NSUInteger index) {
  return dynamic_cast<NSFont*>(Storage(view)->attribute_atIndex_effectiveRange(NSFontAttributeName, index, nullptr));
}

}  // namespace

TEST(NSColorWell, TheActiveWellTakesTheColoursPickedInThePanel) {
  NS::AutoreleasePool pool;
  NS::Ref<PanelTarget> target = NS::Ref<PanelTarget>::Adopt(PanelTarget::new_());
  NS::Ref<NSColorWell> active = Make<NSColorWell>(NSMakeRect(0, 0, 40, 20));
  NS::Ref<NSColorWell> idle = Make<NSColorWell>(NSMakeRect(0, 0, 40, 20));
  active->setTarget(target);
  active->setAction("colorChanged:"_sel);
  // The test never calls setShade itself, so any change of the target's shade must have come
  // through this binding.
  NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(active, NSValueBinding, target, "shade"_ns, nil);
  idle->setColor(NSColor::greenColor());

  NSColorPanel* panel = NSColorPanel::sharedColorPanel();
  // The panel is one shared object, so its opacity setting is stated here and not taken from
  // whatever state it was in.
  panel->setShowsAlpha(YES);
  active->activate(YES);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(active->isActive());
  // The sliders are found by tag: 1 is red, 2 green, 3 blue and 4 opacity. Each move changes one
  // component and keeps those set before it, which is why red is still 1 after the third move.
  MoveSlider(1, 1.0);  // red
  MoveSlider(3, 0.5);  // blue
  MoveSlider(4, 0.25); // opacity
  NSColor* color = active->color();
  EXPECT_NEAR(color->redComponent(), 1, 1e-9);
  EXPECT_NEAR(color->blueComponent(), 0.5, 1e-9);
  EXPECT_NEAR(color->alphaComponent(), 0.25, 1e-9);
  EXPECT_EQ(target->senders.size(), 3u);
  // The sender is the well and not the slider that moved, since the target belongs to the well.
  EXPECT_EQ(target->senders.back(), static_cast<id>(active.get()));
  EXPECT_TRUE(target->shade()->isEqual(color));  // through the value binding
  // The idle well was never activated, so none of the three moves may touch its green.
  EXPECT_TRUE(idle->color()->isEqual(NSColor::greenColor()));

  // Without opacity the panel gives opaque colours; a deactivated well is left alone.
  panel->setShowsAlpha(NO);
  EXPECT_TRUE(panel->sliderWithTag(4)->isHidden());
  MoveSlider(2, 1.0);
  // The opacity slider was last moved to 0.25, yet the colour comes out with alpha 1: while
  // opacity is off, that value must not reach the well.
  EXPECT_EQ(active->color()->alphaComponent(), 1);
  active->deactivate();
  MoveSlider(2, 0.0);
  // The panel's green is now 0, but the well keeps the 1 it took before it was deactivated.
  EXPECT_NEAR(active->color()->greenComponent(), 1, 1e-9);
  NSObject_NSKeyValueBindingCreation::unbind(active, NSValueBinding);
}

TEST(NSTextView, TheRulerAndTheFontPanelChangeTheSelectedText) {
  NS::AutoreleasePool pool;
  NS::Ref<NSWindow> window = MakeWindow(NSMakeRect(0, 0, 400, 200));
  NS::Ref<NSTextView> text = Make<NSTextView>(NSMakeRect(0, 0, 400, 200));
  window->setContentView(text);
  window->makeKeyAndOrderFront(nil);
  window->makeFirstResponder(text);
  DispatchQueued();
  // These attributes are set before the string so that its text takes them on; the later checks of
  // size 20 and DejaVu Sans at index 0 depend on that order.
  text->setTypingAttributes(NSDictionary::dictionaryWithObjectsAndKeys(
      {{NSFont::fontWithName_size("DejaVu Sans"_ns, 20), NSFontAttributeName}, {NSColor::redColor(), NSForegroundColorAttributeName}}));
  text->setString("first line\nsecond"_ns);
  EXPECT_EQ(Storage(text)->string()->utf8(), "first line\nsecond");
  // Typed text takes the typing attributes.
  text->setSelectedRange(NSMakeRange(5, 0));
  // "first" fills indexes 0 to 4, so with the caret at 5 the new character lands at index 5, where
  // its colour is checked below.
  Post(Key(window, "!"_ns));
  DispatchQueued();
  EXPECT_EQ(text->string()->utf8(), "first! line\nsecond");
  EXPECT_TRUE(Storage(text)->attribute_atIndex_effectiveRange(NSForegroundColorAttributeName, 5, nullptr)->isEqual(NSColor::redColor()));

  // A click on the ruler's centre button centres the paragraph of the selection only.
  text->setRulerVisible(YES);
  EXPECT_EQ(NSHeight(text->rulerRect()), 0);  // shown only while the view uses it
  // Both settings are needed: the ruler was made visible above, but it has no height until the
  // view also uses it.
  text->setUsesRuler(YES);
  ASSERT_GT(NSHeight(text->rulerRect()), 0);
  // In "first! line\nsecond" the newline is at 11 and the second paragraph covers 12 to 17.
  // Selecting only 13 and 14 shows that the alignment spreads to the whole paragraph and no
  // further.
  text->setSelectedRange(NSMakeRange(13, 2));
  // Mouse events carry window coordinates, so the point (40, 10) in the view is converted; nil
  // stands for the window.
  const NSPoint centreButton = text->convertPoint_toView(NSMakePoint(4 + 26 + 10, 10), nil);
  Post(Mouse(NSEventTypeLeftMouseDown, window, centreButton));
  Post(Mouse(NSEventTypeLeftMouseUp, window, centreButton));
  DispatchQueued();
  EXPECT_EQ(text->alignment(), NSTextAlignmentCenter);
  // Text without a paragraph style counts as natural, so the first paragraph passes whether it has
  // no style or one with natural alignment.
  auto alignmentAt = [&](NSUInteger i) {
    auto* style = dynamic_cast<NSParagraphStyle*>(Storage(text)->attribute_atIndex_effectiveRange(NSParagraphStyleAttributeName, i, nullptr));
    return style ? style->alignment() : NSTextAlignmentNatural;
  };
  EXPECT_EQ(alignmentAt(0), NSTextAlignmentNatural);
  EXPECT_EQ(alignmentAt(12), NSTextAlignmentCenter);
  EXPECT_EQ(alignmentAt(17), NSTextAlignmentCenter);

  // The font panel's bold box makes the selected text bold and keeps its family and size.
  text->setSelectedRange(NSMakeRange(0, 5));
  NSFontManager* fonts = NSFontManager::sharedFontManager();
  // The manager must know the selection's font before it is asked to modify it. NO says that the
  // selection has a single font.
  fonts->setSelectedFont_isMultiple(FontAt(text, 0), NO);
  fonts->modifyTrait(kCTFontBoldTrait, YES);
  EXPECT_TRUE(CTFontGetSymbolicTraits(FontAt(text, 0)->CTFont()) & kCTFontBoldTrait);
  EXPECT_EQ(FontAt(text, 0)->pointSize(), 20);
  EXPECT_EQ(FontAt(text, 0)->familyName()->utf8(), "DejaVu Sans");
  // Index 7 is the "l" of "line", outside the selected range 0 to 4, so it must stay regular.
  EXPECT_FALSE(CTFontGetSymbolicTraits(FontAt(text, 7)->CTFont()) & kCTFontBoldTrait);
  // Each change builds on the one before: the new size keeps the bold trait, and the new family
  // below keeps size 36.
  fonts->modifySize(36);
  EXPECT_EQ(FontAt(text, 0)->pointSize(), 36);
  EXPECT_TRUE(CTFontGetSymbolicTraits(FontAt(text, 0)->CTFont()) & kCTFontBoldTrait);
  fonts->modifyFamily("DejaVu Serif"_ns);
  // Index 4 is the last selected character, while 6 is the space after the exclamation mark and
  // keeps the old family.
  EXPECT_EQ(FontAt(text, 4)->familyName()->utf8(), "DejaVu Serif");
  EXPECT_EQ(FontAt(text, 4)->pointSize(), 36);
  EXPECT_EQ(FontAt(text, 6)->familyName()->utf8(), "DejaVu Sans");
  window->orderOut(nil);
}

TEST(NSTextView, TextAttributesSurviveTheirArchiveAndRefuseNonsense) {
  NS::AutoreleasePool pool;
  NS::Ref<NSMutableParagraphStyle> style = NS::Ref<NSMutableParagraphStyle>::Adopt(NSMutableParagraphStyle::new_());
  style->setAlignment(NSTextAlignmentRight);
  style->setLineSpacing(3);
  // Covers two kinds of colour, a font and a paragraph style. Each value goes through its own
  // archive and must come back equal.
  for (id value : {static_cast<id>(NSColor::colorWithCalibratedRed_green_blue_alpha(0.1, 0.2, 0.3, 0.4)),
                   static_cast<id>(NSColor::colorWithDeviceWhite_alpha(0.5, 1)),
                   static_cast<id>(NSFont::fontWithName_size("DejaVu Serif Bold"_ns, 17)), static_cast<id>(style.get())}) {
    NSData* data = NSKeyedArchiver::archivedDataWithRootObject(value);
    NS::Ref<NSKeyedUnarchiver> reader =
        NS::Ref<NSKeyedUnarchiver>::Adopt(NSKeyedUnarchiver::alloc()->initForReadingWithData(data));
    // Only the listed classes may be decoded. The mutable style has to be accepted under
    // NSParagraphStyle, and "root" is the key under which the archiver stores the root object.
    id back = reader->decodeObjectOfClasses_forKey({NSColor::class_(), NSFont::class_(), NSParagraphStyle::class_()},
                                                   "root"_ns);
    // The null check comes first so that a failed decode is reported with the value's description
    // instead of crashing in isEqual.
    EXPECT_TRUE(back && back->isEqual(value)) << value->description()->utf8();
  }
  // A pattern has no components to archive.
  NSColor* pattern = NSColor::colorWithPatternImage(NSImage::alloc()->initWithSize(NSMakeSize(2, 2))->autorelease());
  EXPECT_THROW(NSKeyedArchiver::archivedDataWithRootObject(pattern), NS::Exception);
}
