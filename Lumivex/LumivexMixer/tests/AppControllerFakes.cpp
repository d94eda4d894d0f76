#include "AppControllerFakes.h"

namespace fakes {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

std::string Describe(id value) {
  if (auto* n = dynamic_cast<NSNumber*>(value)) {
    const double d = n->doubleValue();
    char text[32];
    std::snprintf(text, sizeof text, "%g", d);
    return text;
  }
  if (auto* s = dynamic_cast<NSString*>(value)) return "'" + s->utf8() + "'";
  if (dynamic_cast<NSValue*>(value)) return "<value>";
  if (auto* r = dynamic_cast<Recorder*>(value)) return "<" + r->name + ">";
  return value ? value->className()->utf8() : "nil";
}

namespace {

template <class T>
T* Make() {
  return dynamic_cast<T*>(T::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20)));
}

NSButton* CheckBox() {
  NSButton* b = Make<NSButton>();
  b->setButtonType(NSButtonTypeSwitch);
  return b;
}

NSSlider* Slider() {
  NSSlider* s = Make<NSSlider>();
  s->setMinValue(0);
  s->setMaxValue(4);
  return s;
}

}  // namespace

NS_DEFINE_CLASS(Recorder, c) {}

FakeCameraView::FakeCameraView() : mPreview(CheckBox()), mTitleEnable(CheckBox()), mTitleText(Make<NSTextField>()) {}
FakeCameraView::~FakeCameraView() {
  mPreview->release();
  mTitleEnable->release();
  mTitleText->release();
}

NS_DEFINE_CLASS(FakeCameraView, c) {
  c.property("_previewButton", &FakeCameraView::previewButton);
  c.property("_titleEnable", &FakeCameraView::titleEnable);
  c.property("_titleText", &FakeCameraView::titleText);
  c.method("openFile:", &FakeCameraView::openFile);
  c.method("setTitle:", +[](FakeCameraView* v, NSString* t) {
    v->note("setTitle:", t);
    v->titleText()->setStringValue(t);
  });
  c.method("setTitleEnabled:", +[](FakeCameraView* v, BOOL on) {
    v->note("setTitleEnabled:", NSNumber::numberWithBool(on));
    v->titleEnable()->setIntValue(on);
  });
  c.method("loadPreferences", +[](FakeCameraView* v) { v->note("loadPreferences"); });
  c.method("savePreferences", +[](FakeCameraView* v) { v->note("savePreferences"); });
  c.method("setCamImagePDF:", +[](FakeCameraView* v, NSString* name) { v->note("setCamImagePDF:", name); });
  c.method("setActivePreview:", +[](FakeCameraView* v, BOOL on) {
    v->note("setActivePreview:", NSNumber::numberWithBool(on));
  });
}

FakeMixer::FakeMixer() : mAllow(CheckBox()) {}
FakeMixer::~FakeMixer() { mAllow->release(); }

NS_DEFINE_CLASS(FakeMixer, c) {
  c.property("_allowCameraConnections", &FakeMixer::allowCameraConnections);
  c.property("transition", &FakeMixer::transition, &FakeMixer::setTransition);
  c.method("mixTimerTick:", +[](FakeMixer* m, int phase) { m->note("mixTimerTick:", NSNumber::numberWithInt(phase)); });
  c.method("oneSecondTimer", +[](FakeMixer* m) { m->note("oneSecondTimer"); });
  c.method("mixStart:", +[](FakeMixer* m, double fps) {
    m->note("mixStart:", NSNumber::numberWithDouble(fps));
    m->mTransition = 0;  // the mixer starts on the cross-fade
  });
  c.method("mixEnd", +[](FakeMixer* m) { m->note("mixEnd"); });
  c.method("allowCameraConnectionsChanged:", +[](FakeMixer* m, id) { m->note("allowCameraConnectionsChanged:"); });
  c.method("applicationDidFinishLaunching:", +[](FakeMixer* m, id) { m->note("applicationDidFinishLaunching:"); });
  c.method("Command_setCrossfadeSlider:", +[](FakeMixer* m, id v) { m->note("Command_setCrossfadeSlider:", v); });
  c.method("Command_setTransitionNumber:", +[](FakeMixer* m, id v) { m->note("Command_setTransitionNumber:", v); });
}

FakeColorWell::~FakeColorWell() {
  if (mColor) mColor->release();
}

void FakeColorWell::setColor4DParam(NSString* color) {
  note("setColor4DParam:", color);
  if (color) color->retain();
  if (mColor) mColor->release();
  mColor = color;
}

NS_DEFINE_CLASS(FakeColorWell, c) {
  c.property("color4DParam", &FakeColorWell::color4DParam, &FakeColorWell::setColor4DParam);
}

FakeTitleDesign::FakeTitleDesign() : mHeight(Slider()), mBlur(Slider()), mText(Make<NSTextView>()) {
  const char* names[] = {"titleColorWell", "backgroundColorWellA", "backgroundColorWellB"};
  for (int i = 0; i < 3; ++i) {
    mWells[i] = FakeColorWell::new_();
    mWells[i]->name = names[i];
  }
}
FakeTitleDesign::~FakeTitleDesign() {
  mHeight->release();
  mBlur->release();
  mText->release();
  for (auto* w : mWells) w->release();
}

NS_DEFINE_CLASS(FakeTitleDesign, c) {
  c.property("_heightSlider", &FakeTitleDesign::heightSlider);
  c.property("_blurSlider", &FakeTitleDesign::blurSlider);
  c.property("_titleTextView", &FakeTitleDesign::titleTextView);
  c.property("titleColorWell", &FakeTitleDesign::titleColorWell);
  c.property("backgroundColorWellA", &FakeTitleDesign::backgroundColorWellA);
  c.property("backgroundColorWellB", &FakeTitleDesign::backgroundColorWellB);
}

NS_DEFINE_CLASS(FakeFader, c) {
  c.method("fastTimerTick", +[](FakeFader* f) { f->note("fastTimerTick"); });
  c.method("crossFadeNow:", +[](FakeFader* f, id) { f->note("crossFadeNow:"); });
}

NS_DEFINE_CLASS(FakeMonitor, c) {
  c.method("applicationDidFinishLaunching:", +[](FakeMonitor* m, id) { m->note("applicationDidFinishLaunching:"); });
  c.method("applicationWillTerminate:", +[](FakeMonitor* m, id) { m->note("applicationWillTerminate:"); });
  c.method("mixUpdated", +[](FakeMonitor* m) { m->note("mixUpdated"); });
}

}  // namespace fakes
