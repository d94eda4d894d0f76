// The monitor panel on the desktop (or Xvfb): the application's panel look with an output view showing a
// master output of four coloured quadrants (top: red, green; bottom: blue, white), updated 30 times a
// second as the mixer does. Prints "ready" once frames have been shown, and ends when its standard input
// closes (or after the seconds given as its argument).
#include <LumivexCocoaUI/LumivexOutView.h>
#include <LumivexCocoaUI/MixMonitorPanel.h>
#include <LumivexCocoaUI/QCamOutTextureController.h>
#include <LumivexCocoaUI/QCamOutTextureMatrixController.h>
#include <LumivexQCamOutput/QCamOutputBase.h>

#include <AppKit/AppKit.h>
#include <Testing/DemoProgram.h>

#include <cstdlib>

namespace {

// The master output: quadrants in '2vuy' (Y, Cb, Cr of red, green, blue and white).
void DrawQuadrants(QCamOutputBase& output) {
  Q_2vuy_format format;
  output.GetOutputFormat(format);
  Q_2vuy_data frame;
  output.GetWriteBuffer(frame);
  const UInt8 colours[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};
  for (int r = 0; r < frame._Height; ++r) {
    UInt8* row = frame.Row(r);
    for (int x = 0; x < frame._Width; x += 2) {
      const UInt8* c = colours[(r < frame._Height / 2 ? 0 : 2) + (x < frame._Width / 2 ? 0 : 1)];
      row[2 * x] = c[1];
      row[2 * x + 1] = c[0];
      row[2 * x + 2] = c[2];
      row[2 * x + 3] = c[0];
    }
  }
  output.SetReadBuffer(frame, false);
}

template <class T>
T* Make(NSRect frame) {
  return static_cast<T*>(T::alloc()->initWithFrame(frame));
}

}  // namespace

int main(int argc, char** argv) {
  Testing::DemoProgram demo("MonitorDemo", &argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3600;

  static QCamOutputBuffer master;
  DrawQuadrants(master);
  QCamOutTextureController* textures = QCamOutTextureController::new_();
  textures->awakeFromNib();
  auto* matrix = Make<QCamOutTextureMatrixController>(NSMakeRect(0, 0, 1, 1));
  auto* enabled = Make<NSButton>(NSMakeRect(0, 0, 1, 1));
  enabled->setState(NSControlStateValueOn);
  auto* scale = Make<NSSlider>(NSMakeRect(0, 0, 1, 1));
  scale->setMinValue(0);
  scale->setMaxValue(1);
  scale->setDoubleValue(0.5);
  matrix->setOutletTextureEnabled(enabled);
  matrix->setOutletMatrixScaleSlider(scale);

  auto* panel = static_cast<MixMonitorPanel*>(MixMonitorPanel::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(100, 100, 320, 240), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  panel->setTitle("Lumivex Monitor"_ns);
  auto* view = Make<LumivexOutView>(NSMakeRect(0, 0, 320, 240));
  view->setTextureController(textures);
  view->setTextureMatrixController(matrix);
  panel->setContentView(view);
  panel->setTextureController(textures);
  panel->setMixMonitorView(view);
  panel->setTextureMatrixController(matrix);
  panel->awakeFromNib();
  view->awakeFromNib();
  panel->setCamOutput(&master);
  panel->orderFront(nil);

  static int frames = 0;
  NSTimer* mix = NSTimer::timerWithTimeInterval_repeats_block(1.0 / 30, YES, [panel](NSTimer*) {
    panel->mixUpdated();
    if (++frames == 10) Testing::DemoProgram::sayReady();
  });
  NSRunLoop::mainRunLoop()->addTimer_forMode(mix, NSRunLoopCommonModes);
  demo.endAfter(seconds);
  demo.endWhenInputCloses();
  demo.run();
  return 0;
}
