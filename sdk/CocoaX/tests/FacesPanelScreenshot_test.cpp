// The kit's drawn faces on a real X display (Xvfb): the FacesPanel demo shows every button face class off
// and on, Core Image buttons, a squishy button, every colour, glossy and gradient view and the tool and
// picture buttons, and lists where each one lies. A screenshot must show each one drawn where it belongs,
// in its colours and shape, and a press on the squishy button must dent its picture until the release.
// The screenshots are kept as PNG files (FACES_SCREENSHOT_PATH, FACES_PRESSED_SCREENSHOT_PATH) for a look
// at what was shown.
#include <Testing/PipedProcess.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Testing::Pixel;
using Testing::PollUntil;
using Testing::Screenshot;

struct Frame {
  int x = 0, y = 0, w = 0, h = 0;  // in the window, from its top left
};

constexpr int kBackground = 236;  // the window's background grey

int Grey(Pixel p) { return (p.r + p.g + p.b) / 3; }
bool IsBackground(Pixel p) {
  return std::abs(p.r - kBackground) <= 6 && std::abs(p.g - kBackground) <= 6 && std::abs(p.b - kBackground) <= 6;
}

// The screenshot seen through the window's geometry and the demo's list of elements.
class Panel {
public:
  Panel(const Screenshot& shot, Testing::WindowGeometry g, const std::map<std::string, Frame>& elements)
      : mShot(shot), mWindow(g), mElements(elements) {}

  bool Has(const std::string& name) const { return mElements.count(name) != 0; }
  Frame Of(const std::string& name) const { return mElements.at(name); }
  // The pixel at fractions (fx, fy) of the element's frame, from its top left.
  Pixel At(const std::string& name, double fx, double fy) const {
    const Frame f = Of(name);
    return mShot.At(mWindow.x + f.x + int(fx * (f.w - 1) + 0.5), mWindow.y + f.y + int(fy * (f.h - 1) + 0.5));
  }
  // Pixels of the element's frame for which `test` holds.
  int Count(const std::string& name, const std::function<bool(Pixel)>& test) const {
    const Frame f = Of(name);
    int n = 0;
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x) n += test(mShot.At(mWindow.x + f.x + x, mWindow.y + f.y + y));
    return n;
  }
  // The same within fractions (fx0, fy0)-(fx1, fy1) of the frame.
  int CountIn(const std::string& name, double fx0, double fy0, double fx1, double fy1,
              const std::function<bool(Pixel)>& test) const {
    const Frame f = Of(name);
    int n = 0;
    for (int y = int(fy0 * f.h); y < int(fy1 * f.h); ++y)
      for (int x = int(fx0 * f.w); x < int(fx1 * f.w); ++x)
        n += test(mShot.At(mWindow.x + f.x + x, mWindow.y + f.y + y));
    return n;
  }
  // The mean grey of the pixels within fractions of the frame for which `test` holds; -1 for none.
  double MeanGreyIn(const std::string& name, double fx0, double fy0, double fx1, double fy1,
                    const std::function<bool(Pixel)>& test) const {
    const Frame f = Of(name);
    double sum = 0;
    int n = 0;
    for (int y = int(fy0 * f.h); y < int(fy1 * f.h); ++y)
      for (int x = int(fx0 * f.w); x < int(fx1 * f.w); ++x)
        if (const Pixel p = mShot.At(mWindow.x + f.x + x, mWindow.y + f.y + y); test(p)) sum += Grey(p), ++n;
    return n ? sum / n : -1;
  }
  std::vector<uint32_t> Pixels(const std::string& name) const {
    const Frame f = Of(name);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x) {
        const Pixel p = mShot.At(mWindow.x + f.x + x, mWindow.y + f.y + y);
        pixels.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b));
      }
    return pixels;
  }
  const std::map<std::string, Frame>& Elements() const { return mElements; }

private:
  const Screenshot& mShot;
  Testing::WindowGeometry mWindow;
  const std::map<std::string, Frame>& mElements;
};

bool Bluish(Pixel p) { return p.b > p.r + 60; }
bool Greenish(Pixel p) { return p.g > p.r + 80 && p.g > p.b + 80; }
bool Reddish(Pixel p) { return p.r > p.g + 80 && p.r > p.b + 80; }
bool Painted(Pixel p) { return !IsBackground(p); }

class FacesPanel : public ::testing::Test {
protected:
  void SetUp() override {
    if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    screen.emplace("faces-panel");
    ASSERT_TRUE(screen->Ready()) << "Xvfb did not start";
    demo.emplace(FACES_PANEL_PATH);
    for (std::string line = demo->ReadLine(); line != "ready"; line = demo->ReadLine()) {
      ASSERT_EQ(line.rfind("element ", 0), 0u) << "the demo did not start: " << line;
      std::istringstream fields(line.substr(8));
      std::string name;
      Frame f;
      fields >> name >> f.x >> f.y >> f.w >> f.h;
      elements[name] = f;
    }
    window = screen->FindWindow("^Lumivex Faces Panel$");
    ASSERT_FALSE(window.empty()) << "no window of the demo";
    ASSERT_TRUE(PollUntil([&] {
      g = screen->Geometry(window);
      return g.w == 780 && g.h == 512;
    })) << "the window is " << g.w << " x " << g.h;
    // Shown once the last view of the last row has drawn its plate.
    ASSERT_TRUE(PollUntil([&] {
      shot = screen->Capture();
      return shot && Painted(Panel(*shot, g, elements).At("NSUINfoGraffikRoundPushOnPushOff:on", 0.5, 0.1));
    })) << "the panel was not drawn";
  }
  void TearDown() override {
    if (!demo) return;
    demo->CloseInput();
    EXPECT_EQ(demo->Wait(), 0);
  }

  std::optional<Testing::XvfbScreen> screen;
  std::optional<Testing::PipedProcess> demo;
  std::map<std::string, Frame> elements;
  std::string window;
  Testing::WindowGeometry g;
  std::optional<Screenshot> shot;
};

}  // namespace

TEST_F(FacesPanel, EveryElementIsDrawnInItsShapeAndColours) {
  shot->WritePNG(FACES_SCREENSHOT_PATH);
  const Panel panel(*shot, g, elements);
  ASSERT_EQ(elements.size(), 95u);

  // Everything but the transparent view paints something of its own; the transparent view nothing.
  for (const auto& [name, frame] : elements) {
    const int painted = panel.Count(name, Painted);
    if (name == "NSUITransparentView") {
      EXPECT_EQ(painted, 0) << name;
    } else {
      EXPECT_GT(painted, frame.w * frame.h / 8) << name;
    }
  }

  // Faces: the class's shape and colours, off and on, at points of the plate clear of the centre picture.
  struct Face {
    const char* name;
    double fx, fy;
    int off, on;  // grey there; -1 for the control tint's blue
  };
  const Face faces[] = {
      {"NUCIButtonImage", 0.15, 0.15, 204, -1},        // grey 0.8 at 0.9 over the window
      {"NUCIRoundButtonImage", 0.5, 0.15, 207, -1},
      {"NUCIRoundRectButtonImage", 0.15, 0.15, 207, -1},
  };
  for (const Face& f : faces) {
    const std::string off = std::string(f.name) + ":off", on = std::string(f.name) + ":on";
    const Pixel a = panel.At(off, f.fx, f.fy), b = panel.At(on, f.fx, f.fy);
    EXPECT_NEAR(Grey(a), f.off, 12) << off;
    if (f.on == -1) {
      EXPECT_TRUE(Bluish(b)) << on << " " << b.r << "," << b.g << "," << b.b;
    } else {
      EXPECT_NEAR(Grey(b), f.on, 12) << on;
    }
  }
  // Shaded faces: darker at the top than at the bottom (grey 0.28 to 0.52 over the face), measured on the
  // plate's own greys (not the picture's strokes); the hardware faces in both states, the others only when
  // off, being the flat tint when on.
  auto plate = [](Pixel p) { return Grey(p) > 60 && !IsBackground(p) && std::abs(p.r - p.b) < 6; };
  for (const char* name : {"NUCIRoundGradientButtonImage:off", "NUCIRoundRectGradientButtonImage:off",
                           "NU70sHardwareButtonImage:off", "NU70sHardwareButtonImage:on",
                           "NU70sHardwareRecordButtonImage:off", "NU70sHardwareRoundButtonImage:off"})
    EXPECT_LT(panel.MeanGreyIn(name, 0.2, 0.2, 0.8, 0.35, plate) + 12,
              panel.MeanGreyIn(name, 0.2, 0.65, 0.8, 0.8, plate))
        << name;
  EXPECT_NEAR(panel.MeanGreyIn("NU70sHardwareRoundButtonImage:on", 0.2, 0.2, 0.8, 0.35, plate),
              panel.MeanGreyIn("NU70sHardwareRoundButtonImage:on", 0.2, 0.65, 0.8, 0.8, plate), 2);
  for (const char* name : {"NUCIRoundGradientButtonImage:on", "NUCIRoundRectGradientButtonImage:on"})
    EXPECT_TRUE(Bluish(panel.At(name, 0.5, 0.15))) << name;
  // Lights: green at the top right, only when on. The Core Image button shows its face the right way up.
  for (const char* name : {"NU70sHardwareButtonImageWithGreenLED", "NU70sHardwareSquareButtonWithGreenLED"}) {
    const std::string off = std::string(name) + ":off", on = std::string(name) + ":on";
    EXPECT_EQ(panel.Count(off, Greenish), 0) << off;
    const int green = panel.Count(on, Greenish);
    EXPECT_GT(green, 12) << on;
    EXPECT_EQ(panel.CountIn(on, 0.6, 0, 1, 0.4, Greenish), green) << on << ": the light is not at the top right";
  }
  // Record lights: red in the middle only when on; the square light covers more than the round one.
  for (const char* name : {"NU70sHardwareRecordButtonImage", "NU70sHardwareRecordButtonImageWithSquareLED",
                           "NU70sHardwareRecordButton"}) {
    const std::string off = std::string(name) + ":off", on = std::string(name) + ":on";
    EXPECT_EQ(panel.Count(off, Reddish), 0) << off;
    const int red = panel.Count(on, Reddish);
    EXPECT_GT(red, 80) << on;
    EXPECT_EQ(panel.CountIn(on, 0.25, 0.25, 0.75, 0.75, Reddish), red) << on;
  }
  EXPECT_GT(panel.Count("NU70sHardwareRecordButtonImageWithSquareLED:on", Reddish),
            panel.Count("NU70sHardwareRecordButtonImage:on", Reddish) * 11 / 10);
  // The on-state glow of the square hardware button lights its face.
  EXPECT_GT(Grey(panel.At("NU70sHardwareSquareButtonWithGreenLED:on", 0.15, 0.5)),
            Grey(panel.At("NU70sHardwareSquareButtonWithGreenLED:off", 0.15, 0.5)) + 20);

  // Colour views: the grey, and which left corners their shape paints in it.
  struct ColourView {
    const char* name;
    int grey;
    bool topCorner, bottomCorner;
  };
  const ColourView colours[] = {
      {"NSUIWhiteOpaqueView", 255, true, true},
      {"NSUILightGreyOpaqueView", 217, true, true},
      {"NSUIMedGreyOpaqueView", 128, true, true},
      {"NSUIBlackOpaqueView", 13, true, true},
      {"NSUIGreyRoundRectView", 191, false, false},
      {"NSUIBlackRoundRectViewCorner10", 13, false, false},
      {"NSUIDarkGreyRoundRectTopViewCorner10", 64, true, true},  // its rounded corners lie outside
      {"NSUIDarkGreyRoundRectBottomViewCorner10", 64, true, false},
      {"NSUIAccentRoundRectView", 200, false, false},  // grey 0.5 at 0.25 over the window
      {"NSUIGreyLozengeView", 200, false, false},
      {"NSUIGreyCircleView", 191, false, false},
      {"NSUIBlackCircleView", 13, false, false},
  };
  for (const ColourView& c : colours) {
    const int centre = Grey(panel.At(c.name, 0.5, 0.5));
    EXPECT_NEAR(centre, c.grey, 10) << c.name;
    EXPECT_EQ(std::abs(Grey(panel.At(c.name, 0, 0)) - centre) < 10, c.topCorner) << c.name;
    EXPECT_EQ(std::abs(Grey(panel.At(c.name, 0, 1)) - centre) < 10, c.bottomCorner) << c.name;
  }
  // A lozenge leaves a row clear above and below its capsule.
  EXPECT_TRUE(IsBackground(panel.At("NSUIBlackLozengeView", 0.5, 0)));
  EXPECT_NEAR(Grey(panel.At("NSUIBlackLozengeView", 0.5, 1.5 / 34)), 64, 12);  // black at 0.75 over the window
  // The stroked view is a wide outline over a clear middle.
  EXPECT_TRUE(IsBackground(panel.At("NSUIGreyStrokedRoundRectView", 0.5, 0.5)));
  EXPECT_NEAR(Grey(panel.At("NSUIGreyStrokedRoundRectView", 0.5, 0.1)), 191, 10);

  // Gradient views: the start colour at the bottom, the end colour at the top, and a border line half a
  // point wide along the bottom edge that darkens the last row.
  struct Gradient {
    const char* name;
    int bottom, top;
  };
  const int grey = 128, light = 170, dark = 85, black = 0;
  const Gradient gradients[] = {
      {"NSUIGradientView", grey, dark},
      {"NSUIGradientLightGrayToDarkGrayView", light, dark},
      {"NSUIGradientDarkGrayToLightGrayView", dark, light},
      {"NSUIGradientGrayToDarkGrayView", grey, dark},
      {"NSUIGradientDarkGrayToGrayView", dark, grey},
      {"NSUIGradientLightGrayToGrayView", light, grey},
      {"NSUIGradientGrayToLightGrayView", grey, light},
      {"NSUIGradientBlackToDarkGrayView", black, dark},
      {"NSUIGradientDarkGrayToBlackView", dark, black},
  };
  for (const Gradient& c : gradients) {
    const Frame f = panel.Of(c.name);
    const Pixel top = panel.At(c.name, 0.5, 0), bottom = panel.At(c.name, 0.5, 1 - 1.0 / (f.h - 1));
    EXPECT_NEAR(Grey(top), c.top, 5) << c.name;
    EXPECT_NEAR(Grey(bottom), c.bottom, 5) << c.name;
    EXPECT_TRUE(top.r == top.g && top.g == top.b) << c.name;
    EXPECT_NEAR(Grey(panel.At(c.name, 0.5, 1)), Grey(bottom) / 2, 4) << c.name << ": the border line";
  }
  // Glossy views: a white gloss fading down the top half, the plain colour in the middle, the glow rising
  // at the bottom. Black has no gloss (its luminance is 0), only the glow.
  for (const char* name : {"NSUILustrineGlossyView", "NSUIDarkGrayGlossyView", "NSUIGrayGlossyView",
                           "NSUIBlueGlossyView"})
    EXPECT_GT(Grey(panel.At(name, 0.5, 0)), Grey(panel.At(name, 0.5, 0.5)) + 15) << name;
  for (const char* name : {"NSUILustrineGlossyView", "NSUIBlackGlossyView", "NSUIDarkGrayGlossyView",
                           "NSUIGrayGlossyView", "NSUIBlueGlossyView"})
    EXPECT_GT(Grey(panel.At(name, 0.5, 1)), Grey(panel.At(name, 0.5, 0.5)) + 15) << name;
  EXPECT_NEAR(Grey(panel.At("NSUILustrineGlossyView", 0.5, 0)), 126, 6);  // 0.494
  EXPECT_NEAR(Grey(panel.At("NSUILustrineGlossyView", 0.5, 0.5)), 85, 6);  // 0.333
  EXPECT_NEAR(Grey(panel.At("NSUILustrineGlossyView", 0.5, 1)), 187, 8);  // 0.733
  EXPECT_EQ(Grey(panel.At("NSUIBlackGlossyView", 0.5, 0)), 0);
  EXPECT_TRUE(Bluish(panel.At("NSUIBlueGlossyView", 0.5, 0.5)));

  // Tool buttons: toggles show their on picture; the others keep their picture in either state.
  for (const char* name : {"NSUIToggleButton", "NSUINfoGraffikToggle", "NSUINfoGraffikRadio",
                           "NSUINfoGraffikRoundPushOnPushOff"}) {
    const std::string off = std::string(name) + ":off", on = std::string(name) + ":on";
    EXPECT_EQ(panel.Count(off, Bluish), 0) << off;
    EXPECT_GT(panel.Count(on, Bluish), 400) << on;
  }
  for (const char* name : {"NSUIToolButton", "NSUINfoGraffik", "NSUINfoGraffikRound", "NSUINfoGraffikRoundRect"})
    EXPECT_EQ(panel.Pixels(std::string(name) + ":on"), panel.Pixels(std::string(name) + ":off")) << name;
  // The oval button's ellipse: the tint when on, dark grey when off, behind its one picture.
  EXPECT_TRUE(Bluish(panel.At("NSUIOvalToolButton:on", 0.5, 0.1)));
  EXPECT_NEAR(Grey(panel.At("NSUIOvalToolButton:off", 0.5, 0.1)), 67, 8);
  EXPECT_EQ(Grey(panel.At("NSUIOvalToolButton:off", 0.5, 0.5)), 255);
  EXPECT_TRUE(IsBackground(panel.At("NSUIOvalToolButton:off", 0, 0)));
  // Plates: circles leave their corners, rounded squares nearly fill them.
  for (const char* name :
       {"NSUINfoGraffikRound:off", "NSUINfoGraffikRadio:off", "NSUINfoGraffikRoundPushOnPushOff:off"})
    EXPECT_TRUE(IsBackground(panel.At(name, 0.1, 0.1))) << name;
  for (const char* name :
       {"NSUIToolButton:off", "NSUINfoGraffik:off", "NSUINfoGraffikRoundRect:off", "NSUINfoGraffikToggle:off"})
    EXPECT_NEAR(Grey(panel.At(name, 0.1, 0.1)), 191, 8) << name;  // grey 0.75, drawn opaque
}

// The press captures the button's look and shows it through a bump distortion of radius
// ((120 + 56) / 2 + 56) / 2 x 0.45 = 32.4 pixels round the pointer: what lies farther out stays as it was,
// which also shows that the captured picture is not turned over.
TEST_F(FacesPanel, APressDentsTheSquishyButtonUntilTheRelease) {
  const std::string name = "NUCISquishyButton";
  const Panel released(*shot, g, elements);
  ASSERT_TRUE(released.Has(name));
  const Frame f = elements.at(name);
  ASSERT_TRUE(screen->Xdotool({"mousemove", std::to_string(g.x + f.x + f.w / 2), std::to_string(g.y + f.y + f.h / 2),
                               "mousedown", "1"}));
  std::optional<Screenshot> pressed;
  EXPECT_TRUE(PollUntil([&] {
    pressed = screen->Capture();
    return pressed && Panel(*pressed, g, elements).Pixels(name) != released.Pixels(name);
  })) << "the press did not change the button";
  if (pressed) {
    pressed->WritePNG(FACES_PRESSED_SCREENSHOT_PATH);
    const Panel during(*pressed, g, elements);
    const double cx = f.w / 2.0, cy = f.h / 2.0;
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x) {
        const double fx = double(x) / (f.w - 1), fy = double(y) / (f.h - 1);
        const Pixel a = released.At(name, fx, fy), b = during.At(name, fx, fy);
        const bool changed = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
        const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (distance < 30) changedInside += changed;
        if (distance > 35) changedOutside += changed;
      }
    EXPECT_GT(changedInside, 100) << "no dent";
    EXPECT_EQ(changedOutside, 0) << "the picture moved outside the dent";
  }
  ASSERT_TRUE(screen->Xdotool({"mouseup", "1"}));
  EXPECT_TRUE(PollUntil([&] {
    auto after = screen->Capture();
    return after && Panel(*after, g, elements).Pixels(name) == released.Pixels(name);
  })) << "the button did not come back after the release";
}
