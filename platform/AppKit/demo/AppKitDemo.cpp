// A small program of the AppKit stand-in: its window comes from a nib and holds a slider and a meter that
// shows the slider's value as a bar; its main menu sets the meter ("Zero" only while the meter is not at 0).
// It prints "ready" shortly after launching, "value <v>" whenever the meter takes a value, "drawn <v>" whenever
// the meter draws, "seen 1" or "seen 0" as its window comes to be seen or not (occlusion state) and
// "menu <title>" for every menu item chosen. Lines on its standard input: "set <v>" sets the meter, "ping" is
// answered "pong" once what came before has been handled (a redraw it asked for included). It ends when its
// standard input closes or its window is closed.
#include <AppKit/AppKit.h>
#include <CoreFoundation/CFFileDescriptor.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class DemoMeterView : public NSView {
  NS_DECLARE_CLASS(DemoMeterView, NSView)

public:
  void takeDoubleValueFrom(id sender) {
    auto* control = dynamic_cast<NSControl*>(sender);
    if (!control) return;
    mValue = control->doubleValue();
    std::printf("value %.3f\n", mValue);
    std::fflush(stdout);
    setNeedsDisplay(YES);
  }

  void drawRect(NSRect) override {
    std::printf("drawn %.3f\n", mValue);
    std::fflush(stdout);
    NSColor::colorWithCalibratedRed_green_blue_alpha(30 / 255.0, 30 / 255.0, 60 / 255.0, 1)->setFill();
    NSRectFill(bounds());
    const NSRect track = NSInsetRect(bounds(), 10, 10);
    NSColor::colorWithCalibratedRed_green_blue_alpha(230 / 255.0, 120 / 255.0, 20 / 255.0, 1)->setFill();
    NSRectFill(NSMakeRect(NSMinX(track), NSMinY(track), NSWidth(track) * mValue, NSHeight(track)));
  }

private:
  double mValue = 0;
};

class DemoController : public NSObject {
  NS_DECLARE_CLASS(DemoController, NSObject)

public:
  ~DemoController() override {
    if (mInput) {
      CFFileDescriptorInvalidate(mInput);
      CFRelease(mInput);
    }
  }
  NSSlider* slider() const { return mSlider; }
  void setSlider(NSSlider* slider) { mSlider = slider; }
  DemoMeterView* meter() const { return mMeter; }
  void setMeter(DemoMeterView* meter) { mMeter = meter; }

  void awakeFromNib() {
    if (mMeter && mSlider) mMeter->takeDoubleValueFrom(mSlider);
  }

  void applicationDidFinishLaunching(NSNotification*) {
    // The end of standard input ends the program.
    mInput = CFFileDescriptorCreate(nullptr, STDIN_FILENO, false, &InputReady, nullptr);
    CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, mInput, 0);
    CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
    CFRelease(source);
    CFFileDescriptorEnableCallBacks(mInput, kCFFileDescriptorReadCallBack);
    // Announced from a timer, so that timers of the main run loop are seen to run too.
    NSTimer* announce = NSTimer::timerWithTimeInterval_repeats_block(0.05, NO, [](NSTimer*) {
      std::printf("ready\n");
      std::fflush(stdout);
    });
    NSRunLoop::mainRunLoop()->addTimer_forMode(announce, NSRunLoopCommonModes);
    sController = this;
    if (NSWindow* window = mMeter ? mMeter->window() : nil)
      NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
          this, "windowDidChangeOcclusionState:"_sel, NSWindowDidChangeOcclusionStateNotification, window);
  }

  void windowDidChangeOcclusionState(NSNotification* notification) {
    auto* window = notification ? dynamic_cast<NSWindow*>(notification->object()) : nil;
    if (!window) return;
    std::printf("seen %d\n", (window->occlusionState() & NSWindowOcclusionStateVisible) ? 1 : 0);
    std::fflush(stdout);
  }

  BOOL applicationShouldTerminateAfterLastWindowClosed(NSApplication*) { return YES; }

  void zeroMeter(id sender) { showValue(sender, 0); }
  void resetMeter(id sender) { showValue(sender, 0.25); }
  void fullMeter(id sender) { showValue(sender, 1); }

  BOOL validateMenuItem(NSMenuItem* item) {
    if (item->action() == "zeroMeter:"_sel) return mSlider && mSlider->doubleValue() != 0;
    return YES;
  }

private:
  void showValue(id sender, double value) {
    if (auto* item = dynamic_cast<NSMenuItem*>(sender)) std::printf("menu %s\n", item->title()->UTF8String());
    std::fflush(stdout);
    if (!mSlider || !mMeter) return;
    mSlider->setDoubleValue(value);
    mMeter->takeDoubleValueFrom(mSlider);
  }

  static void InputReady(CFFileDescriptorRef f, CFOptionFlags, void*) {
    char buffer[256];
    const ssize_t n = read(CFFileDescriptorGetNativeDescriptor(f), buffer, sizeof buffer);
    if (n <= 0) {
      NSApp->terminate(nil);
      return;
    }
    static std::string pending;
    pending.append(buffer, size_t(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string line = pending.substr(0, end);
      if (line.rfind("set ", 0) == 0 && sController) sController->showValue(nil, std::atof(line.c_str() + 4));
      if (line == "ping") {
        // After the display passes already asked for, as the run loop performs its blocks in order.
        CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [] {
          std::printf("pong\n");
          std::fflush(stdout);
        });
        CFRunLoopWakeUp(CFRunLoopGetMain());
      }
    }
    CFFileDescriptorEnableCallBacks(f, kCFFileDescriptorReadCallBack);
  }

  static inline DemoController* sController = nullptr;

  NSSlider* mSlider = nullptr;      // outlets
  DemoMeterView* mMeter = nullptr;
  CFFileDescriptorRef mInput = nullptr;
};

NS_DEFINE_CLASS(DemoMeterView, c) { c.method("takeDoubleValueFrom:", &DemoMeterView::takeDoubleValueFrom); }

NS_DEFINE_CLASS(DemoController, c) {
  c.property("slider", &DemoController::slider, &DemoController::setSlider);
  c.property("meter", &DemoController::meter, &DemoController::setMeter);
  c.method("awakeFromNib", &DemoController::awakeFromNib);
  c.method("applicationDidFinishLaunching:", &DemoController::applicationDidFinishLaunching);
  c.method("applicationShouldTerminateAfterLastWindowClosed:", &DemoController::applicationShouldTerminateAfterLastWindowClosed);
  c.method("zeroMeter:", &DemoController::zeroMeter);
  c.method("resetMeter:", &DemoController::resetMeter);
  c.method("fullMeter:", &DemoController::fullMeter);
  c.method("validateMenuItem:", &DemoController::validateMenuItem);
  c.method("windowDidChangeOcclusionState:", &DemoController::windowDidChangeOcclusionState);
}

int main(int argc, const char** argv) { return NSApplicationMain(argc, argv); }
