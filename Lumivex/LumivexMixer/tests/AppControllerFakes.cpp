#include "AppControllerFakes.h"

namespace fakes {

// The vector is built on first use and handed out by reference, so a test can clear it in place.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

std::string Describe(id value) {
  // NSNumber derives from NSValue, so it has to be tested first; in the other order every number
  // would read "<value>".
  if (auto* n = dynamic_cast<NSNumber*>(value)) {
    const double d = n->doubleValue();
    char text[32];
    // %g drops trailing zeros: 30.0 becomes "30", YES becomes "1" and 0.25 stays "0.25". Integers,
    // flags and doubles of equal value therefore look the same in the log.
    std::snprintf(text, sizeof text, "%g", d);
    return text;
  }
  if (auto* s = dynamic_cast<NSString*>(value)) return "'" + s->utf8() + "'";
  if (dynamic_cast<NSValue*>(value)) return "<value>";
  if (auto* r = dynamic_cast<AppRecorder*>(value)) return "<" + r->name + ">";
  return value ? value->className()->utf8() : "nil";
}

namespace {

template <class T>
T* Make() {
  // The caller owns the result, because alloc gives a reference that nothing here releases. The
  // cast restores the concrete type after initWithFrame.
  return dynamic_cast<T*>(T::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20)));
}

NSButton* CheckBox() {
  NSButton* b = Make<NSButton>();
  b->setButtonType(NSButtonTypeSwitch);
  return b;
}

// The range 0 to 4 has room for the values the tests store, such as 2.25, which a range ending at
// 1 would not.
NSSlider* Slider() {
  NSSlider* s = Make<NSSlider>();
  s->setMinValue(0);
  s->setMaxValue(4);
  return s;
}

}  // namespace

// Registers no message of its own; each derived fake adds those it answers.
NS_DEFINE_CLASS(AppRecorder, c) {}

AppFakeCameraView::AppFakeCameraView() : mPreview(CheckBox()), mTitleEnable(CheckBox()), mTitleText(Make<NSTextField>()) {}
AppFakeCameraView::~AppFakeCameraView() {
  mPreview->release();
  mTitleEnable->release();
  mTitleText->release();
}

NS_DEFINE_CLASS(AppFakeCameraView, c) {
  c.property("_previewButton", &AppFakeCameraView::previewButton);
  c.property("_titleEnable", &AppFakeCameraView::titleEnable);
  c.property("_titleText", &AppFakeCameraView::titleText);
  c.method("openFile:", &AppFakeCameraView::openFile);
  c.method("setTitle:", +[](AppFakeCameraView* v, NSString* t) {
    v->note("setTitle:", t);
    // The field takes the text as well, so saved settings contain a title that came by message.
    v->titleText()->setStringValue(t);
  });
  c.method("setTitleEnabled:", +[](AppFakeCameraView* v, BOOL on) {
    v->note("setTitleEnabled:", NSNumber::numberWithBool(on));
    v->titleEnable()->setIntValue(on);
  });
  c.method("loadPreferences", +[](AppFakeCameraView* v) { v->note("loadPreferences"); });
  // The argument is left out of the record, so the line ends at the colon.
  c.method("updateTitle:", +[](AppFakeCameraView* v, id) { v->note("updateTitle:"); });
  c.method("savePreferences", +[](AppFakeCameraView* v) { v->note("savePreferences"); });
  c.method("setCamImagePDF:", +[](AppFakeCameraView* v, NSString* name) { v->note("setCamImagePDF:", name); });
  c.method("setActivePreview:", +[](AppFakeCameraView* v, BOOL on) {
    v->note("setActivePreview:", NSNumber::numberWithBool(on));
  });
}

AppFakeMixer::AppFakeMixer() : mAllow(CheckBox()) {}
AppFakeMixer::~AppFakeMixer() { mAllow->release(); }

NS_DEFINE_CLASS(AppFakeMixer, c) {
  c.property("_allowCameraConnections", &AppFakeMixer::allowCameraConnections);
  c.property("transition", &AppFakeMixer::transition, &AppFakeMixer::setTransition);
  // The phase goes into the line, which lets tests follow its cycle from tick to tick.
  c.method("mixTimerTick:", +[](AppFakeMixer* m, int phase) { m->note("mixTimerTick:", NSNumber::numberWithInt(phase)); });
  c.method("oneSecondTimer", +[](AppFakeMixer* m) { m->note("oneSecondTimer"); });
  // The reset writes the field directly and leaves no setTransition: line, so such a line after
  // mixStart: must come from the controller.
  c.method("mixStart:", +[](AppFakeMixer* m, double fps) {
    m->note("mixStart:", NSNumber::numberWithDouble(fps));
    m->mTransition = 0;  // the mixer starts on the cross-fade
  });
  c.method("mixEnd", +[](AppFakeMixer* m) { m->note("mixEnd"); });
  c.method("allowCameraConnectionsChanged:", +[](AppFakeMixer* m, id) { m->note("allowCameraConnectionsChanged:"); });
  c.method("applicationDidFinishLaunching:", +[](AppFakeMixer* m, id) { m->note("applicationDidFinishLaunching:"); });
  c.method("Command_setCrossfadeSlider:", +[](AppFakeMixer* m, id v) { m->note("Command_setCrossfadeSlider:", v); });
  c.method("Command_setTransitionNumber:", +[](AppFakeMixer* m, id v) { m->note("Command_setTransitionNumber:", v); });
}

AppFakeColorWell::~AppFakeColorWell() {
  if (mColor) mColor->release();
}

void AppFakeColorWell::setColor4DParam(NSString* color) {
  note("setColor4DParam:", color);
  // Retaining first keeps the string alive when the well is given the one it already holds. Nil is
  // accepted and empties the well.
  if (color) color->retain();
  if (mColor) mColor->release();
  mColor = color;
}

NS_DEFINE_CLASS(AppFakeColorWell, c) {
  c.property("color4DParam", &AppFakeColorWell::color4DParam, &AppFakeColorWell::setColor4DParam);
}

AppFakeTitleDesign::AppFakeTitleDesign() : mHeight(Slider()), mBlur(Slider()), mText(Make<NSTextView>()) {
  const char* names[] = {"titleColorWell", "backgroundColorWellA", "backgroundColorWellB"};
  // The names follow the index order of the header's accessors: 0 is the title, 1 background A, 2
  // background B. A well logs under its own name, not as "titles".
  for (int i = 0; i < 3; ++i) {
    mWells[i] = AppFakeColorWell::new_();
    mWells[i]->name = names[i];
  }
}
AppFakeTitleDesign::~AppFakeTitleDesign() {
  mHeight->release();
  mBlur->release();
  mText->release();
  // Balances the new_ in the constructor.
  for (auto* w : mWells) w->release();
}

NS_DEFINE_CLASS(AppFakeTitleDesign, c) {
  c.property("_heightSlider", &AppFakeTitleDesign::heightSlider);
  c.property("_blurSlider", &AppFakeTitleDesign::blurSlider);
  c.property("_titleTextView", &AppFakeTitleDesign::titleTextView);
  c.property("titleColorWell", &AppFakeTitleDesign::titleColorWell);
  c.property("backgroundColorWellA", &AppFakeTitleDesign::backgroundColorWellA);
  c.property("backgroundColorWellB", &AppFakeTitleDesign::backgroundColorWellB);
}

NS_DEFINE_CLASS(AppFakeFader, c) {
  c.method("fastTimerTick", +[](AppFakeFader* f) { f->note("fastTimerTick"); });
  // The sender is dropped, so an action sent by a menu and one sent by a command text leave the
  // same line.
  c.method("crossFadeNow:", +[](AppFakeFader* f, id) { f->note("crossFadeNow:"); });
}

NS_DEFINE_CLASS(AppFakeMonitor, c) {
  c.method("applicationDidFinishLaunching:", +[](AppFakeMonitor* m, id) { m->note("applicationDidFinishLaunching:"); });
  c.method("applicationWillTerminate:", +[](AppFakeMonitor* m, id) { m->note("applicationWillTerminate:"); });
  c.method("mixUpdated", +[](AppFakeMonitor* m) { m->note("mixUpdated"); });
  c.method("savePreferences", +[](AppFakeMonitor* m) { m->note("savePreferences"); });
}

}  // namespace fakes
