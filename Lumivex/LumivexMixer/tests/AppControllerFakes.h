// Stand-ins for the controller's collaborators (camera views, mixer, cross-fader, title design, monitor
// panel): each answers the messages the controller sends and writes them, in order, into one log.
#pragma once

#include <AppKit/AppKit.h>

#include <string>
#include <vector>

namespace fakes {

std::vector<std::string>& Log();
std::string Describe(id value);

class Recorder : public NSObject {
  NS_DECLARE_CLASS(Recorder, NSObject)
public:
  std::string name;
  void note(const char* message, id argument = nil) const {
    Log().push_back(name + " " + message + (argument ? " " + Describe(argument) : ""));
  }
};

class FakeCameraView : public Recorder {
  NS_DECLARE_CLASS(FakeCameraView, Recorder)
public:
  FakeCameraView();
  ~FakeCameraView() override;
  NSButton* previewButton() const { return mPreview; }
  NSButton* titleEnable() const { return mTitleEnable; }
  NSTextField* titleText() const { return mTitleText; }
  BOOL openFile(NSString* path) {
    note("openFile:", path);
    return opens;
  }
  BOOL opens = YES;

private:
  NSButton* mPreview;
  NSButton* mTitleEnable;
  NSTextField* mTitleText;
};

class FakeMixer : public Recorder {
  NS_DECLARE_CLASS(FakeMixer, Recorder)
public:
  FakeMixer();
  ~FakeMixer() override;
  NSButton* allowCameraConnections() const { return mAllow; }
  int transition() const { return mTransition; }
  void setTransition(int t) {
    note("setTransition:", NSNumber::numberWithInt(t));
    mTransition = t;
  }
  int mTransition = 0;

private:
  NSButton* mAllow;
};

class FakeColorWell : public Recorder {
  NS_DECLARE_CLASS(FakeColorWell, Recorder)
public:
  ~FakeColorWell() override;
  NSString* color4DParam() const { return mColor; }
  void setColor4DParam(NSString* color);

private:
  NSString* mColor = nullptr;
};

class FakeTitleDesign : public Recorder {
  NS_DECLARE_CLASS(FakeTitleDesign, Recorder)
public:
  FakeTitleDesign();
  ~FakeTitleDesign() override;
  NSSlider* heightSlider() const { return mHeight; }
  NSSlider* blurSlider() const { return mBlur; }
  NSTextView* titleTextView() const { return mText; }
  FakeColorWell* titleColorWell() const { return mWells[0]; }
  FakeColorWell* backgroundColorWellA() const { return mWells[1]; }
  FakeColorWell* backgroundColorWellB() const { return mWells[2]; }

private:
  NSSlider* mHeight;
  NSSlider* mBlur;
  NSTextView* mText;
  FakeColorWell* mWells[3];
};

// The cross-fader and the monitor panel only take messages.
class FakeFader : public Recorder {
  NS_DECLARE_CLASS(FakeFader, Recorder)
};
class FakeMonitor : public Recorder {
  NS_DECLARE_CLASS(FakeMonitor, Recorder)
};

}  // namespace fakes
