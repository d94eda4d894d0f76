// The localisation panel on a real X display (Xvfb), driven with xdotool: its key-path table of 40 texts
// scrolls with the mouse wheel and its scroller, and its texts are edited in place (a double-click, then
// Return, Tab or Escape). The panel with a cell being edited in the scrolled table is kept as a PNG
// (LOCALIZATION_EDITOR_SCREENSHOT_PATH).
#include <Testing/DemoDisplayTest.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr int kRowHeight = 17;
constexpr int kRows = 40;

struct State {
  int column = -1, row = -1, top = 0;
};

class LocalizationEditorDisplay : public Testing::DemoDisplayTest {
protected:
  void SetUp() override {
    // The panel saves its presets as the demo ends: into a library of the test's own.
    userLibrary.emplace("LUMIVEX_USER_LIBRARY", library.path().c_str());
    StartDemo("localization-editor", LOCALIZATION_EDITOR_DEMO_PATH, 2, "Interface Language", 540, 400);
  }

  State Now() {
    demo->WriteLine("state");
    std::istringstream line(demo->ReadLine());
    std::string word;
    char comma;
    State s;
    line >> word >> s.column >> comma >> s.row >> s.top;
    return s;
  }
  // Asks until the demo's state is what `wanted` looks for: the events from the X server come in their time.
  bool WaitFor(const std::function<bool(const State&)>& wanted) {
    return Testing::PollUntil([&] { return wanted(Now()); });
  }
  std::string Value(const std::string& path) {
    demo->WriteLine("value " + path);
    const std::string line = demo->ReadLine();
    return line.substr(line.find('=') + 1);
  }

  // The screen point of a row's key-path cell (column 0) or text cell (column 1), the rows scrolled by `top`.
  std::pair<int, int> Cell(int column, int row, int top) {
    const Frame& keys = frames["keys"];
    const int x = column == 0 ? 20 : int(keys.w * 0.66) + 30;
    return {geometry.x + keys.x + x, geometry.y + keys.y + row * kRowHeight - top + kRowHeight / 2};
  }
  bool Move(std::pair<int, int> p) {
    return screen->Xdotool({"mousemove", std::to_string(p.first), std::to_string(p.second)});
  }
  bool DoubleClick(std::pair<int, int> p) {
    return Move(p) && screen->Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  }
  bool Key(const char* key) { return screen->Xdotool({"key", key}); }
  bool Type(const char* text) { return screen->Xdotool({"type", "--delay", "30", text}); }

  Testing::TemporaryFolder library;
  std::optional<Testing::ScopedEnvironment> userLibrary;
};

std::string Item(int row) {
  char path[32];
  std::snprintf(path, sizeof path, "demo.item%02d.title", row);
  return path;
}

TEST_F(LocalizationEditorDisplay, TheLongTableScrollsWithTheWheelAndTheScroller) {
  const Frame& keys = frames["keys"];
  const int bottom = kRows * kRowHeight - keys.h;  // the farthest the rows scroll
  ASSERT_GT(bottom, 0) << "the table fits: nothing to scroll";
  EXPECT_EQ(Now().top, 0);
  // Three notches of the wheel down, one back up.
  ASSERT_TRUE(Move(Cell(0, 2, 0)));
  ASSERT_TRUE(screen->Xdotool({"click", "--repeat", "3", "--delay", "50", "5"}));
  ASSERT_TRUE(WaitFor([](const State& s) { return s.top >= 3 * 3 * kRowHeight; }));
  const int afterWheel = Now().top;
  ASSERT_TRUE(screen->Xdotool({"click", "4"}));
  ASSERT_TRUE(WaitFor([&](const State& s) { return s.top < afterWheel; })) << "the wheel did not scroll back up";

  // The scroller: a press near the bottom of its track moves a page down; the knob dragged up goes to the top.
  const Frame& bar = frames["scroller"];
  const int barX = geometry.x + bar.x + bar.w / 2;
  const int before = Now().top;
  ASSERT_TRUE(Move({barX, geometry.y + bar.y + bar.h - 6}) && screen->Xdotool({"click", "1"}));
  ASSERT_TRUE(WaitFor([&](const State& s) { return s.top == std::min(bottom, before + keys.h); }))
      << "a press on the track did not move a page";
  // The knob lies at top / bottom of the free track; it is grabbed at its middle.
  const int track = bar.h - 4, knob = std::max(16, track * keys.h / (kRows * kRowHeight));
  const int knobMiddle = geometry.y + bar.y + 2 + (track - knob) * Now().top / bottom + knob / 2;
  ASSERT_TRUE(Move({barX, knobMiddle}) && screen->Xdotool({"mousedown", "1"}));
  for (int y = knobMiddle - 20; y > geometry.y + bar.y - 40; y -= 20) ASSERT_TRUE(Move({barX, y}));
  ASSERT_TRUE(screen->Xdotool({"mouseup", "1"}));
  ASSERT_TRUE(WaitFor([](const State& s) { return s.top == 0; })) << "the knob did not take the rows to the top";
}

TEST_F(LocalizationEditorDisplay, TextsAreEditedInPlace) {
  // Scrolled by two notches of the wheel, so the edited rows are some way down the list.
  ASSERT_TRUE(Move(Cell(0, 1, 0)));
  ASSERT_TRUE(screen->Xdotool({"click", "--repeat", "2", "--delay", "50", "5"}));
  ASSERT_TRUE(WaitFor([](const State& s) { return s.top > 0; }));
  const int top = Now().top;
  const int row = top / kRowHeight + 3;

  // A double-click on a text edits it; the whole text is selected, so typing replaces it; Return keeps it.
  ASSERT_TRUE(DoubleClick(Cell(1, row, top)));
  ASSERT_TRUE(WaitFor([&](const State& s) { return s.column == 1 && s.row == row; })) << "no cell is edited";
  ASSERT_TRUE(Type("Hallo Welt"));
  // The edited cell, in the scrolled table, on the screen.
  std::optional<Testing::Screenshot> shot;
  ASSERT_TRUE(Testing::PollUntil([&] {
    shot = screen->Capture();
    if (!shot) return false;
    // Typed text shows: dark pixels across the cell, where "Eintrag n" was shorter.
    const auto [x, y] = Cell(1, row, top);
    int ink = 0;
    for (int dx = 40; dx < 60; ++dx)
      for (int dy = -5; dy <= 5; ++dy) ink += shot->At(x + dx, y + dy).r < 100;
    return ink > 3;
  })) << "the typed text does not show";
  EXPECT_TRUE(shot->Crop(geometry.x, geometry.y, geometry.w, geometry.h).WritePNG(LOCALIZATION_EDITOR_SCREENSHOT_PATH));
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(WaitFor([](const State& s) { return s.column == -1; })) << "Return did not end the editing";
  EXPECT_EQ(Value(Item(row)), "Hallo Welt");

  // Tab keeps the text and edits the next row's text (the key paths are not edited).
  ASSERT_TRUE(DoubleClick(Cell(1, row + 1, top)));
  ASSERT_TRUE(WaitFor([&](const State& s) { return s.column == 1 && s.row == row + 1; }));
  ASSERT_TRUE(Type("Tabbed"));
  ASSERT_TRUE(Key("Tab"));
  ASSERT_TRUE(WaitFor([&](const State& s) { return s.column == 1 && s.row == row + 2; })) << "Tab did not move on";
  EXPECT_EQ(Value(Item(row + 1)), "Tabbed");

  // Escape drops what was typed.
  ASSERT_TRUE(Type("Dropped"));
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(WaitFor([](const State& s) { return s.column == -1; })) << "Escape did not end the editing";
  EXPECT_EQ(Value(Item(row + 2)), "Eintrag " + std::to_string(row + 2));

  // A double-click on a key path only selects its row: Return then edits that row's text.
  ASSERT_TRUE(DoubleClick(Cell(0, row, top)));
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(WaitFor([&](const State& s) { return s.column == 1 && s.row == row; })) << "the key path was edited";
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(WaitFor([](const State& s) { return s.column == -1; }));
  EXPECT_EQ(Value(Item(row)), "Hallo Welt");
}

}  // namespace
