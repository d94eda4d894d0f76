// The master clock's 90 Hz repeating timer on each run-loop implementation, with and without paint load:
// the poll() one on a thread of its own, and the Qt-driven one on the main thread (Qt's offscreen platform).
// Each fire's lateness is its time of call against the date it was due (the timer's own next fire date,
// read in the callout): mean, median, 99th percentile and maximum; the rate counts the fires over the run,
// and `missed` the ticks that passed without one.
//
// Paint load: every tick draws a 1280 x 720 frame of translucent anti-aliased shapes with CoreGraphics
// (cairo), a few milliseconds of the 11.1 ms tick. On the Qt loop the frame is a view's drawRect:, so each
// tick also runs the window's display pass and Qt's repaint of the window.
#include <AppKit/AppKit.h>
#include <AppKit/NSDisplayBackend.h>
#include <CoreGraphics/CoreGraphics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr double kTick = 1.0 / 90;
constexpr double kRunSeconds = 4;
constexpr size_t kWidth = 1280, kHeight = 720;
constexpr int kShapes = 12;

// Time spent painting in the current run, for the report.
struct {
  double seconds = 0;
  int frames = 0;
} sPaint;

void PaintFrame(CGContextRef c, int tick) {
  const CFAbsoluteTime start = CFAbsoluteTimeGetCurrent();
  CGContextSetRGBFillColor(c, 0.1, 0.1, 0.2, 1);
  CGContextFillRect(c, CGRectMake(0, 0, kWidth, kHeight));
  for (int i = 0; i < kShapes; ++i) {
    const double phase = tick * 0.05 + i * 0.4;
    const double x = kWidth / 2 + std::cos(phase) * (kWidth / 3), y = kHeight / 2 + std::sin(phase * 1.3) * (kHeight / 3);
    CGContextSetRGBFillColor(c, (i % 3) / 2.0, (i % 5) / 4.0, (i % 7) / 6.0, 0.35);
    CGContextFillEllipseInRect(c, CGRectMake(x - 180, y - 120, 360, 240));
    CGContextSetRGBStrokeColor(c, 1, 1, 1, 0.5);
    CGContextSetLineWidth(c, 3);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, 0, y);
    CGContextAddCurveToPoint(c, x, 0, kWidth - x, kHeight, kWidth, kHeight - y);
    CGContextStrokePath(c);
  }
  sPaint.seconds += CFAbsoluteTimeGetCurrent() - start;
  ++sPaint.frames;
}

class Bitmap {
public:
  Bitmap() : mPixels(kWidth * kHeight * 4) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    mContext = CGBitmapContextCreate(mPixels.data(), kWidth, kHeight, 8, kWidth * 4, space,
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGColorSpaceRelease(space);
  }
  ~Bitmap() { CGContextRelease(mContext); }
  CGContextRef Context() const { return mContext; }

private:
  std::vector<uint8_t> mPixels;
  CGContextRef mContext;
};

// What the clock's fires looked like over one run.
struct Fires {
  std::vector<double> lateness;  // seconds, one per fire
  double seconds = 0;
};

// Runs the current thread's loop with a 90 Hz timer for kRunSeconds; `tick` is the work of each fire.
template <class Work>
Fires RunClock(Work&& tick) {
  Fires fires;
  sPaint = {};
  fires.lateness.reserve(size_t(kRunSeconds * 100));
  int count = 0;
  CFRunLoopTimerRef timer = CFRunLoopTimerCreateWithHandler(
      nullptr, CFAbsoluteTimeGetCurrent() + kTick, kTick, 0, 0, [&](CFRunLoopTimerRef t) {
        fires.lateness.push_back(CFAbsoluteTimeGetCurrent() - CFRunLoopTimerGetNextFireDate(t));
        tick(count++);
      });
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
  const CFAbsoluteTime start = CFAbsoluteTimeGetCurrent();
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, kRunSeconds, false);
  fires.seconds = CFAbsoluteTimeGetCurrent() - start;
  CFRunLoopTimerInvalidate(timer);
  CFRelease(timer);
  return fires;
}

void Report(benchmark::State& state, Fires fires) {
  auto& late = fires.lateness;
  std::sort(late.begin(), late.end());
  double sum = 0;
  for (double l : late) sum += l;
  const size_t n = late.size();
  state.counters["rate_Hz"] = double(n) / fires.seconds;
  state.counters["missed"] = std::max(0.0, std::floor(fires.seconds / kTick) - double(n));
  state.counters["late_mean_us"] = n ? sum / double(n) * 1e6 : 0;
  state.counters["late_p50_us"] = n ? late[n / 2] * 1e6 : 0;
  state.counters["late_p99_us"] = n ? late[std::min(n - 1, size_t(std::ceil(n * 0.99)) - 1)] * 1e6 : 0;
  state.counters["late_max_us"] = n ? late.back() * 1e6 : 0;
  if (sPaint.frames) state.counters["paint_ms"] = sPaint.seconds / sPaint.frames * 1e3;
}

// Arg: 1 with paint load, 0 without.
void BM_MasterClock_Poll(benchmark::State& state) {
  const bool paint = state.range(0);
  for (auto _ : state) {
    Fires fires;
    std::thread loop([&] {
      Bitmap bitmap;
      fires = RunClock([&](int tick) {
        if (paint) PaintFrame(bitmap.Context(), tick);
      });
    });
    loop.join();
    Report(state, std::move(fires));
  }
}
BENCHMARK(BM_MasterClock_Poll)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

class PaintedView : public NSView {
  NS_DECLARE_CLASS(PaintedView, NSView)

public:
  void drawRect(NSRect) override { PaintFrame(NSGraphicsContext::currentContext()->CGContext(), tick); }
  int tick = 0;
};

}  // namespace

NS_DEFINE_CLASS(PaintedView, c) {}

namespace {

void BM_MasterClock_Qt(benchmark::State& state) {
  const bool paint = state.range(0);
  NSApplication::sharedApplication();
  auto* window = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(100, 100, kWidth, kHeight), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  auto* view = static_cast<PaintedView*>(PaintedView::alloc()->initWithFrame(NSMakeRect(0, 0, kWidth, kHeight)));
  window->setContentView(view);
  window->orderFront(nil);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.3, false);  // the window's first show and paint
  for (auto _ : state) {
    Report(state, RunClock([&](int tick) {
             if (!paint) return;
             view->tick = tick;
             view->setNeedsDisplay(YES);
           }));
  }
  window->orderOut(nil);
  view->release();
  window->release();
}
BENCHMARK(BM_MasterClock_Qt)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!AppKit::ConnectDisplay(&argc, argv)) {
    std::fprintf(stderr, "MasterClock_bench: Qt's offscreen platform did not start\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
