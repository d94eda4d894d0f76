// Stand-ins for the controller's collaborators (camera views, mixer, cross-fader, title design, monitor
// panel): each answers the messages the controller sends and writes them, in order, into one log.
#pragma once

#include <AppKit/AppKit.h>

#include <string>
#include <vector>

namespace fakes {

// One log for all fakes in the process. Lines pile up until a test clears them, so clear it just
// before the step to be checked.
std::vector<std::string>& Log();
// Gives the text an argument has in the log: strings in quotes, numbers in short form, other
// recorders by name in angle brackets.
std::string Describe(id value);

class AppRecorder : public NSObject {
  NS_DECLARE_CLASS(AppRecorder, NSObject)
public:
  // Starts every log line, so it has to be set before the first message arrives.
  std::string name;
  void note(const char* message, id argument = nil) const {
    // Builds "A setTitleEnabled: 1" from name, message and argument. A nil argument adds nothing,
    // not even a space, giving "A updateTitle:".
    Log().push_back(name + " " + message + (argument ? " " + Describe(argument) : ""));
  }
};

class AppFakeCameraView : public AppRecorder {
  NS_DECLARE_CLASS(AppFakeCameraView, AppRecorder)
public:
  AppFakeCameraView();
  ~AppFakeCameraView() override;
  NSButton* previewButton() const { return mPreview; }
  NSButton* titleEnable() const { return mTitleEnable; }
  NSTextField* titleText() const { return mTitleText; }
  BOOL openFile(NSString* path) {
    note("openFile:", path);
    return opens;
  }
  // The answer openFile: gives; NO plays a camera that cannot open the file.
  BOOL opens = YES;

private:
  NSButton* mPreview;
  NSButton* mTitleEnable;
  NSTextField* mTitleText;
};

class AppFakeMixer : public AppRecorder {
  NS_DECLARE_CLASS(AppFakeMixer, AppRecorder)
public:
  AppFakeMixer();
  ~AppFakeMixer() override;
  NSButton* allowCameraConnections() const { return mAllow; }
  int transition() const { return mTransition; }
  void setTransition(int t) {
    note("setTransition:", NSNumber::numberWithInt(t));
    mTransition = t;
  }
  // Public so that tests can choose a transition as a user would, without the log line the setter
  // writes.
  int mTransition = 0;

private:
  NSButton* mAllow;
};

class AppFakeColorWell : public AppRecorder {
  NS_DECLARE_CLASS(AppFakeColorWell, AppRecorder)
public:
  ~AppFakeColorWell() override;
  NSString* color4DParam() const { return mColor; }
  void setColor4DParam(NSString* color);

private:
  // Retained by the setter; released on replacement and in the destructor.
  NSString* mColor = nullptr;
};

class AppFakeTitleDesign : public AppRecorder {
  NS_DECLARE_CLASS(AppFakeTitleDesign, AppRecorder)
public:
  AppFakeTitleDesign();
  ~AppFakeTitleDesign() override;
  NSSlider* heightSlider() const { return mHeight; }
  NSSlider* blurSlider() const { return mBlur; }
  NSTextView* titleTextView() const { return mText; }
  AppFakeColorWell* titleColorWell() const { return mWells[0]; }
  AppFakeColorWell* backgroundColorWellA() const { return mWells[1]; }
  AppFakeColorWell* backgroundColorWellB() const { return mWells[2]; }

private:
  NSSlider* mHeight;
  NSSlider* mBlur;
  NSTextView* mText;
  // Owned; slot 0 is the title, 1 background A, 2 background B.
  AppFakeColorWell* mWells[3];
};

// The cross-fader and the monitor panel only take messages.
class AppFakeFader : public AppRecorder {
  NS_DECLARE_CLASS(AppFakeFader, AppRecorder)
};
class AppFakeMonitor : public AppRecorder {
  NS_DECLARE_CLASS(AppFakeMonitor, AppRecorder)
};

}  // namespace fakes
